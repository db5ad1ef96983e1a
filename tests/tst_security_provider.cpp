/*
 * Runs SecurityProvider against a real database file and checks when it is locked, when its idle
 * timer runs and when the update check starts. A provider begins locked, init() reads the stored
 * hash and auto-lock time, and the outcome decides whether it opens, waits for a password or stays
 * locked because the read failed. checkPassword() followed by unlock() then opens it. The tests
 * share one database path, so each starts by closing the connection and deleting the files.
 * Several replace the file with unreadable bytes or hold up the database thread to reach the
 * states between.
 */
#include "base/lockwren_error.h"
#include "core/database/db_helper.h"
#include "core/security_provider.h"
#include "utils/main_password_hash.h"

#include "support/await.h"
#include "support/console_capture.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <climits>

namespace {
// A hash text with a small count: verify uses the stored count, so unlocking stays quick in tests.
QString quickHash(const QString& password) {
    // The text has four parts divided by "$": scheme, count, salt and hash, the last two in
    // URL-safe Base64. The salt is fixed because these hashes only have to verify, and 1000 rounds
    // stand against the 210000 that the provider stores.
    const QByteArray salt("0123456789abcdef01234567");
    return QStringLiteral("pbkdf2$1000$%1$%2")
        .arg(QString::fromLatin1(salt.toBase64(QByteArray::Base64UrlEncoding)),
             QString::fromLatin1(
                 PasswordHash::_pbkdf2(password, salt, 1000, 32).toBase64(QByteArray::Base64UrlEncoding)));
}

// The side files go with the database: a leftover -wal or -journal could be applied to the next
// file created under the same name. The empty suffix is the database itself. The connection must
// be closed beforehand.
void removeDatabaseFiles() {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(DBHelper::databasePath() + QLatin1String(suffix));
}

// Replaces the vault file by bytes SQLite cannot read; the original is kept beside it.
void breakDatabase() {
    // Closing comes first, so that the next access has to open the replaced file instead of going
    // on with the old handle.
    await(DBHelper::closeConnection());
    // QFile::rename() does not overwrite, so a copy left from an earlier call would make the
    // rename below fail.
    QFile::remove(DBHelper::databasePath() + QStringLiteral(".kept"));
    if (QFile::exists(DBHelper::databasePath()))
        QVERIFY(QFile::rename(DBHelper::databasePath(), DBHelper::databasePath() + QStringLiteral(".kept")));
    // A test may break the vault before anything has opened it, in which case the folder may not
    // exist yet.
    QVERIFY(QDir().mkpath(DBHelper::dataFolder()));
    // 4096 bytes of 'x' lack the header of an SQLite file, so reading settings from it fails
    // instead of finding an empty database.
    QVERIFY(TestFiles::write(DBHelper::databasePath(), QByteArray(4096, 'x')));
}

// Undoes breakDatabase(). If there was no vault to keep, no file is left afterwards, and the next
// access starts with an empty one.
void repairDatabase() {
    await(DBHelper::closeConnection());
    QVERIFY(QFile::remove(DBHelper::databasePath()));
    if (QFile::exists(DBHelper::databasePath() + QStringLiteral(".kept")))
        QVERIFY(QFile::rename(DBHelper::databasePath() + QStringLiteral(".kept"), DBHelper::databasePath()));
}

// A provider that does not start init by itself, with the update check replaced by a counter.
struct Fixture {
    SecurityProvider provider{nullptr, false};
    int checks = 0;
    // What the replaced check answers. It is read when the check runs, so a test can set it after
    // building the fixture but before init().
    std::optional<UpdateInfo> offer;
    QList<UpdateInfo> offered;

