/*
 * Keeps a list of paths as a JSON array on disk and rewrites it whole for each change. Adding,
 * removing and clearing leftovers each hold one mutex from reading the note to writing it back, so
 * that threads do not overwrite each other's entries. An empty list is stored as no file at all.
 */
#include "core/xlsx/temporary_file_note.h"

#include "desktop/platform.h"
#include "desktop/private_files.h"
#include "utils/lockwren_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>

namespace {
// The mutex is not recursive: code that holds it must not call add, remove or removeLeftovers.
QMutex& noteLock() {
    static QMutex lock;
    return lock;
}

// A note that is absent or does not parse reads as an empty list, and entries that are not strings
// are dropped.
QStringList readNote() {
    QFile file(TemporaryFileNote::notePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList paths;
    for (const QJsonValue& value : QJsonDocument::fromJson(file.read(1024 * 1024)).array()) {
        if (value.isString())
            paths << value.toString();
    }
    return paths;
}

void writeNote(const QStringList& paths) {
    const QString path = TemporaryFileNote::notePath();
    if (paths.isEmpty()) {
        QFile::remove(path);
        return;
    }
    if (!PrivateFiles::makePath(QFileInfo(path).absolutePath()))
        throw LockwrenError(QStringLiteral("Cannot create folder ") + QFileInfo(path).absolutePath());
    // QSaveFile replaces the old note only on commit, so a program stopped during the write leaves
    // the previous list intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(QJsonArray::fromStringList(paths)).toJson(QJsonDocument::Compact)) < 0 ||
        !file.commit())
        throw LockwrenError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

// What QTemporaryFile makes of ".name.XXXXXX".
bool namedAsTemporary(const QString& fileName) {
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.[A-Za-z0-9]{6}$"));
    return pattern.match(fileName).hasMatch();
}
} // namespace

QString TemporaryFileNote::notePath() {
    return QDir(Platform::appDataFolder()).absoluteFilePath(QStringLiteral("temporary_files.json"));
}

void TemporaryFileNote::add(const QString& path) {
    QMutexLocker locker(&noteLock());
    QStringList paths = readNote();
    // Stored as an absolute path, so that remove finds the same text and a later start with
    // another working directory still reaches the file.
    paths << QFileInfo(path).absoluteFilePath();
    writeNote(paths);
}

void TemporaryFileNote::remove(const QString& path) {
    QMutexLocker locker(&noteLock());
    QStringList paths = readNote();
    if (paths.removeAll(QFileInfo(path).absoluteFilePath()) == 0)
        return;
    try {
        writeNote(paths);
    } catch (const std::exception&) {
        // The entry stays: the next start finds no file there, or one it may remove.
    }
}

QStringList TemporaryFileNote::removeLeftovers() {
    QMutexLocker locker(&noteLock());
    const QFileInfo note(notePath());
    if (!note.exists())
        return {};
    QStringList removed;
    QStringList kept;
    for (const QString& path : readNote()) {
        const QFileInfo info(path);
        // Nothing is left at this path, so the entry is dropped by not being kept.
        if (!info.exists() && !info.isSymLink())
            continue;
        if (info.isSymLink() || !info.isFile() || !namedAsTemporary(info.fileName()) ||
            info.ownerId() != note.ownerId())
            continue; // not a file this program made: left alone, and forgotten
        if (QFile::remove(path))
            removed << path;
        else
            kept << path; // tried again at the next start
    }
    // Writing an empty list deletes the note. Unlike in remove, a failure here reaches the caller,
    // after the files are already gone.
    writeNote(kept);
    return removed;
}
