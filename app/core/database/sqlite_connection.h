#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

struct sqlite3;
struct SqliteApi;

// One open SQLite file. Not thread-safe: only the database worker thread touches it.
class SqliteConnection {
public:
    // Opens (and creates) the file read-write. Throws LockwrenError with SQLite's message.
    explicit SqliteConnection(const QString& path);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Rows keyed by column name; INTEGER -> qint64, REAL -> double, TEXT -> QString,
    // BLOB -> QByteArray, NULL -> a null QVariant.
    QList<QVariantMap> query(const QString& sql, const QVariantList& args = {});
    // Runs one statement; returns the number of rows it changed.
    qint64 execute(const QString& sql, const QVariantList& args = {});
    qint64 lastInsertRowId() const;
    int userVersion();
    void setUserVersion(int version);
    bool inTransaction() const;

    const QString& path() const { return m_path; }

private:
    [[noreturn]] void fail(int code) const;

    const SqliteApi& m_api;
    sqlite3* m_db = nullptr;
    QString m_path;
};
