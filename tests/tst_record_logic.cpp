// The record page's rules without widgets: the list query and its filters, rows with odd stored
// values, timestamps, the details text, the reorder rules, one-time-code timing, and which
// addresses may be opened.
#include "core/database/db_helper.h"
#include "core/database/sqlite_connection.h"
#include "core/records/record_order.h"
#include "core/records/record_row.h"
#include "core/records/record_text.h"
#include "core/records/record_totp_clock.h"

#include "support/await.h"
#include "support/fresh_vault.h"

#include <QTest>
#include <QTimeZone>

namespace {
// Rows written straight into the table, with every column under the test's control.
void insertRows(const QString& path, const QStringList& values) {
    // Each entry of values is the inside of one VALUES tuple, spliced in as raw SQL. It must hold
    // thirteen values in the column order named here, with texts already quoted; a missing or
    // extra value makes the statement fail.
    QStringList statements;
    for (const QString& v : values)
        statements << QStringLiteral(
                          "INSERT INTO password (id, name, account, password, url, notes, category_id, "
                          "update_time, created_time, liked, pinned, sort_order, totp_secret) VALUES (") +
                          v + QStringLiteral(")");
    RawDb::execute(path, statements);
}

// Takes the page's own path: buildRecordQuery makes the SQL and its arguments, readRecordRows
// turns the result into rows. The job holds its own copy of the query, so it doesn't depend on
// this function's locals while the database runs it.
RecordRows load(bool likedOnly, const QString& category, const QString& search) {
    const RecordQuery query = buildRecordQuery(likedOnly, category, search);
    auto job = [query](SqliteConnection& db) { return readRecordRows(db, query); };
    Database* db = await(DBHelper::database());
    return await(db->run(job));
}

// A missing id comes back as a default StoredRecord, so a caller can't tell it from a record of
// empty values. Tests about missing records must call readStoredRecord themselves and look at the
// optional.
StoredRecord loadStored(const QString& id) {
    auto job = [id](SqliteConnection& db) { return readStoredRecord(db, id); };
    Database* db = await(DBHelper::database());
    const std::optional<StoredRecord> stored = await(db->run(job));
    return stored.value_or(StoredRecord());
}

QStringList ids(const RecordRows& rows) {
    QStringList list;
    for (const RecordRow& row : rows)
        list << row.id();
    return list;
}

// A row for the ordering tests, which work on the id, pinned and sortOrder. The texts stay empty
// and liked keeps its default.
RecordRow row(const QString& id, qint64 pinned, qint64 sortOrder) {
    RecordRow r(id, QString(), QString(), QString());
    r.pinned = pinned;
    r.sortOrder = sortOrder;
    return r;
}
} // namespace

