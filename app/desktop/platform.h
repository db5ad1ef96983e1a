#pragma once

#include <QString>
#include <QStringList>

// Small functions that hide the differences between Windows and other systems.
namespace Platform {
// %ALLUSERSPROFILE% ("C:\ProgramData" when unset) on Windows; elsewhere ALLUSERSPROFILE when set,
// otherwise the per-user data location.
QString dataBaseFolder();

// <base>/lockwren_new: the folder of the database, the icon cache and downloaded updates.
QString appDataFolder();

// File name of a shared library on this system: "sqlite3" -> sqlite3.dll / libsqlite3.so.
QString sharedLibraryFileName(const QString& baseName);

// Folder of the running program.
QString programFolder();

// Paths to try when loading a native library: beside the program first, then the plain name.
struct LibraryCandidates {
    QString besideProgram;
    QString plainName;
};
LibraryCandidates libraryCandidates(const QString& baseName, const QString& plainName);
} // namespace Platform
