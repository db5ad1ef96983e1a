#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

struct sqlite3;
struct sqlite3_stmt;
struct SqliteApi;

// One statement of a batch; values are bound, never spliced into sql.
struct SqlStatement {
    QString sql;
    QVariantList args;
};

// The current row of a running statement, read column by column (no map per row).
class SqliteRow {
public:
    SqliteRow(const SqliteApi& api, sqlite3_stmt* stmt) : m_api(api), m_stmt(stmt) {}
    bool isNull(int column) const;
    bool isInteger(int column) const;
    // Any stored value as text (numbers in SQLite's text form); "" for NULL.
    QString text(int column) const;
    // The same text in SQLite's UTF-8, valid until the next step (empty for NULL).
    QByteArrayView utf8(int column) const;
    // SQLite's integer conversion of the value (NULL and words give 0).
    qint64 integer(int column) const;
    double real(int column) const;

private:
    const SqliteApi& m_api;
    sqlite3_stmt* m_stmt;
};

// One open SQLite file. Not thread-safe: only the database worker thread touches it.
class SqliteConnection {
public:
    // Opens (and creates) the file read-write. Throws LockwrenError with SQLite's message, or as
    // requirePrivatePath does.
    explicit SqliteConnection(const QString& path);

    // The file holds secrets: it, its journals and the program's folders above it must be this
    // user's alone, and no link may steer where they are written. Our own that others can reach
    // is narrowed to the user; a link or someone else's is refused (throws LockwrenError).
    static void requirePrivatePath(const QString& path);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Rows keyed by column name; INTEGER -> qint64, REAL -> double, TEXT -> QString,
    // BLOB -> QByteArray, NULL -> a null QVariant.
    QList<QVariantMap> query(const QString& sql, const QVariantList& args = {});
    // Calls onRow for every result row, in order; the row is valid only during the call.
    void forEachRow(const QString& sql, const QVariantList& args,
                    const std::function<void(const SqliteRow&)>& onRow);
    // The same, but asks cancelled() every few hundred rows and, while SQLite is still scanning or
    // sorting, every few thousand of its steps; returns false when the read stopped early that way.
    bool forEachRow(const QString& sql, const QVariantList& args,
                    const std::function<void(const SqliteRow&)>& onRow,
                    const std::function<bool()>& cancelled);
    // Runs the statements in order, preparing each distinct SQL text once and binding it again for
    // the next use. Stops at the first failure (throws). Returns the rows changed in all. Makes no
    // transaction of its own.
    qint64 executeEach(const QList<SqlStatement>& statements);
    // Runs one statement; returns the number of rows it changed.
    qint64 execute(const QString& sql, const QVariantList& args = {});
    qint64 lastInsertRowId() const;
    int userVersion();
    void setUserVersion(int version);
    bool inTransaction() const;

    const QString& path() const { return m_path; }

private:
    [[noreturn]] void fail(int code) const;
    void prepare(const QString& sql, const QVariantList& args, sqlite3_stmt*& stmt);

    const SqliteApi& m_api;
    sqlite3* m_db = nullptr;
    QString m_path;
};
