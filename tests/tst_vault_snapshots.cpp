// Snapshots of the vault and restoring one: names, the daily schedule and retention by the test
// clock, copies of a vault in use, refusals that leave the vault as it was, and kill -9 at random
// moments of a snapshot or a restore.
#include "base/clock.h"
#include "core/backup/sqlite_file.h"
#include "core/backup/vault_backups.h"
#include "core/backup/vault_snapshots.h"
#include "core/database/db_helper.h"
#include "core/database/sqlite_connection.h"
#include "utils/crypto_util.h"
#include "utils/device_key.h"

#include "support/await.h"
#include "support/fresh_vault.h"
#include "support/thrown_message.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using SnapshotCatalog::Kind;

namespace {
// The helper program's path is fixed at build time. Its first argument is the mode, then come the
// vault and the snapshot folder, then what the mode needs: a size limit, or two files to restore
// from.
const QString kChild = QStringLiteral(LOCKWREN_BINARY_DIR "/bin/snapshot_child");

// A vault file with the program's schema and `records` records r0, r1, ...; each password is
// sealed under key; tag makes the contents of two vaults differ.
void makeVault(const QString& path, int records, const QByteArray& key, const QString& tag,
               int noteBytes = 0) {
    // The schema comes from the program's own creation code and is stamped with its current
    // version, so the file passes for a vault that the program made.
    SqliteConnection db(path);
    DBHelper::_onCreate(db);
    db.setUserVersion(DBHelper::kVersion);
    // One transaction for all rows: otherwise each INSERT would be committed to disk by itself,
    // which is slow with 3000 records.
    db.execute(QStringLiteral("BEGIN"));
    const QString notes(noteBytes, QLatin1Char('n'));
    for (int i = 0; i < records; ++i) {
        // The record number fills the first two bytes, low byte first: record 300 gives 44 and 1.
        // That keeps the nonces of one vault distinct for up to 65536 records.
        QByteArray nonce(CryptoUtil::kNonceLength, '\0');
        nonce[0] = char(i);
        nonce[1] = char(i >> 8);
        db.execute(QStringLiteral("INSERT INTO password (id, name, account, password, notes, update_time) "
                                  "VALUES (?, ?, ?, ?, ?, ?)"),
                   {QStringLiteral("r%1").arg(i), tag + QString::number(i), QStringLiteral("me"),
                    CryptoUtil::encryptWithKey(QStringLiteral("pw-%1-%2").arg(tag).arg(i), key, nonce), notes,
                    QStringLiteral("2026-01-01 10:00:00")});
    }
    db.execute(QStringLiteral("COMMIT"));
}

// Every record row as text, ordered by id: what "no record lost" compares.
QStringList contents(const QString& path) {
    // A row becomes its columns in alphabetical order, such as "account=me|...", whatever their
    // order in the table. NULL and empty text look the same here. The ids sort as text, so r10
    // comes before r2, which does no harm because both sides of a comparison are sorted alike.
    QStringList rows;
    const QList<QVariantMap> all = RawDb::query(path, QStringLiteral("SELECT * FROM password ORDER BY id"));
    for (const QVariantMap& row : all) {
        QStringList values;
        for (auto it = row.cbegin(); it != row.cend(); ++it)
            values << it.key() + QLatin1Char('=') + it.value().toString();
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

// A file that cannot be opened gives an empty array instead of an error.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Lists unfinished .part copies along with finished snapshots, which is why an empty result proves
// that nothing was left behind. A folder that does not exist also gives an empty list.
QStringList snapshotNames(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::Files);
    names.sort();
    return names;
}

// Keeps just the names the catalog recognises, so .part files and unrelated files are passed over.
QList<SnapshotCatalog::Entry> entriesIn(const QString& folder) {
    QList<SnapshotCatalog::Entry> out;
    for (const QString& name : snapshotNames(folder)) {
        if (const auto entry = SnapshotCatalog::parse(name))
            out.append(*entry);
    }
    return out;
}

// Fixed keys for vaults built directly by makeVault(). The tests that go through VaultBackups seal
// their records with the device key instead, so a vault under kOtherKey stands for one from
// another machine.
const QByteArray kKey(32, '\x33');
const QByteArray kOtherKey(32, '\x44');
} // namespace

// The tests work at three levels. SnapshotCatalog is given names and times and needs no files,
// VaultSnapshots is given explicit paths, and VaultBackups goes through the program's own
// connection and the test clock. Damage is judged by reading the vault itself, either byte for
// byte or record by record.
class TestVaultSnapshots : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs after each test and each data row. The test time is static, so without this it would
    // carry over into the next test.
    void cleanup() { Clock::clearTestNow(); }

