// RecordStore's bulk operations for other password managers' files: duplicates, import, its undo,
// and reading the vault in plain text for an export. Large lists never stay on the user-interface
// thread: they are built, read and freed on workers, so the window keeps repainting meanwhile.
#include "core/records/record_store.h"

#include "base/clock.h"
#include "base/lockwren_error.h"
#include "core/backup/vault_backups.h"
#include "core/category_provider.h"
#include "core/database/sqlite_connection.h"
#include "core/peers/peer_times.h"
#include "core/records/record_import_sql.h"
#include "core/spreadsheet_exchange.h"
#include "utils/bulk_key.h"
#include "utils/crypto_util.h"
#include "utils/off_thread.h"
#include "utils/secure_random.h"

#include <QSet>
#include <QtConcurrent>

namespace {
constexpr int kFirstBatchRows = 250; // small, so storing starts soon
// Used from the second batch on.
constexpr int kBatchRows = 2000;

// Only the prefix is tested, so a plain text that happens to begin with "v1:" counts as sealed
// too; openField then hands it back as stored if it does not open. An empty text is never sealed.
bool looksSealed(const QString& text) {
    return text.startsWith(QLatin1String("v1:"));
}

// The stored texts of one record, secrets still sealed.
struct StoredTexts {
    QString name, account, password, url, notes, categoryId, created, updated, totp;
    bool liked = false;
};
// anySealed tells the callers whether they need the device key at all: a vault without sealed
// texts is read without it.
struct StoredList {
    QList<StoredTexts> rows;
    bool anySealed = false;
};

// Runs on the database thread and copies every row out, so that opening the secrets can happen
// later on a worker. One sealed password or one-time secret in any row is enough to set anySealed.
StoredList readStoredTexts(SqliteConnection& connection, bool ordered) {
    StoredList list;
    // The column order here, the indexes below and the field order of StoredTexts have to stay in
    // step.
    QString sql = QStringLiteral("SELECT name, account, password, url, notes, category_id, created_time, "
                                 "update_time, totp_secret, liked FROM password");
    if (ordered) // the list's order: pinned first, then the manual order, then the latest change
        sql += QStringLiteral(" ORDER BY pinned DESC, sort_order DESC, update_time DESC");
    connection.forEachRow(sql, {}, [&list](const SqliteRow& row) {
        // Filled by position, so a field moved or inserted in StoredTexts would silently shift the
        // texts into the wrong fields. Only a liked value of exactly 1 counts as true.
        StoredTexts t{row.text(0), row.text(1), row.text(2), row.text(3), row.text(4),
                      row.text(5), row.text(6), row.text(7), row.text(8), row.integer(9) == 1};
        list.anySealed = list.anySealed || looksSealed(t.password) || looksSealed(t.totp);
        list.rows.append(std::move(t));
    });
    return list;
}

// Opens a sealed field as the list does: a text that does not open stays as stored (unreadable).
QString openField(FieldOpener* opener, const QString& stored, bool* unreadable) {
    // opener is null when the list holds no sealed text, since the callers read the key exactly
    // when anySealed is set.
    if (!looksSealed(stored) || !opener)
        return stored;
    try {
        return opener->decrypt(stored);
    } catch (const std::exception&) {
        *unreadable = true;
        return stored;
    }
}

// What one import decides as it goes. Only one job at a time touches it.
struct PeerPlan {
    // Shared by all the batches of one import: makePlan fills it, then each preparePeerBatch reads
    // and changes it. The jobs are awaited one after another, which is why it needs no lock.
    std::shared_ptr<const QList<PeerRecord>> records;
    QList<int> kept; // indexes into records, in order
    // Holds the stored categories and those created by earlier batches, so a new name gets one
    // category however many batches use it.
    QHash<QString, QString> categoryIdByName;
    QSet<QString> usedCategoryIds;
    QSet<QString> usedPasswordIds;
    // Rows put into batches so far, whether or not they were stored; it numbers the ids of new
    // categories.
    int queued = 0;
    // Set when the statement is built, so it can be true although that batch was never stored.
    bool categoryCreated = false;
    // Looks at kept records only: a secret in a left-out duplicate does not call for the key.
    bool needsKey = false;
    int duplicates = 0;
};

// ids names the record rows alone, while statements may also create categories, so the two lists
// can differ in length.
struct PeerBatch {
    QList<SqlStatement> statements;
    QStringList ids;
};

// Turns the kept records at positions begin up to, not including, end into insert statements. The
// positions index plan.kept, not the record list. key may be null only when none of these records
// has a password or one-time secret. Runs on a worker and updates the plan's names, ids and
// counters for the next batch.
PeerBatch preparePeerBatch(PeerPlan& plan, const BulkKey* key, qsizetype begin, qsizetype end) {
    PeerBatch batch;
    const QList<PeerRecord>& records = *plan.records;
    // This count must agree with what seal does below: one nonce for each text that is not empty.
    // Two records with passwords, one of them with a one-time secret too, make 3 secrets and 3
    // nonces.
    qsizetype secrets = 0;
    for (qsizetype i = begin; i < end; ++i) {
        const PeerRecord& r = records.at(plan.kept.at(i));
        secrets += (r.password.isEmpty() ? 0 : 1) + (r.totpSecret.isEmpty() ? 0 : 1);
    }
    // One draw of the random source for the whole batch: a nonce per sealed field.
    const QByteArray nonces = SecureRandom::bytes(int(secrets * CryptoUtil::kNonceLength));
    qsizetype nextNonce = 0;
    std::optional<FieldSealer> sealer;
    if (secrets > 0)
        sealer.emplace(key->bytes());
    // An empty text stays empty and takes no nonce. Each other text takes the next slice of the
    // draw, so no slice is used twice under the key.
    auto seal = [&](const QString& plain) {
        if (plain.isEmpty())
            return QString();
        const QString sealed = sealer->encrypt(plain, nonces.mid(nextNonce, CryptoUtil::kNonceLength));
        nextNonce += CryptoUtil::kNonceLength;
        return sealed;
    };
    PeerTimes::beginStoring();
    // One moment for the whole batch: its rows share it in their ids, and as their time when the
    // record brings none.
    const qint64 nowMs = Clock::currentMSecsSinceEpoch();
    const QString millis = QString::number(nowMs);
    const QString now = PeerTimes::toStored(QDateTime::fromMSecsSinceEpoch(nowMs));
    batch.statements.reserve(end - begin);
    for (qsizetype i = begin; i < end; ++i) {
        const int index = plan.kept.at(i);
        const PeerRecord& r = records.at(index);
        QString categoryName = r.category;
        // Records without a category, or in the one that stands for the whole list, go to the
        // category for everything else.
        if (categoryName.isEmpty() || categoryName == SpreadsheetExchange::kAllCategoryName)
            categoryName = SpreadsheetExchange::kOtherCategory;
        QString categoryId = plan.categoryIdByName.value(categoryName);
        if (categoryId.isEmpty()) {
            categoryId = SpreadsheetExchange::uniqueId(QStringLiteral("cat_") + millis + QLatin1Char('_') +
                                                           QString::number(plan.queued),
                                                       plan.usedCategoryIds);
            // The category goes in ahead of the record that refers to it, in the same batch and so
            // in the same transaction: neither is stored without the other.
            batch.statements << DBHelper::importCategoryStatement(
                SpreadsheetExchange::importedCategory(categoryId, categoryName, now));
            plan.categoryIdByName.insert(categoryName, categoryId);
            plan.categoryCreated = true;
        }
        RecordImportSql::Row row;
        // index is the place in the whole record list, so left-out duplicates leave gaps: with
        // record 1 skipped, the ids end in _0, _2, _3 before uniqueId checks them against the used
        // ones.
        row.id = SpreadsheetExchange::uniqueId(millis + QLatin1Char('_') + QString::number(index),
                                               plan.usedPasswordIds);
        row.name = r.name;
        row.account = r.account;
        row.password = seal(r.password);
        row.url = r.url;
        row.notes = r.notes;
        row.categoryId = categoryId;
        // A missing creation time becomes now, and a missing change time becomes the creation
        // time, so a record with only a creation date does not look freshly changed.
        row.createdTime = r.created.isValid() ? PeerTimes::toStored(r.created) : now;
        row.updateTime = r.updated.isValid() ? PeerTimes::toStored(r.updated) : row.createdTime;
        row.liked = r.liked;
        row.totpSecret = seal(r.totpSecret);
        batch.statements << RecordImportSql::insert(row);
        batch.ids << row.id;
        ++plan.queued;
    }
    return batch;
}
} // namespace

