// Creation and upgrade of the vault file: exact schema, default categories, every row kept, and a
// failed upgrade leaving the file exactly as it was.
#include "base/lockwren_error.h"
#include "core/database/db_helper.h"
#include "core/database/sqlite_connection.h"

#include "support/await.h"
#include "support/console_capture.h"
#include "support/fresh_vault.h"
#include "support/test_files.h"
#include "support/thrown_message.h"
#include "support/vault_schema.h"

#include <QFile>
#include <QTest>

namespace {
// The columns of each old version, in the order the versions added them.
const QStringList kV1PasswordColumns = {
    "id TEXT PRIMARY KEY", "name TEXT NOT NULL", "account TEXT NOT NULL",  "password TEXT NOT NULL",
    "type TEXT",           "update_time TEXT",   "liked INTEGER DEFAULT 0"};
// The order inside these lists matters: they are concatenated into a table definition, and the
// upgrade tests compare the resulting columns as an ordered list.
const QStringList kV2Additions = {"url TEXT", "notes TEXT", "isPrivate INTEGER DEFAULT 0",
                                  "sort_order INTEGER DEFAULT 0"};
const QStringList kV3Additions = {"created_time TEXT"};
const QStringList kV6Additions = {"pinned INTEGER DEFAULT 0"};
const QStringList kV9Additions = {"category_id TEXT"};
// passwordColumnsAt() does not use this list, because from version 12 it returns the shared
// schema. It serves the expected results, where an upgraded table gets this column at its end.
const QStringList kV12Additions = {"totp_secret TEXT"};
const QStringList kV7CategoryColumns = {"id TEXT PRIMARY KEY",
                                        "name TEXT NOT NULL",
                                        "parent_id TEXT",
                                        "level INTEGER DEFAULT 1",
                                        "sort_order INTEGER DEFAULT 0",
                                        "is_active INTEGER DEFAULT 1",
                                        "created_time TEXT",
                                        "update_time TEXT"};
// Neither column has a default, so a category inserted without them holds NULL there.
const QStringList kV8CategoryAdditions = {"icon INTEGER", "color INTEGER"};

// Each descriptor goes into the statement unchanged, so it must be a complete SQL column
// definition. The same strings later serve as the expected columns.
QString createTable(const QString& table, const QStringList& columns) {
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(table, columns.join(QStringLiteral(", ")));
}

// Adds up the additions of each version reached: version 1 has 7 columns, version 4 has 7 + 4 + 1
// = 12, and version 9 has 14. A version that added nothing here, such as 4 or 5, gets the list of
// the one before it.
QStringList passwordColumnsAt(int version) {
    // From version 12 the current schema is taken whole rather than summed, so a file created at
    // 12 is not assumed to have the column order of one upgraded to 12.
    if (version >= 12)
        return VaultSchema::kPasswordColumns;
    QStringList c = kV1PasswordColumns;
    if (version >= 2)
        c += kV2Additions;
    if (version >= 3)
        c += kV3Additions;
    if (version >= 6)
        c += kV6Additions;
    if (version >= 9)
        c += kV9Additions;
    return c;
}

// Takes the text before the first space: "liked INTEGER DEFAULT 0" gives "liked".
QString columnName(const QString& descriptor) {
    return descriptor.section(QLatin1Char(' '), 0, 0);
}

// A record row with a value in every column the version has; text with quotes, SQL and CJK.
QVariantMap fixtureRecord(int version, int n) {
    // Holds values for the columns of every version. The number n must be a single digit, since it
    // is pasted after a zero in the dates: n = 1 gives 2023-01-02. The two records differ in
    // liked, 1 for the first and 0 for the second, so a kept value can be told from a default.
    QVariantMap all{
        {"id", QStringLiteral("rec-%1").arg(n)},
        {"name", n == 1 ? QStringLiteral("O'Brien\"; DROP TABLE password;--") : QStringLiteral("邮箱")},
        {"account", QStringLiteral("user%1@example.org").arg(n)},
        {"password", QStringLiteral("v1:AAAAAAAAAAAAAAAA:secret%1").arg(n)},
        {"type", QStringLiteral("网站")},
        {"update_time", QStringLiteral("2023-0%1-02 03:04:05").arg(n)},
        {"liked", n % 2},
        {"url", QStringLiteral("https://example.org/%1").arg(n)},
        {"notes", QStringLiteral("line one\nline two")},
        {"isPrivate", 1},
        {"sort_order", 10 + n},
        {"created_time", QStringLiteral("2022-01-0%1T00:00:00.000").arg(n)},
        {"pinned", 1},
        {"category_id", QStringLiteral("cat_mine")},
        {"totp_secret", QStringLiteral("JBFHX9CSUMMI2IFV")}};
    // Keeps just the columns that exist at this version, because an INSERT naming a later column
    // would fail. A schema column without a value above would be inserted as NULL.
    QVariantMap row;
    for (const QString& c : passwordColumnsAt(version))
        row.insert(columnName(c), all.value(columnName(c)));
    return row;
}

// Appends the values to args, so the caller passes an empty list. The map iterates in key order
// and keys() returns that same order, so the placeholders, names and values line up. The row needs
// at least one entry, as empty parentheses are not valid SQL.
QString insertSql(const QString& table, const QVariantMap& row, QVariantList* args) {
    QStringList marks;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        marks << QStringLiteral("?");
        *args << it.value();
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(table, row.keys().join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

// Values are bound and not pasted into the statement, which is what lets the name with quotes and
// DROP TABLE arrive as plain text.
void insertRow(SqliteConnection& db, const QString& table, const QVariantMap& row) {
    QVariantList args;
    const QString sql = insertSql(table, row, &args);
    db.execute(sql, args);
}

// Writes a file as the given version of the program left it: its tables, two records, a category of
// the user's own where the version has categories, settings where it has them.
void writeFixture(const QString& path, int version) {
    SqliteConnection db(path);
    db.execute(createTable(QStringLiteral("password"), passwordColumnsAt(version)));
    // The category table has three shapes: the shared schema from 12, the version 7 columns plus
    // icon and color from 8 to 11, and the version 7 columns alone at 7. Older files have no such
    // table, so the upgrade has to create it.
    if (version >= 12) {
        db.execute(createTable(QStringLiteral("category"), VaultSchema::kCategoryColumns));
    } else if (version >= 7) {
        QStringList categoryColumns = kV7CategoryColumns;
        if (version >= 8)
            categoryColumns += kV8CategoryAdditions;
        db.execute(createTable(QStringLiteral("category"), categoryColumns));
    }
    if (version >= 11)
        db.execute(createTable(QStringLiteral("settings"), VaultSchema::kSettingsColumns));
    for (int n = 1; n <= 2; ++n)
        insertRow(db, QStringLiteral("password"), fixtureRecord(version, n));
    if (version >= 7) {
        // The id is none of the default ones, so the upgrade can add its defaults beside this row.
        QVariantMap category{{"id", "cat_mine"}, {"name", "我的"}, {"sort_order", 7}};
        // 0xFF123456 is 4279383126, above the largest signed 32-bit number, so the LL suffix keeps
        // it a positive 64-bit integer.
        if (version >= 8)
            category.insert(QStringLiteral("color"), 0xFF123456LL);
        insertRow(db, QStringLiteral("category"), category);
    }
    if (version >= 11)
        db.execute(QStringLiteral("INSERT INTO settings (key, value) VALUES ('auto_lock_minutes', '15')"));
    // A version above the current one gets a table this program does not use, with a blob that
    // starts with a zero byte. The upgrade test checks that both survive being opened.
    if (version > 12) {
        db.execute(QStringLiteral("CREATE TABLE attachment (id TEXT PRIMARY KEY, body BLOB)"));
        db.execute(QStringLiteral("INSERT INTO attachment (id, body) VALUES ('a1', x'00ff')"));
    }
    // This number, and not the shape of the tables, is what says which version the file has. The
    // tests read it back to tell an upgraded file from an untouched one.
    db.setUserVersion(version);
}

QStringList categoryIds(const QString& path) {
    return idsOf(RawDb::query(path, QStringLiteral("SELECT id FROM category ORDER BY id")));
}

} // namespace

// The tests drive DBHelper as the program does and then look at the file through RawDb by its
// path, so what they check is what reached the disk. Each test makes its own FreshVault before its
// first DBHelper call, since DBHelper is static and is shared by them.
class TestVaultSchema : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newFileHasExactSchemaAndDefaults() {
        FreshVault vault;
        ConsoleCapture console;
        await(DBHelper::database());

        // The path is spelled out instead of being taken from DBHelper, so a change of the vault's
        // location fails here.
        const QString expectedPath = vault.base() + QStringLiteral("/lockwren_new/data/lockwren.db");
        QVERIFY(QFile::exists(expectedPath));
        QCOMPARE(DBHelper::databasePath(), expectedPath);
        QVERIFY2(console.lines().contains(QStringLiteral("数据库路径: ") + expectedPath),
                 qPrintable(console.lines().join('\n')));
        // A new file must report its creation and not an upgrade; the upgrade test checks the
        // reverse.
        QVERIFY(console.lines().contains(QStringLiteral("数据库创建完成")));
        QVERIFY(!console.contains(QStringLiteral("数据库升级")));

        VaultSchema::verifyNewFile(expectedPath);
    }

    void reopenedFileIsLeftAlone() {
        FreshVault vault;
        await(DBHelper::database());
        // Without the close, the second database() call could answer from the open connection and
        // the file would not be opened again.
        await(DBHelper::closeConnection());
        ConsoleCapture console;
        await(DBHelper::database());
        // Compares the whole output, so one extra line, such as a creation or upgrade message,
        // fails the test.
        QCOMPARE(console.lines(), QStringList{QStringLiteral("数据库路径: ") + vault.databasePath()});
        QCOMPARE(categoryIds(vault.databasePath()).size(), 5);
    }

    void upgradeKeepsRowsAndAppendsColumns_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<QStringList>("passwordAfter");
        QTest::addColumn<QStringList>("categoryAfter");
        QTest::addColumn<bool>("defaultsAdded");

        // Files from before version 12 all end with this category layout, whether the upgrade
        // creates the table (1, 4, 5) or the file already had it (9).
        const QStringList upgradedCategory = kV7CategoryColumns + kV8CategoryAdditions;
        QTest::newRow("v1") << 1
                            << kV1PasswordColumns + kV2Additions + kV3Additions + kV6Additions +
                                   kV9Additions + kV12Additions
                            << upgradedCategory << true;
        QTest::newRow("v4") << 4 << passwordColumnsAt(4) + kV6Additions + kV9Additions + kV12Additions
                            << upgradedCategory << true;
        QTest::newRow("v5") << 5 << passwordColumnsAt(5) + kV6Additions + kV9Additions + kV12Additions
                            << upgradedCategory << true;
        // Version 9 already has categories but still receives the defaults, next to the user's
        // own. Versions 12 and 13 receive none.
        QTest::newRow("v9") << 9 << passwordColumnsAt(9) + kV12Additions << upgradedCategory << true;
        QTest::newRow("v12") << 12 << VaultSchema::kPasswordColumns << VaultSchema::kCategoryColumns << false;
        QTest::newRow("v13") << 13 << VaultSchema::kPasswordColumns << VaultSchema::kCategoryColumns << false;
    }

