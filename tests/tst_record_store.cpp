// The record store against a real vault: sealed fields, the signal and the data version of every
// change with its record's id, operations on a record that is gone, the list row of one record
// under a filter, reorders, counts by category, a deleted record put back exactly, what the health
// check reads.
#include "core/category_provider.h"
#include "core/database/db_helper.h"
#include "core/records/record_store.h"
#include "utils/crypto_util.h"
#include "utils/device_key.h"

#include "support/await.h"
#include "support/fresh_vault.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <map>
#include <memory>

namespace {
// The store is one instance for the whole process, so tests are kept apart by the new vault that
// init() puts in place, not by a new store.
RecordStore& store() {
    return RecordStore::instance();
}

// Builds the map that addRecord() and updateRecord() take. The clear password travels under
// "realPassword", while the table column it ends up in is "password". The account derives from the
// id, so "a" gives "acc-a", and a category left out is an invalid QVariant, meaning none.
QVariantMap record(const QString& id, const QString& name, const QString& password,
                   const QVariant& category = QVariant()) {
    return {{"id", id},
            {"name", name},
            {"account", "acc-" + id},
            {"realPassword", password},
            {"url", ""},
            {"notes", ""},
            {"category_id", category},
            {"createdTime", "2024-05-01 10:00:00"},
            {"updateTime", "2024-05-01 10:00:00"},
            {"liked", false}};
}

// Every column of the row as stored: its storage class and its bytes in hex, and its rowid.
QStringList rawRow(const QString& path, const QString& id) {
    // The column names come from the table itself, so a column added to the schema later is
    // compared as well without a change here.
    QStringList columns;
    for (const QVariantMap& column : RawDb::query(path, "SELECT name FROM pragma_table_info('password')"))
        columns << column.value("name").toString();
    QString sql = "SELECT rowid AS r";
    // Each value becomes "name type hex", such as "notes text C3FF41". The hex keeps malformed
    // text intact, which a conversion to QString would alter. The type is needed beside it because
    // NULL and empty text both have an empty hex, and they must not compare equal.
    for (int i = 0; i < columns.size(); ++i)
        sql +=
            QStringLiteral(", '%1 ' || typeof(\"%1\") || ' ' || hex(\"%1\") AS c%2").arg(columns[i]).arg(i);
    const auto rows = RawDb::query(path, sql + " FROM password WHERE id = ?", {id});
    // A missing row gives an empty list rather than a row of blanks, which is how a test can tell
    // that the record is really gone.
    QStringList out;
    if (rows.isEmpty())
        return out;
    // The rowid stays the first entry: restoreNeverOverwrites() compares first() and mid(1)
    // separately and depends on this position.
    out << "rowid " + rows.first().value("r").toString();
    for (int i = 0; i < columns.size(); ++i)
        out << rows.first().value(QStringLiteral("c%1").arg(i)).toString();
    return out;
}

// Reads through the file instead of through the store, so a test sees what was written and not
// what the store would answer. A missing row gives an empty map.
QVariantMap stored(const QString& path, const QString& id) {
    const auto rows = RawDb::query(path, QStringLiteral("SELECT * FROM password WHERE id = ?"), {id});
    return rows.isEmpty() ? QVariantMap() : rows.first();
}

// Every signal of the store, in order, as "name:id".
class SignalLog {
public:
    // The slots capture this and are connected without a context object. The store outlives the
    // log, so the destructor has to disconnect them, or a later signal would write into a
    // destroyed list. For the same reason a log must stay where it was built.
    SignalLog() {
        // Makes one slot per signal name, so three signals share the same body. recordsReplaced
        // carries no id and therefore logs the bare word "replaced".
        auto add = [this](const char* name) {
            return [this, name](const QString& id) { entries << QString::fromLatin1(name) + ':' + id; };
        };
        m_connections << QObject::connect(&store(), &RecordStore::recordChanged, add("changed"))
                      << QObject::connect(&store(), &RecordStore::recordRemoved, add("removed"))
                      << QObject::connect(&store(), &RecordStore::recordAdded, add("added"))
                      << QObject::connect(&store(), &RecordStore::recordsReplaced,
                                          [this] { entries << QStringLiteral("replaced"); });
    }
    ~SignalLog() {
        for (const auto& c : m_connections)
            QObject::disconnect(c);
    }
    // Hands out the entries and empties the list in one step, so the next call reports only what
    // was emitted in between.
    QStringList take() { return std::exchange(entries, {}); }
    QStringList entries;

private:
    QList<QMetaObject::Connection> m_connections;
};
} // namespace