// Goes in three steps: the rows are read on the database thread, the key is read if any text is
// sealed, and the comparison keys are built on a worker.
QCoro::Task<PeerDuplicates> RecordStore::duplicateKeys() {
    Database* db = co_await DBHelper::database();
    auto read = [](SqliteConnection& connection) {
        return std::make_shared<StoredList>(readStoredTexts(connection, false));
    };
    std::shared_ptr<StoredList> stored = co_await db->run(read);
    std::shared_ptr<const BulkKey> key;
    if (stored->anySealed)
        key = co_await BulkKey::read();
    // The job takes the rows out of the shared list, so they are freed on the worker.
    auto build = [stored, key]() {
        const StoredList held = std::move(*stored);
        std::optional<FieldOpener> opener;
        if (key)
            opener.emplace(key->bytes());
        PeerDuplicates duplicates;
        // Needed by openField but not looked at: a field that does not open is compared by its
        // stored text.
        bool unreadable = false;
        for (const StoredTexts& t : held.rows) {
            PeerRecord r;
            r.name = t.name;
            r.account = t.account;
            r.password = openField(opener ? &*opener : nullptr, t.password, &unreadable);
            r.url = t.url;
            r.notes = t.notes;
            r.totpSecret = openField(opener ? &*opener : nullptr, t.totp, &unreadable);
            duplicates.addExisting(r);
        }
        return duplicates;
    };
    co_return co_await OffThread::run(build);
}

