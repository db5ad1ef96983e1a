/*
 * Drives the master password page inside a live HomePage window, as one story spread over tests
 * that share the window, the providers and the stored password. It begins without a password, goes
 * through the refusals, stores "x", repeats the refusals with a current password in play, changes
 * to " new pass " and ends with a store that fails. Qt Test runs the slots in declaration order,
 * so moving or skipping one changes what the later ones find. The tests fill the fields, submit,
 * and then read the outcome from the message bar, the tab index and SecurityProvider.
 */
#include "core/category_provider.h"
#include "core/database/db_helper.h"
#include "core/security_provider.h"
#include "pages/app_root.h"
#include "pages/home.h"
#include "pages/master_password_page.h"
#include "pages/melodrift_top_bar.h"
#include "pages/search_box.h"
#include "widgets/flat_button.h"
#include "widgets/hover_button.h"
#include "widgets/message_bar.h"
#include "widgets/password_field.h"

#include "support/await.h"
#include "support/console_capture.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace {
SecurityProvider& security() {
    return SecurityProvider::instance();
}
CategoryProvider& nav() {
    return CategoryProvider::instance();
}
} // namespace

// Runs in order: the first tests see no master password, the later ones the one set in between.
class TestMasterPasswordPage : public QObject {
    Q_OBJECT
    std::unique_ptr<HomePage> home;
    // Looked up once in initTestCase from the window in home, and not to be used after
    // cleanupTestCase has reset home.
    MasterPasswordPage* page = nullptr;

    // Sets the texts without key events, so it can fill the current-password field even while the
    // page hides it. Whatever an earlier test left in the fields is replaced.
    void fill(const QString& current, const QString& fresh, const QString& confirmation) {
        page->currentField()->setText(current);
        page->newField()->setText(fresh);
        page->confirmField()->setText(confirmation);
    }

    // Hides a bar left by an earlier step, submits, and returns the text of the bar that is
    // current afterwards, or an empty string when there is none. Waiting for submit() to finish
    // comes before the second lookup, because the outcome is not known until then.
    QString messageAfterSubmit() {
        MessageBar* before = MessageBar::current(home.get());
        if (before)
            before->hide();
        await(page->submit());
        MessageBar* bar = MessageBar::current(home.get());
        return bar ? bar->text() : QString();
    }

private Q_SLOTS:
    void initTestCase() {
        AppRoot::applyTheme();
        AppRoot::registerStateObjects();
        // Settings load asynchronously, so the next check would mean nothing before this holds.
        // That check guards the starting point of the whole sequence: with a password already
        // stored, the first tests could not pass.
        QTRY_VERIFY(security().settingsLoaded());
        QVERIFY(!security().hasMasterPassword());
        home = std::make_unique<HomePage>();
        home->resize(1000, 700);
        home->show();
        QVERIFY(QTest::qWaitForWindowExposed(home.get()));
        // Index 11 is the one init() selects through the category provider, so the object tested
        // and the page on screen are the same.
        page = qobject_cast<MasterPasswordPage*>(home->page(11));
    }

    // Runs before each test and each data row. It brings the page back after tests that leave it,
    // since the back arrow and a successful submit both switch to tab 8.
    void init() { nav().setTabIndex(11); }

    void firstVisitShowsOnlyNewAndConfirmation() {
        QVERIFY(!page->isCurrentFieldShown());
        QVERIFY(page->newField()->isVisible());
        QVERIFY(page->confirmField()->isVisible());
        QCOMPARE(page->newField()->lineEdit()->placeholderText(), QStringLiteral("请输入新密码"));
        QCOMPARE(page->confirmField()->lineEdit()->placeholderText(), QStringLiteral("请输入确认新密码"));
        QCOMPARE(page->currentField()->lineEdit()->placeholderText(), QStringLiteral("请输入当前密码"));
    }

    // The eye buttons act on one state shared by the page and its three fields. The texts have
    // lengths 1, 2 and 3, so a swapped or missing field would show in the comparison.
    void revealingOneFieldRevealsAll() {
        QVERIFY(page->isObscured());
        fill(QStringLiteral("a"), QStringLiteral("bc"), QStringLiteral("def"));
        const QStringList typed{QStringLiteral("a"), QStringLiteral("bc"), QStringLiteral("def")};
        // displayText() is what the line edit paints, bullets or letters, while text() would
        // return the letters in both states and prove nothing.
        auto shown = [this] {
            QStringList texts;
            for (PasswordField* f : {page->currentField(), page->newField(), page->confirmField()})
                texts << f->lineEdit()->displayText();
            return texts;
        };
        QCOMPARE(shown(), QStringList({QStringLiteral("•"), QStringLiteral("••"), QStringLiteral("•••")}));
        QTest::mouseClick(page->confirmField()->eyeButton(), Qt::LeftButton);
        QVERIFY(!page->isObscured());
        QCOMPARE(shown(), typed);
        for (PasswordField* f : {page->currentField(), page->newField(), page->confirmField()})
            QCOMPARE(f->eyeButton()->glyph(), u'\xe8f5'); // visibility_off: offers to hide
        // Revealed through the confirmation field's eye but hidden through the new field's, which
        // shows that the state does not belong to the button that was clicked.
        QTest::mouseClick(page->newField()->eyeButton(), Qt::LeftButton);
        QVERIFY(page->isObscured());
        for (PasswordField* f : {page->currentField(), page->newField(), page->confirmField()}) {
            QVERIFY(f->isObscured());
            QCOMPARE(f->eyeButton()->glyph(), u'\xe8f4'); // visibility: offers to show
        }
        // The page lives on into the next tests, so the typed texts must not stay behind.
        fill(QString(), QString(), QString());
    }

