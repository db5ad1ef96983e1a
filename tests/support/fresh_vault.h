#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>
#include <QVariantMap>

// Points the vault at an empty temporary base folder (ALLUSERSPROFILE) for one test case and drops
// the open connection, so the next database operation opens or creates the file there. The previous
// folder and a closed connection are restored at the end of the case.
class FreshVault {
public:
    FreshVault();
    ~FreshVault();
    FreshVault(const FreshVault&) = delete;
    FreshVault& operator=(const FreshVault&) = delete;

    QString base() const { return m_dir.path(); }
    // Makes the vault unreachable until unblock(): the base folder becomes blocker(), a plain file,
    // so the data folder cannot be made. Both drop the open connection.
    void block();
    void unblock();
    QString blocker() const { return m_dir.filePath(QStringLiteral("blocker")); }
    // <base>/lockwren_new/data/lockwren.db, and its folder (created, so fixtures can be written).
    QString databasePath() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious = false;
};

// Reads or changes a database file through a connection of its own, independent of DBHelper's.
namespace RawDb {
QList<QVariantMap> query(const QString& path, const QString& sql, const QVariantList& args = {});
void execute(const QString& path, const QStringList& statements);
int userVersion(const QString& path);
// "name TYPE [NOT NULL] [DEFAULT x] [PRIMARY KEY]" per column, in column order.
QStringList columns(const QString& path, const QString& table);
QStringList tables(const QString& path);
} // namespace RawDb

// The "id" of each row, in order.
QStringList idsOf(const QList<QVariantMap>& rows);