// Snapshot, categories, duplicate keys and used ids come first, and a failure in any of them
// leaves by exception with nothing stored. The plan then picks the records to keep, and the loop
// seals and stores them batch by batch. From there on an error goes into result.failure instead,
// so that the caller still learns which batches were stored.
QCoro::Task<RecordStore::PeerImportResult> RecordStore::importPeerRecords(QList<PeerRecord> records,
                                                                          bool skipDuplicates,
                                                                          Progress progress,
                                                                          CancelFlag cancel) {
    // What the plan is made of, taken out by the job that makes it (and so freed on its worker).
    struct PlanInput {
        std::shared_ptr<const QList<PeerRecord>> records;
        QStringList passwordIds, categoryIds;
        std::optional<PeerDuplicates> seen;
    };
    auto input = std::make_shared<PlanInput>();
    input->records = std::make_shared<const QList<PeerRecord>>(std::move(records));
    records = {};
    // A copy of the vault as it was comes first; without it nothing is imported.
    co_await VaultBackups::take(SnapshotCatalog::Kind::BeforeImport);
    co_await CategoryProvider::instance().loadCategories();
    QHash<QString, QString> categoryIdByName;
    for (const QVariantMap& category : CategoryProvider::instance().categories()) // later names win
        categoryIdByName.insert(category.value(QStringLiteral("name")).toString(),
                                category.value(QStringLiteral("id")).toString());
    // Without this, seen stays empty and the plan keeps every record.
    if (skipDuplicates)
        input->seen = co_await duplicateKeys();
    Database* db = co_await DBHelper::database();
    auto readIds = [input](SqliteConnection& connection) {
        connection.forEachRow(QStringLiteral("SELECT id FROM password"), {},
                              [&input](const SqliteRow& row) { input->passwordIds << row.text(0); });
        connection.forEachRow(QStringLiteral("SELECT id FROM category"), {},
                              [&input](const SqliteRow& row) { input->categoryIds << row.text(0); });
        return true;
    };
    co_await db->run(readIds);

    // The plan is made on a worker: sets of every id and the duplicate check over every record.
    auto makePlan = [input, categoryIdByName]() {
        PlanInput in = std::move(*input);
        auto plan = std::make_shared<PeerPlan>();
        plan->records = in.records;
        plan->categoryIdByName = categoryIdByName;
        plan->usedPasswordIds = QSet<QString>(in.passwordIds.cbegin(), in.passwordIds.cend());
        plan->usedCategoryIds = QSet<QString>(in.categoryIds.cbegin(), in.categoryIds.cend());
        for (int i = 0; i < in.records->size(); ++i) {
            const PeerRecord& r = in.records->at(i);
            if (in.seen && in.seen->checkAndAdd(r)) {
                ++plan->duplicates;
                continue;
            }
            plan->kept << i;
            plan->needsKey = plan->needsKey || !r.password.isEmpty() || !r.totpSecret.isEmpty();
        }
        return plan;
    };
    std::shared_ptr<PeerPlan> plan = co_await OffThread::run(makePlan);

    PeerImportResult result;
    result.duplicates = plan->duplicates;
    // Still before the first write, so a key that cannot be read fails the import with nothing
    // stored.
    std::shared_ptr<const BulkKey> key;
    if (plan->needsKey)
        key = co_await BulkKey::read();

    // While one batch commits on the database thread, the next one is sealed on a worker.
    std::optional<QCoro::Task<qint64>> storing;
    QStringList storingIds;
    // Waits for the write in flight, if there is one, and counts its records only once it has
    // succeeded. An error is kept in result.failure, which ends the loop.
    auto finishStoring = [&]() -> QCoro::Task<void> {
        if (!storing)
            co_return;
        // Taken out before waiting, so storing is already empty afterwards and a further call does
        // nothing.
        QCoro::Task<qint64> task = std::move(*storing);
        storing.reset();
        try {
            co_await std::move(task);
            // Counted by record ids, not by what writeBatch returns, because the batch may hold
            // category statements too.
            result.imported += int(storingIds.size());
            result.addedIds << storingIds;
            if (progress)
                progress(result.imported);
        } catch (const std::exception& e) {
            result.failure = errorText(e);
        }
        storingIds.clear();
    };
    const qsizetype total = plan->kept.size();
    qsizetype begin = 0;
    // With 3000 kept records the batches are 0 to 250, 250 to 2250 and 2250 to 3000. The second is
    // sealed while the first is being written, and its own write starts only after the first has
    // finished.
    while (begin < total && !result.failure) {
        // A batch still being written is not broken off: the wait after the loop lets it end and
        // counts it.
        if (cancel && cancel->load()) {
            result.cancelled = true;
            break;
        }
        const qsizetype end = qMin(total, begin + (begin == 0 ? kFirstBatchRows : kBatchRows));
        auto prepare = [plan, key, begin, end]() { return preparePeerBatch(*plan, key.get(), begin, end); };
        std::optional<PeerBatch> batch;
        try {
            batch = co_await OffThread::run(prepare);
        } catch (const std::exception& e) {
            // Kept rather than thrown, because the previous batch may still be writing and has to
            // be waited for and counted.
            result.failure = errorText(e);
        }
        // Comes before the check of batch, so the earlier write is settled even when sealing
        // failed. If both failed, the write's error is the one reported.
        co_await finishStoring();
        if (!batch || result.failure)
            break;
        if (cancel && cancel->load()) { // asked while the batch was sealed: it is not stored
            result.cancelled = true;
            break;
        }
        storingIds = std::move(batch->ids);
        // The task starts writing at once and is awaited on the next pass, or after the loop for
        // the last batch.
        storing.emplace(writeBatch(std::move(batch->statements)));
        begin = end;
    }
    co_await finishStoring();
    // A cancel that arrives while the last batch is being written changes nothing if that batch
    // succeeds: everything is stored, so the import counts as complete.
    if (cancel && cancel->load() && result.imported < total && !result.failure)
        result.cancelled = true;
    // Reloaded before the change is announced, so listeners that refresh on it find the new
    // categories in the provider.
    if (plan->categoryCreated)
        co_await CategoryProvider::instance().loadCategories();
    OffThread::release(std::move(plan));
    // Also after a cancel or a failure, as long as an earlier batch was stored.
    if (result.imported > 0)
        announceReplaced();
    co_return result;
}

