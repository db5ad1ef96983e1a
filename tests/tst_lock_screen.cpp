/*
 * Runs the home window through locking and unlocking with simulated clicks, keys and wheel turns.
 * The lock flag, master password and idle timer live in the SecurityProvider singleton and outlast
 * the window, which init() builds anew and cleanup() destroys. Locking raises a page over the
 * window, typed text goes from the page's field to an asynchronous check, and a match clears the
 * flag and discards the page. The password has to be stored before the first lock, and init()
 * clears a lock left by the test before.
 */
#include "core/category_provider.h"
#include "core/security_provider.h"
#include "pages/app_root.h"
#include "pages/home.h"
#include "pages/lock_screen_page.h"
#include "pages/melodrift_top_bar.h"
#include "widgets/dialog_frame.h"
#include "widgets/flat_button.h"
#include "widgets/hover_button.h"
#include "widgets/password_field.h"

#include "support/await.h"

#include <QStackedWidget>
#include <QTest>
#include <QWheelEvent>

namespace {
// Lower case letters, so toUpper() changes it, and no outer spaces, so adding some makes a
// different text as well.
const QString kPassword = QStringLiteral("correct horse");
SecurityProvider& security() {
    return SecurityProvider::instance();
}

// Climbs the parent chain, so a widget counts as inside itself. A null widget, which childAt()
// returns where it finds no child, gives false, and the check fails instead of crashing.
bool isInside(QWidget* widget, QWidget* ancestor) {
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (w == ancestor)
            return true;
    }
    return false;
}
} // namespace

class TestLockScreen : public QObject {
    Q_OBJECT
    std::unique_ptr<HomePage> home;

    // Asked again at every use: a new locking makes a new page, and after unlocking there is none
    // and this is null.
    LockScreenPage* lockScreen() const { return home->lockScreen(); }

    // The click is delivered directly and nothing waits afterwards, so the flag and the page both
    // have to be in place when the click handler returns.
    void lockWithButton() {
        QTest::mouseClick(home->topBar()->lockButton(), Qt::LeftButton);
        QVERIFY(security().isLocked());
        QVERIFY(lockScreen());
    }

private Q_SLOTS:
    void initTestCase() {
        AppRoot::applyTheme();
        AppRoot::registerStateObjects();
        // Settings are read asynchronously; the wait keeps that read from still being under way
        // when the password is set.
        QTRY_VERIFY(security().settingsLoaded());
        await(security().setMasterPassword(kPassword));
        QVERIFY(security().hasMasterPassword());
    }

    void init() {
        // Several tests end locked. Unlocking before the window is created lets it start without a
        // lock screen, on the first tab.
        if (security().isLocked())
            security().unlock();
        CategoryProvider::instance().setTabIndex(0);
        home.reset(AppRoot::createRoot()); // the shell inside the pointer listener
        home->resize(1000, 700);
        home->show();
        home->activateWindow();
        // QApplication::focusWidget() can report the password field only while the window is
        // active.
        QVERIFY(QTest::qWaitForWindowActive(home.get()));
    }

    void cleanup() {
        home.reset();
        QTest::qWait(0);
    }

    void lockButtonCoversTheWholeWindowAtOnce() {
        CategoryProvider::instance().setTabIndex(3);
        lockWithButton();
        QVERIFY(DialogFrame::openDialogs(home.get()).isEmpty());
        QCOMPARE(lockScreen()->geometry(), home->rect());
        QVERIFY(lockScreen()->isVisible());
        // The top bar and the menu are beneath it.
        const QPoint inBar = home->topBar()->lockButton()->mapTo(home.get(), QPoint(5, 5));
        // childAt() finds the topmost visible child at a point, so a hit inside the lock screen
        // proves that it covers the button there.
        QVERIFY(isInside(home->childAt(inBar), lockScreen()));
        QVERIFY(isInside(home->childAt(QPoint(100, 300)), lockScreen()));
        // Covering stops the mouse only; disabling keeps Tab and keys away from the buttons.
        QVERIFY(!home->topBar()->isEnabled());
        QTRY_COMPARE(QApplication::focusWidget(), lockScreen()->passwordField()->lineEdit());
    }