    void backArrowShowsSettings() {
        QTest::mouseClick(page->backButton(), Qt::LeftButton);
        QCOMPARE(nav().tabIndex(), 8);
    }

    void checksWithoutAMasterPassword_data() {
        QTest::addColumn<QString>("fresh");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QString() << QString() << QStringLiteral("新密码不能为空");
        // The confirmation differs from the new password here too, yet the message is about the
        // empty one: emptiness is checked before equality.
        QTest::newRow("empty with confirmation")
            << QString() << QStringLiteral("x") << QStringLiteral("新密码不能为空");
        QTest::newRow("mismatch") << QStringLiteral("abc") << QStringLiteral("abd")
                                  << QStringLiteral("两次输入的新密码不一致");
        QTest::newRow("trailing space counts")
            << QStringLiteral("abc") << QStringLiteral("abc ") << QStringLiteral("两次输入的新密码不一致");
    }
    void checksWithoutAMasterPassword() {
        QFETCH(QString, fresh);
        QFETCH(QString, confirmation);
        QFETCH(QString, message);
        // Goes into the hidden current-password field. With no master password set it must not
        // influence the result, so the expected messages speak only of the new password.
        fill(QStringLiteral("ignored"), fresh, confirmation);
        QCOMPARE(messageAfterSubmit(), message);
        // The fields stay as they were and the page stays.
        QCOMPARE(page->newField()->text(), fresh);
        QCOMPARE(page->confirmField()->text(), confirmation);
        QCOMPARE(nav().tabIndex(), 11);
        QVERIFY(!security().hasMasterPassword());
    }

