/*
 * Wraps one SQLite file: checks its path, opens it, then prepares, binds and steps statements
 * through the run-time function table. query() collects whole rows in maps, forEachRow() hands a
 * light view of the current row to a callback, and executeEach() reuses prepared statements across
 * a batch. Errors leave as LockwrenError through fail(), and small guard objects finalize
 * statements and remove the progress handler while the exception passes. A statement with nothing
 * in it prepares to null and counts as a success without rows.
 */
#include "core/database/sqlite_connection.h"

#include "base/lockwren_error.h"
#include "core/database/sqlite_api.h"
#include "desktop/platform.h"
#include "desktop/private_files.h"

#include <QHash>

#include <optional>

namespace {
// Finalizes a statement on every path out of a call.
struct Statement {
    const SqliteApi& api;
    // Stays null until prepare() fills it, and also afterwards when the SQL holds nothing to run.
    sqlite3_stmt* stmt = nullptr;
    ~Statement() {
        if (stmt)
            api.finalize(stmt);
    }
};

// A link at the file's path is refused by SQLite itself as well (3.31 and later).
#ifdef SQLITE_OPEN_NOFOLLOW
constexpr int kNoFollow = SQLITE_OPEN_NOFOLLOW;
#else
// Headers without the flag add nothing to the open flags; the path check before opening still
// runs.
constexpr int kNoFollow = 0;
#endif
} // namespace

void SqliteConnection::requirePrivatePath(const QString& path) {
    QString why;
    bool safe = PrivateFiles::securePrivatePath(Platform::appDataFolder(), path, &why);
    // SQLite creates these files beside the database under fixed suffixes, so for "a.db" the names
    // checked are also "a.db-journal", "a.db-wal" and "a.db-shm". The first refusal ends the
    // checks, which keeps its reason in why.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        if (safe)
            safe = PrivateFiles::securePrivatePath(Platform::appDataFolder(), path + QLatin1String(suffix),
                                                   &why);
    }
    if (!safe)
        throw LockwrenError(QStringLiteral("数据目录不安全 (") + why + QLatin1Char(')'));
}

SqliteConnection::SqliteConnection(const QString& path) : m_api(SqliteLibrary::api()), m_path(path) {
    // Must come before the open, which would create a missing file or follow what is already at
    // the path.
    requirePrivatePath(path);
    const QByteArray utf8 = path.toUtf8();
    const int rc = m_api.open_v2(
        utf8.constData(), &m_db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX | kNoFollow, nullptr);
    // SQLite normally returns a handle even when opening fails, and it must still be closed. The
    // destructor does not run for a constructor that throws, so that happens here, after the
    // message has been copied out of the handle.
    if (rc != SQLITE_OK) {
        const QString message =
            m_db ? QString::fromUtf8(m_api.errmsg(m_db)) : QStringLiteral("out of memory");
        m_api.close_v2(m_db);
        m_db = nullptr;
        throw LockwrenError(message);
    }
    // Another process holding the file gets a short grace period before the call fails.
    m_api.busy_timeout(m_db, 1000);
}

SqliteConnection::~SqliteConnection() {
    if (m_db)
        m_api.close_v2(m_db);
}

// The code is not used: the text comes from the connection's latest error. Call this before any
// other SQLite call on the connection, which could replace that error.
void SqliteConnection::fail(int) const {
    throw LockwrenError(QString::fromUtf8(m_api.errmsg(m_db)));
}

