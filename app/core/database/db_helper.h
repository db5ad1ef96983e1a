#pragma once

#include "core/database/database_worker.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class SqliteConnection;
class DatabaseWorker;

// The shared connection, for the few callers that run a query of their own.
class Database {
public:
    explicit Database(DatabaseWorker& worker) : m_worker(worker) {}
    // Values are always bound; never splice outside text into sql.
    QCoro::Task<QList<QVariantMap>> query(QString sql, QVariantList args = {});
    QCoro::Task<qint64> execute(QString sql, QVariantList args = {});
    // Runs a job of the caller's own on the database thread (for readers that build their own rows
    // there). The job must be a named object; see DatabaseWorker::run.
    template <typename Fn> auto run(Fn& fn) { return m_worker.run(fn); }
    // Runs all statements in one transaction on the database thread: all or nothing (the first
    // failure rolls everything back and reaches the caller). Returns the rows changed in all.
    QCoro::Task<qint64> transaction(QList<SqlStatement> statements);

private:
    DatabaseWorker& m_worker;
};

// The only place that knows table names, columns and SQL. Every operation runs on the database
// thread and fails with LockwrenError carrying SQLite's message.
class DBHelper {
public:
    static constexpr int kVersion = 12;

    // Opens (creating or upgrading) the file on first use; later calls return the same connection.
    static QCoro::Task<Database*> database();

    static QCoro::Task<QList<QVariantMap>> getAllPasswords();
    // What the spreadsheet export writes of each record, in getAllPasswords order, read without a
    // map per record (an export reads the whole vault). NULL columns read as "".
    // The texts of a record in UTF-8 as stored (malformed UTF-8 mended), for writing out as they are.
    struct ExportRecord {
        QByteArray name, account, password, url, notes, categoryId, createdTime, updateTime;
    };
    using ExportBlockHandler = std::function<void(QList<ExportRecord>)>;
    // Reads every record in getAllPasswords' order and hands them to onBlock, on the database thread,
    // in blocks of blockRows (the last one shorter) as they are read: onBlock should pass them on
    // quickly. Nothing is handed on for an empty vault.
    static QCoro::Task<void> readExportRecords(qsizetype blockRows, ExportBlockHandler onBlock);
    // Whether any record holds a password.
    static QCoro::Task<bool> hasStoredPasswords();
    static QCoro::Task<qint64> insertPassword(QVariantMap record);
    static QCoro::Task<qint64> updatePassword(QString id, QVariantMap record);
    static QCoro::Task<qint64> deletePassword(QString id);
    static QCoro::Task<qint64> updateLiked(QString id, bool liked);

    // Ids of every stored record / every category row, deleted categories included.
    static QCoro::Task<QStringList> getPasswordIds();
    static QCoro::Task<QStringList> getCategoryIds();

    // The statement that stores one category an import creates, for Database::transaction; safe on
    // any thread.
    static SqlStatement importCategoryStatement(const QVariantMap& category);

    static QCoro::Task<QList<QVariantMap>> getAllCategories();
    static QCoro::Task<qint64> insertCategory(QVariantMap category);
    static QCoro::Task<qint64> updateCategory(QString id, QVariantMap values);
    static QCoro::Task<qint64> deleteCategory(QString id);
    // Gives the categories sort_order 0, 1, 2, ... in the order of ids, in one transaction: all
    // stored or none.
    static QCoro::Task<qint64> updateCategorySortOrders(QStringList idsInOrder);

    static QCoro::Task<std::optional<QString>> getMasterPassword();
    static QCoro::Task<void> saveMasterPassword(QString hash);
    static QCoro::Task<std::optional<int>> getAutoLockMinutes();
    static QCoro::Task<void> saveAutoLockMinutes(int minutes);

    // Record map -> row map: createdTime/updateTime renamed, booleans to 1/0, unknown keys dropped.
    static QVariantMap _prepareDataForDb(const QVariantMap& record);

    // Local time as "yyyy-MM-ddTHH:mm:ss.mmm[uuu]" (microseconds only when not zero).
    static QString timestampText();
    static QString timestampText(qint64 microsSinceEpoch);

    // The folder and file the connection uses: <base>/lockwren_new/data/lockwren.db.
    static QString dataFolder();
    static QString databasePath();

    // Closes the connection so the next operation opens the file again (tests switch folders).
    static QCoro::Task<void> closeConnection();
    // Runs work on the database thread in turn with the statements; everything issued after it
    // waits until it returns (tests hold reads back with it).
    static QCoro::Task<void> _runOnDatabaseThread(std::function<void()> work);
    // Runs work on the database thread with the connection closed (the vault file may be replaced),
    // then opens the file again; see DatabaseWorker::runWithConnectionClosed.
    static QCoro::Task<void> _runWithConnectionClosed(std::function<void()> work);

    // Steps of the open procedure, run on the database thread.
    static std::unique_ptr<SqliteConnection> _initDatabase();
    static void _onCreate(SqliteConnection& db);
    static void _onUpgrade(SqliteConnection& db, int oldVersion, int newVersion);
    static void _insertDefaultCategories(SqliteConnection& db);

private:
    static DatabaseWorker& worker();
};
