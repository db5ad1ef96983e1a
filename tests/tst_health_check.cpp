// The password health check over whole vaults: weak, reused, old and http findings, the vault score,
// and vaults whose passwords the key cannot open.
#include "core/health/health_check.h"
#include "utils/crypto_util.h"

#include <QScopeGuard>
#include <QTest>

#include <ctime>

namespace {
// Builds small vaults from text rows, runs the analysis on them with a chosen key and a fixed
// clock, and compares the findings as lists of ids. The table test covers one kind of finding per
// row, and the later tests cover counts, mixed keys, progress calls and time parsing. Records are
// sealed under one key and may be analysed with another or with none, which is how the unreadable
// cases arise. Nothing here touches a database or the device's own key.
const QByteArray kKey(32, '\x11');
const QByteArray kOtherKey(32, '\x22');
// Passed to each analysis in place of the real clock, so the one-year boundary and the scores
// don't depend on the day the tests run.
const QDateTime kNow(QDate(2026, 6, 15), QTime(12, 0));

// Spreads the counter over the first two bytes, low byte first, and leaves the rest zero: 600
// gives 0x58 then 0x02. Values stay distinct up to 65535, and the same rows always seal to the
// same bytes. Fit for tests only, as real sealing needs nonces that don't repeat under a key.
QByteArray nonce(int i) {
    QByteArray n(CryptoUtil::kNonceLength, '\0');
    n[0] = char(i);
    n[1] = char(i >> 8);
    return n;
}

// "id|password|url|update time" per record; "legacy:" before a password stores it unsealed, as old
// versions did; every other password is sealed under sealKey.
QList<HealthRecord> vault(const QStringList& rows, const QByteArray& sealKey) {
    QList<HealthRecord> records;
    int i = 0;
    for (const QString& row : rows) {
        // Missing trailing fields read as empty strings, so "b|secret" is a complete row. A
        // password must not contain the separator itself, or its tail would land in the address.
        const QStringList f = row.split(QLatin1Char('|'));
        HealthRecord r;
        r.id = f.value(0);
        r.name = QStringLiteral("site ") + r.id;
        const QString password = f.value(1);
        if (password.startsWith(QLatin1String("legacy:")))
            r.storedPassword = password.mid(7).toUtf8();
        else if (!password.isEmpty())
            r.storedPassword = CryptoUtil::encryptWithKey(password, sealKey, nonce(++i)).toUtf8();
        r.url = f.value(2);
        // The default lies two weeks before kNow, so a record is never old unless its row says so.
        r.updateTime = f.value(3).isEmpty() ? QStringLiteral("2026-06-01 10:00:00") : f.value(3);
        records.append(r);
    }
    return records;
}

QStringList ids(const QList<HealthItem>& items) {
    QStringList out;
    for (const HealthItem& item : items)
        out << item.id;
    return out;
}

// Joins each group's ids in sorted order, so members may come in any order, yet keeps the order of
// the groups themselves. That order is part of what the tests check.
QStringList groups(const QList<ReusedGroup>& reused) {
    QStringList out;
    for (const ReusedGroup& group : reused) {
        QStringList members = ids(group.records);
        members.sort();
        out << members.join(QLatin1Char('+'));
    }
    return out;
}

const QString kStrong1 = QStringLiteral("k#8Lp2!qZr9@vX4m");
const QString kStrong2 = QStringLiteral("T7^vq!Lm2#Wz9pRe");
const QString kStrong3 = QStringLiteral("Hq4$ne8*Yb1!xKs7");
} // namespace

class TestHealthCheck : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void vaults_data() {
        QTest::addColumn<QStringList>("rows");
        // Selects the key given to the analysis. The records are sealed under kKey whatever this
        // says.
        QTest::addColumn<QString>("keyMode"); // same, none, other
        QTest::addColumn<QStringList>("weak");
        QTest::addColumn<QStringList>("reused");
        QTest::addColumn<QStringList>("old");
        QTest::addColumn<QStringList>("http");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("score"); // -1: none

