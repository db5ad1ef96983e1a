#include "core/category_provider.h"
#include "core/database/db_helper.h"
#include "core/security_provider.h"
#include "pages/app_root.h"
#include "pages/home.h"
#include "pages/lock_screen_page.h"
#include "pages/master_password_page.h"
#include "pages/melodrift_top_bar.h"
#include "utils/main_password_hash.h"
#include "widgets/message_bar.h"
#include "widgets/password_field.h"

#include "support/await.h"

#include <QSemaphore>
#include <QStackedWidget>
#include <QTest>

namespace {
SecurityProvider& security() {
    return SecurityProvider::instance();
}

QString quickHash(const QString& password) {
    const QByteArray salt("0123456789abcdef01234567");
    return QStringLiteral("pbkdf2$1000$%1$%2")
        .arg(QString::fromLatin1(salt.toBase64(QByteArray::Base64UrlEncoding)),
             QString::fromLatin1(
                 PasswordHash::_pbkdf2(password, salt, 1000, 32).toBase64(QByteArray::Base64UrlEncoding)));
}
} // namespace

// Storage so slow that the window is up before the lock state has read the vault's settings.
class TestLockStateHeldBack : public QObject {
    Q_OBJECT
    std::unique_ptr<HomePage> home;
    QSemaphore gate;
    const QString stored = quickHash(QStringLiteral("owner's password"));

private Q_SLOTS:
    void windowStaysLockedUntilTheSettingsAreRead() {
        await(DBHelper::saveMasterPassword(stored));
        // Every statement after this one waits until the gate opens.
        auto held = DBHelper::_runOnDatabaseThread([this] { gate.acquire(); });

        AppRoot::applyTheme();
        AppRoot::registerStateObjects();
        QVERIFY(security().settingsPending());
        QVERIFY(security().isLocked());
        await(AppRoot::waitForLockState(0)); // the start-up wait gives up; the window comes anyway
        home.reset(AppRoot::createRoot());
        home->resize(1000, 700);
        home->show();
        QVERIFY(QTest::qWaitForWindowExposed(home.get()));

        // From its first frame the window shows the lock screen over everything.
        QVERIFY(home->lockScreen());
        QVERIFY(home->lockScreen()->isVisible());
        QVERIFY(!home->topBar()->isEnabled());
        QVERIFY(!home->pageStack()->isEnabled());

        // The master password page beneath asks for the current password and stores nothing.
        CategoryProvider::instance().setTabIndex(11);
        auto* page = qobject_cast<MasterPasswordPage*>(home->page(11));
        QVERIFY(page->isCurrentFieldShown());
        page->newField()->setText(QStringLiteral("intruder"));
        page->confirmField()->setText(QStringLiteral("intruder"));
        await(page->submit());
        MessageBar* bar = MessageBar::current(home.get());
        QVERIFY(bar);
        QCOMPARE(bar->text(), security().settingsProblem());
        QVERIFY(!security().hasMasterPassword());

        gate.release();
        await(std::move(held));
        QTRY_VERIFY(security().settingsLoaded());
        QVERIFY(security().isLocked());
        QVERIFY(home->lockScreen());
        QCOMPARE(await(DBHelper::getMasterPassword()), std::optional<QString>(stored));

        // Only the owner's password opens it.
        home->lockScreen()->passwordField()->setText(QStringLiteral("intruder"));
        await(home->lockScreen()->attemptUnlock());
        QCOMPARE(home->lockScreen()->errorText(), QStringLiteral("密码错误"));
        home->lockScreen()->passwordField()->setText(QStringLiteral("owner's password"));
        await(home->lockScreen()->attemptUnlock());
        QVERIFY(!security().isLocked());
        QTRY_VERIFY(!home->lockScreen());
    }

    void cleanupTestCase() { home.reset(); }
};

QTEST_MAIN(TestLockStateHeldBack)
#include "tst_lock_state_held_back.moc"
