/*
 * Decodes bytes as UTF-8 and repairs malformed input by decoding and encoding it again, leaving
 * well-formed bytes untouched.
 */
#include "utils/utf8_text.h"

#include <QStringDecoder>

QString Utf8Text::decode(QByteArrayView bytes) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

QByteArray Utf8Text::valid(QByteArray bytes) {
    if (QByteArrayView(bytes).isValidUtf8())
        return bytes;
    return decode(bytes).toUtf8();
}
