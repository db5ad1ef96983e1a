/*
 * Reads and changes password records on the database connection, encrypting secrets on the way in
 * and telling the program about each change. A write is awaited first, then a signal names what
 * changed, then announce() reports the new data version. When a change, pin or deletion finds no
 * record, gone() reports the removal and throws, so the lines after it do not run. writeBatch() is
 * the exception: it emits nothing, and its caller has to announce. Coroutine parameters are taken
 * by value because the caller's objects may be gone when the coroutine resumes.
 */
#include "core/records/record_store.h"

#include "base/lockwren_error.h"
#include "core/category_provider.h"
#include "core/database/sqlite_connection.h"
#include "utils/crypto_util.h"
#include "utils/off_thread.h"

namespace {
// A stored text that looks like the field cipher's but did not open.
bool unreadable(const QString& stored, const QString& opened) {
    // An opened text equal to the stored one is taken as a failed decryption. The prefix test
    // keeps plain stored text out of this: "hello" that comes back as "hello" is readable, while
    // "v1:abc" that comes back as "v1:abc" is not.
    return !stored.isEmpty() && opened == stored && stored.startsWith(QLatin1String("v1:"));
}
} // namespace

RecordStore::RecordStore(QObject* parent) : QObject(parent) {}

RecordStore& RecordStore::instance() {
    static auto* store = new RecordStore(); // lives until the process ends
    return *store;
}

void RecordStore::announce() {
    CategoryProvider& state = CategoryProvider::instance();
    // Set before the notification, so that code running inside it can already compare versions. It
    // counts on notifyDataChanged() raising the version by exactly one: at version 7 this records
    // 8.
    m_announcedVersion = state.dataVersion() + 1;
    state.notifyDataChanged();
}

// Lists hear of the removal before the exception reaches the caller. Since this ends in a throw,
// callers need no else branch after it.
void RecordStore::gone(const QString& id) {
    Q_EMIT recordRemoved(id);
    announce();
    throw RecordGone();
}

QCoro::Task<std::optional<RecordRow>> RecordStore::readListRow(bool likedOnly, QString categoryId,
                                                               QString search, QString id) {
    const RecordQuery query = buildRecordQueryForId(likedOnly, categoryId, search, id);
    Database* db = co_await DBHelper::database();
    auto job = [query](SqliteConnection& connection) -> std::optional<RecordRow> {
        RecordRows rows = readRecordRows(connection, query);
        // No row means that the record is gone or that the filters do not admit it; the result
        // does not say which.
        if (rows.isEmpty())
            return std::nullopt;
        return rows.first();
    };
    co_return co_await db->run(job);
}

QCoro::Task<std::optional<StoredRecord>> RecordStore::readRecord(QString id) {
    Database* db = co_await DBHelper::database();
    auto job = [id](SqliteConnection& connection) { return readStoredRecord(connection, id); };
    co_return co_await db->run(job);
}

// The two secrets are treated differently when they cannot be opened. The password keeps the
// stored text, which updateRecord() can recognise and write back unchanged, while the TOTP secret
// is emptied so that ciphertext is not used as a secret.
QCoro::Task<std::optional<RecordStore::OpenedRecord>> RecordStore::openRecord(QString id) {
    std::optional<StoredRecord> stored = co_await readRecord(id);
    if (!stored)
        co_return std::nullopt;
    OpenedRecord opened;
    opened.password = co_await CryptoUtil::safeDecrypt(stored->password);
    opened.passwordUnreadable = unreadable(stored->password, opened.password);
    const QString secret = co_await CryptoUtil::safeDecrypt(stored->totpSecret);
    opened.totpUnreadable = unreadable(stored->totpSecret, secret);
    opened.totpSecret = opened.totpUnreadable ? QString() : secret;
    // Moved last, because the checks above still read the stored texts.
    opened.stored = std::move(*stored);
    co_return opened;
}

QCoro::Task<void> RecordStore::addRecord(QVariantMap record) {
    // Encryption works on a copy of the map, so the caller's record keeps its form. The id must
    // already be in the map, since the signal below takes it from there.
    const QString sealed =
        co_await CryptoUtil::encrypt(record.value(QStringLiteral("realPassword")).toString());
    QVariantMap row = record;
    row.insert(QStringLiteral("password"), sealed);
    co_await DBHelper::insertPassword(row);
    Q_EMIT recordAdded(record.value(QStringLiteral("id")).toString());
    announce();
}

