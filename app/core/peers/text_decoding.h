#pragma once

#include <QByteArray>
#include <QString>

// Text files from peers and spreadsheet programs: UTF-8 with or without a byte-order mark, UTF-16 with
// one, or GB18030 (what spreadsheet programs on Chinese Windows save) when the bytes are not valid
// UTF-8.
namespace TextDecoding {
struct Decoded {
    QString text;     // without the byte-order mark
    QString encoding; // "UTF-8", "UTF-8 (BOM)", "UTF-16LE", "UTF-16BE" or "GB18030"
};

// Fails (LockwrenError) when the bytes are neither valid UTF-8 nor valid GB18030.
Decoded decode(const QByteArray& bytes);
} // namespace TextDecoding
