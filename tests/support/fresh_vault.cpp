/*
 * Switches the database folder by rewriting ALLUSERSPROFILE, and closes the shared connection
 * before each change so that it does not go on serving the old folder. The raw helpers open a
 * separate connection per call and turn the schema or rows into plain strings that a test can
 * compare.
 */
#include "support/fresh_vault.h"

#include "core/database/db_helper.h"
#include "core/database/sqlite_connection.h"
#include "support/await.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

FreshVault::FreshVault() {
    // Kept apart from the value so the destructor knows whether to put the variable back or unset
    // it.
    m_hadPrevious = qEnvironmentVariableIsSet("ALLUSERSPROFILE");
    m_previous = qgetenv("ALLUSERSPROFILE");
    // await() rethrows, so a failed close leaves the constructor before the environment is
    // touched.
    await(DBHelper::closeConnection());
    qputenv("ALLUSERSPROFILE", m_dir.path().toUtf8());
}

FreshVault::~FreshVault() {
    // The connection has to be closed first: m_dir deletes the folder, with the database in it,
    // right after this body.
    await(DBHelper::closeConnection());
    if (m_hadPrevious)
        qputenv("ALLUSERSPROFILE", m_previous);
    else
        qunsetenv("ALLUSERSPROFILE");
}

void FreshVault::block() {
    await(DBHelper::closeConnection());
    QFile file(blocker());
    if (!file.open(QIODevice::WriteOnly))
        QTest::qFail("cannot create the blocking file", __FILE__, __LINE__);
    qputenv("ALLUSERSPROFILE", blocker().toUtf8());
}

void FreshVault::unblock() {
    await(DBHelper::closeConnection());
    qputenv("ALLUSERSPROFILE", base().toUtf8());
}

QString FreshVault::databasePath() const {
    // Built from m_dir and not from the environment, so the path stays the same between block()
    // and unblock().
    const QString folder = m_dir.path() + QStringLiteral("/lockwren_new/data");
    QDir().mkpath(folder);
    return folder + QStringLiteral("/lockwren.db");
}

QList<QVariantMap> RawDb::query(const QString& path, const QString& sql, const QVariantList& args) {
    SqliteConnection db(path);
    return db.query(sql, args);
}

void RawDb::execute(const QString& path, const QStringList& statements) {
    SqliteConnection db(path);
    // The statements run in list order on one connection, and no transaction is opened around them
    // here.
    for (const QString& sql : statements)
        db.execute(sql);
}

int RawDb::userVersion(const QString& path) {
    SqliteConnection db(path);
    return db.userVersion();
}

QStringList RawDb::columns(const QString& path, const QString& table) {
    QStringList out;
    // The table name comes from the test itself.
    const auto rows = query(path, QStringLiteral("PRAGMA table_info(%1)").arg(table));
    for (const QVariantMap& c : rows) {
        // A row with name id, type TEXT, notnull 1, no default and pk 1 becomes "id TEXT NOT NULL
        // PRIMARY KEY".
        QString text = c.value(QStringLiteral("name")).toString() + QLatin1Char(' ') +
                       c.value(QStringLiteral("type")).toString();
        if (c.value(QStringLiteral("notnull")).toInt() != 0)
            text += QStringLiteral(" NOT NULL");
        // SQLite gives the default as SQL text, so a string default keeps its quotes; NULL means
        // the column declares none.
        if (!c.value(QStringLiteral("dflt_value")).isNull())
            text += QStringLiteral(" DEFAULT ") + c.value(QStringLiteral("dflt_value")).toString();
        // pk is the column's position in the key, counted from 1, so every column of a composite
        // key gets the suffix.
        if (c.value(QStringLiteral("pk")).toInt() != 0)
            text += QStringLiteral(" PRIMARY KEY");
        out << text;
    }
    return out;
}

QStringList RawDb::tables(const QString& path) {
    QStringList out;
    const auto rows =
        query(path, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
    for (const QVariantMap& r : rows)
        out << r.value(QStringLiteral("name")).toString();
    return out;
}

QStringList idsOf(const QList<QVariantMap>& rows) {
    QStringList out;
    // A row without an id adds an empty string, which keeps the result aligned with the rows.
    for (const QVariantMap& r : rows)
        out << r.value(QStringLiteral("id")).toString();
    return out;
}
