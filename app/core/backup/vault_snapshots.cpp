/*
 * Creates, lists, prunes and restores snapshot files, keeping no state between calls. take and
 * prepareReplacement share one pattern: remove leftovers, create an empty file, let SQLite copy
 * into it and delete it on failure, so half a copy does not get a name others rely on. A restore
 * needs checkRestorable, prepareReplacement and swapIn in that order; swapIn looks only for
 * journals and relies on the other two for the contents.
 */
#include "core/backup/vault_snapshots.h"

#include "base/lockwren_error.h"
#include "core/backup/sqlite_file.h"
#include "desktop/folder_sync.h"
#include "desktop/private_files.h"
#include "utils/crypto_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {
const QString kUnfinished = QStringLiteral(".part");

// Sealed fields sampled from a snapshot to see whether this machine's key opens them.
constexpr int kKeySamples = 20;

void requireIntact(const QString& path, const QString& refusal) {
    const QString verdict = SqliteFile::integrityCheck(path);
    if (verdict != QLatin1String("ok"))
        throw LockwrenError(refusal + QStringLiteral(" (") + verdict.section(QLatin1Char('\n'), 0, 0) +
                            QStringLiteral(")"));
}

void removeQuietly(const QString& path) {
    QFile::remove(path);
}

// An unfinished copy with the journal SQLite keeps beside it while writing.
void removeUnfinished(const QString& path) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}
} // namespace

// Lies in the vault's own folder, so swapIn can rename it within one file system.
QString VaultSnapshots::preparedPathFor(const QString& vaultPath) {
    return vaultPath + QStringLiteral(".restoring");
}

SnapshotInfo VaultSnapshots::take(const QString& vaultPath, const QString& folder, SnapshotCatalog::Kind kind,
                                  const QDateTime& now) {
    if (!QFileInfo(vaultPath).isFile())
        throw LockwrenError(QStringLiteral("保险库文件不存在: ") + vaultPath);
    if (!PrivateFiles::makePath(folder))
        throw LockwrenError(QStringLiteral("备份文件夹无法创建: ") + QDir::toNativeSeparators(folder));
    QString why;
    // Checked for each snapshot, not just when the folder is created, because snapshots are full
    // copies of the vault.
    if (!PrivateFiles::isPrivateFolder(folder, &why))
        throw LockwrenError(
            QStringLiteral("备份文件夹不安全 (%1): %2").arg(why, QDir::toNativeSeparators(folder)));

    // Unique to the millisecond; two snapshots in the same one move the later on.
    QDateTime at = now;
    QString finalPath = QDir(folder).filePath(SnapshotCatalog::fileName(at, kind));
    // If the name for 09:30:00.123 exists, .124 is tried, and so on. The kind is part of the name,
    // so a daily and a manual snapshot may share a millisecond. The returned takenAt is the moved
    // time and so agrees with the name.
    while (QFileInfo::exists(finalPath)) {
        at = at.addMSecs(1);
        finalPath = QDir(folder).filePath(SnapshotCatalog::fileName(at, kind));
    }
    // The suffix keeps the name from matching parse, so list and the daily check ignore the copy
    // until it is renamed.
    const QString partPath = finalPath + kUnfinished;
    // A journal left by an earlier attempt could otherwise be rolled back into the new copy.
    removeUnfinished(partPath);
    // With an empty file in place, SQLite fills it rather than creating one with its own default
    // permissions.
    if (!PrivateFiles::createFileIfMissing(partPath))
        throw LockwrenError(QStringLiteral("备份文件夹无法写入: ") + QDir::toNativeSeparators(folder));
    try {
        // SQLite's copy of a consistent read, synced when it finishes; restore checks it in full.
        SqliteFile::backup(vaultPath, partPath);
        QString error;
        if (!PrivateFiles::replaceFile(partPath, finalPath, &error))
            throw LockwrenError(QStringLiteral("备份文件夹无法写入: ") + error);
    } catch (const std::exception& e) {
        removeUnfinished(partPath);
        throw LockwrenError(QStringLiteral("备份失败: ") + errorText(e));
    }
    FolderSync::sync(folder);

    SnapshotInfo info;
    info.path = finalPath;
    info.takenAt = at;
    info.kind = kind;
    info.size = QFileInfo(finalPath).size();
    // The snapshot is already complete here, so a failed count shows as -1 and does not fail take.
    try {
        const QList<QByteArray> count =
            SqliteFile::firstColumn(finalPath, QStringLiteral("SELECT count(*) FROM password"));
        info.recordCount = count.value(0).toLongLong();
    } catch (const std::exception&) {
        info.recordCount = -1;
    }
    return info;
}

void VaultSnapshots::prune(const QString& folder, const QDateTime& now) {
    const QDir dir(folder);
    QList<SnapshotCatalog::Entry> entries;
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        // Matches both x.db.part and x.db.part-journal. Age is not looked at, so prune must not
        // run while take is writing in the same folder; VaultBackups runs the two in one job, one
        // after the other.
        if (name.endsWith(kUnfinished) || name.contains(kUnfinished + QLatin1Char('-'))) {
            removeQuietly(dir.filePath(name));
            continue;
        }
        // Other names that do not parse never reach toPrune, so those files stay.
        if (const auto entry = SnapshotCatalog::parse(name))
            entries.append(*entry);
    }
    const QSet<QString> drop = SnapshotCatalog::toPrune(entries, now);
    for (const QString& name : drop)
        removeQuietly(dir.filePath(name));
}

