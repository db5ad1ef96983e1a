#pragma once

#include "core/backup/vault_snapshots.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

// Snapshots of the program's own vault in the data folder's "backups" folder, and restoring one.
// Snapshots are copied on the database thread (nothing writes to the vault meanwhile); file checks
// run off the user-interface thread. Failures reach the caller as LockwrenError with a message for
// the user; none of them changes the vault.
namespace VaultBackups {
// <data folder>/backups
QString folder();

// Takes a snapshot now and then applies the retention rules (Clock's time).
QCoro::Task<SnapshotInfo> take(SnapshotCatalog::Kind kind);

// At start-up: a daily snapshot when none was taken today yet.
QCoro::Task<std::optional<SnapshotInfo>> takeDailyIfDue();

// The snapshots, newest first.
QCoro::Task<QList<SnapshotInfo>> list();

// Replaces the vault with the snapshot at snapshotPath: checks it (intact, a vault, opens with this
// machine's device key), snapshots the current vault, copies the chosen one beside the vault, checks
// the copy, and renames it into place with the connection closed; the connection then opens the new
// file. Returns the snapshot of the replaced vault. Pages reload afterwards (the caller raises the
// data version).
QCoro::Task<SnapshotInfo> restore(QString snapshotPath);
} // namespace VaultBackups
