// The vault operations: what each one stores, and the edge cases that could hide a fault.
#include "base/lockwren_error.h"
#include "core/database/db_helper.h"

#include "support/await.h"
#include "support/fresh_vault.h"
#include "support/thrown_message.h"

#include <QRegularExpression>
#include <QTest>

namespace {
// Looks the row up in the file by path instead of through DBHelper, so a fault in DBHelper's
// reading cannot hide a fault in its writing. With no match, value(0) gives an empty map, which is
// why tests use isEmpty() to show that a row is absent.
QVariantMap passwordRow(const QString& path, const QString& id) {
    return RawDb::query(path, "SELECT * FROM password WHERE id = ?", {id}).value(0);
}

QVariantMap categoryRow(const QString& path, const QString& id) {
    return RawDb::query(path, "SELECT * FROM category WHERE id = ?", {id}).value(0);
}

// A record with enough columns to be accepted; taking "name" out makes the insert fail. The fixed
// update_time lets tests notice when an operation changes it.
QVariantMap record(const QString& id) {
    return {{"id", id},
            {"name", "name " + id},
            {"account", "acc"},
            {"password", "v1:x:y"},
            {"update_time", "2024-01-01 00:00:00"}};
}

// Writes the value as given, which lets a test store NULL or letters that saveAutoLockMinutes(),
// called with a number, would not produce.
void setSettingRaw(const QString& key, const QVariant& value) {
    Database* db = await(DBHelper::database());
    await(db->execute(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)"),
                      {key, value}));
}

// Three fraction digits, or six when there are microseconds: ".123" and ".123456" match, ".1234"
// does not.
const QRegularExpression
    kTimestamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(\\d{3})?$"));
} // namespace

// Tests that store something begin with a FreshVault, act through DBHelper and then mostly read
// the file back with RawDb. Many compare a whole row against a snapshot with the expected change
// applied, so an unintended change to another column fails the test too.
class TestVaultOperations : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void prepareDataForDb_data() {
        QTest::addColumn<QVariantMap>("record");
        QTest::addColumn<QVariantMap>("row");