QList<SnapshotInfo> VaultSnapshots::list(const QString& folder) {
    const QDir dir(folder);
    QList<SnapshotInfo> out;
    const QStringList names = dir.entryList(QDir::Files);
    for (const QString& name : names) {
        const auto entry = SnapshotCatalog::parse(name);
        if (!entry)
            continue;
        SnapshotInfo info;
        info.path = dir.filePath(name);
        info.takenAt = entry->takenAt;
        info.kind = entry->kind;
        info.size = QFileInfo(info.path).size();
        // Each snapshot is opened and counted, so the time grows with their number. One that
        // cannot be read stays in the list.
        try {
            info.recordCount =
                SqliteFile::firstColumn(info.path, QStringLiteral("SELECT count(*) FROM password"))
                    .value(0)
                    .toLongLong();
        } catch (const std::exception&) {
            info.recordCount = -1;
        }
        out.append(info);
    }
    std::sort(out.begin(), out.end(),
              [](const SnapshotInfo& a, const SnapshotInfo& b) { return a.takenAt > b.takenAt; });
    return out;
}

void VaultSnapshots::checkRestorable(const QString& snapshotPath, const QByteArray& key) {
    if (!QFileInfo(snapshotPath).isFile())
        throw LockwrenError(QStringLiteral("备份文件不存在"));
    // Comes before the queries, so that damage is reported as damage and not as a file that is no
    // vault.
    requireIntact(snapshotPath, QStringLiteral("备份文件已损坏，未恢复"));
    QList<QByteArray> sealed;
    try {
        // The LIMIT covers the whole union, so at most 20 fields are read, passwords and TOTP
        // secrets together. A missing table or column makes the statement fail, which the catch
        // reports as not being a vault.
        sealed = SqliteFile::firstColumn(
            snapshotPath,
            QStringLiteral(
                "SELECT password FROM password WHERE password LIKE 'v1:%' "
                "UNION ALL SELECT totp_secret FROM password WHERE totp_secret LIKE 'v1:%' LIMIT ?"),
            {qint64(kKeySamples)});
        // Both tables a vault cannot do without.
        SqliteFile::firstColumn(snapshotPath, QStringLiteral("SELECT count(*) FROM category"));
    } catch (const std::exception&) {
        throw LockwrenError(QStringLiteral("这个文件不是 Lockwren 的保险库，未恢复"));
    }
    // With nothing sealed there is no field to try the key on, so the snapshot is accepted.
    if (sealed.isEmpty())
        return;
    FieldOpener opener(key);
    // One field that opens is enough, so a few damaged values do not block a restore; the snapshot
    // is refused only when no sampled field opens.
    const bool anyOpens = std::any_of(sealed.begin(), sealed.end(), [&](const QByteArray& field) {
        try {
            QByteArray plain = opener.decryptUtf8(field);
            plain.fill('\0');
            return true;
        } catch (const std::exception&) {
            return false;
        }
    });
    if (!anyOpens)
        throw LockwrenError(
            QStringLiteral("这份备份的密码无法用本机的设备密钥解开 (可能来自另一台电脑)，未恢复"));
}

QString VaultSnapshots::prepareReplacement(const QString& snapshotPath, const QString& vaultPath) {
    const QString prepared = preparedPathFor(vaultPath);
    removeUnfinished(prepared);
    if (!PrivateFiles::createFileIfMissing(prepared))
        throw LockwrenError(QStringLiteral("数据文件夹无法写入: ") +
                            QDir::toNativeSeparators(QFileInfo(vaultPath).path()));
    try {
        SqliteFile::backup(snapshotPath, prepared);
        // The copy is checked although the snapshot passed, because this file is the one that
        // becomes the vault.
        requireIntact(prepared, QStringLiteral("恢复副本校验失败"));
    } catch (const std::exception& e) {
        removeUnfinished(prepared);
        throw LockwrenError(QStringLiteral("恢复失败: ") + errorText(e));
    }
    return prepared;
}

void VaultSnapshots::swapIn(const QString& preparedPath, const QString& vaultPath) {
    // -shm is left out because it only indexes the WAL and holds no data of its own.
    for (const char* suffix : {"-journal", "-wal"}) {
        if (QFileInfo::exists(vaultPath + QLatin1String(suffix)))
            throw LockwrenError(QStringLiteral("保险库仍有未完成的写入，未恢复"));
    }
    QString error;
    // On failure the prepared file stays where it is; removing it is left to the caller.
    if (!PrivateFiles::replaceFile(preparedPath, vaultPath, &error))
        throw LockwrenError(QStringLiteral("恢复失败: ") + error);
    FolderSync::sync(QFileInfo(vaultPath).path());
}