        const int ok = int(HealthReport::Status::Ok);
        QTest::newRow("healthy") << QStringList{"a|" + kStrong1 + "|https://a.example", "b|" + kStrong2}
                                 << "same" << QStringList{} << QStringList{} << QStringList{} << QStringList{}
                                 << ok << 100;
        QTest::newRow("weak by each rule")
            << QStringList{"common|woaini1314",  "short|k#8Lp2",    "digits|20240817", "phone|wl15927384610",
                           "date|Zhang19900512", "keys|asdfghjkl;", "fine|" + kStrong1}
            << "same" << QStringList{"common", "short", "digits", "phone", "date", "keys"} << QStringList{}
            << QStringList{} << QStringList{} << ok << 49;
        // The group of three is expected before the group of two, although "a" and "b" come first
        // in the vault. Five of the six records share a password, which costs 25 points here. In
        // the next row both of two do, which costs 30.
        QTest::newRow("reused groups") << QStringList{"a|" + kStrong1, "b|" + kStrong1, "c|" + kStrong2,
                                                      "d|" + kStrong2, "e|" + kStrong2, "f|" + kStrong3}
                                       << "same" << QStringList{} << QStringList{"c+d+e", "a+b"}
                                       << QStringList{} << QStringList{} << ok << 75;
        // Reuse is found across a sealed and a legacy plain copy of the same password.
        QTest::newRow("reuse across legacy")
            << QStringList{"a|" + kStrong1, "b|legacy:" + kStrong1} << "same" << QStringList{}
            << QStringList{"a+b"} << QStringList{} << QStringList{} << ok << 70;
        // The boundary is exact to the second: with kNow at noon on 15 June 2026, 11:59:59 a year
        // earlier is old and 12:00:01 is not. A time that can't be parsed is not reported as old.
        // The expected list runs oldest first.
        QTest::newRow("old by update time")
            << QStringList{"older|" + kStrong1 + "||2024-01-02T08:00:00.000",
                           "year|" + kStrong2 + "||2025-06-15 11:59:59",
                           "recent|" + kStrong3 + "||2025-06-15 12:00:01", "odd|x9!Kd#2mQ7vL@p4||not a time"}
            << "same" << QStringList{} << QStringList{} << QStringList{"older", "year"} << QStringList{} << ok
            << 95;
        // The second address has a leading space and an upper-case scheme, and still counts as
        // http.
        QTest::newRow("http addresses") << QStringList{"plain|" + kStrong1 + "|http://a.example",
                                                       "upper|" + kStrong2 + "| HTTP://b.example",
                                                       "tls|" + kStrong3 + "|https://c.example"}
                                        << "same" << QStringList{} << QStringList{} << QStringList{}
                                        << QStringList{"plain", "upper"} << ok << 93;
        QTest::newRow("empty passwords are not weak")
            << QStringList{"none|", "fine|" + kStrong1} << "same" << QStringList{} << QStringList{}
            << QStringList{} << QStringList{} << ok << 100;
        // Without the key nothing is called weak; the addresses are still checked.
        QTest::newRow("key unreadable") << QStringList{"a|woaini1314|http://a.example", "b|woaini1314"}
                                        << "none" << QStringList{} << QStringList{} << QStringList{}
                                        << QStringList{"a"} << int(HealthReport::Status::KeyUnreadable) << -1;
        QTest::newRow("another machine's key")
            << QStringList{"a|woaini1314", "b|woaini1314"} << "other" << QStringList{} << QStringList{}
            << QStringList{} << QStringList{} << int(HealthReport::Status::KeyDoesNotOpen) << -1;
        // An empty vault is a normal result with no score, not a perfect 100.
        QTest::newRow("empty vault") << QStringList{} << "same" << QStringList{} << QStringList{}
                                     << QStringList{} << QStringList{} << ok << -1;
    }
    void vaults() {
        QFETCH(QStringList, rows);
        QFETCH(QString, keyMode);
        QFETCH(QStringList, weak);
        QFETCH(QStringList, reused);
        QFETCH(QStringList, old);
        QFETCH(QStringList, http);
        QFETCH(int, status);
        QFETCH(int, score);

        const QList<HealthRecord> records = vault(rows, kKey);
        // A null pointer stands for a key that could not be read, which differs from a key that is
        // present but wrong.
        const QByteArray* key = keyMode == QLatin1String("none")    ? nullptr
                                : keyMode == QLatin1String("other") ? &kOtherKey
                                                                    : &kKey;
        const HealthReport report = HealthCheck::analyze(records, key, kNow);

        // Weak findings are compared as a set, so both sides are sorted. Old findings and reused
        // groups are compared in the order reported.
        QStringList weakIds = ids(report.weak);
        weakIds.sort();
        weak.sort();
        QCOMPARE(weakIds, weak);
        for (const HealthItem& item : report.weak) {
            QVERIFY(!item.detail.isEmpty());
            QVERIFY(item.score >= 0 && item.score <= 1);
        }
        QCOMPARE(groups(report.reused), reused);
        QCOMPARE(ids(report.old), old);
        // Only the found ids are sorted here, so the rows must list their http ids in alphabetical
        // order.
        QStringList httpIds = ids(report.insecureUrl);
        httpIds.sort();
        QCOMPARE(httpIds, http);
        QCOMPARE(int(report.status), status);
        // The message must be empty when the status is Ok and filled in for every other status.
        QCOMPARE(report.status == HealthReport::Status::Ok, report.statusMessage.isEmpty());
        // A missing score becomes -1, a value outside the range of real scores, so that it fits an
        // int column.
        QCOMPARE(report.score.value_or(-1), score);
        QCOMPARE(report.recordCount, int(rows.size()));
    }

    // Counts agree with the lists, and the weak reason is the rule's.
    void countsAndReasons() {
        const QList<HealthRecord> records =
            vault({"a|woaini1314|http://x", "b|woaini1314", "c|" + kStrong1 + "||2020-01-01", "d|"}, kKey);
        const HealthReport report = HealthCheck::analyze(records, &kKey, kNow);
        // The record with no password is counted as empty and not as checked, so 3 and 1 add up to
        // the four rows.
        QCOMPARE(report.checkedCount, 3);
        QCOMPARE(report.emptyCount, 1);
        QCOMPARE(report.unreadableCount, 0);
        QCOMPARE(report.weak.size(), 2);
        QCOMPARE(report.weak.first().detail, QStringLiteral("常见密码"));
        QCOMPARE(report.reusedRecordCount(), 2);
        QCOMPARE(report.old.size(), 1);
        QCOMPARE(report.insecureUrl.size(), 1);
    }

    // Some passwords sealed under a lost key: those are counted apart, the rest are judged.
    void partlyUnreadable() {
        QList<HealthRecord> records = vault({"a|woaini1314", "b|" + kStrong1}, kKey);
        // The second call starts its nonces again at 1, which does no harm because it seals under
        // a different key.
        records += vault({"c|" + kStrong2}, kOtherKey);
        records.last().id = QStringLiteral("c");
        const HealthReport report = HealthCheck::analyze(records, &kKey, kNow);
        QCOMPARE(report.status, HealthReport::Status::Ok);
        QCOMPARE(report.unreadableCount, 1);
        QCOMPARE(ids(report.weak), QStringList{"a"});
        QVERIFY(report.score.has_value());
    }

    void progressReachesTheEnd() {
        QStringList rows;
        for (int i = 0; i < 600; ++i)
            rows << QStringLiteral("r%1|pass%1word!%1").arg(i);
        const QList<HealthRecord> records = vault(rows, kKey);
        std::atomic<int> last{0};
        std::atomic<int> total{0};
        // The callback may be called from several threads and out of order, so it keeps the
        // highest count seen. When another thread changes the value first, the failed exchange
        // reloads seen and the loop tests again. If 600 arrives before 599, the late 599 is
        // ignored.
        HealthCheck::analyze(records, &kKey, kNow, [&](int done, int all) {
            int seen = last.load();
            while (done > seen && !last.compare_exchange_weak(seen, done)) {
            }
            total = all;
        });
        QCOMPARE(total.load(), 600);
        QCOMPARE(last.load(), 600);
    }

    void timestamps_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime at(QDate(2025, 3, 1), QTime(14, 5, 9));
        QTest::newRow("iso") << "2025-03-01T14:05:09" << at;
        // Digits beyond milliseconds are cut off: .123456 reads as 123 ms.
        QTest::newRow("iso micro") << "2025-03-01T14:05:09.123456" << at.addMSecs(123);
        QTest::newRow("dialog form") << "2025-03-01 14:05:09" << at;
        QTest::newRow("date") << "2025-03-01" << QDateTime(QDate(2025, 3, 1), QTime(0, 0));
        QTest::newRow("loose date") << "2025/3/1" << QDateTime(QDate(2025, 3, 1), QTime(0, 0));
        QTest::newRow("iso ms") << "2025-03-01T14:05:09.123" << at.addMSecs(123);
        QTest::newRow("padded, slashes") << "  2025/03/01 14:05:09 " << at;
        // Hour 24 means the end of the day, so 28 February 2025 rolls over to 1 March.
        QTest::newRow("midnight as 24") << "2025-02-28T24:00:00" << QDateTime(QDate(2025, 3, 1), QTime(0, 0));
        // An impossible date gives an invalid time, while an impossible hour on a real date, as in
        // the next row, falls back to the start of that day.
        QTest::newRow("no such day") << "2025-02-30 10:00:00" << QDateTime();
        QTest::newRow("no such hour: the day")
            << "2025-03-01 25:00:00" << QDateTime(QDate(2025, 3, 1), QTime(0, 0));
        QTest::newRow("garbage") << "yesterday" << QDateTime();
    }
    void timestamps() {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        QCOMPARE(HealthCheck::parseTimestamp(text), expected);
    }

    // Where the clock skips an hour at midnight (Santiago, 8 September 2024), a time in the skipped
    // hour reads as the day's start, and the oldest-first order follows the instants.
    void timesAcrossAChangeOfOffset() {
        const QByteArray zone = qgetenv("TZ");
        // qgetenv gives an empty array both for an unset variable and for an empty one, so this
        // flag is needed to restore the right state.
        const bool hadZone = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", "America/Santiago");
        // Makes the C library read TZ again, as it may otherwise go on using the zone it had
        // cached.
        tzset();
        // Runs on every way out, including the early return of a failed check, so the other tests
        // don't inherit Santiago's clock.
        const auto restore = qScopeGuard([&] {
            if (hadZone)
                qputenv("TZ", zone);
            else
                qunsetenv("TZ");
            tzset();
        });
        const QDateTime skipped = HealthCheck::parseTimestamp(QStringLiteral("2024-09-08 00:51:32"));
        QVERIFY(skipped.isValid());
        // The day starts at 01:00 there, so 00:51:32 never occurred and becomes 01:00.
        QCOMPARE(skipped, QDate(2024, 9, 8).startOfDay());
        const QList<HealthRecord> records = vault(
            {"late|" + kStrong1 + "||2024-09-08 01:30:00", "skipped|" + kStrong2 + "||2024-09-08 00:51:32",
             "before|" + kStrong3 + "||2024-09-07T23:59:59.999", "after|x9!Kd#2mQ7vL@p4||2024-09-09"},
            kKey);
        const HealthReport report = HealthCheck::analyze(records, &kKey, kNow);
        // The instants are 23:59:59.999 on the 7th, 01:00 and 01:30 on the 8th, and the start of
        // the 9th. Had the skipped time been moved an hour on, to 01:51:32, it would come after
        // "late".
        QCOMPARE(ids(report.old), (QStringList{"before", "skipped", "late", "after"}));
    }
};

// The analysis needs no windows, so a core application is enough.
QTEST_GUILESS_MAIN(TestHealthCheck)
#include "tst_health_check.moc"
