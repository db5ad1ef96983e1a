#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace Utf8Text {
// UTF-8 read as QString reads it: malformed sequences become U+FFFD. A leading U+FEFF is kept as a
// character, not taken for a byte-order mark (it may belong to a secret).
QString decode(QByteArrayView bytes);
// The bytes as they are when they are well-formed UTF-8; otherwise as decode() reads them, encoded
// again, so whatever goes on to a file format is valid UTF-8.
QByteArray valid(QByteArray bytes);
} // namespace Utf8Text