    // Delay and hooks are set here because init() may already start the update delay. The lambdas
    // capture this, so a fixture must not be copied or moved.
    explicit Fixture(int updateDelayMs = 0) {
        provider.setUpdateDelayMs(updateDelayMs);
        provider.setUpdateCheck([this]() -> QCoro::Task<std::optional<UpdateInfo>> {
            ++checks;
            co_return offer;
        });
        provider.onUpdateAvailable = [this](const UpdateInfo& info) { offered << info; };
    }
};

// Unlocks a provider whose stored password is pw, as the lock screen does.
void unlockWith(SecurityProvider& provider, const QString& pw) {
    // The check has to come first: unlock() takes no password and does not ask for one.
    QVERIFY(await(provider.checkPassword(pw)));
    provider.unlock();
}
} // namespace

class TestSecurityProvider : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The connection is closed before the files are removed, so no test goes on with an open
    // handle to a deleted database. The .kept copy goes too: left by a test that stopped halfway,
    // it would be brought back by the next repairDatabase().
    void init() {
        await(DBHelper::closeConnection());
        removeDatabaseFiles();
        QFile::remove(DBHelper::databasePath() + QStringLiteral(".kept"));
    }

    void descriptions_data() {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("text");
        QTest::newRow("never") << -1 << QStringLiteral("不限");
        QTest::newRow("1") << 1 << QStringLiteral("1 分钟");
        QTest::newRow("5") << 5 << QStringLiteral("5 分钟");
        QTest::newRow("30") << 30 << QStringLiteral("30 分钟");
        QTest::newRow("59") << 59 << QStringLiteral("59 分钟");
        QTest::newRow("60") << 60 << QStringLiteral("1 小时");
        QTest::newRow("90") << 90 << QStringLiteral("1 小时 30 分钟");
        // A full hour drops the minutes part, so 120 reads as 2 hours alone, while 125 is 2 * 60 +
        // 5 and shows both.
        QTest::newRow("120") << 120 << QStringLiteral("2 小时");
        QTest::newRow("125") << 125 << QStringLiteral("2 小时 5 分钟");
    }
    void descriptions() {
        QFETCH(int, minutes);
        QFETCH(QString, text);
        QCOMPARE(SecurityProvider::describeAutoLock(minutes), text);
        Fixture f;
        // The same text must come from the static function and from the provider's own state.
        f.provider.setAutoLockMinutes(minutes);
        QCOMPARE(f.provider.autoLockDescription(), text);
    }

    void creationValues() {
        SecurityProvider provider(nullptr, false);
        QCOMPARE(provider.autoLockMinutes(), 5);
        QCOMPARE(provider.autoLockDescription(), QStringLiteral("5 分钟"));
        // Locked until the stored master password is known.
        QVERIFY(provider.isLocked());
        // Before init() the settings are pending, which is different from loaded and from failed.
        // unreadableSettingsStartLocked() covers the failed case, where both flags are false.
        QVERIFY(provider.settingsPending());
        QVERIFY(!provider.hasMasterPassword());
        QVERIFY(!provider.updateTriggered());
        QVERIFY(!provider.settingsLoaded());
    }

    void withoutMasterPasswordNothingLocks() {
        // A delay of 3000 ms leaves time to look at the timer while the check has not yet run.
        Fixture f(3000);
        f.offer = UpdateInfo{QStringLiteral("2.0.0"), QStringLiteral("https://x/setup.exe"),
                             QStringLiteral("ab"), QStringLiteral("新功能")};
        QSignalSpy changed(&f.provider, &SecurityProvider::changed);
        await(f.provider.init());
        QCOMPARE(changed.count(), 1);
        QVERIFY(f.provider.settingsLoaded());
        QVERIFY(!f.provider.isLocked());
        QVERIFY(!f.provider.hasMasterPassword());

        // The check waits 3 seconds after start; fire the delay instead of waiting for it.
        QVERIFY(f.provider.updateTriggered());
        QVERIFY(f.provider.updateTimer());
        QCOMPARE(f.provider.updateTimer()->interval(), 3000);
        QCOMPARE(f.checks, 0);
        // Restarts the provider's own timer with no interval, so the real timeout path runs, only
        // without the wait.
        f.provider.updateTimer()->start(0);
        QTRY_COMPARE(f.checks, 1);
        QCOMPARE(f.offered.size(), 1);
        QCOMPARE(f.offered.first().version, QStringLiteral("2.0.0"));
        QCOMPARE(f.offered.first().description, QStringLiteral("新功能"));

        // No master password: no idle timer, whatever the time.
        for (int minutes : {1, 5, 60, -1}) {
            f.provider.setAutoLockMinutes(minutes);
            f.provider.resetLockTimer();
            QVERIFY(!f.provider.lockTimer());
        }
        // The run's check is not repeated.
        f.provider.unlock();
        QVERIFY(!f.provider.updateTimer());
        QTest::qWait(20);
        QCOMPARE(f.checks, 1);
    }

    void noOfferOrNoHookCallsNothing() {
        Fixture f;
        await(f.provider.init());
        QTRY_COMPARE(f.checks, 1);
        QVERIFY(f.offered.isEmpty());

        Fixture g;
        g.offer = UpdateInfo{QStringLiteral("0.9.9"), {}, {}, {}};
        // An offer is present but nobody listens. The provider has to skip the empty hook instead
        // of calling it.
        g.provider.onUpdateAvailable = nullptr;
        await(g.provider.init());
        QTRY_COMPARE(g.checks, 1);
    }

    void storedHashStartsLockedAndChecksAfterFirstUnlock() {
        await(DBHelper::saveMasterPassword(quickHash(QStringLiteral("open sesame"))));
        Fixture f;
        f.offer = UpdateInfo{QStringLiteral("0.9.9"), {}, {}, {}};
        QSignalSpy changed(&f.provider, &SecurityProvider::changed);
        await(f.provider.init());
        QCOMPARE(changed.count(), 1);
        QVERIFY(f.provider.isLocked());
        QVERIFY(f.provider.hasMasterPassword());
        QVERIFY(!f.provider.lockTimer());
        QVERIFY(!f.provider.updateTriggered());
        // The delay is 0 here, so 30 ms would be ample for a check to run. That none does shows it
        // is held back by the lock and not by the timer.
        QTest::qWait(30);
        QCOMPARE(f.checks, 0);

        // Differs from the stored password in the case of its last letter only, and a failed
        // attempt leaves the state locked.
        QVERIFY(!await(f.provider.checkPassword(QStringLiteral("open sesamE"))));
        QVERIFY(!await(f.provider.checkPassword(QString())));
        QVERIFY(f.provider.isLocked());
        unlockWith(f.provider, QStringLiteral("open sesame"));
        QVERIFY(!f.provider.isLocked());
        // The idle timer begins with the unlock, not with init(), since a locked state has nothing
        // to lock.
        QVERIFY(f.provider.lockTimer());
        QTRY_COMPARE(f.checks, 1);
        QCOMPARE(f.offered.size(), 1);

        // A later lock and unlock do not check again.
        f.provider.lock();
        QVERIFY(f.provider.isLocked());
        QVERIFY(!f.provider.lockTimer());
        unlockWith(f.provider, QStringLiteral("open sesame"));
        QTest::qWait(30);
        QCOMPARE(f.checks, 1);
    }

    void storedMinutesAreRead() {
        await(DBHelper::saveMasterPassword(quickHash(QStringLiteral("pw"))));
        await(DBHelper::saveAutoLockMinutes(30));
        Fixture f;
        // Makes a "minute" one second long, so the stored 30 shows as an interval of 30000 ms. Set
        // before the unlock, because the timer takes its length when it starts.
        f.provider.setMinuteLengthMs(1000);
        await(f.provider.init());
        QCOMPARE(f.provider.autoLockMinutes(), 30);
        unlockWith(f.provider, QStringLiteral("pw"));
        QVERIFY(f.provider.lockTimer());
        QCOMPARE(f.provider.lockTimer()->interval(), 30 * 1000);
    }

    void pressPushesTheLockOut() {
        await(DBHelper::saveMasterPassword(quickHash(QStringLiteral("pw"))));
        Fixture f;
        f.provider.setMinuteLengthMs(1000); // 5 "minutes" = 5 s
        await(f.provider.init());
        unlockWith(f.provider, QStringLiteral("pw"));
        QVERIFY(f.provider.lockTimer());
        QCOMPARE(f.provider.lockTimer()->interval(), 5000);
        // A coarse timer may shift by 5 % of its period; wait well beyond that.
        QTest::qWait(1000);
        // About 4000 ms are left after the wait, and about 5000 after the press. A coarse timer
        // may be off by some 250 ms, well below that difference.
        const int before = f.provider.lockTimer()->remainingTime();
        f.provider.resetLockTimer();
        QVERIFY(f.provider.lockTimer());
        const int after = f.provider.lockTimer()->remainingTime();
        QVERIFY2(after > before, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
        QVERIFY(!f.provider.isLocked());

        // When the period passes without a press, the state locks.
        QSignalSpy changed(&f.provider, &SecurityProvider::changed);
        // With 2 ms per minute the default of 5 gives 10 ms. The reset that follows starts the
        // timer with the new length.
        f.provider.setMinuteLengthMs(2);
        f.provider.resetLockTimer();
        QTRY_VERIFY(f.provider.isLocked());
        // Only the locking itself is announced; restarting the timer on a press is not, so presses
        // do not refresh listeners.
        QCOMPARE(changed.count(), 1);
        QVERIFY(!f.provider.lockTimer());
        // While locked, presses start nothing.
        f.provider.resetLockTimer();
        QVERIFY(!f.provider.lockTimer());
    }

    void neverCancelsAndNewTimeRestarts() {
        await(DBHelper::saveMasterPassword(quickHash(QStringLiteral("pw"))));
        Fixture f;
        f.provider.setMinuteLengthMs(1000);
        await(f.provider.init());
        unlockWith(f.provider, QStringLiteral("pw"));
        QVERIFY(f.provider.lockTimer());

        QSignalSpy changed(&f.provider, &SecurityProvider::changed);
        // -1 means never. It stops the running timer at once, and a later press must not bring it
        // back.
        f.provider.setAutoLockMinutes(-1);
        QCOMPARE(changed.count(), 1);
        QVERIFY(!f.provider.lockTimer());
        f.provider.resetLockTimer();
        QVERIFY(!f.provider.lockTimer());
        // The setter is not awaited, yet a read issued right after it must already see the new
        // value.
        QCOMPARE(await(DBHelper::getAutoLockMinutes()), std::optional<int>(-1));

        f.provider.setAutoLockMinutes(10);
        // Going from never to 10 starts the timer straight away, without waiting for a press.
        QVERIFY(f.provider.lockTimer());
        QCOMPARE(f.provider.lockTimer()->interval(), 10 * 1000);
        QCOMPARE(await(DBHelper::getAutoLockMinutes()), std::optional<int>(10));
    }

    void legacyClearTextIsReplacedByAHash() {
        await(DBHelper::saveMasterPassword(QStringLiteral("old plain pw")));
        Fixture f;
        await(f.provider.init());
        QVERIFY(f.provider.isLocked());
        QVERIFY(!await(f.provider.checkPassword(QStringLiteral("old plain pw "))));
        QVERIFY(!await(f.provider.checkPassword(QStringLiteral("Old plain pw"))));
        // Wrong attempts leave the clear text in place. It is replaced only once a matching
        // password has been given, which is when its text is confirmed.
        QCOMPARE(await(DBHelper::getMasterPassword()),
                 std::optional<QString>(QStringLiteral("old plain pw")));

        QVERIFY(await(f.provider.checkPassword(QStringLiteral("old plain pw"))));
        const QString stored = await(DBHelper::getMasterPassword()).value_or(QString());
        // The length adds up for a 24-byte salt and a 32-byte hash: 14 for "pbkdf2$210000$", 32
        // for the salt, 1 for the "$" and 44 for the hash make 91.
        QCOMPARE(stored.size(), 91);
        QVERIFY(stored.startsWith(QStringLiteral("pbkdf2$210000$")));
        QVERIFY(PasswordHash::verify(QStringLiteral("old plain pw"), stored));
        // The provider's copy must follow the stored one, or the next check would still compare
        // against the clear text.
        QCOMPARE(f.provider.masterPasswordHash(), std::optional<QString>(stored));

        // The same text keeps unlocking, now and after a restart.
        QVERIFY(await(f.provider.checkPassword(QStringLiteral("old plain pw"))));
        QVERIFY(!await(f.provider.checkPassword(QStringLiteral("other"))));
        // A second provider on the same database stands for a restart: it knows nothing but what
        // was stored.
        Fixture again;
        await(again.provider.init());
        QVERIFY(again.provider.isLocked());
        QVERIFY(await(again.provider.checkPassword(QStringLiteral("old plain pw"))));
    }

    void setMasterPasswordStoresAHash() {
        Fixture f;
        f.provider.setMinuteLengthMs(1000);
        await(f.provider.init());
        QVERIFY(!f.provider.hasMasterPassword());
        QSignalSpy changed(&f.provider, &SecurityProvider::changed);
        await(f.provider.setMasterPassword(QStringLiteral("新的主密码")));
        QCOMPARE(changed.count(), 1);
        QVERIFY(f.provider.hasMasterPassword());
        // Setting the first password does not lock the session that set it. It only starts the
        // idle timer, which did not exist without a password.
        QVERIFY(!f.provider.isLocked());
        QVERIFY(f.provider.lockTimer());
        const QString stored = await(DBHelper::getMasterPassword()).value_or(QString());
        QCOMPARE(f.provider.masterPasswordHash(), std::optional<QString>(stored));
        QCOMPARE(stored.size(), 91);
        QVERIFY(await(f.provider.checkPassword(QStringLiteral("新的主密码"))));
        QVERIFY(!await(f.provider.checkPassword(QStringLiteral("新的主密"))));
    }

    // A hash that is not stored would guard the vault only until the next start: a failed write
    // changes nothing, with or without a password set before.
    void failedPasswordWriteChangesNothing_data() {
        QTest::addColumn<bool>("hadPassword");
        QTest::newRow("first password") << false;
        QTest::newRow("changed password") << true;
    }
    void failedPasswordWriteChangesNothing() {
        QFETCH(bool, hadPassword);
        if (hadPassword)
            await(DBHelper::saveMasterPassword(quickHash(QStringLiteral("old"))));
        Fixture f;
        await(f.provider.init());
        if (hadPassword)
            unlockWith(f.provider, QStringLiteral("old"));
        const std::optional<QString> before = f.provider.masterPasswordHash();
        const bool timerBefore = f.provider.lockTimer() != nullptr;
        QCOMPARE(timerBefore, hadPassword);
        // Broken only after init() and the unlock, so the provider already holds its state in
        // memory and the write is the first thing to fail.
        breakDatabase();
        QSignalSpy changed(&f.provider, &SecurityProvider::changed);
        QVERIFY_THROWS_EXCEPTION(LockwrenError, await(f.provider.setMasterPassword(QStringLiteral("pw"))));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(f.provider.masterPasswordHash(), before);
        QCOMPARE(f.provider.hasMasterPassword(), hadPassword);
        QVERIFY(!f.provider.isLocked());
        QCOMPARE(f.provider.lockTimer() != nullptr, timerBefore);
        QVERIFY(!await(f.provider.checkPassword(QStringLiteral("pw"))));
        // Answered from the hash in memory, as the file cannot be read at this point. Without an
        // earlier password "old" matches nothing, so the expected answer is hadPassword in both
        // rows.
        QCOMPARE(await(f.provider.checkPassword(QStringLiteral("old"))), hadPassword);
        repairDatabase();
        // The next write that succeeds applies as usual.
        await(f.provider.setMasterPassword(QStringLiteral("pw")));
        QVERIFY(await(f.provider.checkPassword(QStringLiteral("pw"))));
        // After a successful write the stored text and the one in memory are the same again.
        QCOMPARE(await(DBHelper::getMasterPassword()), f.provider.masterPasswordHash());
    }

    void unreadableSettingsStartLocked() {
        await(DBHelper::saveMasterPassword(quickHash(QStringLiteral("pw"))));
        breakDatabase();
        Fixture f;
        QSignalSpy changed(&f.provider, &SecurityProvider::changed);
        {
            ConsoleCapture console;
            await(f.provider.init());
            const QStringList failures = console.lines().filter(QStringLiteral("安全设置加载失败: "));
            // The failure is reported once per init(), not once for each setting that could not be
            // read.
            QCOMPARE(failures.size(), 1);
            QVERIFY(failures.first().startsWith(QStringLiteral("安全设置加载失败: ")));
        }
        QCOMPARE(changed.count(), 1);
        QVERIFY(f.provider.isLocked());
        // Neither loaded nor pending: the read has ended without a result. The state stays locked,
        // because an unreadable vault may well have a password.
        QVERIFY(!f.provider.settingsLoaded());
        QVERIFY(!f.provider.settingsPending());
        QVERIFY(f.provider.settingsError().startsWith(QStringLiteral("Exception: ")));
        QCOMPARE(f.provider.settingsProblem(),
                 QStringLiteral("无法读取安全设置: ") + f.provider.settingsError());
        QVERIFY(!f.provider.updateTriggered());
        f.provider.unlock(); // not reached from the lock screen without a matching password
        f.provider.lock();

        // Still unreadable: every attempt reads again, and nothing opens.
        {
            ConsoleCapture console;
            QVERIFY(!await(f.provider.checkPassword(QStringLiteral("pw"))));
            QVERIFY(!await(f.provider.checkPassword(QString())));
        }
        QVERIFY(f.provider.isLocked());

        repairDatabase();
        // The attempt itself triggers the new read. The password is wrong, so the state remains
        // locked, but the settings now count as loaded.
        QVERIFY(!await(f.provider.checkPassword(QStringLiteral("wrong"))));
        QVERIFY(f.provider.settingsLoaded());
        QVERIFY(f.provider.isLocked());
        unlockWith(f.provider, QStringLiteral("pw"));
        QVERIFY(!f.provider.isLocked());
    }

    void unreadableThenEmptySettingsUnlock() {
        breakDatabase();
        Fixture f;
        {
            ConsoleCapture console;
            await(f.provider.init());
        }
        QVERIFY(f.provider.isLocked());
        QTest::qWait(20);
        QCOMPARE(f.checks, 0);

        // The file turns out to hold no master password: the state behaves as without one.
        repairDatabase();
        // The answer is false because no password exists to match, but the read behind it finds
        // that out and opens the state. The update check held back until then starts as well.
        QVERIFY(!await(f.provider.checkPassword(QStringLiteral("anything"))));
        QVERIFY(f.provider.settingsLoaded());
        QVERIFY(!f.provider.isLocked());
        QVERIFY(!f.provider.hasMasterPassword());
        QTRY_COMPARE(f.checks, 1);
    }

    void heldBackReadKeepsTheStateLocked_data() {
        QTest::addColumn<bool>("passwordStored");
        QTest::newRow("password stored") << true;
        QTest::newRow("none stored") << false;
    }
    void heldBackReadKeepsTheStateLocked() {
        QFETCH(bool, passwordStored);
        const QString before = passwordStored ? quickHash(QStringLiteral("owner")) : QString();
        if (passwordStored)
            await(DBHelper::saveMasterPassword(before));
        else
            await(DBHelper::database());
        // Starts with nothing to acquire, so the job below blocks the database thread until
        // release() is called.
        QSemaphore gate;
        auto held = DBHelper::_runOnDatabaseThread([&gate] { gate.acquire(); });
        Fixture f;
        QSignalSpy changed(&f.provider, &SecurityProvider::changed);
        // Not awaited on purpose: the read queues behind the held job, and the test can look at
        // the provider while init() is still under way.
        auto pending = f.provider.init();

        QVERIFY(f.provider.isLocked());
        QVERIFY(f.provider.settingsPending());
        QVERIFY(!f.provider.settingsProblem().isEmpty());
        // Nothing opens and nothing is stored while the stored password is unknown.
        f.provider.unlock();
        QVERIFY(f.provider.isLocked());
        // Accepting a password now could replace one that has not been read yet, so the call
        // throws instead of waiting.
        QVERIFY_THROWS_EXCEPTION(LockwrenError,
                                 await(f.provider.setMasterPassword(QStringLiteral("intruder"))));
        QVERIFY(!f.provider.hasMasterPassword());
        QCOMPARE(changed.count(), 0);
        QVERIFY(!f.provider.updateTriggered());

        // The job has to end before init() can go on, so the gate opens first and the two tasks
        // are awaited in the order they were queued.
        gate.release();
        await(std::move(held));
        await(std::move(pending));
        QVERIFY(f.provider.settingsLoaded());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(f.provider.isLocked(), passwordStored);
        QCOMPARE(f.provider.updateTriggered(), !passwordStored);
        // Shows that the refused password did not reach the database later, once the thread was
        // free again.
        QCOMPARE(await(DBHelper::getMasterPassword()).value_or(QString()), before);
        QVERIFY(f.provider.settingsProblem().isEmpty());
    }

    void storedAutoLockTimes_data() {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("applied");
        QTest::addColumn<bool>("reported");
        QTest::newRow("never") << -1 << -1 << false;
        QTest::newRow("1") << 1 << 1 << false;
        QTest::newRow("45") << 45 << 45 << false;
        // Valid times are -1 and those from 1 up. 0 and anything below -1 fall back to 5 minutes
        // with a message, so a bad value can neither lock at once nor switch locking off.
        QTest::newRow("0") << 0 << 5 << true;
        QTest::newRow("-2") << -2 << 5 << true;
        QTest::newRow("most negative") << INT_MIN << 5 << true;
    }
    void storedAutoLockTimes() {
        QFETCH(int, stored);
        QFETCH(int, applied);
        QFETCH(bool, reported);
        await(DBHelper::saveMasterPassword(quickHash(QStringLiteral("pw"))));
        await(DBHelper::saveAutoLockMinutes(stored));
        Fixture f;
        f.provider.setMinuteLengthMs(1000);
        ConsoleCapture console;
        await(f.provider.init());
        QCOMPARE(f.provider.autoLockMinutes(), applied);
        QCOMPARE(
            console.contains(QStringLiteral("自动锁定时间无效，改用 5 分钟: ") + QString::number(stored)),
            reported);
        unlockWith(f.provider, QStringLiteral("pw"));
        QVERIFY(!f.provider.isLocked());
        if (applied == -1) {
            QVERIFY(!f.provider.lockTimer());
        } else {
            QVERIFY(f.provider.lockTimer());
            // A stored 0 is applied as 5, so the interval is 5 * 1000 = 5000 ms; a stored 45 gives
            // 45000 ms.
            QCOMPARE(f.provider.lockTimer()->interval(), applied * 1000);
        }
        // The stored value itself is left as it is.
        QCOMPARE(await(DBHelper::getAutoLockMinutes()), std::optional<int>(stored));
    }

    void emptyStoredValueIsNoPassword() {
        await(DBHelper::saveMasterPassword(QString()));
        Fixture f;
        await(f.provider.init());
        QVERIFY(!f.provider.isLocked());
        QVERIFY(!f.provider.hasMasterPassword());
        // Nothing is "upgraded" into a real password by a matching empty text.
        await(f.provider.checkPassword(QString()));
        // The result of the check is not what counts here: the column must still hold the empty
        // text and not a hash made from it.
        QCOMPARE(await(DBHelper::getMasterPassword()), std::optional<QString>(QString()));
        QVERIFY(!f.provider.hasMasterPassword());
    }
};

// The provider needs an event loop for its timers and tasks but no window, so the test runs
// without a GUI application.
QTEST_GUILESS_MAIN(TestSecurityProvider)
#include "tst_security_provider.moc"
