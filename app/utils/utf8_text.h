#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace Utf8Text {
// The bytes as they are when they are well-formed UTF-8; otherwise malformed sequences become U+FFFD
// (as QString would read them), so whatever goes on to a file format is valid UTF-8. A leading
// byte-order mark is kept as a character.
QByteArray valid(QByteArrayView bytes);
} // namespace Utf8Text