        QTest::newRow("in-memory names renamed") << QVariantMap{{"createdTime", "c"}, {"updateTime", "u"}}
                                                 << QVariantMap{{"created_time", "c"}, {"update_time", "u"}};
        // SQLite has no boolean type, so flags have to become the integers 1 and 0 before they are
        // bound.
        QTest::newRow("booleans to 1 and 0")
            << QVariantMap{{"liked", true}, {"pinned", false}, {"isPrivate", true}}
            << QVariantMap{{"liked", 1}, {"pinned", 0}, {"isPrivate", 1}};
        // Only exact column names get through. This keeps the plain text under realPassword out of
        // the database and stops a key holding SQL from becoming part of a statement. Matching is
        // case-sensitive: "createdtime" is dropped, although "createdTime" is renamed.
        QTest::newRow("unknown keys dropped") << QVariantMap{{"realPassword", "plain"},
                                                             {"name", "n"},
                                                             {"favicon", "x"},
                                                             {"name = 1; --", "x"},
                                                             {"createdtime", "wrong case"}}
                                              << QVariantMap{{"name", "n"}};
        // A null value keeps its key, so an update can clear a column; dropping the key would
        // leave the old value in place. The text "true" in notes is not a boolean and must not
        // turn into 1.
        QTest::newRow("null and other values unchanged")
            << QVariantMap{{"url", QVariant()}, {"sort_order", 7}, {"liked", 1}, {"notes", "true"}}
            << QVariantMap{{"url", QVariant()}, {"sort_order", 7}, {"liked", 1}, {"notes", "true"}};
        // With a distinct value per column, a value that lands under the wrong name is noticed.
        QVariantMap all;
        for (const char* c :
             {"id", "name", "account", "password", "url", "notes", "type", "created_time", "update_time",
              "liked", "isPrivate", "sort_order", "category_id", "pinned", "totp_secret"})
            all.insert(QString::fromLatin1(c), QStringLiteral("value of ") + QString::fromLatin1(c));
        QTest::newRow("all fifteen columns kept") << all << all;
    }

    void prepareDataForDb() {
        QFETCH(QVariantMap, record);
        QFETCH(QVariantMap, row);
        const QVariantMap actual = DBHelper::_prepareDataForDb(record);
        // QVariantMap keeps its keys sorted, so comparing the two lists compares the sets of keys,
        // and a surplus key fails as well as a missing one.
        QCOMPARE(actual.keys(), row.keys());
        for (auto it = row.cbegin(); it != row.cend(); ++it) {
            // Checked apart from the text, because a null variant and an empty string both give ""
            // from toString().
            QCOMPARE(actual.value(it.key()).isNull(), it.value().isNull());
            QCOMPARE(actual.value(it.key()).toString(), it.value().toString());
            // The text comparison alone would accept the string "1" where the integer 1 is
            // expected.
            if (it.value().typeId() == QMetaType::Int)
                QCOMPARE(actual.value(it.key()).typeId(), int(QMetaType::Int));
        }
    }

    void insertPasswordStoresRowMap() {
        FreshVault vault;
        QVariantMap r = record("a");
        r.insert("realPassword", "plain secret");
        r.insert("createdTime", "2024-02-03 04:05:06");
        r.insert("liked", true);
        r.insert("pinned", false);
        // The insert returns a positive number on success, unlike the updates and deletes below,
        // whose result is compared with a count of changed rows.
        QVERIFY(await(DBHelper::insertPassword(r)) > 0);

        const QVariantMap row = passwordRow(vault.databasePath(), "a");
        QCOMPARE(row.value("created_time").toString(), QStringLiteral("2024-02-03 04:05:06"));
        QCOMPARE(row.value("liked"), QVariant(qint64(1)));
        QCOMPARE(row.value("pinned"), QVariant(qint64(0)));
        QCOMPARE(row.value("password").toString(), QStringLiteral("v1:x:y"));
        QVERIFY(!row.contains("realPassword"));
        // Columns missing from the record take what the table defines: NULL for url, 0 for
        // sort_order.
        QVERIFY(row.value("url").isNull());
        QCOMPARE(row.value("sort_order"), QVariant(qint64(0)));
    }

    // Inserting an existing id overwrites that row instead of failing or adding another: three
    // inserts with two different ids leave two rows.
    void insertPasswordReplacesSameId() {
        FreshVault vault;
        QVariantMap first = record("a");
        first.insert("liked", true);
        first.insert("notes", "old notes");
        await(DBHelper::insertPassword(first));
        await(DBHelper::insertPassword(record("b")));
        QVariantMap second = record("a");
        second.insert("name", "new name");
        await(DBHelper::insertPassword(second));

        QCOMPARE(RawDb::query(vault.databasePath(), "SELECT * FROM password").size(), 2);
        const QVariantMap row = passwordRow(vault.databasePath(), "a");
        QCOMPARE(row.value("name").toString(), QStringLiteral("new name"));
        // The whole row is replaced: what the second map lacks takes the column default.
        QCOMPARE(row.value("liked"), QVariant(qint64(0)));
        // The notes of the first record are gone, not merged in. A caller who wants to keep other
        // columns has to use updatePassword().
        QVERIFY(row.value("notes").isNull());
    }

    // The missing name is reported as an exception, and no partial row is left behind.
    void insertPasswordWithoutRequiredColumnFails() {
        FreshVault vault;
        QVariantMap r = record("a");
        r.remove("name");
        QVERIFY_THROWS_EXCEPTION(LockwrenError, await(DBHelper::insertPassword(r)));
        QVERIFY(RawDb::query(vault.databasePath(), "SELECT * FROM password").isEmpty());
    }

    void updatePasswordTouchesOnlyGivenColumns() {
        FreshVault vault;
        QVariantMap a = record("a");
        a.insert("notes", "keep me");
        a.insert("totp_secret", "v1:t:s");
        await(DBHelper::insertPassword(a));
        await(DBHelper::insertPassword(record("b")));
        // Both rows are captured before the change: "a" to show that its other columns stay, "b"
        // to show that the update is limited to the given id.
        const QVariantMap beforeA = passwordRow(vault.databasePath(), "a");
        const QVariantMap beforeB = passwordRow(vault.databasePath(), "b");

        // Only pinned is a column here; realPassword is dropped on update just as on insert, and
        // the call still succeeds.
        QVariantMap change{{"pinned", 1}, {"realPassword", "ignored"}};
        QCOMPARE(await(DBHelper::updatePassword("a", change)), 1);

        QVariantMap expectedA = beforeA;
        // update_time is part of the snapshot, so this also shows that updatePassword() does not
        // refresh it by itself; the caller has to pass a new time.
        expectedA.insert("pinned", qint64(1));
        QCOMPARE(passwordRow(vault.databasePath(), "a"), expectedA);
        QCOMPARE(passwordRow(vault.databasePath(), "b"), beforeB);

        // The in-memory name and the boolean go through the same conversion as on insert, ending
        // as update_time and 1.
        QVariantMap renamed{{"updateTime", "2025-05-05 05:05:05"}, {"liked", true}};
        QCOMPARE(await(DBHelper::updatePassword("a", renamed)), 1);
        QCOMPARE(passwordRow(vault.databasePath(), "a").value("update_time").toString(),
                 QStringLiteral("2025-05-05 05:05:05"));
        QCOMPARE(passwordRow(vault.databasePath(), "a").value("liked"), QVariant(qint64(1)));
        // An unknown id is not an error: the result is 0 changed rows.
        QCOMPARE(await(DBHelper::updatePassword("missing", change)), 0);
    }

    void updateLikedKeepsUpdateTime() {
        FreshVault vault;
        await(DBHelper::insertPassword(record("a")));
        const QVariantMap before = passwordRow(vault.databasePath(), "a");
        QCOMPARE(await(DBHelper::updateLiked("a", true)), 1);
        // Only liked may differ. If update_time moved too, marking a favourite would change the
        // record's place in the list, which is ordered by that column among equals.
        QVariantMap expected = before;
        expected.insert("liked", qint64(1));
        QCOMPARE(passwordRow(vault.databasePath(), "a"), expected);
        QCOMPARE(await(DBHelper::updateLiked("a", false)), 1);
        // Setting the flag back gives the original row exactly, since a new record starts with
        // liked at 0.
        QCOMPARE(passwordRow(vault.databasePath(), "a"), before);
        QCOMPARE(await(DBHelper::updateLiked("missing", true)), 0);
    }

    void deletePasswordRemovesOneRow() {
        FreshVault vault;
        await(DBHelper::insertPassword(record("a")));
        await(DBHelper::insertPassword(record("b")));
        QCOMPARE(await(DBHelper::deletePassword("a")), 1);
        // Deleting an id that is already gone reports 0 and does not throw.
        QCOMPARE(await(DBHelper::deletePassword("a")), 0);
        QCOMPARE(idsOf(await(DBHelper::getAllPasswords())), QStringList{"b"});
    }

    void getAllPasswordsOrder() {
        FreshVault vault;
        struct R {
            const char* id;
            int pinned;
            int sortOrder;
            const char* updated;
        };
        // Pinned rows come first, then higher sort_order, then later update time. "pinned-high"
        // leads with 5; the two pinned rows with 1 are settled by 2021 against 2020. "ordered" has
        // the oldest date of all, yet its sort_order of 3 puts it ahead of the unpinned rows with
        // 0.
        const R rows[] = {{"plain-old", 0, 0, "2024-01-01"}, {"pinned-low", 1, 1, "2020-01-01"},
                          {"plain-new", 0, 0, "2024-06-01"}, {"pinned-high", 1, 5, "2020-01-01"},
                          {"ordered", 0, 3, "2019-01-01"},   {"pinned-low-newer", 1, 1, "2021-01-01"}};
        for (const R& r : rows) {
            QVariantMap m = record(QString::fromLatin1(r.id));
            // updateTime, inserted below, is renamed to update_time. Leaving the fixed value in
            // would give two sources for one column.
            m.remove("update_time");
            m.insert("pinned", r.pinned);
            m.insert("sort_order", r.sortOrder);
            m.insert("updateTime", QString::fromLatin1(r.updated));
            await(DBHelper::insertPassword(m));
        }
        QCOMPARE(idsOf(await(DBHelper::getAllPasswords())),
                 (QStringList{"pinned-high", "pinned-low-newer", "pinned-low", "ordered", "plain-new",
                              "plain-old"}));
    }

    void categoriesActiveAndOrdered() {
        FreshVault vault;
        // Level counts before sort_order: "deep" has sort_order 0 but level 2, so it comes after
        // the five categories that a new vault already holds. Within the first level, lower
        // sort_order comes first, the reverse of the password list.
        QVariantMap deep{{"id", "deep"}, {"name", "level two"}, {"level", 2}, {"sort_order", 0}};
        QVariantMap first{{"id", "first"}, {"name", "first"}, {"sort_order", 0}};
        await(DBHelper::insertCategory(deep));
        await(DBHelper::insertCategory(first));
        QCOMPARE(idsOf(await(DBHelper::getAllCategories())),
                 (QStringList{"first", "cat_email", "cat_social", "cat_work", "cat_shopping", "cat_other",
                              "deep"}));
    }

    // Deleting a category clears is_active and sets update_time, but keeps the row, so records
    // that name the category still point at something that exists.
    void deleteCategoryIsSoft() {
        FreshVault vault;
        QVariantMap r = record("a");
        r.insert("category_id", "cat_work");
        await(DBHelper::insertPassword(r));
        const QVariantMap recordBefore = passwordRow(vault.databasePath(), "a");
        const QVariantMap before = categoryRow(vault.databasePath(), "cat_work");

        QCOMPARE(await(DBHelper::deleteCategory("cat_work")), 1);

        const QVariantMap after = categoryRow(vault.databasePath(), "cat_work");
        QCOMPARE(after.value("is_active"), QVariant(qint64(0)));
        // The time comes from the clock and cannot be predicted, so its form is checked first and
        // the value is then copied into the expected row.
        const QString updated = after.value("update_time").toString();
        QVERIFY2(kTimestamp.match(updated).hasMatch(), qPrintable(updated));
        QVariantMap expected = before;
        expected.insert("is_active", qint64(0));
        expected.insert("update_time", updated);
        QCOMPARE(after, expected);
        QVERIFY(!idsOf(await(DBHelper::getAllCategories())).contains("cat_work"));
        // The record keeps category_id "cat_work"; deleting a category does not rewrite the
        // passwords in it.
        QCOMPARE(passwordRow(vault.databasePath(), "a"), recordBefore);
        QCOMPARE(await(DBHelper::deleteCategory("missing")), 0);
    }

    void insertCategoryReplacesSameId() {
        FreshVault vault;
        // The color 0xFF000000 is 4278190080, above the signed 32-bit limit of 2147483647, so it
        // has to be stored and read as a 64-bit number.
        QVariantMap category{
            {"id", "cat_work"}, {"name", "Jobs"}, {"icon", 1}, {"color", 0xFF000000LL}, {"sort_order", 9}};
        await(DBHelper::insertCategory(category));
        const QVariantMap row = categoryRow(vault.databasePath(), "cat_work");
        QCOMPARE(row.value("name").toString(), QStringLiteral("Jobs"));
        QCOMPARE(row.value("color").toLongLong(), 0xFF000000LL);
        // is_active was not given and takes its default of 1, so replacing a category leaves it
        // active.
        QCOMPARE(row.value("is_active"), QVariant(qint64(1)));
        // Still five, because cat_work is one of the categories a new vault starts with and was
        // replaced, not added.
        QCOMPARE(RawDb::query(vault.databasePath(), "SELECT * FROM category").size(), 5);
    }

    // Categories are stricter than passwords: an unknown key is refused instead of dropped, and
    // createdTime is not renamed. Column names cannot be bound as parameters in SQL, so they have
    // to be checked before they go into a statement.
    void categoryColumnNamesAreChecked_data() {
        QTest::addColumn<QString>("key");
        QTest::newRow("unknown") << "colour";
        QTest::newRow("sql in name") << "name = 'x', is_active";
        QTest::newRow("in-memory name") << "createdTime";
    }

    void categoryColumnNamesAreChecked() {
        QFETCH(QString, key);
        FreshVault vault;
        // Opening the vault creates the tables and the built-in categories, which the raw read on
        // the next line relies on.
        await(DBHelper::database());
        const QVariantMap before = categoryRow(vault.databasePath(), "cat_work");
        // A valid column is paired with the bad key to show that the call is refused as a whole:
        // the name must not change either.
        QVariantMap values{{"name", "changed"}, {key, 0}};
        QVERIFY_THROWS_EXCEPTION(LockwrenError, await(DBHelper::updateCategory("cat_work", values)));
        QCOMPARE(categoryRow(vault.databasePath(), "cat_work"), before);

        QVariantMap category{{"id", "new"}, {"name", "n"}, {key, 0}};
        QVERIFY_THROWS_EXCEPTION(LockwrenError, await(DBHelper::insertCategory(category)));
        QVERIFY(categoryRow(vault.databasePath(), "new").isEmpty());

        // The same kind of update with known columns goes through, so the refusals above come from
        // the key and not from the category.
        QVariantMap fine{{"name", "changed"}, {"sort_order", 0}};
        QCOMPARE(await(DBHelper::updateCategory("cat_work", fine)), 1);
        QCOMPARE(categoryRow(vault.databasePath(), "cat_work").value("name").toString(),
                 QStringLiteral("changed"));
    }

    void valuesAreStoredLiterally() {
        FreshVault vault;
        // Mixes what could break a statement built by joining text: a closing quote, a comment,
        // both placeholder forms, a backslash and non-ASCII letters. Used as an id, it also tests
        // the WHERE clauses.
        const QString tricky = QStringLiteral("Robert'); DROP TABLE password; -- \"quoted\" ? :name 密码 \\");
        QVariantMap r{
            {"id", tricky}, {"name", tricky}, {"account", "a'b"}, {"password", "?"}, {"notes", tricky}};
        await(DBHelper::insertPassword(r));
        QVariantMap change{{"url", tricky}};
        QCOMPARE(await(DBHelper::updatePassword(tricky, change)), 1);
        QVariantMap category{{"id", tricky}, {"name", tricky}};
        await(DBHelper::insertCategory(category));
        await(DBHelper::saveMasterPassword(tricky));

        const QVariantMap row = passwordRow(vault.databasePath(), tricky);
        QCOMPARE(row.value("name").toString(), tricky);
        QCOMPARE(row.value("notes").toString(), tricky);
        QCOMPARE(row.value("url").toString(), tricky);
        QCOMPARE(row.value("account").toString(), QStringLiteral("a'b"));
        QCOMPARE(categoryRow(vault.databasePath(), tricky).value("name").toString(), tricky);
        QCOMPARE(await(DBHelper::getMasterPassword()), std::optional<QString>(tricky));
        // All three tables are still there, so the DROP TABLE inside the text was stored and not
        // run.
        QCOMPARE(RawDb::tables(vault.databasePath()), (QStringList{"category", "password", "settings"}));
        QCOMPARE(await(DBHelper::deleteCategory(tricky)), 1);
        QCOMPARE(await(DBHelper::deletePassword(tricky)), 1);
    }

    // Saving again replaces the value under the same key, so one row remains and the later hash
    // wins. Before the first save the result is nullopt, which tells "never set" apart from an
    // empty text.
    void masterPasswordSavedOnce() {
        FreshVault vault;
        QCOMPARE(await(DBHelper::getMasterPassword()), std::nullopt);
        await(DBHelper::saveMasterPassword("pbkdf2$1$first$x"));
        await(DBHelper::saveMasterPassword("pbkdf2$2$second$y"));
        const auto rows = RawDb::query(vault.databasePath(), "SELECT * FROM settings");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value("key").toString(), QStringLiteral("master_password"));
        QCOMPARE(rows.first().value("value").toString(), QStringLiteral("pbkdf2$2$second$y"));
        QCOMPARE(await(DBHelper::getMasterPassword()), std::optional<QString>("pbkdf2$2$second$y"));
    }

    void autoLockMinutesParsing_data() {
        QTest::addColumn<bool>("rowExists");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<std::optional<int>>("expected");
        QTest::newRow("no row") << false << QVariant() << std::optional<int>();
        // A row holding NULL gives 5 minutes, whereas a missing row gives no value at all; callers
        // can tell the two apart.
        QTest::newRow("null value") << true << QVariant() << std::optional<int>(5);
        QTest::newRow("letters") << true << QVariant("abc") << std::optional<int>();
        QTest::newRow("empty") << true << QVariant("") << std::optional<int>();
        // -1 is a valid setting and is passed on as it is, not treated as a parsing failure.
        QTest::newRow("never") << true << QVariant("-1") << std::optional<int>(-1);
        QTest::newRow("minutes") << true << QVariant("15") << std::optional<int>(15);
        // The whole text has to be an integer: "1.5" gives no value instead of being cut to 1.
        QTest::newRow("decimal point") << true << QVariant("1.5") << std::optional<int>();
    }

    void autoLockMinutesParsing() {
        QFETCH(bool, rowExists);
        QFETCH(QVariant, stored);
        QFETCH(std::optional<int>, expected);
        FreshVault vault;
        // Without this condition the "no row" case would store a NULL row and test the same thing
        // as "null value".
        if (rowExists)
            setSettingRaw("auto_lock_minutes", stored);
        QCOMPARE(await(DBHelper::getAutoLockMinutes()), expected);
    }

    void autoLockMinutesSaved() {
        FreshVault vault;
        await(DBHelper::saveAutoLockMinutes(10));
        await(DBHelper::saveAutoLockMinutes(-1));
        const auto rows = RawDb::query(vault.databasePath(), "SELECT * FROM settings");
        QCOMPARE(rows.size(), 1);
        // The number is stored as text, which is why reading it back involves parsing.
        QCOMPARE(rows.first().value("value"), QVariant(QStringLiteral("-1")));
        QCOMPARE(await(DBHelper::getAutoLockMinutes()), std::optional<int>(-1));
    }

    void timestampTextForm() {
        const QDateTime local(QDate(2025, 3, 1), QTime(14, 5, 9, 123));
        // timestampText() takes microseconds since the epoch, so the milliseconds are multiplied
        // by 1000. Starting from a local time makes the expected text hold in whatever time zone
        // the test runs.
        const qint64 micros = local.toMSecsSinceEpoch() * 1000;
        // With no microseconds left over, the fraction has three digits. A remainder adds three
        // more, padded with zeros: 456 gives .123456 and 7 gives .123007. Without the padding, 7
        // would read as .1237.
        QCOMPARE(DBHelper::timestampText(micros), QStringLiteral("2025-03-01T14:05:09.123"));
        QCOMPARE(DBHelper::timestampText(micros + 456), QStringLiteral("2025-03-01T14:05:09.123456"));
        QCOMPARE(DBHelper::timestampText(micros + 7), QStringLiteral("2025-03-01T14:05:09.123007"));
        // Called without an argument the result depends on the clock, so only its form can be
        // checked.
        QVERIFY(kTimestamp.match(DBHelper::timestampText()).hasMatch());
    }

    void transactionWritesAll() {
        FreshVault vault;
        await(DBHelper::insertPassword(record("a")));
        Database* db = await(DBHelper::database());
        const QList<SqlStatement> batch{
            {QStringLiteral("UPDATE password SET sort_order = ? WHERE id = ?"), {5, "a"}},
            {QStringLiteral("INSERT INTO password (id, name, account, password) VALUES (?, ?, ?, ?)"),
             {"b", "b", "acc", "v1:x:y"}},
            {QStringLiteral("UPDATE password SET sort_order = ? WHERE id = ?"), {6, "nobody"}}};
        // The result is the sum of changed rows: 1 for the update, 1 for the insert and 0 for the
        // unknown id. A statement that matches nothing does not fail the batch.
        QCOMPARE(await(db->transaction(batch)), 2);
        QCOMPARE(passwordRow(vault.databasePath(), "a").value("sort_order").toInt(), 5);
        QCOMPARE(passwordRow(vault.databasePath(), "b").value("name").toString(), QStringLiteral("b"));
    }

    // One SQL text used many times in a batch binds each use's own values (NULL included), counts
    // each use's changes, and a failure at a later use of it still undoes the earlier ones.
    void transactionReusesStatementsWithTheirOwnValues() {
        FreshVault vault;
        for (const QString id : {"a", "b", "c"})
            await(DBHelper::insertPassword(record(id)));
        Database* db = await(DBHelper::database());
        const QString update = QStringLiteral("UPDATE password SET sort_order = ?, url = ? WHERE id = ?");
        const QString insert =
            QStringLiteral("INSERT INTO password (id, name, account, password) VALUES (?, ?, '', '')");
        // The two texts alternate, so a statement is used again after another has run. The changes
        // are 1 + 1 + 1 + 0 + 1 + 1 = 5.
        QCOMPARE(await(db->transaction({{update, {7, "x", "a"}},
                                        {insert, {"d", "dee"}},
                                        {update, {8, QVariant(), "b"}},
                                        {update, {9, "z", "nobody"}},
                                        {insert, {"e", "eee"}},
                                        {update, {10, "y", "c"}}})),
                 5);
        const QString path = vault.databasePath();
        QCOMPARE(passwordRow(path, "a").value("sort_order").toInt(), 7);
        QCOMPARE(passwordRow(path, "a").value("url").toString(), QStringLiteral("x"));
        QCOMPARE(passwordRow(path, "b").value("sort_order").toInt(), 8);
        // The earlier use of this statement bound "x" to url; finding it here would mean that a
        // value had carried over from one use to the next.
        QVERIFY(passwordRow(path, "b").value("url").isNull());
        QCOMPARE(passwordRow(path, "c").value("sort_order").toInt(), 10);
        QCOMPARE(passwordRow(path, "e").value("name").toString(), QStringLiteral("eee"));

        // "d" exists since the first batch, so the third statement breaks the unique id. By then
        // the update of "a" to 20 and the insert of "f" have already run, and both must be undone:
        // "a" goes back to 7 and "f" is absent.
        const QString error = thrownMessage([&] {
            await(db->transaction(
                {{update, {20, "p", "a"}}, {insert, {"f", "eff"}}, {insert, {"d", "again"}}}));
        });
        QVERIFY2(error.contains("UNIQUE"), qPrintable(error));
        QCOMPARE(passwordRow(path, "a").value("sort_order").toInt(), 7);
        QVERIFY(passwordRow(path, "f").isEmpty());
    }

    // A failing statement undoes the whole batch, and the connection is usable afterwards.
    void transactionAllOrNothing() {
        FreshVault vault;
        await(DBHelper::insertPassword(record("a")));
        Database* db = await(DBHelper::database());
        // The order matters: the valid update runs first, so there is something to undo when the
        // duplicate id fails.
        const QList<SqlStatement> batch{
            {QStringLiteral("UPDATE password SET sort_order = ? WHERE id = ?"), {5, "a"}},
            {QStringLiteral("INSERT INTO password (id, name, account, password) VALUES (?, ?, ?, ?)"),
             {"a", "duplicate id", "acc", "v1:x:y"}}};
        const QString error = thrownMessage([&] { await(db->transaction(batch)); });
        QVERIFY2(error.contains("UNIQUE"), qPrintable(error));
        // 0 is the column default from the insert, so the 5 written inside the batch is gone.
        QCOMPARE(passwordRow(vault.databasePath(), "a").value("sort_order").toInt(), 0);
        // A transaction left open by the failure would keep this write from showing up in the
        // separate read that follows.
        await(DBHelper::updateLiked("a", true));
        QCOMPARE(passwordRow(vault.databasePath(), "a").value("liked").toInt(), 1);
    }
};

// Supplies a main() with a QCoreApplication, so the tests run without a display. The .moc include
// after it is needed because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestVaultOperations)
#include "tst_vault_operations.moc"