    void upgradeKeepsRowsAndAppendsColumns() {
        QFETCH(int, version);
        QFETCH(QStringList, passwordAfter);
        QFETCH(QStringList, categoryAfter);
        QFETCH(bool, defaultsAdded);

        FreshVault vault;
        const QString path = vault.databasePath();
        writeFixture(path, version);
        // Read before DBHelper touches the file, so it shows the rows as the old version left
        // them.
        const auto before = RawDb::query(path, "SELECT * FROM password ORDER BY id");
        QCOMPARE(before.size(), 2);

        ConsoleCapture console;
        await(DBHelper::database());

        // Holds for the version 13 row as well: opening a newer file sets its number to 12 while
        // its additional table stays.
        QCOMPARE(RawDb::userVersion(path), 12);
        QCOMPARE(RawDb::columns(path, "password"), passwordAfter);
        QCOMPARE(RawDb::columns(path, "category"), categoryAfter);
        QCOMPARE(RawDb::columns(path, "settings"), VaultSchema::kSettingsColumns);
        // Both sides are booleans, so this also demands that the message is absent for versions 12
        // and 13.
        QCOMPARE(console.lines().contains(QStringLiteral("数据库升级: %1 -> 12").arg(version)), version < 12);
        QVERIFY(!console.contains(QStringLiteral("数据库创建完成")));

        // Every record and every value kept; added columns hold their defaults.
        const auto after = RawDb::query(path, "SELECT * FROM password ORDER BY id");
        QCOMPARE(after.size(), before.size());
        const QStringList oldColumns = before.first().keys();
        for (int i = 0; i < after.size(); ++i) {
            // Values are matched by column name, so this check does not depend on column
            // positions.
            for (const QString& column : oldColumns)
                QCOMPARE(after[i].value(column), before[i].value(column));
            for (const QString& descriptor : passwordAfter) {
                const QString column = columnName(descriptor);
                if (oldColumns.contains(column))
                    continue;
                // From version 4, for example, pinned must read 0, while category_id and
                // totp_secret must be NULL.
                if (descriptor.endsWith(QStringLiteral("DEFAULT 0")))
                    QCOMPARE(after[i].value(column), QVariant(qint64(0)));
                else
                    QVERIFY2(after[i].value(column).isNull(), qPrintable(column));
            }
        }

        QStringList expectedCategories;
        // Version 1 ends with the five defaults, version 9 with six ids, and version 12 with
        // cat_mine alone.
        if (version >= 7)
            expectedCategories << QStringLiteral("cat_mine");
        if (defaultsAdded) {
            expectedCategories << QStringList{"cat_email", "cat_other", "cat_shopping", "cat_social",
                                              "cat_work"};
            VaultSchema::verifyDefaultCategories(path);
        }
        // Puts the list in the order the SQL query uses; for these plain ASCII ids both orders
        // agree.
        expectedCategories.sort();
        QCOMPARE(categoryIds(path), expectedCategories);

        QStringList expectedTables{"category", "password", "settings"};
        if (version > 12)
            expectedTables.prepend(QStringLiteral("attachment"));
        QCOMPARE(RawDb::tables(path), expectedTables);
        if (version >= 11)
            QCOMPARE(RawDb::query(path, "SELECT value FROM settings WHERE key = 'auto_lock_minutes'")
                         .value(0)
                         .value("value")
                         .toString(),
                     QStringLiteral("15"));
        // The length 2 is needed because the literal starts with a zero byte: without it the array
        // would end there and be empty.
        if (version > 12)
            QCOMPARE(RawDb::query(path, "SELECT body FROM attachment").value(0).value("body").toByteArray(),
                     QByteArray("\x00\xff", 2));

        // The records are readable through the operations too.
        QCOMPARE(await(DBHelper::getAllPasswords()).size(), 2);
    }

