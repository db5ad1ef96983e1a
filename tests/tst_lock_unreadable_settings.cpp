/*
 * Starts the home window on a vault file that cannot be read and checks that it stays locked with
 * the reason shown. The failed read leaves the provider locked with an error text, which the page
 * puts behind its own prefix on an attempt. The second test then swaps in a good file and expects
 * the next attempt to read the settings again. Both tests share one window and its lock screen, so
 * their order matters.
 */
#include "core/database/db_helper.h"
#include "core/security_provider.h"
#include "pages/app_root.h"
#include "pages/home.h"
#include "pages/lock_screen_page.h"
#include "utils/main_password_hash.h"
#include "widgets/flat_button.h"
#include "widgets/password_field.h"

#include "support/await.h"
#include "support/console_capture.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {
SecurityProvider& security() {
    return SecurityProvider::instance();
}
} // namespace

// A vault file that is not a database: the lock screen stays, and says why nothing unlocks.
class TestLockUnreadableSettings : public QObject {
    Q_OBJECT
    std::unique_ptr<HomePage> home;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(QDir().mkpath(DBHelper::dataFolder()));
        QVERIFY(TestFiles::write(DBHelper::databasePath(), QByteArray(4096, 'x')));
        ConsoleCapture console;
        AppRoot::applyTheme();
        AppRoot::registerStateObjects();
        // The read ends in failure here, so the wait is for pending to clear, not for the settings
        // to be loaded.
        QTRY_VERIFY(!security().settingsPending());
        home.reset(AppRoot::createRoot());
        home->resize(1000, 700);
        home->show();
        QVERIFY(QTest::qWaitForWindowExposed(home.get()));
    }

    void everyAttemptSaysTheSettingsCannotBeRead() {
        QVERIFY(security().isLocked());
        LockScreenPage* page = home->lockScreen();
        QVERIFY(page);
        ConsoleCapture console;
        for (const QString& typed : {QStringLiteral("any"), QString(), QStringLiteral("any")}) {
            page->passwordField()->setText(typed);
            QTest::mouseClick(page->unlockButton(), Qt::LeftButton);
            QTRY_VERIFY(!page->errorText().isEmpty());
            QVERIFY2(page->errorText().startsWith(QStringLiteral("无法读取安全设置: Exception: ")),
                     qPrintable(page->errorText()));
            QCOMPARE(page->errorText(), QStringLiteral("无法读取安全设置: ") + security().settingsError());
            QVERIFY(security().isLocked());
        }
    }

    void aReadableVaultChecksThePasswordAgain() {
        // Closed before the file is removed, so that the next statement opens the new file and not
        // the old one.
        await(DBHelper::closeConnection());
        QVERIFY(QFile::remove(DBHelper::databasePath()));
        const QByteArray salt("0123456789abcdef01234567");
        // The stored form is scheme, rounds, salt and key, separated by $. The 24 salt bytes
        // become 32 characters and the 32 key bytes 44; 1000 rounds keep the test quick.
        const QString stored =
            QStringLiteral("pbkdf2$1000$%1$%2")
                .arg(QString::fromLatin1(salt.toBase64(QByteArray::Base64UrlEncoding)),
                     QString::fromLatin1(PasswordHash::_pbkdf2(QStringLiteral("pw"), salt, 1000, 32)
                                             .toBase64(QByteArray::Base64UrlEncoding)));
        await(DBHelper::saveMasterPassword(stored));

        LockScreenPage* page = home->lockScreen();
        page->passwordField()->setText(QStringLiteral("wrong"));
        await(page->attemptUnlock());
        // This message in place of the read error shows that the attempt has read the new file.
        QCOMPARE(page->errorText(), QStringLiteral("密码错误"));
        QVERIFY(security().isLocked());
        page->passwordField()->setText(QStringLiteral("pw"));
        await(page->attemptUnlock());
        QVERIFY(!security().isLocked());
    }

    void cleanupTestCase() { home.reset(); }
};

QTEST_MAIN(TestLockUnreadableSettings)
#include "tst_lock_unreadable_settings.moc"
