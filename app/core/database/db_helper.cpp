/*
 * Keeps the password vault in one SQLite file and turns record and category maps into SQL and
 * back. Maps are checked or filtered against fixed column lists, built into statements with bound
 * values, and sent as named jobs to the shared worker, whose single thread holds the connection.
 * The first job makes the worker open the file through _initDatabase, which creates or upgrades
 * the tables before a statement sees them. Work that must succeed or fail as a whole goes through
 * Database::transaction, and a closed connection is simply opened again by the next job.
 */
#include "core/database/db_helper.h"

#include "base/console.h"
#include "core/database/database_worker.h"
#include "core/database/sqlite_connection.h"
#include "desktop/platform.h"
#include "desktop/private_files.h"
#include "utils/utf8_text.h"

#include <QDateTime>
#include <QDir>

#include <chrono>
#include <memory>
#include <utility>

namespace {
// getAllPasswords and the export read the records in the same order with the very same statement.
const QString kAllPasswordsSql =
    QStringLiteral("SELECT * FROM password ORDER BY pinned DESC, sort_order DESC, update_time DESC");

// The filter used by _prepareDataForDb. A column added to the password table must be added here
// too, or its values are dropped without an error.
const QStringList kPasswordColumns = {
    QStringLiteral("id"),          QStringLiteral("name"),         QStringLiteral("account"),
    QStringLiteral("password"),    QStringLiteral("url"),          QStringLiteral("notes"),
    QStringLiteral("type"),        QStringLiteral("created_time"), QStringLiteral("update_time"),
    QStringLiteral("liked"),       QStringLiteral("isPrivate"),    QStringLiteral("sort_order"),
    QStringLiteral("category_id"), QStringLiteral("pinned"),       QStringLiteral("totp_secret")};

// The category counterpart, checked by requireKnownColumns. Here a name missing from the list
// makes the call throw instead of being dropped.
const QStringList kCategoryColumns = {QStringLiteral("id"),           QStringLiteral("name"),
                                      QStringLiteral("parent_id"),    QStringLiteral("level"),
                                      QStringLiteral("icon"),         QStringLiteral("color"),
                                      QStringLiteral("sort_order"),   QStringLiteral("is_active"),
                                      QStringLiteral("created_time"), QStringLiteral("update_time")};

// These keys identify rows in existing vault files. With a changed key the stored row would no
// longer be found, and the setting would read as missing.
const QString kMasterPasswordKey = QStringLiteral("master_password");
const QString kAutoLockKey = QStringLiteral("auto_lock_minutes");

// Column names come from our own fixed lists only, so they can be written into the SQL text.
void requireKnownColumns(const QVariantMap& values, const QStringList& allowed, const QString& table) {
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // The comparison is case-sensitive, so "Name" is refused although SQLite itself would
        // accept it. The first unknown key in map order is the one reported.
        if (!allowed.contains(it.key()))
            throw LockwrenError(QStringLiteral("table %1 has no column named %2").arg(table, it.key()));
    }
}

// The values in args stand in the same order as the question marks in sql, and the two must be
// passed on together.
struct InsertSql {
    QString sql;
    QVariantList args;
};

// One pass over the map fills all three lists, so names, marks and values line up. {id: "a", name:
// "Mail"} for category gives "INSERT OR REPLACE INTO category (id, name) VALUES (?, ?)" with args
// "a", "Mail". When the id already exists, SQLite deletes the old row first, so columns absent
// from the map fall back to their defaults and do not keep their former values.
InsertSql insertOrReplace(const QString& table, const QVariantMap& values) {
    QStringList columns, marks;
    QVariantList args;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        columns << it.key();
        marks << QStringLiteral("?");
        args << it.value();
    }
    // An empty column list in parentheses is not valid SQL, so this case needs a form of its own.
    // For password and category SQLite still rejects the row, because name is NOT NULL and has no
    // default.
    if (columns.isEmpty())
        return {QStringLiteral("INSERT OR REPLACE INTO %1 DEFAULT VALUES").arg(table), {}};
    return {QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
                .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
            args};
}

