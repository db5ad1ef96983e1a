/*
 * Picks folders and library names from the platform and the environment. The app folder builds on
 * the base folder, and the library candidates join the program folder with the system's file name.
 */
#include "desktop/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

QString Platform::dataBaseFolder() {
    const QString env = qEnvironmentVariable("ALLUSERSPROFILE");
    if (!env.isEmpty())
        return env;
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\ProgramData");
#else
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#endif
}

QString Platform::appDataFolder() {
    return QDir::toNativeSeparators(dataBaseFolder() + QDir::separator() + QStringLiteral("lockwren_new"));
}

QString Platform::sharedLibraryFileName(const QString& baseName) {
#ifdef Q_OS_WIN
    return baseName + QStringLiteral(".dll");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("lib") + baseName + QStringLiteral(".dylib");
#else
    return QStringLiteral("lib") + baseName + QStringLiteral(".so");
#endif
}

QString Platform::programFolder() {
    // applicationDirPath needs an application object; before one exists the working folder stands
    // in.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

Platform::LibraryCandidates Platform::libraryCandidates(const QString& baseName, const QString& plainName) {
    // For "sqlite3" on Linux the first entry ends in /libsqlite3.so; plainName is passed through
    // unchanged.
    return {QDir::toNativeSeparators(QDir(programFolder()).filePath(sharedLibraryFileName(baseName))),
            plainName};
}
