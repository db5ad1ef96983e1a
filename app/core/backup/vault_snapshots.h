#pragma once

#include "core/backup/snapshot_catalog.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

struct SnapshotInfo {
    QString path;
    QDateTime takenAt;
    SnapshotCatalog::Kind kind = SnapshotCatalog::Kind::Daily;
    qint64 size = 0;
    // Records in the snapshot; -1 when it cannot be read.
    qint64 recordCount = -1;
};

// The file steps of snapshots and restores, on explicit paths, synchronous, on the calling thread.
// Every failure throws LockwrenError with a message meant for the user; none of them changes the
// vault. VaultBackups runs them on the right threads for the program.
namespace VaultSnapshots {
// Copies the vault into folder (created owner-only when missing) as a new snapshot of kind: first
// into an unfinished file, then renamed to its final name, so a snapshot that is listed is always
// whole. The caller keeps writers off the vault meanwhile (or accepts that they wait).
SnapshotInfo take(const QString& vaultPath, const QString& folder, SnapshotCatalog::Kind kind,
                  const QDateTime& now);

// Deletes the snapshots the retention rules drop and unfinished copies left by an interrupted run.
// Never fails: a file that cannot be deleted stays for the next time.
void prune(const QString& folder, const QDateTime& now);

// The finished snapshots in folder, newest first, with size and record count.
QList<SnapshotInfo> list(const QString& folder);

// Refuses a snapshot that is damaged, is no vault, or whose sealed fields do not open with key
// (a snapshot from another machine, whose device key differs).
void checkRestorable(const QString& snapshotPath, const QByteArray& key);

// Copies the snapshot beside the vault as an unfinished file and checks the copy; returns its path.
// The vault is not touched.
QString prepareReplacement(const QString& snapshotPath, const QString& vaultPath);

// Puts the prepared copy in the vault's place in one rename. Only while no connection has the vault
// open: a journal left beside the vault would be replayed into the new file, so one makes it refuse.
void swapIn(const QString& preparedPath, const QString& vaultPath);

// The unfinished copy prepareReplacement uses for vaultPath.
QString preparedPathFor(const QString& vaultPath);
} // namespace VaultSnapshots