// Changes just the columns present in values. {liked: 1, name: "x"} with id "7" becomes "SET liked
// = ?, name = ? WHERE id = ?" with args 1, "x", "7". Column names enter the SQL text unquoted, so
// callers must have checked them against a fixed list first.
qint64 updateWhereId(SqliteConnection& db, const QString& table, const QString& id,
                     const QVariantMap& values) {
    // An UPDATE with nothing after SET is a syntax error, so an empty map counts as zero rows
    // changed and no SQL runs.
    if (values.isEmpty())
        return 0;
    QStringList sets;
    QVariantList args;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        sets << it.key() + QStringLiteral(" = ?");
        args << it.value();
    }
    // The id goes last because its mark follows those of the SET part.
    args << id;
    return db.execute(
        QStringLiteral("UPDATE %1 SET %2 WHERE id = ?").arg(table, sets.join(QStringLiteral(", "))), args);
}

// Returns nothing both for a missing row and for a row holding NULL. rowFound tells the two apart,
// which getAutoLockMinutes depends on.
std::optional<QString> settingValue(SqliteConnection& db, const QString& key, bool* rowFound) {
    const auto rows = db.query(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key});
    *rowFound = !rows.isEmpty();
    if (rows.isEmpty())
        return std::nullopt;
    const QVariant value = rows.first().value(QStringLiteral("value"));
    if (value.isNull())
        return std::nullopt;
    return value.toString();
}

// key is the primary key of settings, so OR REPLACE overwrites the earlier value and a key never
// has two rows.
void saveSetting(SqliteConnection& db, const QString& key, const QString& value) {
    db.execute(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)"), {key, value});
}
} // namespace

// ---- Database -------------------------------------------------------------------------------

// Every job below is a named local before it is awaited: GCC 12 destroys a lambda temporary inside a
// co_await expression twice (DatabaseWorker::run only accepts named jobs for that reason).

QCoro::Task<QList<QVariantMap>> Database::query(QString sql, QVariantList args) {
    // sql and args are captured by value, since the job runs on another thread than the caller.
    auto job = [sql, args](SqliteConnection& db) { return db.query(sql, args); };
    co_return co_await m_worker.run(job);
}

QCoro::Task<qint64> Database::execute(QString sql, QVariantList args) {
    auto job = [sql, args](SqliteConnection& db) { return db.execute(sql, args); };
    co_return co_await m_worker.run(job);
}

QCoro::Task<qint64> Database::transaction(QList<SqlStatement> statements) {
    // The job takes the only reference and drops the statements on the database thread: a batch of
    // 100,000 statements takes a while to free.
    auto batch = std::make_shared<QList<SqlStatement>>(std::move(statements));
    auto job = [batch](SqliteConnection& db) {
        // The awaiting coroutine still holds batch, so dropping a reference would free nothing.
        // Moving the list into this local is what ties its release to the end of the job.
        const QList<SqlStatement> taken = std::exchange(*batch, {});
        // IMMEDIATE takes the write lock now, so a lock held by another process shows up before
        // the first statement has run. It stands outside the try because a failed BEGIN leaves
        // nothing to roll back.
        db.execute(QStringLiteral("BEGIN IMMEDIATE"));
        qint64 changed = 0;
        try {
            changed = db.executeEach(taken);
            // COMMIT belongs inside the try: it can fail while the transaction stays open, and
            // then the rollback below is still needed.
            db.execute(QStringLiteral("COMMIT"));
        } catch (...) {
            // After some errors, such as a full disk, SQLite may already have rolled back by
            // itself. A second ROLLBACK would then fail and hide the original error.
            if (db.inTransaction())
                db.execute(QStringLiteral("ROLLBACK"));
            throw;
        }
        return changed;
    };
    co_return co_await m_worker.run(job);
}

// ---- DBHelper -------------------------------------------------------------------------------

DatabaseWorker& DBHelper::worker() {
    // Built on the first call and shared by all operations from then on. Building it opens
    // nothing; _initDatabase runs when the first job needs the connection.
    static DatabaseWorker instance(&DBHelper::_initDatabase);
    return instance;
}