    void names() {
        // The milliseconds are not zero, so a name that dropped them would fail the round trip
        // below.
        const QDateTime at(QDate(2026, 12, 14), QTime(9, 30, 5, 123));
        for (Kind kind : {Kind::Daily, Kind::Manual, Kind::BeforeImport, Kind::BeforeRestore}) {
            const QString name = SnapshotCatalog::fileName(at, kind);
            const auto entry = SnapshotCatalog::parse(name);
            QVERIFY2(entry, qPrintable(name));
            QCOMPARE(entry->takenAt, at);
            QCOMPARE(entry->kind, kind);
        }
        // Fixes the exact text of a name, since snapshots already on disk are recognised by it.
        QCOMPARE(SnapshotCatalog::fileName(at, Kind::Daily),
                 QStringLiteral("lockwren-20261214-093005-123-daily.db"));
        QVERIFY(!SnapshotCatalog::parse(QStringLiteral("lockwren-20261214-093005-123-daily.db.part")));
        // The digits have the right shape but month 13 and day 99 do not exist, so the date itself
        // has to be checked and not just the pattern.
        QVERIFY(!SnapshotCatalog::parse(QStringLiteral("lockwren-20261399-093005-123-daily.db")));
        QVERIFY(!SnapshotCatalog::parse(QStringLiteral("notes.txt")));
    }