// Only records are removed; categories created by the import stay. An empty list returns before
// anything is written or announced.
QCoro::Task<int> RecordStore::removeImported(QStringList ids) {
    if (ids.isEmpty())
        co_return 0;
    auto build = [ids]() {
        QList<SqlStatement> statements;
        statements.reserve(ids.size());
        for (const QString& id : ids)
            statements << RecordImportSql::remove(id);
        return statements;
    };
    QList<SqlStatement> statements = co_await OffThread::run(build);
    // An error here skips the announcement, as the single transaction then changed nothing.
    const qint64 removed = co_await writeBatch(std::move(statements));
    announceReplaced();
    co_return int(removed);
}

// Reads the rows in list order on the database thread, then opens them on a worker, which keeps
// that order in the result.
QCoro::Task<std::shared_ptr<const RecordStore::PeerVault>>
RecordStore::readForPeers(QHash<QString, QString> categoryNames) {
    Database* db = co_await DBHelper::database();
    auto read = [](SqliteConnection& connection) {
        return std::make_shared<StoredList>(readStoredTexts(connection, true));
    };
    std::shared_ptr<StoredList> stored = co_await db->run(read);
    // A key that cannot be read ends the export: a file of cipher texts would look like success.
    std::shared_ptr<const BulkKey> key;
    if (stored->anySealed)
        key = co_await BulkKey::read();
    auto build = [stored, key, categoryNames]() {
        const StoredList held = std::move(*stored);
        std::optional<FieldOpener> opener;
        if (key)
            opener.emplace(key->bytes());
        auto vault = std::make_shared<PeerVault>();
        vault->records.reserve(held.rows.size());
        for (const StoredTexts& t : held.rows) {
            PeerRecord r;
            r.name = t.name;
            r.account = t.account;
            // Fresh for each record, because openField only ever raises them.
            bool passwordUnreadable = false, secretUnreadable = false;
            r.password = openField(opener ? &*opener : nullptr, t.password, &passwordUnreadable);
            const QString secret = openField(opener ? &*opener : nullptr, t.totp, &secretUnreadable);
            // The stored text would be taken for a real secret by the program that reads the file,
            // so it is dropped.
            r.totpSecret = secretUnreadable ? QString() : secret;
            r.url = t.url;
            r.notes = t.notes;
            // A category id missing from the map gives an empty name too.
            r.category = categoryNames.value(t.categoryId);
            r.liked = t.liked;
            r.created = PeerTimes::parse(t.created);
            r.updated = PeerTimes::parse(t.updated);
            // Counts fields, not records: one whose password and one-time secret both fail adds 2.
            vault->undecryptable += (passwordUnreadable ? 1 : 0) + (secretUnreadable ? 1 : 0);
            vault->records << std::move(r);
        }
        return std::shared_ptr<const PeerVault>(std::move(vault));
    };
    co_return co_await OffThread::run(build);
}
