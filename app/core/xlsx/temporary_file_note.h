#pragma once

#include <QString>
#include <QStringList>

// A workbook is written under a temporary name beside its destination and holds every password in
// plain text until it replaces the destination. A program killed meanwhile would leave it behind, so
// while such a file exists its path is noted in the data folder, and the next start removes whatever
// the note still lists.
namespace TemporaryFileNote {
// <data folder>/temporary_files.json
QString notePath();

// Notes path before anything is written to it. Throws LockwrenError when the note cannot be written:
// a file nobody would remove after a crash is not to be made.
void add(const QString& path);
// Forgets path (removed, or moved to its destination).
void remove(const QString& path);

// Removes the files the note lists, then the note; returns the paths removed. Only regular files
// named as temporary files (".name.XXXXXX") and owned like the note are touched; links never.
QStringList removeLeftovers();
} // namespace TemporaryFileNote