QCoro::Task<void> RecordStore::updateRecord(QString id, QVariantMap record,
                                            QString storedPasswordIfUnreadable) {
    const QString typed = record.value(QStringLiteral("realPassword")).toString();
    // An unreadable password that was left as it stood is written back untouched; encrypting it
    // would wrap ciphertext in a second layer. With "v1:abc" passed in, typing "v1:abc" keeps it
    // and typing "new" encrypts "new". An empty argument means the old password was readable, and
    // the typed text is then encrypted.
    QString password = storedPasswordIfUnreadable;
    if (storedPasswordIfUnreadable.isEmpty() || typed != storedPasswordIfUnreadable)
        password = co_await CryptoUtil::encrypt(typed);
    QVariantMap row = record;
    row.insert(QStringLiteral("id"), id);
    row.insert(QStringLiteral("password"), password);
    // A heart click, a reorder or a code binding made while the dialog was open must not be undone.
    for (const char* key : {"liked", "sort_order", "pinned", "totp_secret"})
        row.remove(QLatin1String(key));
    const qint64 written = co_await DBHelper::updatePassword(id, row);
    if (written == 0)
        gone(id);
    Q_EMIT recordChanged(id);
    announce();
}

QCoro::Task<void> RecordStore::setLiked(QString id, bool liked) {
    const qint64 written = co_await DBHelper::updateLiked(id, liked);
    // A count of zero is read as the record no longer being there.
    if (written == 0)
        gone(id);
    Q_EMIT recordChanged(id);
    announce();
}

QCoro::Task<qint64> RecordStore::togglePin(QString id) {
    Database* db = co_await DBHelper::database();
    // Read and written in one job: nothing runs between the two.
    auto job = [id](SqliteConnection& connection) -> std::optional<qint64> {
        const QList<QVariantMap> rows =
            connection.query(QStringLiteral("SELECT pinned FROM password WHERE id = ?"), {id});
        if (rows.isEmpty())
            return std::nullopt;
        const QVariant pinned = rows.first().value(QStringLiteral("pinned"));
        // Just a stored 1 is unpinned to 0. NULL, 0 and any other number become 1.
        const qint64 value = !pinned.isNull() && pinned.toLongLong() == 1 ? 0 : 1;
        connection.execute(QStringLiteral("UPDATE password SET pinned = ? WHERE id = ?"), {value, id});
        return value;
    };
    const std::optional<qint64> value = co_await db->run(job);
    // gone() does not return, which is what makes the dereferences of value below valid.
    if (!value)
        gone(id);
    Q_EMIT recordChanged(id);
    announce();
    co_return *value;
}

QCoro::Task<void> RecordStore::setTotpSecret(QString id, QString plainSecret) {
    // An empty secret clears the binding: it bypasses the cipher, so the column does not receive
    // the ciphertext of an empty text.
    QString sealed;
    if (!plainSecret.isEmpty())
        sealed = co_await CryptoUtil::encrypt(plainSecret);
    QVariantMap values{{QStringLiteral("totp_secret"), sealed}};
    const qint64 written = co_await DBHelper::updatePassword(id, values);
    if (written == 0)
        gone(id);
    Q_EMIT recordChanged(id);
    announce();
}

// The removed row goes back to the caller, who can hand it to restoreRecord() to undo the
// deletion.
QCoro::Task<RemovedRecord> RecordStore::deleteRecord(QString id) {
    Database* db = co_await DBHelper::database();
    // Read and deleted in one job: the row handed back is the one deleted.
    auto job = [id](SqliteConnection& connection) { return RemovedRecords::take(connection, id); };
    RemovedRecord removed = co_await db->run(job);
    if (removed.isEmpty())
        gone(id);
    Q_EMIT recordRemoved(id);
    announce();
    co_return removed;
}

QCoro::Task<void> RecordStore::restoreRecord(RemovedRecord record) {
    // An empty record means there is nothing to put back, so neither a signal nor a new data
    // version follows.
    if (record.isEmpty())
        co_return;
    Database* db = co_await DBHelper::database();
    auto job = [record](SqliteConnection& connection) { RemovedRecords::putBack(connection, record); };
    co_await db->run(job);
    Q_EMIT recordAdded(record.id);
    announce();
}