    void tabStaysInTheFormAndEnterSubmits() {
        QLineEdit* search = home->topBar()->searchBox()->lineEdit();
        // Focus is put in the search box on another tab first, so that the switch to 11 has to
        // move it. The move may come after the switch, hence the polling check below.
        nav().setTabIndex(8);
        search->setFocus();
        nav().setTabIndex(11);
        // Showing the page takes the typing away from the search box.
        QTRY_COMPARE(QApplication::focusWidget(), page->newField()->lineEdit());
        // The cycle has three stops because the current-password field is hidden: new,
        // confirmation, button, and back to new without leaving the form.
        const QList<QWidget*> forward{page->confirmField()->lineEdit(), page->updateButton(),
                                      page->newField()->lineEdit()};
        for (QWidget* expected : forward) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), expected);
        }
        // One step back from the new field wraps to the button, and the Tab after it returns to
        // the new field, where the typing has to start.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), page->updateButton());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // "abc" and "abd" differ on purpose: Enter can then only produce the mismatch message, and
        // no password gets stored for the tests that follow.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abd"));
        QCOMPARE(search->text(), QString());
        QCOMPARE(page->newField()->text(), QStringLiteral("abc"));

        // Enter in any field submits, as the button does.
        for (PasswordField* field : {page->newField(), page->confirmField()}) {
            // Without hiding the bar, the second pass could be satisfied by the message from the
            // first. A key press gives nothing to await, so the new bar is polled for.
            if (MessageBar* before = MessageBar::current(home.get()))
                before->hide();
            QTest::keyClick(field->lineEdit(), Qt::Key_Return);
            QTRY_VERIFY(MessageBar::current(home.get()) && MessageBar::current(home.get())->isVisible());
            QCOMPARE(MessageBar::current(home.get())->text(), QStringLiteral("两次输入的新密码不一致"));
        }
        QVERIFY(!security().hasMasterPassword());
        fill(QString(), QString(), QString());
    }

    // There is no minimum length. This is the step that stores "x", which the tests below take as
    // the current password. It clicks the button instead of calling submit(), so completion is
    // seen by the tab changing to 8.
    void oneCharacterIsAcceptedAsTheFirstPassword() {
        fill(QString(), QStringLiteral("x"), QStringLiteral("x"));
        QTest::mouseClick(page->updateButton(), Qt::LeftButton);
        QTRY_COMPARE(nav().tabIndex(), 8);
        MessageBar* bar = MessageBar::current(home.get());
        QVERIFY(bar);
        QCOMPARE(bar->text(), QStringLiteral("主密码已成功更新"));
        QVERIFY(bar->isCountingDown());
        QCOMPARE(bar->durationMs(), 4000);
        for (PasswordField* f : {page->currentField(), page->newField(), page->confirmField()})
            QCOMPARE(f->text(), QString());
        QVERIFY(security().hasMasterPassword());
        // Setting a password does not lock the running session.
        QVERIFY(!security().isLocked());
        QVERIFY(await(security().checkPassword(QStringLiteral("x"))));
        nav().setTabIndex(11);
        QVERIFY(page->isCurrentFieldShown());
    }

    // The password in force is "x" for all rows. " x" is refused, so the current password is
    // compared without trimming.
    void checksWithAMasterPassword_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("fresh");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("message");
        // A wrong current password is reported before anything else.
        QTest::newRow("wrong current, empty new")
            << QStringLiteral("y") << QString() << QString() << QStringLiteral("当前密码不正确");
        QTest::newRow("wrong current, mismatch") << QStringLiteral("y") << QStringLiteral("a")
                                                 << QStringLiteral("b") << QStringLiteral("当前密码不正确");
        QTest::newRow("current with a space") << QStringLiteral(" x") << QStringLiteral("a")
                                              << QStringLiteral("a") << QStringLiteral("当前密码不正确");
        QTest::newRow("right current, empty new")
            << QStringLiteral("x") << QString() << QString() << QStringLiteral("新密码不能为空");
        QTest::newRow("right current, mismatch")
            << QStringLiteral("x") << QStringLiteral("a") << QStringLiteral("b")
            << QStringLiteral("两次输入的新密码不一致");
    }
    void checksWithAMasterPassword() {
        QFETCH(QString, current);
        QFETCH(QString, fresh);
        QFETCH(QString, confirmation);
        QFETCH(QString, message);
        fill(current, fresh, confirmation);
        QCOMPARE(messageAfterSubmit(), message);
        QCOMPARE(page->currentField()->text(), current);
        QCOMPARE(page->newField()->text(), fresh);
        QCOMPARE(page->confirmField()->text(), confirmation);
        QCOMPARE(nav().tabIndex(), 11);
        // A refused change must leave "x" valid, and the next row depends on that.
        QVERIFY(await(security().checkPassword(QStringLiteral("x"))));
    }

    void changingKeepsTheTextUntrimmed() {
        fill(QStringLiteral("x"), QStringLiteral(" new pass "), QStringLiteral(" new pass "));
        QCOMPARE(messageAfterSubmit(), QStringLiteral("主密码已成功更新"));
        QCOMPARE(nav().tabIndex(), 8);
        // The outer spaces are part of the password: the ten-character text is accepted and the
        // trimmed "new pass" is not. The previous "x" stops working as well.
        QVERIFY(await(security().checkPassword(QStringLiteral(" new pass "))));
        QVERIFY(!await(security().checkPassword(QStringLiteral("new pass"))));
        QVERIFY(!await(security().checkPassword(QStringLiteral("x"))));
        // The database and the provider's copy in memory must hold the same hash after a change.
        QCOMPARE(await(DBHelper::getMasterPassword()), security().masterPasswordHash());
    }

    // Last: a failed store says so on the page and leaves the old password in force.
    void aFailedStoreLeavesTheOldPassword() {
        const QByteArray base = qgetenv("ALLUSERSPROFILE");
        const std::optional<QString> before = security().masterPasswordHash();
        // Closing makes the next store open the database again, now below the altered
        // ALLUSERSPROFILE. A connection left open would not meet the blocked folder.
        await(DBHelper::closeConnection());
        // A data folder that cannot be created: its parent is a file.
        const QString blocker = QString::fromLocal8Bit(base) + QStringLiteral("/blocker");
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        qputenv("ALLUSERSPROFILE", blocker.toLocal8Bit());

        ConsoleCapture console;
        // The current password is the right one, so the submit passes the checks and gets as far
        // as the store.
        fill(QStringLiteral(" new pass "), QStringLiteral("other"), QStringLiteral("other"));
        const QString message = messageAfterSubmit();
        QVERIFY2(message.startsWith(QStringLiteral("主密码保存失败: Exception: ")), qPrintable(message));
        QCOMPARE(page->currentField()->text(), QStringLiteral(" new pass "));
        QCOMPARE(page->newField()->text(), QStringLiteral("other"));
        QCOMPARE(page->confirmField()->text(), QStringLiteral("other"));
        QCOMPARE(nav().tabIndex(), 11);
        QVERIFY(console.contains(QStringLiteral("主密码保存失败: ")));
        // The hash in memory must not run ahead of the database: after the failure " new pass "
        // still opens and "other" does not.
        QCOMPARE(security().masterPasswordHash(), before);
        QVERIFY(await(security().checkPassword(QStringLiteral(" new pass "))));
        QVERIFY(!await(security().checkPassword(QStringLiteral("other"))));

        // The variable is restored before the connection is closed, so that the read below reopens
        // the real data folder.
        qputenv("ALLUSERSPROFILE", base);
        await(DBHelper::closeConnection());
        // The stored value is still the previous password, the one in force.
        QCOMPARE(await(DBHelper::getMasterPassword()), before);
    }

    // Destroys the window while the QApplication still exists, which widgets require.
    void cleanupTestCase() { home.reset(); }
};

QTEST_MAIN(TestMasterPasswordPage)
#include "tst_master_password_page.moc"
