#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Writes zip archives for tests that need a workbook shaped in a particular (often broken) way.
namespace ZipBuilder {
using Entry = QPair<QString, QByteArray>; // name inside the archive, content
// The archive's bytes; entries are deflated. Fails the test process on a libzip error.
QByteArray build(const QList<Entry>& entries);
} // namespace ZipBuilder