    // Each obstacle collides with something the upgrade itself has to create: a table, a column or
    // a default row. The repair removes just that obstacle.
    void failedUpgradeLeavesFileUntouched_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<QString>("repair");
        QTest::addColumn<QString>("error");

        QTest::newRow("v9 with settings table")
            << 9 << "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT)"
            << "DROP TABLE settings"
            << "table settings already exists";
        QTest::newRow("v9 with totp_secret") << 9 << "ALTER TABLE password ADD COLUMN totp_secret TEXT"
                                             << "ALTER TABLE password DROP COLUMN totp_secret"
                                             << "duplicate column name: totp_secret";
        QTest::newRow("v4 with category table")
            << 4 << "CREATE TABLE category (id TEXT PRIMARY KEY, name TEXT NOT NULL)"
            << "DROP TABLE category"
            << "table category already exists";
        // This one fails on data and not on structure: the id is taken when the default categories
        // are inserted.
        QTest::newRow("v9 with a default category id")
            << 9 << "INSERT INTO category (id, name) VALUES ('cat_work', 'mine')"
            << "DELETE FROM category WHERE id = 'cat_work'"
            << "UNIQUE constraint failed: category.id";
    }

    void failedUpgradeLeavesFileUntouched() {
        QFETCH(int, version);
        QFETCH(QString, obstacle);
        QFETCH(QString, repair);
        QFETCH(QString, error);

        FreshVault vault;
        const QString path = vault.databasePath();
        writeFixture(path, version);
        RawDb::execute(path, {obstacle});
        // Taken after the obstacle is in place, so the comparison covers the file exactly as the
        // upgrade finds it.
        const QByteArray digest = TestFiles::digest(path);
        const QStringList columnsBefore = RawDb::columns(path, "password");

        // Twice: the failed open is not remembered, so the second operation tries again.
        for (int attempt = 0; attempt < 2; ++attempt) {
            QCOMPARE(thrownMessage([] { await(DBHelper::getAllPasswords()); }), error);
            // Compared before RawDb opens the file again, so those reads cannot affect the result.
            QCOMPARE(TestFiles::digest(path), digest);
            // SQLite keeps this file while a transaction is unfinished, so one left behind would
            // mean that the failed upgrade was not rolled back completely.
            QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
            QCOMPARE(RawDb::userVersion(path), version);
            QCOMPARE(RawDb::columns(path, "password"), columnsBefore);
            QCOMPARE(RawDb::query(path, "SELECT * FROM password").size(), 2);
        }

        // The same process goes on after two failures: with the obstacle gone, the next operation
        // must upgrade the file without a restart.
        RawDb::execute(path, {repair});
        QCOMPARE(await(DBHelper::getAllPasswords()).size(), 2);
        QCOMPARE(RawDb::userVersion(path), 12);
        // An upgraded table has the new column last, which shows that it was added to the old
        // table.
        QCOMPARE(RawDb::columns(path, "password").last(), QStringLiteral("totp_secret TEXT"));
        VaultSchema::verifyDefaultCategories(path);
    }
};

// Supplies a main() with an application object but no graphical interface, so the tests run
// without a display.
QTEST_GUILESS_MAIN(TestVaultSchema)
#include "tst_vault_schema.moc"