// QtTest runs a slot once for each row of the slot with the same name plus _data. Tests that touch
// the database make their own FreshVault, so none relies on rows left behind by another.
class TestRecordLogic : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected ids refer to the six rows that queryFilters inserts. For "all", p leads because
    // it is pinned, although its sort_order is 99. Then comes a with 0; c and b share 1, and c has
    // the newer update; d has 5 and e has 9.
    void queryFilters_data() {
        QTest::addColumn<bool>("likedOnly");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        // Order: pinned first, then sort_order ascending, then newest update first.
        QTest::newRow("all") << false << "all"
                             << "" << QStringList{"p", "a", "c", "b", "d", "e"};
        QTest::newRow("liked only") << true << "all"
                                    << "" << QStringList{"a", "d"};
        QTest::newRow("category") << false << "cat_work"
                                  << "" << QStringList{"p", "b"};
        // The filters are combined with AND: the liked rows a and d have no category, and the
        // cat_work rows p and b are not liked, so nothing is left.
        QTest::newRow("liked in category") << true << "cat_work"
                                           << "" << QStringList{};
        QTest::newRow("name") << false << "all"
                              << "mail" << QStringList{"a"};
        QTest::newRow("account") << false << "all"
                                 << "bob@" << QStringList{"b"};
        QTest::newRow("address") << false << "all"
                                 << "shop.example" << QStringList{"c"};
        QTest::newRow("notes") << false << "all"
                               << "recovery" << QStringList{"d"};
        // Row a holds this text as its password. A search that looked there would reveal a match,
        // so the column must stay out of the condition.
        QTest::newRow("never the password") << false << "all"
                                            << "secretpw" << QStringList{};
        // Rows p and b carry this category, but the search text is compared with name, account,
        // address and notes. Choosing a category goes through the separate filter.
        QTest::newRow("never the category") << false << "all"
                                            << "cat_work" << QStringList{};
        // Wildcards in the search text are not escaped. The bound pattern becomes "%%%", which
        // fits any text.
        QTest::newRow("percent matches all") << false << "all"
                                             << "%" << QStringList{"p", "a", "c", "b", "d", "e"};
        // The underscore stands for the "o" in the account bob@work.
        QTest::newRow("underscore is one character") << false << "all"
                                                     << "b_b" << QStringList{"b"};
        // The account "alice" ends where the pattern still asks for one more character, so row a
        // is not found.
        QTest::newRow("underscore needs a character") << false << "all"
                                                      << "alice_" << QStringList{};
        QTest::newRow("underscore in the middle") << false << "all"
                                                  << "al_ce" << QStringList{"a"};
        // Upper and lower case are treated alike: "Work" finds both "Work box" and "Pinned work".
        // Row p still comes first, because searching doesn't change the order.
        QTest::newRow("search and category") << false << "cat_work"
                                             << "Work" << QStringList{"p", "b"};
        // Finds O'Brien, stored below with the quote doubled as SQL requires. The search text
        // itself needs no doubling because it is bound as an argument.
        QTest::newRow("search with a quote") << false << "all"
                                             << "o'" << QStringList{"e"};
    }
    void queryFilters() {
        QFETCH(bool, likedOnly);
        QFETCH(QString, category);
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        FreshVault vault;
        // The database is opened before the raw inserts, which need the password table to exist.
        await(DBHelper::database());
        insertRows(vault.databasePath(),
                   {"'a','Mail','alice','secretpw','mail.example','',NULL,'2024-01-02',NULL,1,0,0,NULL",
                    "'b','Work box','bob@work','x','','',  'cat_work','2024-01-03',NULL,0,0,1,NULL",
                    "'c','Shop','carol','x','shop.example','',NULL,'2024-01-04',NULL,0,0,1,NULL",
                    "'d','Bank','dave','x','','recovery codes',NULL,'2024-01-01',NULL,1,0,5,NULL",
                    "'e','O''Brien','eve','x','','',NULL,'2024-01-01',NULL,0,0,9,NULL",
                    "'p','Pinned work','pat','x','','','cat_work','2020-01-01',NULL,0,1,99,NULL"});
        QCOMPARE(ids(load(likedOnly, category, search)), expected);
    }

    void argumentsAreBoundNotSpliced() {
        const RecordQuery q = buildRecordQuery(true, "x' OR 1=1 --", "y");
        QVERIFY(!q.sql.contains("x'"));
        // The order of the arguments must follow the placeholders in the SQL: the category first,
        // then the same pattern four times, once for each searched column. The liked filter adds
        // no argument. The extra parentheses keep the commas of the braced list from splitting the
        // macro's arguments.
        QCOMPARE(q.args, (QVariantList{"x' OR 1=1 --", "%y%", "%y%", "%y%", "%y%"}));
        QCOMPARE(buildRecordQuery(false, "all", "").args, QVariantList{});
        // The closing rowid settles ties, so rows with equal pinned, sort_order and update_time
        // load in the same order each time. RecordLogic::insertPosition has to agree with this
        // whole clause.
        QVERIFY(buildRecordQuery(false, "all", "")
                    .sql.endsWith("ORDER BY pinned DESC, sort_order ASC, update_time DESC, rowid ASC"));
    }

    void oddStoredValuesLoad() {
        FreshVault vault;
        await(DBHelper::database());
        // The order of the statements matters. The UPDATE has no WHERE and must run while "n" is
        // the sole row; after the second INSERT it would also wipe the odd values of "w".
        RawDb::execute(
            vault.databasePath(),
            {"INSERT INTO password (id, name, account, password) VALUES ('n', '', '', '')",
             "UPDATE password SET liked = NULL, pinned = NULL, sort_order = NULL, totp_secret = NULL, "
             "url = NULL, notes = NULL",
             "INSERT INTO password (id, name, account, password, liked, pinned, sort_order, update_time, "
             "created_time, url, totp_secret) VALUES ('w', 12, 'acc', 'plain', 2, 'x', 'later', 'yesterday', "
             "3.5, 7, 'v1:broken')"});
        const RecordRows rows = load(false, "all", "");
        QCOMPARE(int(rows.size()), 2);
        const RecordRow& odd = rows.at(RecordLogic::indexOfId(rows, "w"));
        QCOMPARE(odd.name(), QStringLiteral("12"));
        QVERIFY(!odd.liked); // 2 is not liked
        // The stored texts "x" and "later" are no numbers and read as 0, so one bad value doesn't
        // keep the row from loading.
        QCOMPARE(odd.pinned, qint64(0));
        QCOMPARE(odd.sortOrder, qint64(0));
        QCOMPARE(odd.url(), QStringLiteral("7"));
        // The full read hands on times and secrets as stored. "yesterday" is not parsed and
        // "v1:broken" is not decrypted here, so a damaged value can't make the read fail.
        const StoredRecord oddStored = loadStored("w");
        QCOMPARE(oddStored.row.id(), QStringLiteral("w"));
        QCOMPARE(oddStored.updateTime, QStringLiteral("yesterday"));
        QCOMPARE(oddStored.createdTime, QStringLiteral("3.5"));
        QCOMPARE(oddStored.totpSecret, QStringLiteral("v1:broken"));
        QCOMPARE(oddStored.password, QStringLiteral("plain"));
        // NULL is not treated alike for all keys: flags and numbers become false or 0 and url
        // becomes an empty text, while category_id and updateTime stay null in the map.
        const QVariantMap nulls = loadStored("n").toRecord();
        QCOMPARE(nulls.value("liked"), QVariant(false));
        QCOMPARE(nulls.value("pinned").toLongLong(), qint64(0));
        QCOMPARE(nulls.value("sort_order").toLongLong(), qint64(0));
        QCOMPARE(nulls.value("url"), QVariant(QString()));
        QCOMPARE(nulls.value("totp_secret").toString(), QString());
        QVERIFY(nulls.value("category_id").isNull());
        QVERIFY(nulls.value("updateTime").isNull());
        QCOMPARE(nulls.value("name").toString(), QString());
        // QVariantMap keeps its keys sorted, hence the alphabetical list. It pins the exact set of
        // keys, so adding, dropping or renaming one fails here.
        QCOMPARE(nulls.keys(),
                 (QStringList{"account", "category_id", "createdTime", "id", "liked", "name", "notes",
                              "pinned", "realPassword", "sort_order", "totp_secret", "updateTime", "url"}));
    }

    // A row keeps its four texts in one block: each comes back whole, whatever its neighbours hold,
    // and the row is found by its id.
    void rowTextsComeBackWhole_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("url");
        QTest::newRow("plain") << "1700000000001"
                               << "Mail"
                               << "alice"
                               << "https://mail.example";
        // Texts beyond ASCII check that the block is cut at the right places. The emoji takes two
        // UTF-16 units in a QString, so lengths counted in visible characters would shift the
        // texts after it.
        QTest::newRow("wide characters") << "id-站点"
                                         << "站点 😀"
                                         << "ユーザー"
                                         << "https://例え.jp";
        // Two neighbouring texts of length zero: the address must not slide into the name or the
        // account.
        QTest::newRow("empty middle texts") << "x"
                                            << ""
                                            << ""
                                            << "u";
        QTest::newRow("only an id") << "only"
                                    << ""
                                    << ""
                                    << "";
        // An empty id must still be found as an id, whereas the null QString looked up in the test
        // must find nothing, even with this row in the list.
        QTest::newRow("empty id") << ""
                                  << "name"
                                  << "acc"
                                  << "";
    }
    void rowTextsComeBackWhole() {
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(QString, account);
        QFETCH(QString, url);
        const RecordRow r(id, name, account, url);
        QCOMPARE(r.id(), id);
        QCOMPARE(r.name(), name);
        QCOMPARE(r.account(), account);
        QCOMPARE(r.url(), url);
        QCOMPARE(r.hasUrl(), !url.isEmpty());
        QVERIFY(!r.id().isNull()); // a stored id, even an empty one, is an id
        // The row stands between two decoys. The first has the same texts under another id; the
        // last has an id that begins with the wanted one, so comparing just the beginning or
        // searching inside the block could pick the wrong row.
        const RecordRows rows{RecordRow("other", name, account, url), r, RecordRow(id + "x", "", "", "")};
        QCOMPARE(RecordLogic::indexOfId(rows, id), 1);
        QCOMPARE(RecordLogic::indexOfId(rows, QString()), -1);
        const QVariantMap record = r.toRecord();
        QCOMPARE(record.value("id").toString(), id);
        QCOMPARE(record.value("name").toString(), name);
        QCOMPARE(record.value("account").toString(), account);
        QCOMPARE(record.value("url").toString(), url);
    }

    // What a list row carries is what the record read gives for the same record, and a missing id
    // reads as none.
    void listRowAgreesWithStoredRecord() {
        FreshVault vault;
        await(DBHelper::database());
        insertRows(
            vault.databasePath(),
            {"'a','Mail','alice','v1:pw','mail.example','note',NULL,'2024-01-02','2023-01-01',1,1,4,'v1:t'"});
        const RecordRows rows = load(false, "all", "");
        QCOMPARE(int(rows.size()), 1);
        const QVariantMap fromRow = rows.first().toRecord();
        const QVariantMap full = loadStored("a").toRecord();
        // These seven keys are what both maps must agree on. The password, notes, one-time-code
        // secret and category are checked on the full record alone.
        for (const char* key : {"id", "name", "account", "url", "liked", "pinned", "sort_order"})
            QCOMPARE(fromRow.value(key), full.value(key));
        QCOMPARE(full.value("realPassword").toString(), QStringLiteral("v1:pw"));
        QCOMPARE(full.value("notes").toString(), QStringLiteral("note"));
        QCOMPARE(full.value("totp_secret").toString(), QStringLiteral("v1:t"));
        QVERIFY(full.value("category_id").isNull());
        Database* db = await(DBHelper::database());
        // Asks readStoredRecord directly, because loadStored would turn the empty optional into a
        // default record.
        auto missing = [](SqliteConnection& c) { return readStoredRecord(c, QStringLiteral("nobody")); };
        QVERIFY(!await(db->run(missing)).has_value());
    }

    // A load nobody wants any more stops early, whether SQLite is still sorting (before the first
    // row) or rows are being read; a load that is never cancelled reads everything, and the
    // connection serves the next query as usual.
    void cancelledReadStopsEarly_data() {
        // The number is how many rows must have been delivered before the cancel check starts to
        // answer true. With 0 it says so from the first time it is asked.
        QTest::addColumn<int>("cancelAfterRows"); // -1: never; 0: before the first row
        QTest::addColumn<bool>("complete");
        QTest::newRow("never") << -1 << true;
        QTest::newRow("while sorting") << 0 << false;
        QTest::newRow("while reading rows") << 300 << false;
    }
    void cancelledReadStopsEarly() {
        QFETCH(int, cancelAfterRows);
        QFETCH(bool, complete);
        FreshVault vault;
        await(DBHelper::database());
        {
            // A connection of its own fills the table and is closed at the end of this block,
            // before the read under test begins.
            SqliteConnection raw(vault.databasePath());
            // One transaction around the inserts avoids 3000 separate commits, which would make
            // the test slow.
            raw.execute("BEGIN");
            // sort_order runs against the order of insertion: row 0 gets 3000 and row 2999 gets 1.
            // SQLite therefore has real sorting to do before it can deliver the first row.
            for (int i = 0; i < 3000; ++i)
                raw.execute(
                    "INSERT INTO password (id, name, account, password, sort_order) VALUES (?, ?, '', '', ?)",
                    {QString::number(i), QStringLiteral("n") + QString::number(i), 3000 - i});
            raw.execute("COMMIT");
        }
        // Every inserted name starts with "n", so the search keeps all 3000 rows while still
        // making SQLite compare texts.
        const RecordQuery query = buildRecordQuery(false, "all", "n");
        auto job = [query, cancelAfterRows](SqliteConnection& db) {
            int rowsSeen = 0;
            int asked = 0;
            // Left empty for the case that never cancels; an empty function means that the read
            // runs to its end.
            std::function<bool()> cancelled;
            if (cancelAfterRows >= 0)
                cancelled = [&] {
                    // Counts the questions, so that the test can tell a read that was really asked
                    // from one that ended for another reason. The references captured here stay
                    // valid because forEachRow is called inside this job.
                    ++asked;
                    return rowsSeen >= cancelAfterRows;
                };
            bool done = db.forEachRow(
                query.sql, query.args, [&](const SqliteRow&) { ++rowsSeen; }, cancelled);
            const int afterFirst = rowsSeen;
            // The connection is usable afterwards and no longer interrupted.
            const int total = int(readRecordRows(db, query).size());
            // The numbers go back as one list because the job runs in the database's turn and the
            // checks are made outside it: finished or not, rows of the first read, rows of the
            // second, questions asked.
            return QList<int>{done ? 1 : 0, afterFirst, total, asked};
        };
        Database* db = await(DBHelper::database());
        const QList<int> result = await(db->run(job));
        QCOMPARE(result.at(0) == 1, complete);
        QCOMPARE(result.at(2), 3000);
        if (complete) {
            QCOMPARE(result.at(1), 3000);
        } else {
            QVERIFY(result.at(3) > 0);
            // Stopping need not be exact to the row. With 300 the read may deliver up to 556 rows
            // before it notices, still far below the 3000 of a full read.
            if (cancelAfterRows == 0)
                QCOMPARE(result.at(1), 0); // stopped inside SQLite, no row delivered
            else
                QVERIFY2(result.at(1) <= cancelAfterRows + 256, qPrintable(QString::number(result.at(1))));
        }
    }

    void formatTime_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << ""
                               << "未知时间";
        QTest::newRow("unknown") << "未知时间"
                                 << "未知时间";
        QTest::newRow("dialog form") << "2024-03-05 09:07:02"
                                     << "2024-03-05 09:07:02";
        // The T becomes a space and the fraction of a second is cut off, not rounded.
        QTest::newRow("database form") << "2024-03-05T09:07:02.123456"
                                       << "2024-03-05 09:07:02";
        // Missing parts of the time are filled with zeros, here and in the next two cases.
        QTest::newRow("date only") << "2024-03-05"
                                   << "2024-03-05 00:00:00";
        QTest::newRow("no hyphens") << "20240305T0907"
                                    << "2024-03-05 09:07:00";
        QTest::newRow("hours only") << "2024-03-05 09"
                                    << "2024-03-05 09:00:00";
        // A text that is not a time is shown as stored, so the user still sees what the vault
        // holds.
        QTest::newRow("word") << "yesterday"
                              << "yesterday";
        // February 30 does not exist. The text must come back unchanged and not roll over to March
        // 1.
        QTest::newRow("impossible date") << "2024-02-30 10:00:00"
                                         << "2024-02-30 10:00:00";
        // The whole text has to be a time. A valid beginning is not enough, otherwise the "pm"
        // would be lost silently.
        QTest::newRow("trailing junk") << "2024-03-05 09:07:02 pm"
                                       << "2024-03-05 09:07:02 pm";
    }
    void formatTime() {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QCOMPARE(RecordLogic::formatTime(stored), shown);
    }

    void formatTimeConvertsZonesToLocalTime() {
        const QDateTime utc(QDate(2024, 3, 5), QTime(1, 7, 2), QTimeZone::utc());
        // The expected text is worked out in the machine's own zone, so the test doesn't depend on
        // where it runs.
        const QString local = utc.toLocalTime().toString("yyyy-MM-dd HH:mm:ss");
        QCOMPARE(RecordLogic::formatTime("2024-03-05T01:07:02Z"), local);
        // The same moment as above: 03:07:02 less two hours is 01:07:02 UTC.
        QCOMPARE(RecordLogic::formatTime("2024-03-05T03:07:02+02:00"), local);
        // An offset without a colon, and across midnight: 20:07:02 on March 4 plus five hours is
        // 01:07:02 UTC on March 5.
        QCOMPARE(RecordLogic::formatTime("2024-03-04T20:07:02-0500"), local);
    }

    void detailsText_data() {
        QTest::addColumn<QVariantMap>("record");
        QTest::addColumn<QString>("text");
        QTest::newRow("everything") << QVariantMap{{"name", "Mail"},
                                                   {"url", "mail.example"},
                                                   {"account", "al"},
                                                   {"notes", "n1\nn2"}}
                                    << "名称: Mail\n网址: mail.example\n账号: al\n密码: pw\n备注: n1\nn2";
        // Lines for an empty address or empty notes are left out entirely.
        QTest::newRow("no address, no notes")
            << QVariantMap{{"name", "Mail"}, {"url", ""}, {"account", "al"}, {"notes", ""}}
            << "名称: Mail\n账号: al\n密码: pw";
        // Name, account and password keep their lines even when there is no value. The password
        // comes from the second argument, not from the map.
        QTest::newRow("missing keys") << QVariantMap{} << "名称: \n账号: \n密码: pw";
    }
    void detailsText() {
        QFETCH(QVariantMap, record);
        QFETCH(QString, text);
        QCOMPARE(RecordLogic::detailsText(record, "pw"), text);
    }

    void reorder_data() {
        // Rows: id and pinned; the plan's order, the moved row's pinned state and what is written.
        QTest::addColumn<QList<qint64>>("pinned");
        QTest::addColumn<int>("from");
        // The target is a gap in the list as it stands before the row is taken out: 0 is above the
        // first row, 5 below the last of five. Moving a from 0 to gap 3 therefore puts it at index
        // 2, giving "bcade".
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("order");
        QTest::addColumn<qint64>("movedPinned");
        // "d1:1" reads as row d, new sort_order 1, pinned 1. Rows whose two values stay the same
        // are not listed: in the first case a keeps 0 and e keeps 4, so neither is written.
        QTest::addColumn<QString>("written");
        // Rows a..e hold sort_order 0..4 already.
        QTest::newRow("between two pinned pins")
            << QList<qint64>{1, 1, 0, 0, 0} << 3 << 1 << "adbce" << qint64(1) << "d1:1 b2:1 c3:0";
        QTest::newRow("between two unpinned unpins")
            << QList<qint64>{1, 0, 0, 0, 0} << 0 << 3 << "bcade" << qint64(0) << "b0:0 c1:0 a2:0";
        // The neighbours disagree, b pinned and c not, so the moved row's own state decides.
        QTest::newRow("between pinned and unpinned keeps")
            << QList<qint64>{1, 1, 0, 0, 0} << 4 << 2 << "abecd" << qint64(0) << "e2:0 c3:0 d4:0";
        // At the top there is just one neighbour, the row below. As a is pinned, c becomes pinned
        // too; otherwise the query would sort it back under a.
        QTest::newRow("top above pinned pins")
            << QList<qint64>{1, 0, 0, 0, 0} << 2 << 0 << "cabde" << qint64(1) << "c0:1 a1:1 b2:0";
        QTest::newRow("top above unpinned keeps")
            << QList<qint64>{0, 0, 0, 0, 1} << 4 << 0 << "eabcd" << qint64(1) << "e0:1 a1:0 b2:0 c3:0 d4:0";
        // At the bottom the row above decides: e is not pinned, so a loses its pin.
        QTest::newRow("bottom below unpinned unpins")
            << QList<qint64>{1, 1, 0, 0, 0} << 0 << 5 << "bcdea" << qint64(0) << "b0:1 c1:0 d2:0 e3:0 a4:0";
        // Gap 4 lies directly above e, which is where e already stands. Nothing is written, and
        // the pinned row above doesn't pin it.
        QTest::newRow("bottom below pinned keeps")
            << QList<qint64>{1, 1, 1, 1, 0} << 4 << 4 << "abcde" << qint64(0) << "";
        // The gap below a row is its own place as well: c at index 2 dropped into gap 3 doesn't
        // move.
        QTest::newRow("dropped where it was")
            << QList<qint64>{0, 0, 0, 0, 0} << 2 << 3 << "abcde" << qint64(0) << "";
        // From 9 becomes the last index, 4, and gap -3 becomes 0, so e goes to the top and the
        // other four shift down.
        QTest::newRow("indices clamped")
            << QList<qint64>{0, 0, 0, 0, 0} << 9 << -3 << "eabcd" << qint64(0) << "e0:0 a1:0 b2:0 c3:0 d4:0";
    }
    void reorder() {
        QFETCH(QList<qint64>, pinned);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, order);
        QFETCH(qint64, movedPinned);
        QFETCH(QString, written);
        RecordRows rows;
        for (int i = 0; i < pinned.size(); ++i)
            rows << row(QString(QChar('a' + i)), pinned.at(i), i);
        const RecordLogic::ReorderPlan plan = RecordLogic::planReorder(rows, from, to);
        QString got;
        for (const RecordRow& r : plan.rows)
            got += r.id();
        QCOMPARE(got, order);
        QCOMPARE(plan.rows.at(plan.newIndex).pinned, movedPinned);
        // The plan's rows carry their new numbers even when they are absent from the list of
        // changes, so the view can take them over as they are.
        for (int i = 0; i < plan.rows.size(); ++i)
            QCOMPARE(plan.rows.at(i).sortOrder, qint64(i));
        QStringList changes;
        for (const auto& c : plan.changes)
            changes << QStringLiteral("%1%2:%3").arg(c.id).arg(c.sortOrder).arg(c.pinned);
        QCOMPARE(changes.join(' '), written);
    }

    void reorderRenumbersOnlyTheView() {
        // A filtered view whose stored numbers are far apart: every row of the view is renumbered
        // from 0, and nothing outside it is mentioned.
        const RecordRows view{row("x", 0, 7), row("y", 0, 40), row("z", 0, 41)};
        const auto plan = RecordLogic::planReorder(view, 2, 0);
        QCOMPARE(plan.changes, (QList<RecordLogic::OrderChange>{{"z", 0, 0}, {"x", 1, 0}, {"y", 2, 0}}));
    }

    void reorderWritesNullsOfTheView() {
        // A NULL pinned sorts after every unpinned row in the stored order: every row of the view is
        // written with both values, also one that kept its place and number.
        FreshVault vault;
        await(DBHelper::database());
        insertRows(vault.databasePath(), {"'a', 'A', '', '', '', '', NULL, 't', 't', 0, NULL, 3, NULL",
                                          "'b', 'B', '', '', '', '', NULL, 't', 't', 0, 0, 0, NULL",
                                          "'c', 'C', '', '', '', '', NULL, 't', 't', 0, 0, 1, NULL",
                                          "'d', 'D', '', '', '', '', NULL, 't', 't', 0, 0, NULL, NULL"});
        const RecordRows view = load(false, "all", "");
        // SQLite counts NULL as smaller than any value, so it comes first in ascending sort_order
        // and last in descending pinned. Both load as 0 in the row, which is why the loaded
        // numbers alone don't explain this order.
        QCOMPARE(ids(view), (QStringList{"d", "b", "c", "a"})); // NULL sort_order first, NULL pinned last
        const auto plan = RecordLogic::planReorder(view, 2, 1); // c above b; d and a keep their places
        QCOMPARE(ids(plan.rows), (QStringList{"d", "c", "b", "a"}));
        // d and a are written although their loaded values already match the plan: d held a NULL
        // sort_order and a a NULL pinned. The moved row c is absent because 1 and 0 were already
        // stored for it.
        QCOMPARE(plan.changes, (QList<RecordLogic::OrderChange>{{"d", 0, 0}, {"b", 2, 0}, {"a", 3, 0}}));
        QStringList statements;
        for (const auto& c : plan.changes)
            statements << QStringLiteral("UPDATE password SET sort_order = %1, pinned = %2 WHERE id = '%3'")
                              .arg(c.sortOrder)
                              .arg(c.pinned)
                              .arg(c.id);
        RawDb::execute(vault.databasePath(), statements);
        QCOMPARE(ids(load(false, "all", "")), ids(plan.rows));
        const QVariant pinned =
            RawDb::query(vault.databasePath(), "SELECT pinned FROM password WHERE id = 'a'")
                .first()
                .value("pinned");
        // toInt turns NULL into 0 too, so the check for NULL is what proves that the value was
        // written.
        QVERIFY(!pinned.isNull());
        QCOMPARE(pinned.toInt(), 0);
    }

    void listOrderAgreesWithTheQuery() {
        // Odd stored values: NULLs, negatives, equal and missing times. The loaded list is in the
        // comparator's order, and every row's place is found again as a change would find it.
        FreshVault vault;
        await(DBHelper::database());
        insertRows(vault.databasePath(),
                   {"'a', 'A', '', '', '', '', NULL, '2024-01-02', 't', 0, 1, 3, NULL",
                    "'b', 'B', '', '', '', '', NULL, '2024-01-02', 't', 0, 0, 3, NULL",
                    "'c', 'C', '', '', '', '', NULL, '2024-01-03', 't', 0, 0, 3, NULL",
                    "'d', 'D', '', '', '', '', NULL, NULL, 't', 0, 0, 3, NULL",
                    "'e', 'E', '', '', '', '', NULL, '2024-01-02', 't', 0, NULL, -5, NULL",
                    "'f', 'F', '', '', '', '', NULL, '2024-01-02', 't', 0, 0, NULL, NULL",
                    "'g', 'G', '', '', '', '', NULL, '2024-01-02', 't', 0, 0, -1, NULL",
                    "'h', 'H', '', '', '', '', NULL, '2024-01-02', 't', 0, 2, 0, NULL",
                    "'i', 'I', '', '', '', '', NULL, '2024-01-02', 't', 0, 0, 3, NULL",
                    "'j', 'J', '', '', '', '', NULL, 'ä', 't', 0, 0, 3, NULL"});
        const RecordRows rows = load(false, "all", "");
        // The pins 2 and 1 put h and a first. Among the unpinned, f has a NULL sort_order and g
        // has -1; then 3 is shared by five rows, newest time first, with j leading because "ä"
        // sorts after digits as text. b comes before i by rowid, d has no time, and e is last for
        // its NULL pinned despite -5.
        QCOMPARE(ids(rows), (QStringList{"h", "a", "f", "g", "j", "c", "b", "i", "d", "e"}));
        for (int i = 0; i < rows.size(); ++i) {
            RecordRows without = rows;
            // Taking a row out and asking for its place again must give the old index, even for b
            // and i, which differ in no sorted column and are told apart by their order of
            // insertion.
            without.removeAt(i);
            QCOMPARE(RecordLogic::insertPosition(without, rows.at(i)), i);
        }
    }

    void sortByPinnedKeepsOrderOtherwise() {
        RecordRows rows{row("a", 0, 2), row("b", 1, 5), row("c", 0, 1), row("d", 1, 5), row("e", 0, 1)};
        RecordLogic::sortByPinned(rows);
        QString got;
        for (const RecordRow& r : rows)
            got += r.id();
        // sort_order still counts within the pinned and the unpinned rows: c and e with 1 come
        // before a with 2. Equal rows keep the order they had, b before d and c before e.
        QCOMPARE(got, QStringLiteral("bdcea"));
    }

    void selectionAfterLoad() {
        const RecordRows rows{row("a", 0, 0), row("b", 0, 1)};
        QCOMPARE(RecordLogic::selectionAfterLoad(rows, "b"), 1);
        // When the selected record is gone, or none was selected, the first row takes over; -1 is
        // left for an empty list.
        QCOMPARE(RecordLogic::selectionAfterLoad(rows, "gone"), 0);
        QCOMPARE(RecordLogic::selectionAfterLoad(rows, QString()), 0);
        QCOMPARE(RecordLogic::selectionAfterLoad({}, "a"), -1);
    }

    // The count runs from 30 down to 1 and never shows 0: at :29 one second is left, and at :30 a
    // new period starts with 30.
    void totpSecondsLeft_data() {
        QTest::addColumn<int>("second");
        QTest::addColumn<int>("left");
        QTest::newRow(":00") << 0 << 30;
        QTest::newRow(":01") << 1 << 29;
        QTest::newRow(":29") << 29 << 1;
        QTest::newRow(":30") << 30 << 30;
        QTest::newRow(":59") << 59 << 1;
    }
    void totpSecondsLeft() {
        QFETCH(int, second);
        QFETCH(int, left);
        QCOMPARE(RecordLogic::totpSecondsLeft(QDateTime(QDate(2024, 1, 1), QTime(10, 20, second))), left);
    }

    void totpStepChangesEveryThirtySeconds() {
        // The argument is in milliseconds and the division rounds down: 59999 / 30000 gives 1, and
        // one millisecond later the step is 2.
        QCOMPARE(RecordLogic::totpStep(59999), qint64(1));
        QCOMPARE(RecordLogic::totpStep(60000), qint64(2));
        QCOMPARE(RecordLogic::totpStep(0), qint64(0));
    }

    void openableAddresses_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("openable");
        QTest::newRow("bare host") << "example.com" << true;
        QTest::newRow("http") << "http://example.com/a?b" << true;
        QTest::newRow("https") << "https://例子.测试" << true;
        // Beginning with the letters "http" doesn't make a text a web address.
        QTest::newRow("program name") << "httpd.exe" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("script") << "javascript:alert(1)" << false;
        QTest::newRow("no host") << "https://" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("mail") << "mailto:a@example.com" << false;
        // What stands before the colon could be read as a scheme called "localhost". It has to be
        // taken as a host with its port.
        QTest::newRow("host with port") << "localhost:3000/x" << true;
    }
    void openableAddresses() {
        QFETCH(QString, url);
        QFETCH(bool, openable);
        QCOMPARE(RecordLogic::isOpenableAddress(url), openable);
    }
};

// The guiless main sets up a QCoreApplication, so the tests need no display, while the awaited
// database jobs still have an application object to run under.
QTEST_GUILESS_MAIN(TestRecordLogic)
#include "tst_record_logic.moc"
