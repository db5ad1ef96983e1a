/*
 * Checks a vault database file against the schema and the starting content a new one must have.
 * The column lists are the expected text for three tables, compared whole, so a changed type,
 * default or position fails as surely as a missing column. verifyNewFile works through version,
 * tables and columns, hands the default rows to verifyDefaultCategories, then counts rows to rule
 * out extras. Both functions read the file through RawDb and keep no state; a failed check marks
 * the running test as failed and leaves the function it stands in.
 */
#include "support/vault_schema.h"

#include "support/fresh_vault.h"

#include <QRegularExpression>
#include <QTest>

// The order is part of the expectation: verifyNewFile compares whole lists, so a new column has to
// be entered at its place in the table.
const QStringList VaultSchema::kPasswordColumns = {"id TEXT PRIMARY KEY",
                                                   "name TEXT NOT NULL",
                                                   "account TEXT NOT NULL",
                                                   "password TEXT NOT NULL",
                                                   "url TEXT",
                                                   "notes TEXT",
                                                   "type TEXT",
                                                   "created_time TEXT",
                                                   "update_time TEXT",
                                                   "liked INTEGER DEFAULT 0",
                                                   "isPrivate INTEGER DEFAULT 0",
                                                   "sort_order INTEGER DEFAULT 0",
                                                   "category_id TEXT",
                                                   "pinned INTEGER DEFAULT 0",
                                                   "totp_secret TEXT"};
const QStringList VaultSchema::kCategoryColumns = {"id TEXT PRIMARY KEY",
                                                   "name TEXT NOT NULL",
                                                   "parent_id TEXT",
                                                   "level INTEGER DEFAULT 1",
                                                   "icon INTEGER",
                                                   "color INTEGER",
                                                   "sort_order INTEGER DEFAULT 0",
                                                   "is_active INTEGER DEFAULT 1",
                                                   "created_time TEXT",
                                                   "update_time TEXT"};
const QStringList VaultSchema::kSettingsColumns = {"key TEXT PRIMARY KEY", "value TEXT"};

void VaultSchema::verifyDefaultCategories(const QString& path) {
    // Picking the rows by id lets this check run on a file that holds further categories as well;
    // ORDER BY makes row i line up with expected[i].
    const auto rows = RawDb::query(path, QStringLiteral("SELECT * FROM category WHERE id IN ('cat_email', "
                                                        "'cat_social', 'cat_work', 'cat_shopping', "
                                                        "'cat_other') ORDER BY sort_order"));
    struct Expected {
        const char* id;
        QString name;
        qint64 icon;
        qint64 color;
    };
    // Listed by ascending sort_order. The colours need 64 bits: 0xFF2196F3 is 4280391411, beyond a
    // signed 32-bit integer.
    const Expected expected[] = {
        {"cat_email", QStringLiteral("邮箱"), 57688, 0xFF2196F3LL},
        {"cat_social", QStringLiteral("社交"), 59387, 0xFF4CAF50LL},
        {"cat_work", QStringLiteral("工作"), 59641, 0xFFFF9800LL},
        {"cat_shopping", QStringLiteral("购物"), 59596, 0xFFE91E63LL},
        {"cat_other", QStringLiteral("其他"), 59530, 0xFF9E9E9ELL},
    };
    // Has to come before rows.first() and rows.at(i), which need the rows to exist.
    QCOMPARE(rows.size(), 5);
    // Takes three or six fractional digits and no zone suffix: a fraction of .123 or .123456
    // passes, .1234 does not.
    const QRegularExpression timestamp(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(\\d{3})?$"));
    const QString firstTime = rows.first().value(QStringLiteral("created_time")).toString();
    QVERIFY2(timestamp.match(firstTime).hasMatch(), qPrintable(firstTime));
    for (int i = 0; i < 5; ++i) {
        const QVariantMap& r = rows.at(i);
        QCOMPARE(r.value(QStringLiteral("id")).toString(), QString::fromLatin1(expected[i].id));
        QCOMPARE(r.value(QStringLiteral("name")).toString(), expected[i].name);
        QCOMPARE(r.value(QStringLiteral("icon")).toLongLong(), expected[i].icon);
        QCOMPARE(r.value(QStringLiteral("color")).toLongLong(), expected[i].color);
        // Positions start at 1, so cat_email at index 0 holds 1 and cat_other at index 4 holds 5.
        QCOMPARE(r.value(QStringLiteral("sort_order")).toLongLong(), qint64(i + 1));
        QVERIFY(r.value(QStringLiteral("parent_id")).isNull());
        QCOMPARE(r.value(QStringLiteral("level")).toLongLong(), 1);
        QCOMPARE(r.value(QStringLiteral("is_active")).toLongLong(), 1);
        // One timestamp, taken once, for both columns of all five rows.
        QCOMPARE(r.value(QStringLiteral("created_time")).toString(), firstTime);
        QCOMPARE(r.value(QStringLiteral("update_time")).toString(), firstTime);
    }
}
void VaultSchema::verifyNewFile(const QString& path) {
    QCOMPARE(RawDb::userVersion(path), 12);
    QCOMPARE(RawDb::tables(path), (QStringList{"category", "password", "settings"}));
    QCOMPARE(RawDb::columns(path, "password"), kPasswordColumns);
    QCOMPARE(RawDb::columns(path, "category"), kCategoryColumns);
    QCOMPARE(RawDb::columns(path, "settings"), kSettingsColumns);
    verifyDefaultCategories(path);
    // The check above has found five rows by id; a total of five therefore leaves no room for a
    // sixth category.
    QCOMPARE(RawDb::query(path, QStringLiteral("SELECT id FROM category")).size(), 5);
    QVERIFY(RawDb::query(path, QStringLiteral("SELECT * FROM settings")).isEmpty());
    QVERIFY(RawDb::query(path, QStringLiteral("SELECT * FROM password")).isEmpty());
}