class TestRecordStore : public QObject {
    Q_OBJECT

    std::unique_ptr<FreshVault> vault;
    // The database file of the current vault, for the raw reads and writes that go around the
    // store. It changes with every test.
    QString path;

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row. The vault has to exist before
    // the database is opened, and the database has to be open before a test inserts rows through
    // RawDb, since those inserts expect the password table to be there.
    void init() {
        vault = std::make_unique<FreshVault>();
        await(DBHelper::database());
        await(DeviceKeyManager::getOrCreateKey());
        path = vault->databasePath();
    }

    // Runs after a failed test too, so no vault is carried over into the next one.
    void cleanup() { vault.reset(); }

    void secretsAreSealedAndOpened() {
        await(store().addRecord(record("a", "A", "pw1")));
        // An empty password is the exception to sealing: it is stored as empty text, not as a
        // sealed empty string.
        await(store().addRecord(record("e", "E", "")));
        const QString sealed = stored(path, "a").value("password").toString();
        QVERIFY(sealed.startsWith("v1:"));
        QCOMPARE(stored(path, "e").value("password").toString(), QString());
        await(store().setTotpSecret("a", "JBFHX9CSUMMI2IFV"));
        QVERIFY(stored(path, "a").value("totp_secret").toString().startsWith("v1:"));
        const auto opened = await(store().openRecord("a"));
        QVERIFY(opened);
        QCOMPARE(opened->password, QStringLiteral("pw1"));
        QCOMPARE(opened->totpSecret, QStringLiteral("JBFHX9CSUMMI2IFV"));
        // An opened record carries both forms, the clear password and the sealed text it was read
        // from. An edit later hands the sealed one back.
        QCOMPARE(opened->stored.password, sealed);
        QVERIFY(!opened->passwordUnreadable);
        // Removing the binding stores "".
        await(store().setTotpSecret("a", ""));
        QCOMPARE(stored(path, "a").value("totp_secret").toString(), QString());
        // Reading a missing record gives an empty result, whereas the writing operations throw
        // RecordGone for it.
        QVERIFY(!await(store().openRecord("gone")));
    }

    void unreadableFieldsStayAsStored() {
        // Has the "v1:" prefix of a sealed text but cannot be opened, so it takes the path of a
        // damaged field and not that of a clear one.
        const QString broken = QStringLiteral("v1:AAAAAAAAAAAAAAAA:BBBBBBBBBBBBBBBBBBBBBB==");
        RawDb::execute(path,
                       {QStringLiteral("INSERT INTO password (id, name, account, password, totp_secret) "
                                       "VALUES ('u', 'U', 'x', '%1', '%1')")
                            .arg(broken)});
        const auto opened = await(store().openRecord("u"));
        // The two fields fail differently: the password falls back to the stored text, while the
        // TOTP secret comes back empty.
        QCOMPARE(opened->password, broken);
        QVERIFY(opened->passwordUnreadable);
        QCOMPARE(opened->totpSecret, QString()); // never a secret for codes
        QVERIFY(opened->totpUnreadable);
        // Handed back unchanged, the password is written exactly as stored; typed anew, it is sealed.
        QVariantMap edit = opened->stored.toRecord();
        edit["realPassword"] = broken;
        // The third argument is the password text as it was when the record was opened. Because
        // the edited password equals it, updateRecord() writes it through; sealing it would wrap
        // the damaged text in a second layer.
        await(store().updateRecord("u", edit, broken));
        QCOMPARE(stored(path, "u").value("password").toString(), broken);
        edit["realPassword"] = "fresh";
        // Now "fresh" differs from the third argument, so it counts as typed and is sealed.
        // Decrypting the column gives it back.
        await(store().updateRecord("u", edit, broken));
        QCOMPARE(await(CryptoUtil::decrypt(stored(path, "u").value("password").toString())),
                 QStringLiteral("fresh"));
    }