QCoro::Task<void> RecordStore::reorder(QList<RecordLogic::OrderChange> changes) {
    if (changes.isEmpty())
        co_return;
    // The count and the ids are taken now because changes is moved into the job below and is empty
    // afterwards. The ids are gathered only when they will be announced one by one.
    const int count = int(changes.size());
    QStringList ids;
    if (count <= kLargestReorderAsChanges) {
        for (const RecordLogic::OrderChange& change : changes)
            ids << change.id;
    }
    // A long renumbering takes a while to turn into statements: off the user-interface thread.
    auto build = [changes = std::move(changes)]() mutable {
        QList<SqlStatement> statements;
        statements.reserve(changes.size());
        const QString sql = QStringLiteral("UPDATE password SET sort_order = ?, pinned = ? WHERE id = ?");
        // The argument order follows the placeholders: sort_order, pinned, id.
        for (const RecordLogic::OrderChange& change : changes)
            statements.append({sql, {change.sortOrder, change.pinned, change.id}});
        changes = {};
        return statements;
    };
    QList<SqlStatement> statements = co_await OffThread::run(build);
    // The signals wait for the whole batch, so listeners do not read a half-renumbered list. The
    // returned count is not looked at: a record deleted in the meantime matches no row and does
    // not raise RecordGone.
    co_await writeBatch(std::move(statements));
    // Above the limit one signal for the whole list replaces a signal per record. Either way
    // announce() runs once, so the data version is announced once per reorder.
    if (count > kLargestReorderAsChanges) {
        Q_EMIT recordsReplaced();
    } else {
        for (const QString& id : ids)
            Q_EMIT recordChanged(id);
    }
    announce();
}

QCoro::Task<void> RecordStore::readForExport(qsizetype blockRows, DBHelper::ExportBlockHandler onBlock) {
    co_await DBHelper::readExportRecords(blockRows, std::move(onBlock));
}

QCoro::Task<bool> RecordStore::hasStoredPasswords() {
    co_return co_await DBHelper::hasStoredPasswords();
}

QCoro::Task<QStringList> RecordStore::recordIds() {
    co_return co_await DBHelper::getPasswordIds();
}

QCoro::Task<qint64> RecordStore::recordCount() {
    Database* db = co_await DBHelper::database();
    auto job = [](SqliteConnection& connection) {
        qint64 count = 0;
        // COUNT(*) gives one row even for an empty table, so the callback sets the count to 0
        // there.
        connection.forEachRow(QStringLiteral("SELECT COUNT(*) FROM password"), {},
                              [&count](const SqliteRow& row) { count = row.integer(0); });
        return count;
    };
    co_return co_await db->run(job);
}

QCoro::Task<QList<HealthRecord>> RecordStore::readForHealthCheck() {
    Database* db = co_await DBHelper::database();
    auto job = [](SqliteConnection& connection) {
        QList<HealthRecord> records;
        connection.forEachRow(
            QStringLiteral("SELECT id, name, account, url, update_time, password FROM password "
                           "ORDER BY pinned DESC, sort_order DESC, update_time DESC"),
            {}, [&records](const SqliteRow& row) {
                // The indices follow the SELECT above and are separate from kRowColumns. The
                // password is carried as stored; nothing here decrypts it.
                HealthRecord record;
                record.id = row.text(0);
                record.name = row.text(1);
                record.account = row.text(2);
                record.url = row.text(3);
                record.updateTime = row.text(4);
                // Through QString as the rest of the program reads it: malformed UTF-8 is mended alike.
                record.storedPassword = row.text(5).toUtf8();
                records.append(std::move(record));
            });
        return records;
    };
    co_return co_await db->run(job);
}

// Reports nothing to listeners. Callers follow up themselves, as reorder() does, or through
// announceReplaced().
QCoro::Task<qint64> RecordStore::writeBatch(QList<SqlStatement> statements) {
    Database* db = co_await DBHelper::database();
    co_return co_await db->transaction(std::move(statements));
}

void RecordStore::announceReplaced() {
    Q_EMIT recordsReplaced();
    announce();
}

QCoro::Task<QHash<QString, int>> RecordStore::countByCategory() {
    Database* db = co_await DBHelper::database();
    auto job = [](SqliteConnection& connection) {
        QHash<QString, int> counts;
        connection.forEachRow(
            QStringLiteral("SELECT category_id, COUNT(*) FROM password GROUP BY category_id"), {},
            [&counts](const SqliteRow& row) { counts[row.text(0)] += int(row.integer(1)); });
        return counts;
    };
    co_return co_await db->run(job);
}