    void unlockAttempt_data() {
        QTest::addColumn<bool>("withEnter");
        QTest::newRow("Enter") << true;
        QTest::newRow("解锁") << false;
    }
    void unlockAttempt() {
        QFETCH(bool, withEnter);
        // A tab other than the first, so the last check can tell that unlocking returns to the
        // page that was open.
        CategoryProvider::instance().setTabIndex(5);
        lockWithButton();
        LockScreenPage* page = lockScreen();
        QLineEdit* field = page->passwordField()->lineEdit();
        auto submit = [&] {
            if (withEnter)
                QTest::keyClick(field, Qt::Key_Return);
            else
                QTest::mouseClick(page->unlockButton(), Qt::LeftButton);
        };
        QTest::keyClicks(field, QStringLiteral("wrong"));
        submit();
        QTRY_COMPARE(page->errorText(), QStringLiteral("密码错误"));
        QCOMPARE(field->text(), QStringLiteral("wrong"));
        QCOMPARE(field->displayText(), QString(5, QChar(0x2022))); // still hidden
        QVERIFY(security().isLocked());
        // The error line stays while typing goes on.
        QTest::keyClicks(field, QStringLiteral("er"));
        QCOMPARE(page->errorText(), QStringLiteral("密码错误"));
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClick(field, Qt::Key_Backspace);
        // Any number of further attempts, without delay.
        submit();
        QTRY_COMPARE(page->errorText(), QStringLiteral("密码错误"));
        QVERIFY(security().isLocked());

        // Typing replaces the selection; without it the password would be appended to "wrong".
        field->selectAll();
        QTest::keyClicks(field, kPassword);
        submit();
        QTRY_VERIFY(!security().isLocked());
        QVERIFY(!lockScreen());
        QVERIFY(home->topBar()->isEnabled());
        QCOMPARE(home->pageStack()->currentIndex(), 5);
    }

