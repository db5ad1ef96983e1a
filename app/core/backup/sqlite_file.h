#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantList>

// Whole-file work on SQLite databases through connections of their own (never the vault's shared
// connection): online backup copies, integrity checks and small reads of a copy.
namespace SqliteFile {
// Copies source into target (created or overwritten) with SQLite's online backup API, in a single
// read transaction of source, so the copy is one consistent state even while another connection of
// this process uses source. target's pages are written and synced as one SQLite transaction.
// Throws LockwrenError: "磁盘空间不足" first when the disk is full, else SQLite's message.
void backup(const QString& source, const QString& target);

// "ok", or what PRAGMA integrity_check (or the open) reports against path. Opens read-only.
QString integrityCheck(const QString& path);

// The first column of every row of a read-only query, as UTF-8 text (NULL gives an empty text).
// Throws LockwrenError with SQLite's message.
QList<QByteArray> firstColumn(const QString& path, const QString& sql, const QVariantList& args = {});
} // namespace SqliteFile
