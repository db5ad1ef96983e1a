/*
 * Each helper opens the file afresh, handles its content in one piece and reports failure through
 * the return value.
 */
#include "support/test_files.h"

#include <QCryptographicHash>
#include <QFile>

QByteArray TestFiles::read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool TestFiles::write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A short write counts as failure too.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray TestFiles::digest(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // An empty file still has a 32-byte digest, so an empty result means only that opening failed.
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}
