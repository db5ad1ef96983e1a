/*
 * Puts the synchronous steps of VaultSnapshots on the thread each one needs and chains them with
 * co_await. Work that reads or replaces the live vault goes through DBHelper, while scans and
 * checks of other files go to OffThread. restore runs in a fixed order: key, check, snapshot of
 * the current vault, prepared copy, swap; a throw at one step ends it before the later ones.
 */
#include "core/backup/vault_backups.h"

#include "base/clock.h"
#include "base/lockwren_error.h"
#include "core/database/db_helper.h"
#include "utils/bulk_key.h"
#include "utils/off_thread.h"

#include <QDir>
#include <QFile>

QString VaultBackups::folder() {
    return QDir(DBHelper::dataFolder()).filePath(QStringLiteral("backups"));
}

QCoro::Task<SnapshotInfo> VaultBackups::take(SnapshotCatalog::Kind kind) {
    SnapshotInfo info;
    const QString backups = folder();
    // On the database thread, between two jobs: the copy sees one state of the vault and no
    // statement of this program writes while it is read.
    std::function<void()> work = [&info, backups, kind] {
        // Read once, when the job runs, so the snapshot and the pruning use the same moment. info
        // is a reference into the coroutine frame, which stays alive until the co_await below
        // finishes.
        const QDateTime now = Clock::currentDateTime();
        info = VaultSnapshots::take(DBHelper::databasePath(), backups, kind, now);
        VaultSnapshots::prune(backups, now);
    };
    co_await DBHelper::_runOnDatabaseThread(std::move(work));
    co_return info;
}

QCoro::Task<std::optional<SnapshotInfo>> VaultBackups::takeDailyIfDue() {
    const QString backups = folder();
    auto due = [backups] {
        QList<SnapshotCatalog::Entry> entries;
        const QStringList names = QDir(backups).entryList(QDir::Files);
        for (const QString& name : names) {
            // Decides from names alone and opens no snapshot, so an unreadable daily one still
            // counts for its day.
            if (const auto entry = SnapshotCatalog::parse(name))
                entries.append(*entry);
        }
        return SnapshotCatalog::dailyDue(entries, Clock::currentDateTime());
    };
    const bool isDue = co_await OffThread::run(due);
    if (!isDue)
        co_return std::nullopt;
    co_return co_await take(SnapshotCatalog::Kind::Daily);
}

QCoro::Task<QList<SnapshotInfo>> VaultBackups::list() {
    const QString backups = folder();
    auto read = [backups] { return VaultSnapshots::list(backups); };
    co_return co_await OffThread::run(read);
}

QCoro::Task<SnapshotInfo> VaultBackups::restore(QString snapshotPath) {
    std::shared_ptr<const BulkKey> key;
    try {
        key = co_await BulkKey::read();
    } catch (const std::exception& e) {
        throw LockwrenError(QStringLiteral("无法读取本机的设备密钥，未恢复: ") + errorText(e));
    }
    auto check = [snapshotPath, key] { VaultSnapshots::checkRestorable(snapshotPath, key->bytes()); };
    co_await OffThread::run(check);

    // The vault about to be replaced is kept first; without that snapshot nothing is replaced.
    const SnapshotInfo before = co_await take(SnapshotCatalog::Kind::BeforeRestore);

    const QString vaultPath = DBHelper::databasePath();
    auto prepare = [snapshotPath, vaultPath] {
        return VaultSnapshots::prepareReplacement(snapshotPath, vaultPath);
    };
    const QString prepared = co_await OffThread::run(prepare);
    std::function<void()> swap = [prepared, vaultPath] { VaultSnapshots::swapIn(prepared, vaultPath); };
    try {
        co_await DBHelper::_runWithConnectionClosed(std::move(swap));
    } catch (...) {
        // swapIn leaves the prepared file behind when it refuses, so that full copy is deleted
        // here.
        QFile::remove(prepared);
        throw;
    }
    co_return before;
}
