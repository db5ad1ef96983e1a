#pragma once

#include "base/lockwren_error.h"
#include "core/database/db_helper.h"
#include "core/health/health_check.h"
#include "core/peers/peer_duplicates.h"
#include "core/peers/peer_records.h"
#include "core/records/record_order.h"
#include "core/records/record_row.h"
#include "core/records/removed_record.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// The failure of an operation on a record that is no longer stored.
class RecordGone : public LockwrenError {
public:
    RecordGone() : LockwrenError(QStringLiteral("记录已不存在")) {}
};

// The one owner of the password table: its statements, and the sealing and opening of its secret
// fields. Pages call it with plain texts and listen to what changed. Every change ends with one
// raised data version of the category state; the change itself travels in the signals first.
//
// An operation on a record that is gone writes nothing, reports recordRemoved for it (so lists let
// it go) and fails with "记录已不存在".
class RecordStore : public QObject {
    Q_OBJECT
public:
    explicit RecordStore(QObject* parent = nullptr);
    // The one instance of the run, created on first use.
    static RecordStore& instance();

    // One record opened: its stored columns and its secrets in plain text. A stored text that looks
    // sealed but does not open is kept as the plain text too (shown and copied as stored), and
    // flagged.
    struct OpenedRecord {
        StoredRecord stored;
        QString password;
        bool passwordUnreadable = false;
        QString totpSecret; // "" when a stored secret did not open: it never makes codes
        bool totpUnreadable = false;
    };

    // Lists. The rows of a list come from RecordLoader with buildRecordQuery; this reads one row of
    // such a list, or none when the list's filter no longer admits the record (or it is gone).
    QCoro::Task<std::optional<RecordRow>> readListRow(bool likedOnly, QString categoryId, QString search,
                                                      QString id);
    // Every column of one record as stored, or none.
    QCoro::Task<std::optional<StoredRecord>> readRecord(QString id);
    QCoro::Task<std::optional<OpenedRecord>> openRecord(QString id);

    // Changes. record is an in-memory record map with the plain password under realPassword.
    QCoro::Task<void> addRecord(QVariantMap record);
    // Writes what the edit dialog owns (not liked, order, pin or one-time secret). A password that
    // could not be opened and was handed back unchanged stays exactly as stored.
    QCoro::Task<void> updateRecord(QString id, QVariantMap record, QString storedPasswordIfUnreadable);
    QCoro::Task<void> setLiked(QString id, bool liked);
    // Flips pinned (1 to 0, anything else to 1) and returns the new value.
    QCoro::Task<qint64> togglePin(QString id);
    // An empty secret removes the binding.
    QCoro::Task<void> setTotpSecret(QString id, QString plainSecret);
    // Deletes the record and hands back its whole row as stored, so restoreRecord can undo it.
    QCoro::Task<RemovedRecord> deleteRecord(QString id);
    // Stores a deleted record again exactly as it was: same id, order, pin, favourite, times and
    // sealed secrets. Lists take it back in as an added record.
    QCoro::Task<void> restoreRecord(RemovedRecord record);
    // Writes the moves of a reorder in one transaction: all of them or, on failure, none.
    QCoro::Task<void> reorder(QList<RecordLogic::OrderChange> changes);

    // Bulk: the export reads every record as stored; the import writes its batches and says when
    // it is over (whatever its outcome: rows stored before a failure are in the vault).
    QCoro::Task<void> readForExport(qsizetype blockRows, DBHelper::ExportBlockHandler onBlock);
    QCoro::Task<bool> hasStoredPasswords();
    QCoro::Task<QStringList> recordIds();
    QCoro::Task<qint64> recordCount();
    // What the health check reads of every record, built on the database thread without a map per
    // record, in the order of the export.
    QCoro::Task<QList<HealthRecord>> readForHealthCheck();
    QCoro::Task<qint64> writeBatch(QList<SqlStatement> statements);
    void announceReplaced();

    // Bulk, for other password managers' files.
    //
    // The vault's records as comparison keys for exact duplicates. Reads the device key once when
    // any secret is sealed; fails when it cannot be read.
    QCoro::Task<PeerDuplicates> duplicateKeys();

    using Progress = std::function<void(int done)>; // on the user-interface thread
    using CancelFlag = std::shared_ptr<std::atomic<bool>>;
    struct PeerImportResult {
        int imported = 0;
        int duplicates = 0; // left out as exact duplicates
        QStringList addedIds;
        bool cancelled = false;
        std::optional<QString> failure; // what stopped it; the batches stored before it stay
    };
    // Takes a before-import snapshot (without it nothing is stored), then stores the records in
    // batches, each one transaction, sealed off the user-interface thread under a key read once.
    // Ids and categories follow the spreadsheet import. Between batches cancel is asked: what was
    // stored stays, whole batches only. Ends with one recordsReplaced when anything was stored.
    // Fails (nothing stored) when the snapshot, the key or the vault's records cannot be read.
    QCoro::Task<PeerImportResult> importPeerRecords(QList<PeerRecord> records, bool skipDuplicates,
                                                    Progress progress = {}, CancelFlag cancel = {});

    // Removes the records of ids in one transaction and reports recordsReplaced; returns how many
    // were there.
    QCoro::Task<int> removeImported(QStringList ids);

    // Every record in plain text for another password manager, in the list's order; the category is
    // its name from categoryNames (id to name), "" for none. The key is read once; a password that
    // does not open is handed on as stored, a one-time secret that does not open is left out; both
    // are counted.
    struct PeerVault {
        QList<PeerRecord> records;
        int undecryptable = 0;
    };
    QCoro::Task<std::shared_ptr<const PeerVault>> readForPeers(QHash<QString, QString> categoryNames);

    // How many records each category id holds ("" for none), from one grouped query.
    QCoro::Task<QHash<QString, int>> countByCategory();

    // Whether a raised data version came with a change signal of this store (listeners that
    // applied the change need not reload for it).
    bool announced(int dataVersion) const { return dataVersion == m_announcedVersion; }

    // A reorder larger than this reports recordsReplaced rather than one signal per record.
    static constexpr int kLargestReorderAsChanges = 64;

Q_SIGNALS:
    void recordChanged(const QString& id);
    void recordRemoved(const QString& id);
    void recordAdded(const QString& id);
    void recordsReplaced();

private:
    void announce();
    // Reports a record found gone and fails.
    [[noreturn]] void gone(const QString& id);

    int m_announcedVersion = -1;
};