    void dailyDue_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("due");
        QTest::newRow("none yet") << QStringList{} << true;
        QTest::newRow("this morning") << QStringList{"lockwren-20261214-070000-000-daily.db"} << false;
        // The calendar day counts, not the hours passed: this snapshot is barely twelve hours
        // older than the noon used in the test, yet a new one is due.
        QTest::newRow("yesterday night") << QStringList{"lockwren-20261213-235959-999-daily.db"} << true;
        QTest::newRow("only a manual one today")
            << QStringList{"lockwren-20261214-070000-000-manual.db"} << true;
    }
    void dailyDue() {
        QFETCH(QStringList, names);
        QFETCH(bool, due);
        QList<SnapshotCatalog::Entry> entries;
        // The result is dereferenced unchecked, so the names in the data rows must be valid ones.
        for (const QString& name : names)
            entries.append(*SnapshotCatalog::parse(name));
        QCOMPARE(SnapshotCatalog::dailyDue(entries, QDateTime(QDate(2026, 12, 14), QTime(12, 0))), due);
    }

    // 500 days of daily snapshots with an import every third day, pruned after each as the program
    // does: what stays is the newest 10 daily, the newest 10 others, and each month's newest for the
    // last 12 months.
    void retentionOverTime() {
        // Day 0 is 1 January 2025, so day 499, the last, is 15 May 2026. The twelve months kept
        // then run from June 2025 to May 2026.
        const QDateTime start(QDate(2025, 1, 1), QTime(9, 0));
        QList<SnapshotCatalog::Entry> entries;
        QDateTime now;
        for (int day = 0; day < 500; ++day) {
            now = start.addDays(day);
            entries.append({SnapshotCatalog::fileName(now, Kind::Daily), now, Kind::Daily});
            // The import comes an hour after the day's daily snapshot and moves now along with it,
            // so the pruning below does not see it as lying in the future.
            if (day % 3 == 0) {
                now = now.addSecs(3600);
                entries.append({SnapshotCatalog::fileName(now, Kind::BeforeImport), now, Kind::BeforeImport});
            }
            // toPrune() just names what should go; the list stands in for the folder and is cut
            // down here, so each day starts from what the day before left.
            const QSet<QString> drop = SnapshotCatalog::toPrune(entries, now);
            entries.removeIf([&](const SnapshotCatalog::Entry& e) { return drop.contains(e.fileName); });
        }
        QList<QDateTime> daily, imports;
        QMap<int, QDateTime> newestOfMonth;
        for (const auto& e : entries) {
            (e.kind == Kind::Daily ? daily : imports).append(e.takenAt);
            // Numbers the months without a gap at the new year: December 2025 is 24312 and January
            // 2026 is 24313. The map therefore sorts them by time and firstKey() is the oldest.
            const int month = e.takenAt.date().year() * 12 + e.takenAt.date().month();
            // For the first entry of a month, value() returns an invalid QDateTime, which sorts
            // before valid ones, so the entry itself wins.
            newestOfMonth[month] = std::max(newestOfMonth.value(month), e.takenAt);
        }
        std::sort(daily.begin(), daily.end());
        // The last ten days' daily snapshots are all there.
        for (int back = 0; back < 10; ++back)
            QVERIFY(daily.contains(start.addDays(499 - back)));
        // Twelve months, the current one included, and none older.
        QCOMPARE(newestOfMonth.size(), 12);
        const QDate last = now.date();
        QCOMPARE(newestOfMonth.firstKey(), last.addMonths(-11).year() * 12 + last.addMonths(-11).month());
        // Each kept month keeps its newest snapshot (the last day of a past month).
        QCOMPARE(newestOfMonth.value(2025 * 12 + 12).date(), QDate(2025, 12, 31));
        // Nothing else: at most ten of each kind beyond one per month.
        QVERIFY(entries.size() <= 10 + 10 + 12);
        // More than ten can remain, since an import may be the newest of its month: 30 June 2025
        // is day 180, and its import at 10:00 is later than its daily snapshot at 09:00.
        QVERIFY(imports.size() >= 10);
    }

    // Fifteen daily snapshots are more than the ten that are normally kept, but all are dated
    // after now, as when the clock has been set back. The limit must not remove them.
    void futureSnapshotsAreKept() {
        const QDateTime now(QDate(2026, 1, 1), QTime(0, 0));
        QList<SnapshotCatalog::Entry> entries;
        for (int i = 1; i <= 15; ++i) {
            const QDateTime at = now.addDays(i);
            entries.append({SnapshotCatalog::fileName(at, Kind::Daily), at, Kind::Daily});
        }
        QVERIFY(SnapshotCatalog::toPrune(entries, now).isEmpty());
    }

    void takeCopiesTheVault() {
        QTemporaryDir dir;
        const QString vault = dir.filePath(QStringLiteral("lockwren.db"));
        const QString folder = dir.filePath(QStringLiteral("backups"));
        makeVault(vault, 50, kKey, QStringLiteral("a"));
        // Another connection holds the vault open, as the program's own does.
        SqliteConnection inUse(vault);
        // The query makes this connection really read the file, and the connection stays open
        // until the test ends, so both snapshots are taken beside it.
        inUse.query(QStringLiteral("SELECT count(*) FROM password"));

        const QDateTime at(QDate(2026, 12, 14), QTime(8, 0));
        const SnapshotInfo info = VaultSnapshots::take(vault, folder, Kind::Manual, at);
        QCOMPARE(QFileInfo(info.path).fileName(), SnapshotCatalog::fileName(at, Kind::Manual));
        QCOMPARE(info.recordCount, 50);
        QCOMPARE(info.size, QFileInfo(info.path).size());
        QCOMPARE(SqliteFile::integrityCheck(info.path), QStringLiteral("ok"));
        // Compares records and not bytes, since a copy may lay out its pages differently and still
        // hold the same vault.
        QCOMPARE(contents(info.path), contents(vault));
        // The folder is the user's alone.
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
        QCOMPARE(QFileInfo(folder).permissions() & others, QFileDevice::Permissions());
        // The snapshot itself is checked too, so its privacy does not rest on the folder alone.
        QCOMPARE(QFileInfo(info.path).permissions() & others, QFileDevice::Permissions());

        // A second one in the same millisecond gets a name of its own.
        const SnapshotInfo again = VaultSnapshots::take(vault, folder, Kind::Manual, at);
        QVERIFY(again.path != info.path);
        const QList<SnapshotInfo> listed = VaultSnapshots::list(folder);
        QCOMPARE(listed.size(), 2);
        // The list is newest first, and the second snapshot carries a later time although it was
        // given the same one. The entry at index 1 is therefore the first snapshot taken.
        QVERIFY(listed[0].takenAt > listed[1].takenAt);
        QCOMPARE(listed[1].recordCount, 50);
    }

    void unwritableFolder_data() {
        QTest::addColumn<QString>("blocker");
        QTest::addColumn<QString>("message");
        // A plain file where a folder is needed blocks the creation for any user, whereas
        // permission bits would not stop an administrator.
        QTest::newRow("folder is a file") << "backups"
                                          << "备份文件夹无法创建";
        QTest::newRow("parent is a file") << "parent"
                                          << "备份文件夹无法创建";
    }
    void unwritableFolder() {
        QFETCH(QString, blocker);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString vault = dir.filePath(QStringLiteral("lockwren.db"));
        makeVault(vault, 5, kKey, QStringLiteral("a"));
        const QByteArray before = fileBytes(vault);
        QFile block(dir.filePath(blocker));
        QVERIFY(block.open(QIODevice::WriteOnly));
        block.close();
        // In the parent case the file sits one level higher, so the folder cannot be made because
        // its parent is not a folder.
        const QString folder = blocker == QLatin1String("parent")
                                   ? dir.filePath(QStringLiteral("parent/backups"))
                                   : dir.filePath(QStringLiteral("backups"));
        const QString error = thrownMessage([&] {
            VaultSnapshots::take(vault, folder, Kind::Daily, QDateTime(QDate(2026, 1, 1), QTime(1, 0)));
        });
        // Compares just the start, which leaves room for details after the message.
        QVERIFY2(error.startsWith(message), qPrintable(error));
        QCOMPARE(fileBytes(vault), before);
    }

    // Files may not grow past a few pages, as on a full disk: a clear message, no snapshot listed,
    // no unfinished copy left, the vault as it was.
    void fullDisk() {
        QTemporaryDir dir;
        const QString vault = dir.filePath(QStringLiteral("lockwren.db"));
        const QString folder = dir.filePath(QStringLiteral("backups"));
        // The notes alone take 2000 x 100 = 200000 bytes, well over the 65536 passed to the child,
        // so the copy is certain to hit the limit.
        makeVault(vault, 2000, kKey, QStringLiteral("a"), 100);
        const QByteArray before = fileBytes(vault);
        // Runs in a separate process so that the limit does not apply to the test program itself.
        QProcess child;
        child.start(kChild, {QStringLiteral("limited"), vault, folder, QStringLiteral("65536")});
        QVERIFY(child.waitForFinished(60000));
        const QString output = QString::fromUtf8(child.readAllStandardOutput());
        QCOMPARE(child.exitCode(), 1);
        QVERIFY2(output.contains(QStringLiteral("备份失败: 无法写入")), qPrintable(output));
        // The listing includes .part files, so this covers both a finished snapshot and an
        // abandoned copy.
        QCOMPARE(snapshotNames(folder), QStringList());
        QCOMPARE(fileBytes(vault), before);
    }

    void pruneDropsUnfinishedCopies() {
        QTemporaryDir dir;
        const QString vault = dir.filePath(QStringLiteral("lockwren.db"));
        const QString folder = dir.filePath(QStringLiteral("backups"));
        makeVault(vault, 3, kKey, QStringLiteral("a"));
        const QDateTime at(QDate(2026, 3, 1), QTime(8, 0));
        VaultSnapshots::take(vault, folder, Kind::Daily, at);
        // The unfinished copy is dated five seconds after the time given to prune(). A finished
        // snapshot from the future would be kept, but this one must go.
        QFile stray(QDir(folder).filePath(SnapshotCatalog::fileName(at.addSecs(5), Kind::Daily) +
                                          QStringLiteral(".part")));
        QVERIFY(stray.open(QIODevice::WriteOnly));
        stray.close();
        VaultSnapshots::prune(folder, at);
        QCOMPARE(snapshotNames(folder), QStringList{SnapshotCatalog::fileName(at, Kind::Daily)});
    }

    // Through the program's own connection: snapshot, change, restore; the records come back, the
    // replaced vault is kept, and the connection works on the new file.
    void restoreRoundTrip() {
        FreshVault fresh;
        // The device key has to exist before the passwords are sealed, and the restore later
        // checks the snapshot against it.
        await(DeviceKeyManager::getOrCreateKey());
        Clock::setTestNow(QDateTime(QDate(2026, 5, 1), QTime(9, 0)).toMSecsSinceEpoch());
        for (int i = 0; i < 5; ++i) {
            const QString sealed = await(CryptoUtil::encrypt(QStringLiteral("secret-%1").arg(i)));
            await(DBHelper::insertPassword({{"id", QStringLiteral("id%1").arg(i)},
                                            {"name", QStringLiteral("site %1").arg(i)},
                                            {"account", QStringLiteral("me")},
                                            {"password", sealed}}));
        }
        const QList<QVariantMap> original = await(DBHelper::getAllPasswords());
        const SnapshotInfo kept = await(VaultBackups::take(Kind::Manual));
        QCOMPARE(kept.recordCount, 5);

        // Moves the clock on by one minute, so the snapshot made before the restore is dated 09:01
        // and sorts after the manual one.
        Clock::advanceTestNow(60000);
        await(DBHelper::deletePassword(QStringLiteral("id1")));
        await(DBHelper::updatePassword(QStringLiteral("id2"), {{"name", QStringLiteral("changed")}}));

        // The result describes the snapshot of the vault that was replaced, not the one restored:
        // five records less the deleted one makes four.
        const SnapshotInfo replaced = await(VaultBackups::restore(kept.path));
        QCOMPARE(replaced.kind, Kind::BeforeRestore);
        QCOMPARE(replaced.recordCount, 4);
        // Whole rows are compared, so both the deleted record and the old name of id2 have to be
        // back.
        QCOMPARE(await(DBHelper::getAllPasswords()), original);
        // The restored passwords open with this machine's key.
        QCOMPARE(await(CryptoUtil::decrypt(original.first().value("password").toString())).left(7),
                 QStringLiteral("secret-"));
        // The connection is on the new file: writes land and stay.
        await(DBHelper::insertPassword({{"id", "after"}, {"name", "n"}, {"account", "a"}, {"password", ""}}));
        // Closed first and then read by path: a connection still attached to the replaced file
        // would have written the new record there, and this would find 5 rows instead of 6.
        await(DBHelper::closeConnection());
        QCOMPARE(RawDb::query(DBHelper::databasePath(), QStringLiteral("SELECT id FROM password")).size(), 6);
        // The prepared copy must have been moved into place or removed, not left beside the vault.
        QVERIFY(!QFileInfo::exists(VaultSnapshots::preparedPathFor(DBHelper::databasePath())));

        const QList<SnapshotInfo> listed = await(VaultBackups::list());
        QCOMPARE(listed.size(), 2);
        QCOMPARE(listed.first().kind, Kind::BeforeRestore);
    }

    void dailyOncePerDay() {
        FreshVault fresh;
        // Opening the database creates the vault file, so there is something to copy.
        await(DBHelper::database());
        Clock::setTestNow(QDateTime(QDate(2026, 5, 1), QTime(9, 0)).toMSecsSinceEpoch());
        QVERIFY(await(VaultBackups::takeDailyIfDue()).has_value());
        // Three hours later it is 12:00 on the same day, so nothing is due.
        Clock::advanceTestNow(3 * 3600 * 1000);
        QVERIFY(!await(VaultBackups::takeDailyIfDue()).has_value());
        // Now it is 12:00 on 2 May, a new calendar day.
        Clock::advanceTestNow(24 * 3600 * 1000);
        QVERIFY(await(VaultBackups::takeDailyIfDue()).has_value());
        QCOMPARE(await(VaultBackups::list()).size(), 2);
    }

    // Each row names a way to spoil the chosen file and a part of the message expected for it. The
    // other machine's vault is intact as a database; it fails just because its passwords do not
    // open with this machine's key.
    void refusals_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("message");
        QTest::newRow("pages overwritten") << "garble"
                                           << "备份文件已损坏";
        QTest::newRow("cut short") << "truncate"
                                   << "备份文件已损坏";
        QTest::newRow("not a database") << "text"
                                        << "备份文件已损坏";
        QTest::newRow("another program's database") << "foreign"
                                                    << "不是 Lockwren 的保险库";
        QTest::newRow("another machine's key") << "otherKey"
                                               << "无法用本机的设备密钥解开";
        QTest::newRow("missing") << "missing"
                                 << "备份文件不存在";
    }
    void refusals() {
        QFETCH(QString, damage);
        QFETCH(QString, message);
        FreshVault fresh;
        await(DeviceKeyManager::getOrCreateKey());
        const QString sealed = await(CryptoUtil::encrypt(QStringLiteral("mine")));
        await(DBHelper::insertPassword({{"id", "x"}, {"name", "n"}, {"account", "a"}, {"password", sealed}}));
        // Closing first means that the bytes read next are those of a file no longer in use.
        await(DBHelper::closeConnection());
        const QByteArray before = fileBytes(DBHelper::databasePath());

        QTemporaryDir dir;
        const QString snapshot = dir.filePath(QStringLiteral("chosen.db"));
        if (damage == QLatin1String("otherKey")) {
            makeVault(snapshot, 30, kOtherKey, QStringLiteral("b"));
        } else if (damage == QLatin1String("foreign")) {
            // A valid SQLite file without the vault's tables, so it passes as a database and must
            // be refused for its contents.
            RawDb::execute(snapshot, {QStringLiteral("CREATE TABLE notes (body TEXT)")});
        } else if (damage == QLatin1String("text")) {
            QFile file(snapshot);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // These bytes do not begin with the SQLite header, so the file is not a database at
            // all.
            file.write(QByteArray(8192, 'x'));
        } else if (damage != QLatin1String("missing")) {
            // Both damaged files are sealed under kOtherKey as well, yet the damage is what must
            // be reported, so it has to be found before the key is tried. The long notes spread
            // the records over many pages.
            makeVault(snapshot, 400, kOtherKey, QStringLiteral("b"), 200);
            QByteArray bytes = fileBytes(snapshot);
            // Truncation keeps the first half. Otherwise 64 bytes are overwritten at offsets 4196,
            // 8292 and so on, 100 bytes into each 4096-byte block after the first. The first block
            // holds the SQLite header and stays whole, so the file still looks like a database
            // when opened.
            if (damage == QLatin1String("truncate"))
                bytes.truncate(bytes.size() / 2);
            else
                for (qsizetype i = 4096 + 100; i < bytes.size(); i += 4096)
                    bytes.replace(i, 64, QByteArray(64, '\x5a'));
            QFile file(snapshot);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
        }

        const QString error = thrownMessage([&] { await(VaultBackups::restore(snapshot)); });
        QVERIFY2(error.contains(message), qPrintable(error));
        // The refused restore may have left the vault open, so it is closed before its bytes are
        // compared.
        await(DBHelper::closeConnection());
        QCOMPARE(fileBytes(DBHelper::databasePath()), before);
        // Refused before anything else happened: not even the vault was snapshotted.
        QCOMPARE(snapshotNames(VaultBackups::folder()), QStringList());
    }

    // A child process snapshots or restores over and over and is killed at a random moment; the
    // vault is whole every time and holds one complete state, and the next run cleans up after it.
    void killedAtRandom_data() {
        QTest::addColumn<QString>("mode");
        QTest::newRow("snapshot") << "snapshot";
        QTest::newRow("restore") << "restore";
    }
    void killedAtRandom() {
        QFETCH(QString, mode);
        QTemporaryDir dir;
        const QString vault = dir.filePath(QStringLiteral("lockwren.db"));
        const QString folder = dir.filePath(QStringLiteral("backups"));
        const QString a = dir.filePath(QStringLiteral("a.db"));
        const QString b = dir.filePath(QStringLiteral("b.db"));
        // The two vaults differ in names, passwords and record count, 3000 against 2500, so a
        // mixture of them would match neither state.
        makeVault(a, 3000, kKey, QStringLiteral("a"), 300);
        makeVault(b, 2500, kKey, QStringLiteral("b"), 300);
        // The vault starts as a copy of a, so state A is also what it holds if no restore gets
        // through.
        QVERIFY(QFile::copy(a, vault));
        const QStringList stateA = contents(a);
        const QStringList stateB = contents(b);

        // The fixed seed gives the same waiting times in every run, though where the kill lands
        // still depends on the speed of the machine.
        QRandomGenerator random(20261214);
        // The vault and folder are not reset between rounds, so each child starts from whatever
        // the previous kill left.
        for (int round = 0; round < 8; ++round) {
            QProcess child;
            QStringList args{mode, vault, folder};
            if (mode == QLatin1String("restore"))
                args << a << b;
            child.start(kChild, args);
            // Waiting for the child's first line keeps its start-up time out of the random delay.
            QVERIFY(child.waitForReadyRead(20000));
            QVERIFY(child.readLine().startsWith("ready"));
            // Between 10 and 399 milliseconds, as the upper bound is excluded.
            QThread::msleep(random.bounded(10, 400));
            QCOMPARE(child.state(), QProcess::Running); // killed while working, not after a failure
            // The child gets no chance to finish or tidy up, unlike with a request to terminate.
            child.kill();
            QVERIFY(child.waitForFinished(10000));

            QCOMPARE(SqliteFile::integrityCheck(vault), QStringLiteral("ok"));
            const QStringList now = contents(vault);
            // Taking a snapshot must not change the vault, so that mode accepts state A alone. A
            // restore may have been cut off before or after the swap, so either complete state is
            // right.
            QVERIFY2(now == stateA || (mode == QLatin1String("restore") && now == stateB),
                     qPrintable(QStringLiteral("round %1: %2 records").arg(round).arg(now.size())));
            // A copy cut off midway may be incomplete, but then it must not carry a finished name.
            // Files with a finished name have to be whole.
            for (const QString& name : snapshotNames(folder)) {
                if (SnapshotCatalog::parse(name))
                    QCOMPARE(SqliteFile::integrityCheck(QDir(folder).filePath(name)), QStringLiteral("ok"));
            }
        }
        // The next run works and leaves no unfinished copy behind.
        const QDateTime later = QDateTime::currentDateTime().addDays(1);
        VaultSnapshots::take(vault, folder, Kind::Manual, later);
        VaultSnapshots::prune(folder, later);
        for (const QString& name : snapshotNames(folder))
            QVERIFY2(SnapshotCatalog::parse(name), qPrintable(name));
        // Carries out a restore in its two steps, preparing a copy beside the vault and then
        // swapping it in, to show that remains of the killed runs do not block either.
        if (mode == QLatin1String("restore"))
            VaultSnapshots::swapIn(VaultSnapshots::prepareReplacement(b, vault), vault);
        QCOMPARE(entriesIn(folder).isEmpty(), false);
    }
};

// Here too the application object comes without a graphical interface; the child processes and the
// awaited calls do not need one.
QTEST_GUILESS_MAIN(TestVaultSnapshots)
#include "tst_vault_snapshots.moc"