QString DBHelper::dataFolder() {
    return QDir::toNativeSeparators(Platform::appDataFolder() + QDir::separator() + QStringLiteral("data"));
}

QString DBHelper::databasePath() {
    return QDir::toNativeSeparators(QDir(dataFolder()).absoluteFilePath(QStringLiteral("lockwren.db")));
}

QString DBHelper::timestampText() {
    using namespace std::chrono;
    return timestampText(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

// Splits the count into milliseconds, which QDateTime can format, and the remaining microseconds.
// 1700000000123456 gives 1700000000123 and 456, so the text ends in ".123456"; with a remainder of
// 7 it ends in ".123007", and with 0 it stops at ".123".
QString DBHelper::timestampText(qint64 microsSinceEpoch) {
    const qint64 millis = microsSinceEpoch / 1000;
    const int micros = int(microsSinceEpoch % 1000);
    QString text = QDateTime::fromMSecsSinceEpoch(millis).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (micros != 0)
        text += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    return text;
}

std::unique_ptr<SqliteConnection> DBHelper::_initDatabase() {
    // Nothing is created through a planted link or in a folder of someone else.
    SqliteConnection::requirePrivatePath(databasePath());
    const QString folder = dataFolder();
    // The vault is for this user alone: new folders and a new file are created private. Existing
    // ones are left as they are.
    if (!PrivateFiles::makePath(folder))
        throw LockwrenError(QStringLiteral("Cannot create folder ") + folder);
    const QString path = databasePath();
    Console::line(QStringLiteral("数据库路径: ") + path);
    if (!PrivateFiles::createFileIfMissing(path))
        throw LockwrenError(QStringLiteral("Cannot create file ") + path);

    auto db = std::make_unique<SqliteConnection>(path);
    // The usual case: a file already at the current version needs no exclusive lock.
    if (db->userVersion() == kVersion)
        return db;

    // Creation and upgrade happen inside one exclusive transaction: a failure leaves the file as it was.
    db->execute(QStringLiteral("BEGIN EXCLUSIVE"));
    try {
        // Read again under the lock, because another process may have created or upgraded the file
        // since the check above. Acting on the earlier number could repeat steps that are already
        // done.
        const int old = db->userVersion();
        if (old == 0)
            _onCreate(*db);
        else if (old < kVersion)
            _onUpgrade(*db, old, kVersion);
        // Set before COMMIT, so the version number and the tables it describes become valid
        // together.
        db->setUserVersion(kVersion);
        db->execute(QStringLiteral("COMMIT"));
    } catch (...) {
        if (db->inTransaction()) {
            // A failing ROLLBACK is swallowed so that the throw below still passes on the error
            // that caused it.
            try {
                db->execute(QStringLiteral("ROLLBACK"));
            } catch (...) {
            }
        }
        throw; // the connection closes with db
    }
    return db;
}

// Builds the current schema in one go, inside the transaction opened by _initDatabase. A schema
// change has to be made here and as a new step in _onUpgrade, together with a higher kVersion;
// otherwise new and upgraded files drift apart.
void DBHelper::_onCreate(SqliteConnection& db) {
    db.execute(QStringLiteral("CREATE TABLE password ("
                              "id TEXT PRIMARY KEY, "
                              "name TEXT NOT NULL, "
                              "account TEXT NOT NULL, "
                              "password TEXT NOT NULL, "
                              "url TEXT, "
                              "notes TEXT, "
                              "type TEXT, "
                              "created_time TEXT, "
                              "update_time TEXT, "
                              "liked INTEGER DEFAULT 0, "
                              "isPrivate INTEGER DEFAULT 0, "
                              "sort_order INTEGER DEFAULT 0, "
                              "category_id TEXT, "
                              "pinned INTEGER DEFAULT 0, "
                              "totp_secret TEXT)"));
    // parent_id here and category_id in password are plain text without a foreign key, so SQLite
    // does not check that the category they name exists.
    db.execute(QStringLiteral("CREATE TABLE category ("
                              "id TEXT PRIMARY KEY, "
                              "name TEXT NOT NULL, "
                              "parent_id TEXT, "
                              "level INTEGER DEFAULT 1, "
                              "icon INTEGER, "
                              "color INTEGER, "
                              "sort_order INTEGER DEFAULT 0, "
                              "is_active INTEGER DEFAULT 1, "
                              "created_time TEXT, "
                              "update_time TEXT)"));
    db.execute(QStringLiteral("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT)"));
    _insertDefaultCategories(db);
    Console::line(QStringLiteral("数据库创建完成"));
}

// The steps build on each other and must stay in ascending order. A file at version 9 gets the
// default categories, the settings table and totp_secret; a file at version 11 gets totp_secret
// alone. newVersion appears in the log line and selects no step.
void DBHelper::_onUpgrade(SqliteConnection& db, int oldVersion, int newVersion) {
    Console::line(QStringLiteral("数据库升级: %1 -> %2").arg(oldVersion).arg(newVersion));
    if (oldVersion < 2) {
        db.execute(QStringLiteral("ALTER TABLE password ADD COLUMN url TEXT"));
        db.execute(QStringLiteral("ALTER TABLE password ADD COLUMN notes TEXT"));
        db.execute(QStringLiteral("ALTER TABLE password ADD COLUMN isPrivate INTEGER DEFAULT 0"));
        db.execute(QStringLiteral("ALTER TABLE password ADD COLUMN sort_order INTEGER DEFAULT 0"));
    }
    if (oldVersion < 3)
        db.execute(QStringLiteral("ALTER TABLE password ADD COLUMN created_time TEXT"));
    if (oldVersion < 6)
        db.execute(QStringLiteral("ALTER TABLE password ADD COLUMN pinned INTEGER DEFAULT 0"));
    if (oldVersion < 7) {
        // Left without icon and color on purpose of the next step: a file coming from version 6
        // gets them there, as does one already at 7. Adding them here would make that ALTER TABLE
        // fail on a duplicate column.
        db.execute(QStringLiteral("CREATE TABLE category ("
                                  "id TEXT PRIMARY KEY, "
                                  "name TEXT NOT NULL, "
                                  "parent_id TEXT, "
                                  "level INTEGER DEFAULT 1, "
                                  "sort_order INTEGER DEFAULT 0, "
                                  "is_active INTEGER DEFAULT 1, "
                                  "created_time TEXT, "
                                  "update_time TEXT)"));
    }
    if (oldVersion < 8) {
        db.execute(QStringLiteral("ALTER TABLE category ADD COLUMN icon INTEGER"));
        db.execute(QStringLiteral("ALTER TABLE category ADD COLUMN color INTEGER"));
    }
    if (oldVersion < 9)
        db.execute(QStringLiteral("ALTER TABLE password ADD COLUMN category_id TEXT"));
    // Has to follow the steps for 7 and 8, since the inserted rows fill icon and color.
    if (oldVersion < 10)
        _insertDefaultCategories(db);
    if (oldVersion < 11)
        db.execute(QStringLiteral("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT)"));
    if (oldVersion < 12)
        db.execute(QStringLiteral("ALTER TABLE password ADD COLUMN totp_secret TEXT"));
}

// Used for new files and for upgrades from below version 10. The ids are fixed texts, and
// parent_id, level and is_active are left to the table, giving NULL, 1 and 1, so getAllCategories
// lists these rows at once.
void DBHelper::_insertDefaultCategories(SqliteConnection& db) {
    struct Default {
        const char* id;
        QString name;
        qint64 icon;
        // 64 bits wide because 0xFF2196F3 is 4280391411, above the largest 32-bit int, 2147483647.
        qint64 color;
        int sortOrder;
    };
    const Default defaults[] = {
        {"cat_email", QStringLiteral("邮箱"), 0xE158, 0xFF2196F3LL, 1},
        {"cat_social", QStringLiteral("社交"), 0xE7FB, 0xFF4CAF50LL, 2},
        {"cat_work", QStringLiteral("工作"), 0xE8F9, 0xFFFF9800LL, 3},
        {"cat_shopping", QStringLiteral("购物"), 0xE8CC, 0xFFE91E63LL, 4},
        {"cat_other", QStringLiteral("其他"), 0xE88A, 0xFF9E9E9ELL, 5},
    };
    const QString now = timestampText();
    for (const Default& d : defaults) {
        db.execute(QStringLiteral("INSERT INTO category (id, name, icon, color, sort_order, created_time, "
                                  "update_time) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                   {QString::fromLatin1(d.id), d.name, d.icon, d.color, d.sortOrder, now, now});
    }
}

// {createdTime: t, liked: true, foo: 1} becomes {created_time: t, liked: 1}. If a map holds both
// createdTime and created_time, the latter wins: it sorts after the former and overwrites it in
// row.
QVariantMap DBHelper::_prepareDataForDb(const QVariantMap& record) {
    QVariantMap row;
    for (auto it = record.cbegin(); it != record.cend(); ++it) {
        QString key = it.key();
        if (key == QLatin1String("createdTime"))
            key = QStringLiteral("created_time");
        else if (key == QLatin1String("updateTime"))
            key = QStringLiteral("update_time");
        if (!kPasswordColumns.contains(key))
            continue;
        QVariant value = it.value();
        if (value.typeId() == QMetaType::Bool)
            value = value.toBool() ? 1 : 0;
        row.insert(key, value);
    }
    return row;
}

QCoro::Task<Database*> DBHelper::database() {
    static Database handle(worker());
    // An empty job is enough to make the worker open the file, so a failed open reaches the caller
    // here and not at its first query. The handle refers to the worker, not to a connection, and
    // stays usable after closeConnection.
    auto job = [](SqliteConnection&) {};
    co_await worker().run(job);
    co_return &handle;
}

QCoro::Task<void> DBHelper::closeConnection() {
    co_await worker().close();
}

QCoro::Task<void> DBHelper::_runOnDatabaseThread(std::function<void()> work) {
    // run obtains the connection before calling the job, so work is not called when the file
    // cannot be opened.
    auto job = [work](SqliteConnection&) { work(); };
    co_await worker().run(job);
}

QCoro::Task<void> DBHelper::_runWithConnectionClosed(std::function<void()> work) {
    co_await worker().runWithConnectionClosed(std::move(work));
}

QCoro::Task<QList<QVariantMap>> DBHelper::getAllPasswords() {
    auto job = [](SqliteConnection& db) { return db.query(kAllPasswordsSql); };
    co_return co_await worker().run(job);
}

QCoro::Task<void> DBHelper::readExportRecords(qsizetype blockRows, ExportBlockHandler onBlock) {
    auto job = [blockRows, onBlock](SqliteConnection& db) {
        // SQLite promises no order among ties, so only getAllPasswords' very statement over the same
        // rows is sure to list them alike. Columns are then taken by position.
        QHash<QString, int> position;
        // Positions are looked up because they differ between files: a new table has category_id
        // before pinned, while one upgraded from version 5 gained pinned first. SELECT * returns
        // the columns in this cid order.
        for (const QVariantMap& column : db.query(QStringLiteral("PRAGMA table_info(password)")))
            position.insert(column.value(QStringLiteral("name")).toString(),
                            column.value(QStringLiteral("cid")).toInt());
        const QList<int> wanted{position.value(QStringLiteral("name"), -1),
                                position.value(QStringLiteral("account"), -1),
                                position.value(QStringLiteral("password"), -1),
                                position.value(QStringLiteral("url"), -1),
                                position.value(QStringLiteral("notes"), -1),
                                position.value(QStringLiteral("category_id"), -1),
                                position.value(QStringLiteral("created_time"), -1),
                                position.value(QStringLiteral("update_time"), -1)};
        QList<ExportRecord> block;
        db.forEachRow(kAllPasswordsSql, {}, [&](const SqliteRow& row) {
            auto text = [&row](int column) {
                // A column the table lacks has position -1 and yields an empty text.
                return column < 0 ? QByteArray() : Utf8Text::valid(row.utf8(column).toByteArray());
            };
            // Handing on a block leaves an empty list without its storage, so space is reserved
            // again at the first record of each block.
            if (block.isEmpty())
                block.reserve(blockRows);
            block.append(ExportRecord{text(wanted[0]), text(wanted[1]), text(wanted[2]), text(wanted[3]),
                                      text(wanted[4]), text(wanted[5]), text(wanted[6]), text(wanted[7])});
            // With blockRows 2, five records arrive as blocks of 2, 2 and 1; the last comes from
            // the check after the loop.
            if (block.size() >= blockRows)
                onBlock(std::exchange(block, {}));
        });
        if (!block.isEmpty())
            onBlock(std::move(block));
    };
    co_await worker().run(job);
}

QCoro::Task<bool> DBHelper::hasStoredPasswords() {
    auto job = [](SqliteConnection& db) {
        // LIMIT 1 ends the search at the first match. Records whose password is NULL or empty do
        // not count.
        return !db.query(
                      QStringLiteral("SELECT 1 FROM password WHERE password IS NOT NULL AND password != '' "
                                     "LIMIT 1"))
                    .isEmpty();
    };
    co_return co_await worker().run(job);
}

QCoro::Task<qint64> DBHelper::insertPassword(QVariantMap record) {
    const InsertSql insert = insertOrReplace(QStringLiteral("password"), _prepareDataForDb(record));
    auto job = [insert](SqliteConnection& db) {
        db.execute(insert.sql, insert.args);
        // Read in the same job as the insert, so no other statement can come between. The number
        // is SQLite's internal rowid, not the text id of the record.
        return db.lastInsertRowId();
    };
    co_return co_await worker().run(job);
}

// Columns missing from record keep their values, update_time included. A record with no known key
// leaves an empty row, and the result is 0.
QCoro::Task<qint64> DBHelper::updatePassword(QString id, QVariantMap record) {
    const QVariantMap row = _prepareDataForDb(record);
    auto job = [id, row](SqliteConnection& db) {
        return updateWhereId(db, QStringLiteral("password"), id, row);
    };
    co_return co_await worker().run(job);
}

QCoro::Task<qint64> DBHelper::deletePassword(QString id) {
    auto job = [id](SqliteConnection& db) {
        return db.execute(QStringLiteral("DELETE FROM password WHERE id = ?"), {id});
    };
    co_return co_await worker().run(job);
}

QCoro::Task<qint64> DBHelper::updateLiked(QString id, bool liked) {
    auto job = [id, liked](SqliteConnection& db) {
        // Leaves update_time alone, so marking a record does not move it in the getAllPasswords
        // order.
        return db.execute(QStringLiteral("UPDATE password SET liked = ? WHERE id = ?"), {liked ? 1 : 0, id});
    };
    co_return co_await worker().run(job);
}

QCoro::Task<QStringList> DBHelper::getPasswordIds() {
    auto job = [](SqliteConnection& db) {
        QStringList ids;
        for (const QVariantMap& row : db.query(QStringLiteral("SELECT id FROM password")))
            ids << row.value(QStringLiteral("id")).toString();
        return ids;
    };
    co_return co_await worker().run(job);
}

QCoro::Task<QStringList> DBHelper::getCategoryIds() {
    auto job = [](SqliteConnection& db) {
        QStringList ids;
        for (const QVariantMap& row : db.query(QStringLiteral("SELECT id FROM category")))
            ids << row.value(QStringLiteral("id")).toString();
        return ids;
    };
    co_return co_await worker().run(job);
}

// Only builds the statement and touches no connection. An unknown column throws here, before a
// transaction has begun.
SqlStatement DBHelper::importCategoryStatement(const QVariantMap& category) {
    requireKnownColumns(category, kCategoryColumns, QStringLiteral("category"));
    const InsertSql insert = insertOrReplace(QStringLiteral("category"), category);
    return {insert.sql, insert.args};
}

QCoro::Task<QList<QVariantMap>> DBHelper::getAllCategories() {
    auto job = [](SqliteConnection& db) {
        return db.query(
            QStringLiteral("SELECT * FROM category WHERE is_active = ? ORDER BY level ASC, sort_order ASC"),
            {1});
    };
    co_return co_await worker().run(job);
}

QCoro::Task<qint64> DBHelper::insertCategory(QVariantMap category) {
    // Checked before a job is queued, so a wrong key costs no database work.
    requireKnownColumns(category, kCategoryColumns, QStringLiteral("category"));
    const InsertSql insert = insertOrReplace(QStringLiteral("category"), category);
    auto job = [insert](SqliteConnection& db) {
        db.execute(insert.sql, insert.args);
        return db.lastInsertRowId();
    };
    co_return co_await worker().run(job);
}

QCoro::Task<qint64> DBHelper::updateCategory(QString id, QVariantMap values) {
    requireKnownColumns(values, kCategoryColumns, QStringLiteral("category"));
    auto job = [id, values](SqliteConnection& db) {
        return updateWhereId(db, QStringLiteral("category"), id, values);
    };
    co_return co_await worker().run(job);
}

// The row is kept and merely marked inactive: getAllCategories no longer lists it, while records
// may still hold its id and getCategoryIds still returns it.
QCoro::Task<qint64> DBHelper::deleteCategory(QString id) {
    const QString now = timestampText();
    auto job = [id, now](SqliteConnection& db) {
        return db.execute(QStringLiteral("UPDATE category SET is_active = 0, update_time = ? WHERE id = ?"),
                          {now, id});
    };
    co_return co_await worker().run(job);
}

QCoro::Task<qint64> DBHelper::updateCategorySortOrders(QStringList idsInOrder) {
    QList<SqlStatement> statements;
    statements.reserve(idsInOrder.size());
    // For "b", "a" the category b gets 0 and a gets 1. An id given twice ends with its later
    // position, an unknown id matches no row, and categories not named keep their old number.
    for (int i = 0; i < idsInOrder.size(); ++i) {
        SqlStatement statement;
        statement.sql = QStringLiteral("UPDATE category SET sort_order = ? WHERE id = ?");
        statement.args = {i, idsInOrder.at(i)};
        statements << statement;
    }
    Database* db = co_await database();
    co_return co_await db->transaction(std::move(statements));
}

QCoro::Task<std::optional<QString>> DBHelper::getMasterPassword() {
    auto job = [](SqliteConnection& db) {
        bool found = false;
        // found is not used further: a missing row and a NULL value both mean that no master
        // password is stored.
        return settingValue(db, kMasterPasswordKey, &found);
    };
    co_return co_await worker().run(job);
}

QCoro::Task<void> DBHelper::saveMasterPassword(QString hash) {
    auto job = [hash](SqliteConnection& db) { saveSetting(db, kMasterPasswordKey, hash); };
    co_await worker().run(job);
}

// No row gives no value, " 10 " gives 10, and text that is not a whole number, such as "abc" or an
// empty one, gives no value either.
QCoro::Task<std::optional<int>> DBHelper::getAutoLockMinutes() {
    auto job = [](SqliteConnection& db) -> std::optional<int> {
        bool found = false;
        const std::optional<QString> value = settingValue(db, kAutoLockKey, &found);
        if (!found)
            return std::nullopt;
        // A row whose value is null counts as the default of five minutes.
        const QString text = value.value_or(QStringLiteral("5")).trimmed();
        bool ok = false;
        const int minutes = text.toInt(&ok, 10);
        if (!ok)
            return std::nullopt;
        return minutes;
    };
    co_return co_await worker().run(job);
}

QCoro::Task<void> DBHelper::saveAutoLockMinutes(int minutes) {
    // Stored as decimal text, 15 as "15", which is the form getAutoLockMinutes parses.
    auto job = [minutes](SqliteConnection& db) { saveSetting(db, kAutoLockKey, QString::number(minutes)); };
    co_await worker().run(job);
}
