#include "core/peers/text_decoding.h"

#include "base/lockwren_error.h"

#include <QStringDecoder>

namespace {
// The text, or a null string when the bytes are not valid in the encoding.
QString strictly(QStringDecoder&& decoder, QByteArrayView bytes) {
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return {};
    if (text.isNull())
        text = QLatin1String(""); // empty but valid
    return text;
}
} // namespace

TextDecoding::Decoded TextDecoding::decode(const QByteArray& bytes) {
    const QByteArrayView view(bytes);
    // The decoders keep a byte-order mark as U+FEFF when told to; here it is dropped by hand.
    constexpr auto keepBom = QStringConverter::Flag::ConvertInitialBom;
    if (view.startsWith("\xEF\xBB\xBF")) {
        const QString text = strictly(QStringDecoder(QStringConverter::Utf8, keepBom), view.sliced(3));
        if (text.isNull())
            throw LockwrenError(QStringLiteral("文件标明为 UTF-8 编码，但内容不是有效的 UTF-8"));
        return {text, QStringLiteral("UTF-8 (BOM)")};
    }
    const bool littleEndian = view.startsWith("\xFF\xFE");
    if (littleEndian || view.startsWith("\xFE\xFF")) {
        const QString text = strictly(
            QStringDecoder(littleEndian ? QStringConverter::Utf16LE : QStringConverter::Utf16BE, keepBom),
            view.sliced(2));
        if (text.isNull())
            throw LockwrenError(QStringLiteral("文件标明为 UTF-16 编码，但内容不是有效的 UTF-16"));
        return {text, littleEndian ? QStringLiteral("UTF-16LE") : QStringLiteral("UTF-16BE")};
    }
    const QString utf8 = strictly(QStringDecoder(QStringConverter::Utf8, keepBom), view);
    if (!utf8.isNull())
        return {utf8, QStringLiteral("UTF-8")};
    QStringDecoder gb18030("GB18030", keepBom);
    if (!gb18030.isValid())
        throw LockwrenError(QStringLiteral("文件不是 UTF-8 编码，且本机无法读取 GB18030 编码"));
    const QString text = strictly(std::move(gb18030), view); // by reference: a moved decoder loses its state
    if (text.isNull())
        throw LockwrenError(QStringLiteral("无法识别文件的文字编码 (既不是 UTF-8 也不是 GB18030)"));
    return {text, QStringLiteral("GB18030")};
}
