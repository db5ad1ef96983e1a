#pragma once

#include <QByteArray>
#include <QString>

// Whole-file reads and writes for tests.
namespace TestFiles {
// The file's bytes; empty when it cannot be read.
QByteArray read(const QString& path);
// Creates or replaces the file with exactly these bytes; false when that fails.
bool write(const QString& path, const QByteArray& bytes);
// SHA-256 of the file's bytes (empty when it cannot be read): shows a file was left as it was.
QByteArray digest(const QString& path);
} // namespace TestFiles