// Binds one value by its variant type and leaves SQLite's result in rc for the caller to check.
// index counts from 1, as SQLite numbers its parameters.
static void bindValue(const SqliteApi& api, sqlite3_stmt* stmt, int index, const QVariant& value, int& rc) {
    // Only a variant without a value becomes NULL. In Qt 6 a variant that holds a null QString is
    // not null itself, so it reaches the default case and is bound as empty text.
    if (!value.isValid() || value.isNull()) {
        rc = api.bind_null(stmt, index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        rc = api.bind_int64(stmt, index, value.toBool() ? 1 : 0);
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        rc = api.bind_int64(stmt, index, value.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        rc = api.bind_double(stmt, index, value.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes during the call; bytes is gone by the time
        // the statement is stepped. The text case below depends on the same copy.
        rc = api.bind_blob(stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        return;
    }
    default: {
        // Types without a case of their own, such as dates, are stored in the form that
        // QVariant::toString gives them.
        const QByteArray text = value.toString().toUtf8();
        rc = api.bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        return;
    }
    }
}

bool SqliteRow::isNull(int column) const {
    return m_api.column_type(m_stmt, column) == SQLITE_NULL;
}

bool SqliteRow::isInteger(int column) const {
    return m_api.column_type(m_stmt, column) == SQLITE_INTEGER;
}

QString SqliteRow::text(int column) const {
    // Ask for the text before its size: column_text may convert the value first, and column_bytes
    // then gives the length of the converted form. An integer 42 becomes "42" with 2 bytes.
    const auto* text = reinterpret_cast<const char*>(m_api.column_text(m_stmt, column));
    if (!text)
        return QString();
    return QString::fromUtf8(text, m_api.column_bytes(m_stmt, column));
}

QByteArrayView SqliteRow::utf8(int column) const {
    const auto* text = reinterpret_cast<const char*>(m_api.column_text(m_stmt, column));
    if (!text)
        return QByteArrayView();
    return QByteArrayView(text, m_api.column_bytes(m_stmt, column));
}

qint64 SqliteRow::integer(int column) const {
    return m_api.column_int64(m_stmt, column);
}

double SqliteRow::real(int column) const {
    return m_api.column_double(m_stmt, column);
}

void SqliteConnection::forEachRow(const QString& sql, const QVariantList& args,
                                  const std::function<void(const SqliteRow&)>& onRow) {
    // With an empty cancelled the other overload either reads to the end or throws, so its result
    // says nothing here.
    forEachRow(sql, args, onRow, {});
}

namespace {
// Removes the progress handler on every path out of a read.
struct ProgressHandler {
    const SqliteApi& api;
    sqlite3* db;
    // SQLite keeps the address of the caller's function, not a copy, so cancelled must outlive
    // this object.
    ProgressHandler(const SqliteApi& a, sqlite3* d, const std::function<bool()>* cancelled) : api(a), db(d) {
        // SQLite calls back every 4096 virtual-machine steps; a non-zero answer interrupts the
        // statement, also in the middle of the sort that comes before the first row.
        api.progress_handler(
            db, 4096,
            [](void* check) { return (*static_cast<const std::function<bool()>*>(check))() ? 1 : 0; },
            const_cast<std::function<bool()>*>(cancelled));
    }
    // A null callback switches the handler off, so later statements on this connection do not call
    // into a function that is gone.
    ~ProgressHandler() { api.progress_handler(db, 0, nullptr, nullptr); }
};
} // namespace

bool SqliteConnection::forEachRow(const QString& sql, const QVariantList& args,
                                  const std::function<void(const SqliteRow&)>& onRow,
                                  const std::function<bool()>& cancelled) {
    Statement st{m_api};
    prepare(sql, args, st.stmt);
    if (!st.stmt)
        return true;
    // Declared after st, so it is destroyed first: the handler is off before the statement is
    // finalized. Without cancelled it stays empty and no handler is set.
    std::optional<ProgressHandler> handler;
    if (cancelled)
        handler.emplace(m_api, m_db, &cancelled);
    // One object serves all rows, since it reads whatever row the statement currently stands on.
    const SqliteRow row(m_api, st.stmt);
    for (int count = 1;; ++count) {
        const int rc = m_api.step(st.stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW) {
            // The low byte is the primary result code; an extended code such as 517 reduces to 5.
            // An interrupt counts as cancelled only if cancelled() still says so when asked again;
            // otherwise it is thrown as an error.
            if ((rc & 0xff) == SQLITE_INTERRUPT && cancelled && cancelled())
                return false;
            fail(rc);
        }
        onRow(row);
        // Asked after rows 256, 512 and so on have been delivered, so rows already passed to onRow
        // stand when false is returned.
        if (cancelled && count % 256 == 0 && cancelled())
            return false;
    }
    return true;
}

qint64 SqliteConnection::executeEach(const QList<SqlStatement>& statements) {
    // Prepared statements of this batch by SQL text, finalized on every path out.
    struct Cache {
        const SqliteApi& api;
        QHash<QString, sqlite3_stmt*> byText;
        ~Cache() {
            for (sqlite3_stmt* stmt : std::as_const(byText))
                if (stmt)
                    api.finalize(stmt);
        }
    } cache{m_api, {}};
    qint64 changed = 0;
    for (const SqlStatement& statement : statements) {
        sqlite3_stmt* stmt = nullptr;
        const auto found = cache.byText.constFind(statement.sql);
        if (found == cache.byText.cend()) {
            // A failed prepare leaves nothing to finalize; prepare() throws before binding then.
            prepare(statement.sql, {}, stmt);
            // Stored before anything is bound, so a failure in binding or stepping still leaves
            // the statement to the cache's destructor.
            cache.byText.insert(statement.sql, stmt);
        } else {
            stmt = *found;
            // A stepped statement must be reset before it accepts new values. Clearing then sets
            // every parameter to NULL: after (1, 2), a use with only (3) sees NULL in the second
            // place, not the old 2.
            m_api.reset(stmt);
            m_api.clear_bindings(stmt);
        }
        if (!stmt)
            continue; // only white space or comments
        for (int i = 0; i < statement.args.size(); ++i) {
            int rc = SQLITE_OK;
            bindValue(m_api, stmt, i + 1, statement.args.at(i), rc);
            if (rc != SQLITE_OK)
                fail(rc);
        }
        int rc;
        // Result rows are dropped, but stepping goes on to the end so that the statement
        // completes.
        while ((rc = m_api.step(stmt)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE)
            fail(rc);
        changed += m_api.changes(m_db);
    }
    return changed;
}

void SqliteConnection::prepare(const QString& sql, const QVariantList& args, sqlite3_stmt*& stmt) {
    const QByteArray utf8 = sql.toUtf8();
    // stmt is the caller's own variable, so if a bind below throws, the caller's guard finalizes
    // it. With no tail pointer requested, only the first statement in sql is compiled.
    if (m_api.prepare_v2(m_db, utf8.constData(), int(utf8.size()), &stmt, nullptr) != SQLITE_OK)
        fail(0);
    for (int i = 0; i < args.size(); ++i) {
        int rc = SQLITE_OK;
        bindValue(m_api, stmt, i + 1, args.at(i), rc);
        if (rc != SQLITE_OK)
            fail(rc);
    }
}

QList<QVariantMap> SqliteConnection::query(const QString& sql, const QVariantList& args) {
    Statement st{m_api};
    prepare(sql, args, st.stmt);
    QList<QVariantMap> rows;
    if (!st.stmt) // an empty statement (only white space or comments)
        return rows;
    const int columns = m_api.column_count(st.stmt);
    // Names are read once and serve as map keys. Columns that share a name also share a key and
    // the last one wins: "SELECT 1 AS a, 2 AS a" gives a = 2. Use aliases where both are needed.
    QStringList names;
    names.reserve(columns);
    for (int c = 0; c < columns; ++c)
        names << QString::fromUtf8(m_api.column_name(st.stmt, c));
    for (;;) {
        const int rc = m_api.step(st.stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            fail(rc);
        QVariantMap row;
        for (int c = 0; c < columns; ++c) {
            switch (m_api.column_type(st.stmt, c)) {
            case SQLITE_INTEGER:
                row.insert(names[c], qint64(m_api.column_int64(st.stmt, c)));
                break;
            case SQLITE_FLOAT:
                row.insert(names[c], m_api.column_double(st.stmt, c));
                break;
            case SQLITE_TEXT: {
                const auto* text = reinterpret_cast<const char*>(m_api.column_text(st.stmt, c));
                row.insert(names[c], QString::fromUtf8(text, m_api.column_bytes(st.stmt, c)));
                break;
            }
            case SQLITE_BLOB: {
                // SQLite gives a null pointer for a blob of zero length; with a size of 0 this
                // makes an empty QByteArray, which stays distinct from the null variant of a NULL
                // column.
                const auto* data = static_cast<const char*>(m_api.column_blob(st.stmt, c));
                row.insert(names[c], QByteArray(data, m_api.column_bytes(st.stmt, c)));
                break;
            }
            default:
                row.insert(names[c], QVariant());
                break;
            }
        }
        rows.append(std::move(row));
    }
    return rows;
}

qint64 SqliteConnection::execute(const QString& sql, const QVariantList& args) {
    // query() steps to the end before the count is read; any rows it collects are thrown away.
    query(sql, args);
    return m_api.changes(m_db);
}

qint64 SqliteConnection::lastInsertRowId() const {
    return m_api.last_insert_rowid(m_db);
}

int SqliteConnection::userVersion() {
    const auto rows = query(QStringLiteral("PRAGMA user_version"));
    return rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("user_version")).toInt();
}

void SqliteConnection::setUserVersion(int version) {
    // PRAGMA takes no bound arguments; the value is an integer we formed ourselves.
    execute(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

bool SqliteConnection::inTransaction() const {
    // Autocommit is off from BEGIN until COMMIT or ROLLBACK, and comes back on when SQLite itself
    // rolls back after an error.
    return m_api.get_autocommit(m_db) == 0;
}
