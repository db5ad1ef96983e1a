/*
 * Copies, checks and queries database files, opening fresh connections for each call. Handle owns
 * a connection and turns SQLite result codes into LockwrenError; eachRow runs one statement on it
 * for both integrityCheck and firstColumn. backup joins two handles and sorts failures by code, so
 * the user learns whether writing the target or reading the source went wrong. integrityCheck
 * reports failures as text instead of throwing.
 */
#include "core/backup/sqlite_file.h"

#include "base/lockwren_error.h"
#include "core/database/sqlite_api.h"

#include <QFileInfo>

namespace {
// One connection of this file's own, closed on every path out.
class Handle {
public:
    Handle(const QString& path, int flags) : m_api(SqliteLibrary::api()) {
        const QByteArray utf8 = path.toUtf8();
        const int rc = m_api.open_v2(utf8.constData(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK)
            fail(rc);
        // The vault's own connection may be writing: wait a little for it instead of failing.
        m_api.busy_timeout(m_db, 5000);
        // Without this, errcode would give plain SQLITE_IOERR and the write cases in backup would
        // not match.
        m_api.extended_result_codes(m_db, 1);
    }
    ~Handle() {
        if (m_db)
            m_api.close_v2(m_db);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    sqlite3* db() const { return m_db; }
    const SqliteApi& api() const { return m_api; }

    // Extended codes keep the primary code in the low byte, so the mask catches a variant of
    // SQLITE_FULL too. A null handle means SQLite could not allocate the connection, so there is
    // no errmsg to ask for.
    [[noreturn]] void fail(int rc) const {
        if ((rc & 0xFF) == SQLITE_FULL)
            throw LockwrenError(QStringLiteral("磁盘空间不足"));
        throw LockwrenError(m_db ? QString::fromUtf8(m_api.errmsg(m_db)) : QStringLiteral("out of memory"));
    }

private:
    const SqliteApi& m_api;
    sqlite3* m_db = nullptr;
};

// Runs sql and hands each row's first column to onRow.
template <typename OnRow>
void eachRow(const Handle& h, const QString& sql, const QVariantList& args, OnRow onRow) {
    const SqliteApi& api = h.api();
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    int rc = api.prepare_v2(h.db(), text.constData(), int(text.size()), &stmt, nullptr);
    if (rc != SQLITE_OK)
        h.fail(rc);
    // Frees the statement on the throwing paths too, including an exception from onRow.
    struct Finalize {
        const SqliteApi& api;
        sqlite3_stmt* stmt;
        ~Finalize() { api.finalize(stmt); }
    } finalize{api, stmt};
    for (int i = 0; i < args.size(); ++i) {
        const QVariant& arg = args[i];
        if (arg.typeId() == QMetaType::LongLong || arg.typeId() == QMetaType::Int) {
            rc = api.bind_int64(stmt, i + 1, arg.toLongLong());
        } else {
            const QByteArray value = arg.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the text, because value is destroyed at the end
            // of this pass, before step reads it.
            rc = api.bind_text(stmt, i + 1, value.constData(), int(value.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            h.fail(rc);
    }
    while ((rc = api.step(stmt)) == SQLITE_ROW) {
        // column_text comes before column_bytes so that the length is that of the UTF-8 text. The
        // bytes are copied at once because the next step invalidates the pointer.
        const auto* value = reinterpret_cast<const char*>(api.column_text(stmt, 0));
        onRow(value ? QByteArray(value, api.column_bytes(stmt, 0)) : QByteArray());
    }
    if (rc != SQLITE_DONE)
        h.fail(rc);
}
} // namespace

void SqliteFile::backup(const QString& source, const QString& target) {
    const Handle from(source, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX);
    const Handle to(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX);
    const SqliteApi& api = from.api();
    sqlite3_backup* backup = api.backup_init(to.db(), "main", from.db(), "main");
    if (!backup)
        to.fail(api.errcode(to.db()));
    // All pages in one step: one read transaction on the source, so the copy is one state of it.
    int rc = api.backup_step(backup, -1);
    // Called whatever step returned, since it frees the backup object and must run before the
    // handles close. It leaves its error on the target connection, where errcode and errmsg find
    // it.
    const int finished = api.backup_finish(backup);
    if (rc == SQLITE_DONE)
        rc = finished;
    // The extended code tells a failed write from a failed read.
    if (rc != SQLITE_OK && rc != SQLITE_DONE)
        rc = api.errcode(to.db());
    if (rc == SQLITE_OK || rc == SQLITE_DONE)
        return;
    const QString file = QFileInfo(target).fileName();
    switch (rc) {
    case SQLITE_FULL:
        throw LockwrenError(QStringLiteral("无法写入 %1: 磁盘空间不足").arg(file));
    case SQLITE_IOERR_WRITE:
    case SQLITE_IOERR_FSYNC:
    case SQLITE_IOERR_TRUNCATE:
        throw LockwrenError(QStringLiteral("无法写入 %1: 磁盘已满或没有写入权限").arg(file));
    default:
        break;
    }
    // Compared by primary code: SQLITE_READONLY_DIRECTORY, for example, is 1544, and 1544 & 0xFF
    // is 8, SQLITE_READONLY.
    if ((rc & 0xFF) == SQLITE_READONLY || (rc & 0xFF) == SQLITE_CANTOPEN || (rc & 0xFF) == SQLITE_PERM)
        throw LockwrenError(QStringLiteral("无法写入 %1: 没有写入权限").arg(file));
    // Anything else comes from reading the source (damaged, not a database, ...).
    throw LockwrenError(QString::fromUtf8(api.errmsg(to.db())));
}

QString SqliteFile::integrityCheck(const QString& path) {
    try {
        const Handle h(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX);
        QStringList problems;
        eachRow(h, QStringLiteral("PRAGMA integrity_check"), {},
                [&](const QByteArray& row) { problems << QString::fromUtf8(row); });
        // A sound database answers with exactly one row, ok; other rows describe problems.
        if (problems == QStringList{QStringLiteral("ok")})
            return problems.first();
        return problems.isEmpty() ? QStringLiteral("no answer") : problems.join(QLatin1Char('\n'));
    } catch (const std::exception& e) {
        return errorText(e);
    }
}

QList<QByteArray> SqliteFile::firstColumn(const QString& path, const QString& sql, const QVariantList& args) {
    const Handle h(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX);
    QList<QByteArray> values;
    eachRow(h, sql, args, [&](QByteArray row) { values.append(std::move(row)); });
    return values;
}
