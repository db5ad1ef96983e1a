#include "utils/utf8_text.h"

#include <QStringDecoder>

QByteArray Utf8Text::valid(QByteArrayView bytes) {
    if (bytes.isValidUtf8())
        return bytes.toByteArray();
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return QString(decoder.decode(bytes)).toUtf8();
}