    void everyChangeSignalsItsRecordAndRaisesTheVersion_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("add") << "add" << QStringList{"added:n"};
        QTest::newRow("update") << "update" << QStringList{"changed:a"};
        QTest::newRow("like") << "like" << QStringList{"changed:a"};
        QTest::newRow("pin") << "pin" << QStringList{"changed:a"};
        QTest::newRow("totp") << "totp" << QStringList{"changed:a"};
        QTest::newRow("delete") << "delete" << QStringList{"removed:a"};
        // The signals follow the order of the list given to reorder(), with b first, not the order
        // in which the records were added.
        QTest::newRow("reorder") << "reorder" << QStringList{"changed:b", "changed:a"};
        QTest::newRow("import") << "import" << QStringList{"replaced"};
    }
    void everyChangeSignalsItsRecordAndRaisesTheVersion() {
        QFETCH(QString, operation);
        QFETCH(QStringList, expected);
        await(store().addRecord(record("a", "A", "pw")));
        await(store().addRecord(record("b", "B", "pw")));
        // Keyed by the data row's operation name. A row without an entry here makes at() throw, so
        // a name added above needs its lambda below.
        const std::map<QString, std::function<void()>> run{
            {"add", [] { await(store().addRecord(record("n", "N", "pw"))); }},
            {"update", [] { await(store().updateRecord("a", record("a", "A2", "pw2"), QString())); }},
            {"like", [] { await(store().setLiked("a", true)); }},
            {"pin", [] { QCOMPARE(await(store().togglePin("a")), qint64(1)); }},
            {"totp", [] { await(store().setTotpSecret("a", "ABC")); }},
            {"delete", [] { await(store().deleteRecord("a")); }},
            {"reorder",
             [] {
                 // The second value is the new sort_order: b moves to 0 and a to 1. Two records
                 // change, which is why this row expects two signals.
                 await(store().reorder({{"b", 0, 0}, {"a", 1, 0}}));
             }},
            {"import", [] { store().announceReplaced(); }},
        };
        // The log and the version start only after both records have been added, so the setup does
        // not count toward the expected values.
        SignalLog log;
        const int version = CategoryProvider::instance().dataVersion();
        run.at(operation)();
        QCOMPARE(log.take(), expected);
        // The version rises once per operation, however many signals are sent: the reorder row
        // emits two and still goes from version to version + 1.
        QCOMPARE(CategoryProvider::instance().dataVersion(), version + 1);
        // announced() tells whether a given version came from the store itself, so a listener that
        // already handled the record's signal can tell it from a change made elsewhere.
        QVERIFY(store().announced(CategoryProvider::instance().dataVersion()));
        // A raise from anywhere else is not one of the store's.
        CategoryProvider::instance().notifyDataChanged();
        QVERIFY(!store().announced(CategoryProvider::instance().dataVersion()));
    }

    void operationsOnAGoneRecordWriteNothingAndSaySo_data() {
        QTest::addColumn<QString>("operation");
        QTest::newRow("update") << "update";
        QTest::newRow("like") << "like";
        QTest::newRow("pin") << "pin";
        QTest::newRow("totp") << "totp";
        QTest::newRow("delete") << "delete";
    }
    void operationsOnAGoneRecordWriteNothingAndSaySo() {
        QFETCH(QString, operation);
        await(store().addRecord(record("a", "A", "pw")));
        // The whole table is kept, not just one row, so a write that hit record "a" by mistake
        // would show up as well.
        const QList<QVariantMap> before = RawDb::query(path, "SELECT * FROM password");
        // Each operation names "x", which was never added. The table is not empty, so a missing
        // WHERE match is what is tested and not an empty vault.
        const std::map<QString, std::function<void()>> run{
            {"update", [] { await(store().updateRecord("x", record("x", "X", "pw"), QString())); }},
            {"like", [] { await(store().setLiked("x", true)); }},
            {"pin", [] { await(store().togglePin("x")); }},
            {"totp", [] { await(store().setTotpSecret("x", "ABC")); }},
            {"delete", [] { await(store().deleteRecord("x")); }},
        };
        SignalLog log;
        bool gone = false;
        // Only RecordGone counts as the right answer. An exception of another type is not caught
        // here and fails the test.
        try {
            run.at(operation)();
        } catch (const RecordGone& e) {
            gone = true;
            QCOMPARE(e.message(), QStringLiteral("记录已不存在"));
        }
        QVERIFY(gone);
        QCOMPARE(log.take(), QStringList{"removed:x"}); // lists that still hold it let it go
        QCOMPARE(RawDb::query(path, "SELECT * FROM password"), before);
    }

    void pinFlipsTheStoredValue() {
        // Inserted raw because the test needs pinned values of NULL and 2. With them, n goes NULL,
        // 1, 0 and t goes 2, 1.
        RawDb::execute(path, {"INSERT INTO password (id, name, account, password, pinned, sort_order) "
                              "VALUES ('n', 'N', 'x', '', NULL, 4), ('t', 'T', 'x', '', 2, 4)"});
        QCOMPARE(await(store().togglePin("n")), qint64(1)); // NULL counts as not pinned
        QCOMPARE(await(store().togglePin("n")), qint64(0));
        QCOMPARE(await(store().togglePin("t")), qint64(1)); // only 1 counts as pinned
        // Pinning changes the pinned column alone; the position of 4 survives two toggles.
        QCOMPARE(stored(path, "n").value("sort_order").toInt(), 4);
    }

    void listRowFollowsTheFilter_data() {
        QTest::addColumn<bool>("likedOnly");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("admitted");
        // The category "all" and an empty search each switch their filter off, so this row is the
        // baseline that the others narrow.
        QTest::newRow("all") << false << "all"
                             << "" << true;
        QTest::newRow("liked page, not liked") << true << "all"
                                               << "" << false;
        QTest::newRow("its category") << false << "cat_work"
                                      << "" << true;
        QTest::newRow("another category") << false << "cat_email"
                                          << "" << false;
        // The text may match anywhere in the name and may span a space: "ail bo" lies inside "Mail
        // box".
        QTest::newRow("search in the name") << false << "all"
                                            << "ail bo" << true;
        QTest::newRow("percent matches all") << false << "all"
                                             << "%" << true;
        // Wildcards in the search text keep their LIKE meaning. In "M_il" the underscore stands
        // for the "a" of "Mail", while "Ma_il" wants one more character between "Ma" and "il" and
        // finds none.
        QTest::newRow("underscore is one character") << false << "all"
                                                     << "M_il" << true;
        QTest::newRow("underscore needs one") << false << "all"
                                              << "Ma_il" << false;
        QTest::newRow("password is not searched") << false << "all"
                                                  << "pw" << false;
    }
    void listRowFollowsTheFilter() {
        QFETCH(bool, likedOnly);
        QFETCH(QString, category);
        QFETCH(QString, search);
        QFETCH(bool, admitted);
        await(store().addRecord(record("m", "Mail box", "pw", "cat_work")));
        // The record exists in every row of the data, so an empty result means that the filter
        // keeps it out of the list, not that it is gone.
        const std::optional<RecordRow> row = await(store().readListRow(likedOnly, category, search, "m"));
        QCOMPARE(bool(row), admitted);
        if (row) {
            QCOMPARE(row->id(), QStringLiteral("m"));
            QCOMPARE(row->name(), QStringLiteral("Mail box"));
        }
    }

    void largeReorderReportsOneReplacement() {
        QList<RecordLogic::OrderChange> changes;
        QStringList values;
        // The bound is inclusive, so the list is one longer than the limit: a limit of 100 would
        // give r0 to r100, which is 101 changes. That is the smallest list that must be reported
        // as a replacement.
        for (int i = 0; i <= RecordStore::kLargestReorderAsChanges; ++i) {
            values << QStringLiteral("('r%1', 'R', 'x', '', 0, 0)").arg(i);
            changes.append({QStringLiteral("r%1").arg(i), i, 0});
        }
        RawDb::execute(path,
                       {"INSERT INTO password (id, name, account, password, pinned, sort_order) VALUES " +
                        values.join(',')});
        SignalLog log;
        await(store().reorder(changes));
        QCOMPARE(log.take(), QStringList{"replaced"});
        // Every row starts with sort_order 0, so a 7 on r7 shows that the positions were written
        // although no single record was signalled.
        QCOMPARE(stored(path, "r7").value("sort_order").toInt(), 7);
    }

    // Undoing a delete stores the very row again: every column in its storage class with the same
    // bytes (sealed texts, a malformed text, a real, NULLs), under its rowid, and lists hear of it.
    void deletedRecordComesBackByteForByte() {
        const QString sealed = await(CryptoUtil::encrypt("pw"));
        const QString secret = await(CryptoUtil::encrypt("JBFHX9CSUMMI2IFV"));
        // The neighbours matter for the rowid. In the new table d gets 2 and 'after' gets 3, so a
        // plain insert would come back as 4. Without 'after' it would get 2 again by chance, and
        // the test would prove nothing about the rowid.
        RawDb::execute(path,
                       {"INSERT INTO password (id, name, account, password, url, notes, type, created_time, "
                        "update_time, liked, isPrivate, sort_order, category_id, pinned, totp_secret) "
                        "VALUES ('before', 'B', 'x', '', '', '', NULL, NULL, NULL, 0, 0, 0, NULL, 0, NULL)",
                        QStringLiteral("INSERT INTO password (id, name, account, password, url, notes, "
                                       "type, created_time, update_time, liked, isPrivate, sort_order, "
                                       "category_id, pinned, totp_secret) VALUES ('d', '名字', 'acc', '%1', "
                                       "NULL, CAST(X'C3FF41' AS TEXT), '网站', '2023-05-06 07:08:09.123456', "
                                       "'2024-01-01T10:00:00', 1, 7, 2.5, 'cat_work', 1, '%2')")
                            .arg(sealed, secret),
                        "INSERT INTO password (id, name, account, password) VALUES ('after', 'A', 'x', '')"});
        const QStringList before = rawRow(path, "d");
        // Confirms that the unusual values really reached the table. If SQLite had stored them in
        // another form, the comparison after the restore would pass without testing them.
        QVERIFY(before.join(' ').contains("notes text C3FF41"));
        QVERIFY(before.join(' ').contains("sort_order real"));

        SignalLog log;
        // The returned value holds the removed row and is what restoreRecord() needs, so a caller
        // that wants to offer undo must keep it.
        const RemovedRecord removed = await(store().deleteRecord("d"));
        QVERIFY(rawRow(path, "d").isEmpty());
        QCOMPARE(log.take(), QStringList{"removed:d"});
        // Read after the delete, which has raised the version itself, so the check below counts
        // the restore alone.
        const int version = CategoryProvider::instance().dataVersion();
        await(store().restoreRecord(removed));
        QCOMPARE(rawRow(path, "d"), before);
        QCOMPARE(log.take(), QStringList{"added:d"});
        QCOMPARE(CategoryProvider::instance().dataVersion(), version + 1);
        QCOMPARE(await(store().openRecord("d"))->password, QStringLiteral("pw"));
    }

    // A record added since with the same id is never overwritten; one that took the old rowid keeps
    // it, and the record comes back with all its columns under a new one.
    void restoreNeverOverwrites() {
        await(store().addRecord(record("a", "A", "pw")));
        const QStringList before = rawRow(path, "a");
        // The same value serves both attempts below, so a restore that fails must leave it usable.
        RemovedRecord removed = await(store().deleteRecord("a"));
        await(store().addRecord(record("a", "Other", "pw2")));
        const QStringList other = rawRow(path, "a");
        SignalLog log;
        bool failed = false;
        try {
            await(store().restoreRecord(removed));
        } catch (const LockwrenError&) {
            failed = true;
        }
        QVERIFY(failed);
        QCOMPARE(rawRow(path, "a"), other);
        // A refused restore sends no signal, so no list adds a row for it.
        QCOMPARE(log.take(), QStringList{});

        await(store().deleteRecord("a"));
        // The first entry of before reads like "rowid 1", and section(' ', 1) cuts out the number.
        // The new record 'taker' then occupies exactly the rowid that the restore would want.
        RawDb::execute(path, {QStringLiteral("INSERT INTO password (rowid, id, name, account, password) "
                                             "VALUES (%1, 'taker', 'T', 'x', '')")
                                  .arg(before.first().section(' ', 1))});
        await(store().restoreRecord(removed));
        const QStringList back = rawRow(path, "a");
        QVERIFY(back.first() != before.first());
        // Everything after the rowid entry must match the row from before the first delete, not
        // the "Other" record that used the id in between.
        QCOMPARE(back.mid(1), before.mid(1));
    }

    // What the health check reads: every record in the export's order, the stored password as is.
    void healthCheckReadsEveryRecord() {
        // The pinned b comes first although its sort_order is the lowest. Among the unpinned, c
        // with 2 comes before a with 1.
        RawDb::execute(path,
                       {"INSERT INTO password (id, name, account, password, url, update_time, pinned, "
                        "sort_order) VALUES ('a', 'A', 'x', 'v1:abc', 'http://a', '2024-01-01', 0, 1), "
                        "('b', 'B', 'y', 'legacy', NULL, NULL, 1, 0), ('c', 'C', 'z', '', '', '', 0, 2)"});
        const QList<HealthRecord> records = await(store().readForHealthCheck());
        QStringList seen;
        for (const HealthRecord& r : records)
            seen << QStringList{r.id,  r.name,      r.account, QString::fromUtf8(r.storedPassword),
                                r.url, r.updateTime}
                        .join('|');
        // A NULL url or update time reads as empty text, so b ends in two empty fields. 'v1:abc'
        // and 'legacy' pass through without an attempt to open them.
        QCOMPARE(seen, (QStringList{"b|B|y|legacy||", "c|C|z|||", "a|A|x|v1:abc|http://a|2024-01-01"}));
        QCOMPARE(await(store().recordCount()), qint64(3));
    }

    void countsByCategoryInOneQuery() {
        RawDb::execute(path, {"INSERT INTO password (id, name, account, password, category_id) VALUES "
                              "('a', 'A', 'x', '', 'cat_work'), ('b', 'B', 'x', '', 'cat_work'), "
                              "('c', 'C', 'x', '', 'cat_email'), ('d', 'D', 'x', '', NULL), "
                              "('e', 'E', 'x', '', '')"});
        const QHash<QString, int> counts = await(store().countByCategory());
        QCOMPARE(counts.value("cat_work"), 2);
        QCOMPARE(counts.value("cat_email"), 1);
        // d holds NULL and e holds empty text. Both are counted under the empty key, which makes
        // 2.
        QCOMPARE(counts.value(""), 2); // none and "" alike
    }
};

QTEST_MAIN(TestRecordStore)
#include "tst_record_store.moc"