    void textIsCheckedAsTypedIncludingEmpty_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty") << QString();
        QTest::newRow("surrounding spaces") << QStringLiteral(" ") + kPassword + QStringLiteral(" ");
        QTest::newRow("other case") << kPassword.toUpper();
    }
    void textIsCheckedAsTypedIncludingEmpty() {
        QFETCH(QString, typed);
        lockWithButton();
        lockScreen()->passwordField()->setText(typed);
        // Awaiting the attempt itself means its result is in, so the comparisons need no retry.
        await(lockScreen()->attemptUnlock());
        QCOMPARE(lockScreen()->errorText(), QStringLiteral("密码错误"));
        QVERIFY(security().isLocked());
    }

    void eyeRevealsAndHides() {
        lockWithButton();
        PasswordField* field = lockScreen()->passwordField();
        QVERIFY(field->isObscured());
        QCOMPARE(field->eyeButton()->glyph(), u'\xe8f4'); // visibility: offers to show
        QTest::keyClicks(field->lineEdit(), QStringLiteral("abc"));
        QCOMPARE(field->lineEdit()->displayText(), QStringLiteral("•••"));
        QTest::mouseClick(field->eyeButton(), Qt::LeftButton);
        QVERIFY(!field->isObscured());
        QCOMPARE(field->lineEdit()->displayText(), QStringLiteral("abc"));
        QCOMPARE(field->eyeButton()->glyph(), u'\xe8f5'); // visibility_off: offers to hide
        QTest::mouseClick(field->eyeButton(), Qt::LeftButton);
        QVERIFY(field->isObscured());
        QCOMPARE(field->lineEdit()->displayText(), QStringLiteral("•••"));
        // The eye changes only what is drawn, three bullets or abc, and leaves the text beneath
        // alone.
        QCOMPARE(field->text(), QStringLiteral("abc"));
    }

    void eachLockingShowsAFreshPage() {
        lockWithButton();
        // QPointer turns null when the page is deleted, which lets the test watch for that without
        // owning the page.
        QPointer<LockScreenPage> first = lockScreen();
        // Leaves text, a revealed field and an error behind, the three things the second page must
        // not inherit.
        QTest::keyClicks(first->passwordField()->lineEdit(), QStringLiteral("nope"));
        QTest::mouseClick(first->passwordField()->eyeButton(), Qt::LeftButton);
        await(first->attemptUnlock());
        QCOMPARE(first->errorText(), QStringLiteral("密码错误"));
        first->passwordField()->setText(kPassword);
        await(first->attemptUnlock());
        QVERIFY(!security().isLocked());
        QTRY_VERIFY(!first); // discarded

        lockWithButton();
        LockScreenPage* second = lockScreen();
        QCOMPARE(second->passwordField()->text(), QString());
        QVERIFY(second->passwordField()->isObscured());
        QCOMPARE(second->errorText(), QString());
    }

    void anyInputRestartsTheIdleTimerAndAHoverDoesNot() {
        security().setAutoLockMinutes(5);
        QVERIFY(security().lockTimer());
        // lockTimer() gives null once the timer is stopped, so a non-null answer later proves that
        // the input in between started it again.
        auto stopTimer = [] {
            security().lockTimer()->stop();
            QVERIFY(!security().lockTimer());
        };
        stopTimer();
        QWidget* area = home->pageStack();
        QTest::mouseMove(area, QPoint(50, 50));
        QTest::mouseMove(area, QPoint(80, 90));
        QVERIFY(!security().lockTimer()); // hovering is not activity

        // Typing is use: a user typing a long note is never locked out.
        QTest::keyClick(home.get(), Qt::Key_A);
        QVERIFY(security().lockTimer());
        QCOMPARE(security().lockTimer()->interval(), 5 * 60 * 1000);
        stopTimer();
        const QPoint at(80, 90);
        // One notch of the wheel, 120 eighths of a degree, with no button held.
        QWheelEvent wheel(at, area->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(area, &wheel);
        QVERIFY(security().lockTimer());
        stopTimer();

        QTest::mousePress(area, Qt::LeftButton, {}, QPoint(80, 90));
        QVERIFY(security().lockTimer());
        QCOMPARE(security().lockTimer()->interval(), 5 * 60 * 1000);
        stopTimer();
        QTest::mouseMove(area, QPoint(120, 130)); // dragging with the button held
        QVERIFY(security().lockTimer());
        QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(120, 130));
        stopTimer();
        // A press on the top bar counts as well.
        QTest::mousePress(home->topBar(), Qt::LeftButton, {}, QPoint(300, 5));
        QVERIFY(security().lockTimer());
        QTest::mouseRelease(home->topBar(), Qt::LeftButton, {}, QPoint(300, 5));
    }

    void anOfferWhileLockedStaysBeneathTheLockScreen() {
        lockWithButton();
        home->offerUpdate(UpdateInfo{QStringLiteral("2.0.0"), QStringLiteral("http://127.0.0.1:9/x"),
                                     QString(64, QLatin1Char('0')), QStringLiteral("说明")});
        QCOMPARE(DialogFrame::openDialogs(home.get()).size(), 1);
        QVERIFY(isInside(home->childAt(home->rect().center()), lockScreen()));
        lockScreen()->passwordField()->setText(kPassword);
        await(lockScreen()->attemptUnlock());
        QVERIFY(!security().isLocked());
        // The page may outlive the cleared flag for a moment, and until it is gone it would still
        // be the topmost child at the centre.
        QTRY_VERIFY(!lockScreen());
        DialogFrame* offer = DialogFrame::openDialogs(home.get()).first();
        QVERIFY(isInside(home->childAt(home->rect().center()), offer));
    }
};

QTEST_MAIN(TestLockScreen)
#include "tst_lock_screen.moc"
