/*
 * Drives the new-record and edit dialogs with simulated keys and clicks and checks the record map
 * each hands over through its submitted signal. Each test opens a dialog on a shared host window,
 * attaches a signal spy before submitting, and reads the map back from that spy. The clock is
 * frozen before every test, so ids and timestamps can be compared as exact text, and it is
 * released afterwards together with the window and the skin. Questions about discarding input are
 * answered by a preset that has to be placed before the key or click that raises the question.
 */
#include "base/clock.h"
#include "pages/content/add_password.h"
#include "pages/content/edit_password.h"
#include "pages/content/record_form.h"
#include "skin/contrast.h"
#include "skin/skin_provider.h"
#include "widgets/dialog_frame.h"
#include "widgets/flat_button.h"
#include "widgets/hover_button.h"
#include "widgets/message_bar.h"
#include "widgets/next_answer.h"

#include "support/console_capture.h"

#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

namespace {
using Categories = QList<QVariantMap>;

// Builds a category with just the two keys these tests use, id and name.
QVariantMap category(const QString& id, const QString& name) {
    return {{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
}

// The order matters: tests pick entries by position, with "all" at 0, c1 at 1 and c2 at 2, and
// expect c1 as the default because it is the first entry after "all".
const Categories kCategories{category(QStringLiteral("all"), QStringLiteral("全部")),
                             category(QStringLiteral("c1"), QStringLiteral("网站")),
                             category(QStringLiteral("c2"), QStringLiteral("银行"))};

// 2024-12-12 09:05:07 local time, whatever the zone.
const QDateTime kNow(QDate(2024, 12, 12), QTime(9, 5, 7));
// Has to spell the same moment as kNow; change both together or every updateTime check fails.
const QString kNowText = QStringLiteral("2024-12-12 09:05:07");

// A record as the edit dialog receives it, with the password in plain text under realPassword. Its
// category is c2, not the default c1, so a wrong fallback shows up. It has no type and no
// isPrivate, which makes the dialog's defaults visible, and its createdTime has a "T" where
// updateTime has a space, so a reformatted creation time would be noticed.
QVariantMap storedRecord() {
    return {{QStringLiteral("id"), QStringLiteral("1700000000000")},
            {QStringLiteral("name"), QStringLiteral("GitHub")},
            {QStringLiteral("account"), QStringLiteral("alice")},
            {QStringLiteral("realPassword"), QStringLiteral("s3cret")},
            {QStringLiteral("url"), QStringLiteral("github.com")},
            {QStringLiteral("notes"), QStringLiteral("work")},
            {QStringLiteral("category_id"), QStringLiteral("c2")},
            {QStringLiteral("createdTime"), QStringLiteral("2023-01-02T03:04:05")},
            {QStringLiteral("updateTime"), QStringLiteral("2023-05-06 07:08:09")},
            {QStringLiteral("liked"), true},
            {QStringLiteral("pinned"), 1},
            {QStringLiteral("sort_order"), 7},
            {QStringLiteral("totp_secret"), QStringLiteral("v1:bm9uY2U=:Y2lwaGVy")}};
}

// Sends real key events, so text is added to what the field already holds: " Enterprise" typed
// after "GitHub" gives "GitHub Enterprise". Use setText on the field to replace its content
// instead.
void typeInto(RecordTextField* field, const QString& text) {
    field->editor()->setFocus();
    QTest::keyClicks(field->editor(), text);
}

// Replaces the whole content at once, without key events.
void clearField(RecordTextField* field) {
    field->setText(QString());
}
} // namespace

// The tests share only the host window, which is rebuilt for each of them. Where a test looks at a
// dialog after closing it, the dialog is held in a QPointer, because closing may destroy it;
// "gone" and "hidden" both count as closed.
class TestRecordDialogs : public QObject {
    Q_OBJECT
    std::unique_ptr<QWidget> window;

    // Text of the message bar on the host window, or an empty string when there is none, so a
    // missing message fails the comparison instead of dereferencing null.
    QString messageShown() const {
        MessageBar* bar = MessageBar::current(window.get());
        return bar ? bar->text() : QString();
    }

    // Opens the dialog without blocking, so the caller can go on to type and click. The initial
    // argument is the category of the page behind the dialog, and prefill holds values to restore,
    // under the record's own keys.
    AddPasswordDialog* openAdd(const Categories& categories = kCategories, const QString& initial = {},
                               const QVariantMap& prefill = {}) {
        auto* dialog = new AddPasswordDialog(window.get(), categories, initial, prefill);
        dialog->open();
        return dialog;
    }

    // Here the record comes first so that the categories can default; the constructor takes them
    // the other way round.
    EditPasswordDialog* openEdit(const QVariantMap& record, const Categories& categories = kCategories,
                                 const QVariantMap& prefill = {}) {
        auto* dialog = new EditPasswordDialog(window.get(), categories, record, prefill);
        dialog->open();
        return dialog;
    }

    // Gives the record only when exactly one was handed over. No submission and a double
    // submission both yield an empty map, so the callers' checks for expected values fail on
    // either. The spy is left unchanged and can be read again.
    QVariantMap submittedRecord(QSignalSpy& spy) {
        if (spy.count() != 1)
            return {};
        return spy.first().first().toMap();
    }

private Q_SLOTS:
    // Qt Test runs this before every test function and again for each data row, so no dialog or
    // message carries over from one row to the next.
    void init() {
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        window->show();
        Clock::setTestNow(kNow.toMSecsSinceEpoch());
    }

    // Runs after failed tests too. A failing QCOMPARE or QVERIFY returns from the test at once, so
    // the clock and the skin have to be reset here and not at the end of a test.
    void cleanup() {
        Clock::clearTestNow();
        window.reset();
        SkinProvider::instance().changeSkin(SkinProvider::kDefaultSkinIndex);
    }

    // --- new record ---

    void addHandsOverTheRecordKeyByKey() {
        // The spy stores the signal's arguments itself, so the record can still be read after the
        // create button has closed the dialog.
        QPointer<AddPasswordDialog> dialog = openAdd();
        QSignalSpy spy(dialog.data(), &AddPasswordDialog::submitted);
        RecordForm* form = dialog->form();
        // The name ends in a space, the account starts with one and the password has them on both
        // sides. All are expected back unchanged, so trimming any of them breaks the test.
        typeInto(form->nameField(), QStringLiteral("GitHub "));
        typeInto(form->accountField(), QStringLiteral(" alice@example.com"));
        typeInto(form->passwordField(), QStringLiteral(" p@ss word "));
        typeInto(form->urlField(), QStringLiteral("https://github.com"));
        // Setting the text whole brings in the line break without pressing Enter;
        // keyboardAndClosing covers that key.
        form->notesField()->setText(QStringLiteral("first\nsecond"));
        form->categoryChoice()->setFocus();
        QTest::keyClick(form->categoryChoice(), Qt::Key_Down); // from "网站" to "银行"

        QTest::mouseClick(dialog->createButton(), Qt::LeftButton);

        // The id is the frozen clock's milliseconds since the epoch as decimal text, and both
        // times are that same moment, so a new record starts with equal creation and update times.
        const QVariantMap expected{
            {QStringLiteral("id"), QString::number(kNow.toMSecsSinceEpoch())},
            {QStringLiteral("name"), QStringLiteral("GitHub ")},
            {QStringLiteral("account"), QStringLiteral(" alice@example.com")},
            {QStringLiteral("realPassword"), QStringLiteral(" p@ss word ")},
            {QStringLiteral("url"), QStringLiteral("https://github.com")},
            {QStringLiteral("notes"), QStringLiteral("first\nsecond")},
            {QStringLiteral("category_id"), QStringLiteral("c2")},
            {QStringLiteral("createdTime"), kNowText},
            {QStringLiteral("updateTime"), kNowText},
            {QStringLiteral("liked"), false},
            {QStringLiteral("isPrivate"), false},
            {QStringLiteral("sort_order"), 0},
        };
        const QVariantMap record = submittedRecord(spy);
        // A QVariantMap returns its keys sorted, so this compares the two sets whatever the
        // insertion order and catches extra keys as well as missing ones.
        QCOMPARE(record.keys(), expected.keys()); // no "password", "pinned" or "totp_secret"
        for (const QString& key : expected.keys()) {
            // The type is compared separately because QVariant equality converts between numbers
            // and bool: a liked of 0 would equal false and pass the next check alone.
            QCOMPARE(record.value(key).typeId(), expected.value(key).typeId());
            QCOMPARE(record.value(key), expected.value(key));
        }
        QVERIFY(!dialog || !dialog->isVisible()); // closed at once
    }

    // Both halves use one dialog: the refused click must leave it open and usable, so the second
    // click brings the spy's count to exactly 1.
    void addNeedsANameOnly() {
        QPointer<AddPasswordDialog> dialog = openAdd();
        QSignalSpy spy(dialog.data(), &AddPasswordDialog::submitted);
        typeInto(dialog->form()->accountField(), QStringLiteral("alice"));

        QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
        QCOMPARE(spy.count(), 0);
        QVERIFY(dialog && dialog->isVisible());
        // The message is looked up on the host window, not on the dialog.
        QCOMPARE(messageShown(), QStringLiteral("请输入名称"));
        QCOMPARE(MessageBar::current(window.get())->durationMs(), MessageBar::kDurationMs);
        // The line above only ties the bar to the constant; this one fixes the constant's value.
        QCOMPARE(MessageBar::kDurationMs, 4000);
        QCOMPARE(dialog->form()->accountField()->text(), QStringLiteral("alice")); // kept as typed

        // One space is a name; account, password, address and notes may stay empty.
        clearField(dialog->form()->accountField());
        typeInto(dialog->form()->nameField(), QStringLiteral(" "));
        QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        const QVariantMap record = submittedRecord(spy);
        QCOMPARE(record.value(QStringLiteral("name")), QVariant(QStringLiteral(" ")));
        // The key has to be present with an empty string. A missing key would give an invalid
        // QVariant, which does not equal one holding a string.
        QCOMPARE(record.value(QStringLiteral("realPassword")), QVariant(QString()));
    }

    // "expected" is the category id handed over, with an invalid QVariant for none, and "offered"
    // lists the names in the drop-down. The two can differ: with only "all" available nothing is
    // offered, yet "all" is still submitted.
    void addInitialCategory_data() {
        QTest::addColumn<Categories>("categories");
        QTest::addColumn<QString>("pageCategory");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<QStringList>("offered");

        QTest::newRow("no categories") << Categories{} << QString() << QVariant() << QStringList{};
        QTest::newRow("first after all") << kCategories << QString() << QVariant(QStringLiteral("c1"))
                                         << QStringList{QStringLiteral("网站"), QStringLiteral("银行")};
        // The page's category c2 does not decide the preselection; the first entry after "all",
        // c1, still wins.
        QTest::newRow("page shows another tab")
            << kCategories << QStringLiteral("c2") << QVariant(QStringLiteral("c1"))
            << QStringList{QStringLiteral("网站"), QStringLiteral("银行")};
        // With the order c2, all, c1 the default is c2: what counts is the first entry that is not
        // "all", not a fixed position.
        QTest::newRow("all not first")
            << Categories{kCategories.at(2), kCategories.at(0), kCategories.at(1)} << QString()
            << QVariant(QStringLiteral("c2")) << QStringList{QStringLiteral("银行"), QStringLiteral("网站")};
        QTest::newRow("only all") << Categories{kCategories.at(0)} << QString()
                                  << QVariant(QStringLiteral("all")) << QStringList{};
    }

    // Checks the same default twice, first as the drop-down shows it and then as the submitted
    // record carries it.
    void addInitialCategory() {
        QFETCH(Categories, categories);
        QFETCH(QString, pageCategory);
        QFETCH(QVariant, expected);
        QFETCH(QStringList, offered);

        AddPasswordDialog* dialog = openAdd(categories, pageCategory);
        QSignalSpy spy(dialog, &AddPasswordDialog::submitted);
        CategoryChoice* choice = dialog->form()->categoryChoice();
        QStringList entries;
        for (int i = 0; i < choice->count(); ++i)
            entries << choice->itemText(i);
        QCOMPARE(entries, offered); // "all" is never offered
        // The choice shows the preselected entry, or its hint when that is not offered.
        QCOMPARE(choice->currentIndex() >= 0 ? QVariant(choice->currentData()) : QVariant(),
                 offered.isEmpty() ? QVariant() : expected);

        // Without a name the submission would be refused and there would be no record to inspect.
        typeInto(dialog->form()->nameField(), QStringLiteral("n"));
        dialog->submit();
        const QVariantMap record = submittedRecord(spy);
        // The key must be there even when its value is null. This also catches a submission that
        // never happened, since an empty map would pass the null comparison below in the row
        // without categories.
        QVERIFY(record.contains(QStringLiteral("category_id")));
        QCOMPARE(record.value(QStringLiteral("category_id")).isNull(), expected.isNull());
        if (!expected.isNull())
            QCOMPARE(record.value(QStringLiteral("category_id")).toString(), expected.toString());
    }

    // The prefill names c2 while the default would be c1, so the category shown proves that the
    // prefill takes precedence. It also brings a name, so the dialog can be submitted without
    // typing.
    void addPrefillRestoresWhatWasTyped() {
        const QVariantMap prefill{{QStringLiteral("name"), QStringLiteral("Mail")},
                                  {QStringLiteral("account"), QStringLiteral("bob")},
                                  {QStringLiteral("realPassword"), QStringLiteral("pw")},
                                  {QStringLiteral("url"), QStringLiteral("mail.example")},
                                  {QStringLiteral("notes"), QStringLiteral("a\nb")},
                                  {QStringLiteral("category_id"), QStringLiteral("c2")}};
        AddPasswordDialog* dialog = openAdd(kCategories, {}, prefill);
        QSignalSpy spy(dialog, &AddPasswordDialog::submitted);
        QCOMPARE(dialog->form()->passwordField()->text(), QStringLiteral("pw"));
        QVERIFY(dialog->form()->passwordField()->isObscured());
        QCOMPARE(dialog->form()->categoryChoice()->currentText(), QStringLiteral("银行"));
        dialog->submit();
        const QVariantMap record = submittedRecord(spy);
        for (const QString& key : prefill.keys())
            QCOMPARE(record.value(key), prefill.value(key));
    }

    void keyboardAndClosing() {
        // Enter in a field creates; Escape, the cross and a click outside hand nothing over (Escape
        // and the click, once the question about the typed text is answered with discarding).
        QPointer<AddPasswordDialog> dialog = openAdd();
        // One Return press must create exactly one record; a key handled by both the field and the
        // dialog would count 2.
        QSignalSpy spy(dialog.data(), &AddPasswordDialog::submitted);
        typeInto(dialog->form()->nameField(), QStringLiteral("n"));
        QTest::keyClick(dialog->form()->nameField()->editor(), Qt::Key_Return);
        QCOMPARE(spy.count(), 1);

        // Way 0 is Escape, way 1 the cross and way 2 a click near the dialog's corner, outside its
        // card. Each gets a new dialog with typed text.
        for (int way = 0; way < 3; ++way) {
            QPointer<AddPasswordDialog> other = openAdd();
            QSignalSpy otherSpy(other.data(), &AddPasswordDialog::submitted);
            typeInto(other->form()->nameField(), QStringLiteral("n"));
            // The cross closes without asking. An answer preset for it would stay untaken and be
            // used up by a later question.
            if (way != 1)
                NextAnswer::set(true);
            if (way == 0)
                QTest::keyClick(other->form()->nameField()->editor(), Qt::Key_Escape);
            else if (way == 1)
                QTest::mouseClick(other->closeButton(), Qt::LeftButton);
            else
                QTest::mouseClick(other.data(), Qt::LeftButton, {}, QPoint(3, 3));
            // Checked without waiting, so the dialog has to be closed by the time the key press or
            // click returns. The number in the failure message is the way that failed.
            QVERIFY2(!other || !other->isVisible(), qPrintable(QString::number(way)));
            QCOMPARE(otherSpy.count(), 0);
        }

        // Shift+Enter breaks the line of a growing field; Enter in the notes does too.
        AddPasswordDialog* third = openAdd();
        QSignalSpy thirdSpy(third, &AddPasswordDialog::submitted);
        typeInto(third->form()->nameField(), QStringLiteral("a"));
        QTest::keyClick(third->form()->nameField()->editor(), Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(third->form()->nameField()->editor(), QStringLiteral("b"));
        typeInto(third->form()->notesField(), QStringLiteral("x"));
        QTest::keyClick(third->form()->notesField()->editor(), Qt::Key_Return);
        QTest::keyClicks(third->form()->notesField()->editor(), QStringLiteral("y"));
        // Neither Shift+Enter in the name nor plain Enter in the notes may have submitted by now.
        QCOMPARE(thirdSpy.count(), 0);
        // Plain Enter breaks the line in the notes, so Ctrl+Enter is the key that submits from
        // there.
        QTest::keyClick(third->form()->notesField()->editor(), Qt::Key_Return, Qt::ControlModifier);
        const QVariantMap record = submittedRecord(thirdSpy);
        QCOMPARE(record.value(QStringLiteral("name")).toString(), QStringLiteral("a\nb"));
        QCOMPARE(record.value(QStringLiteral("notes")).toString(), QStringLiteral("x\ny"));
    }

    // A dialog holding typed input asks before Escape or a click outside throws it away; keeping
    // it leaves the dialog and the input as they were. One with nothing changed closes at once.
    void closingWithChangesAsksFirst_data() {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("escape"); // else a click outside the card
        QTest::newRow("new record, Escape") << false << true;
        QTest::newRow("new record, click outside") << false << false;
        QTest::newRow("edit, Escape") << true << true;
        QTest::newRow("edit, click outside") << true << false;
    }

    // Goes through three closings: an unchanged dialog, a changed one whose question is answered
    // with keeping, and the same dialog again with discarding.
    void closingWithChangesAsksFirst() {
        QFETCH(bool, edit);
        QFETCH(bool, escape);
        // The cast gives both branches a common type; two unrelated derived pointers cannot meet
        // in one conditional expression.
        auto open = [&]() -> SubmitDialog* {
            return edit ? static_cast<SubmitDialog*>(openEdit(storedRecord())) : openAdd();
        };
        // Tries the new-record dialog first and takes everything else for an edit dialog. The
        // second cast is used without a null check, so a third dialog type has to be added here
        // before it is passed in.
        auto form = [](SubmitDialog* dialog) {
            auto* add = qobject_cast<AddPasswordDialog*>(dialog);
            return add ? add->form() : qobject_cast<EditPasswordDialog*>(dialog)->form();
        };
        // Escape goes to the name field's editor, where a user's focus would be, while the click
        // goes to the dialog itself at a point outside the card.
        auto close = [&](SubmitDialog* dialog) {
            if (escape)
                QTest::keyClick(form(dialog)->nameField()->editor(), Qt::Key_Escape);
            else
                QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
        };
        // Nothing changed: closed without a question (the preset answer stays untaken).
        QPointer<SubmitDialog> untouched = open();
        // The preset is "keep editing" on purpose: if the dialog asked after all, it would stay
        // open and the answer would be gone, so both checks below would fail.
        NextAnswer::set(false);
        close(untouched);
        QTRY_VERIFY(!untouched || !untouched->isVisible());
        QCOMPARE(NextAnswer::take(), std::optional<bool>(false));

        QPointer<SubmitDialog> dialog = open();
        typeInto(form(dialog)->notesField(), QStringLiteral("typed"));
        NextAnswer::set(false); // keep editing
        close(dialog);
        // Lets a close that was only queued take effect, so the dialog is not found open merely
        // because the check came too early.
        QCoreApplication::processEvents();
        QVERIFY(dialog && dialog->isVisible());
        // Only the ending is compared because the edit dialog starts with notes: "work" becomes
        // "worktyped", while a new record holds just "typed".
        QVERIFY(form(dialog)->notesField()->text().endsWith(QStringLiteral("typed")));
        // The preset has been used up, which proves that the question was really asked and the
        // dialog did not simply ignore the key or click.
        QCOMPARE(NextAnswer::take(), std::nullopt);
        NextAnswer::set(true); // discard
        close(dialog);
        QTRY_VERIFY(!dialog || !dialog->isVisible());
    }

    // The button's accessible name tells what the next click does, not the current state: it
    // offers showing while the text is masked and hiding while it is plain.
    void passwordEyeFlipsTheMask() {
        AddPasswordDialog* dialog = openAdd();
        RecordTextField* password = dialog->form()->passwordField();
        typeInto(password, QStringLiteral("abc"));
        QCOMPARE(password->lineEdit()->echoMode(), QLineEdit::Password);
        QCOMPARE(password->eyeButton()->accessibleName(), QStringLiteral("显示密码"));
        QTest::mouseClick(password->eyeButton(), Qt::LeftButton);
        QCOMPARE(password->lineEdit()->echoMode(), QLineEdit::Normal);
        QCOMPARE(password->eyeButton()->accessibleName(), QStringLiteral("隐藏密码"));
        QTest::mouseClick(password->eyeButton(), Qt::LeftButton);
        QVERIFY(password->isObscured());
        QCOMPARE(dialog->closeButton()->accessibleName(), QStringLiteral("关闭"));
    }

    // --- edit ---

    void editHandsOverTheChangedRecord() {
        // Capturing starts before the dialog opens, so the exact comparison at the end also rules
        // out lines printed while it opens.
        ConsoleCapture console;
        QPointer<EditPasswordDialog> dialog = openEdit(storedRecord());
        QSignalSpy spy(dialog.data(), &EditPasswordDialog::submitted);
        RecordForm* form = dialog->form();
        QCOMPARE(form->nameField()->text(), QStringLiteral("GitHub"));
        QCOMPARE(form->accountField()->text(), QStringLiteral("alice"));
        QCOMPARE(form->passwordField()->text(), QStringLiteral("s3cret"));
        QVERIFY(form->passwordField()->isObscured());
        QCOMPARE(form->notesField()->textEdit()->placeholderText(), QStringLiteral("请输入备注"));
        QCOMPARE(form->categoryChoice()->currentText(), QStringLiteral("银行"));

        typeInto(form->nameField(), QStringLiteral(" Enterprise"));
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);

        // The stored record has no type or isPrivate, so the defaults appear here. The creation
        // time comes back exactly as stored, "T" included, while the update time is replaced by
        // the frozen clock.
        const QVariantMap expected{
            {QStringLiteral("id"), QStringLiteral("1700000000000")},
            {QStringLiteral("name"), QStringLiteral("GitHub Enterprise")},
            {QStringLiteral("account"), QStringLiteral("alice")},
            {QStringLiteral("realPassword"), QStringLiteral("s3cret")},
            {QStringLiteral("url"), QStringLiteral("github.com")},
            {QStringLiteral("notes"), QStringLiteral("work")},
            {QStringLiteral("type"), QStringLiteral("网站密码")},
            {QStringLiteral("category_id"), QStringLiteral("c2")},
            {QStringLiteral("createdTime"), QStringLiteral("2023-01-02T03:04:05")},
            {QStringLiteral("updateTime"), kNowText},
            {QStringLiteral("isPrivate"), false},
            {QStringLiteral("passwordChanged"), false},
        };
        const QVariantMap record = submittedRecord(spy);
        // liked, sort_order, pinned and totp_secret stay out, so the update leaves them as stored.
        QCOMPARE(record.keys(), expected.keys());
        for (const QString& key : expected.keys())
            QCOMPARE(record.value(key), expected.value(key));
        QVERIFY(!dialog || !dialog->isVisible());

        // The full list is compared, so any further output, such as the account or password, fails
        // the test.
        QCOMPARE(console.lines(),
                 (QStringList{QStringLiteral("保存按钮被点击"), QStringLiteral("名称: GitHub Enterprise")}));
    }

    // Unlike the name, these two may be emptied. Going from "s3cret" to an empty password counts
    // as a change, so passwordChanged must be true.
    void editAcceptsEmptyAccountAndPassword() {
        EditPasswordDialog* dialog = openEdit(storedRecord());
        QSignalSpy spy(dialog, &EditPasswordDialog::submitted);
        clearField(dialog->form()->accountField());
        clearField(dialog->form()->passwordField());
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        const QVariantMap record = submittedRecord(spy);
        QCOMPARE(record.value(QStringLiteral("account")), QVariant(QString()));
        QCOMPARE(record.value(QStringLiteral("realPassword")), QVariant(QString()));
        QCOMPARE(record.value(QStringLiteral("passwordChanged")), QVariant(true));
    }

    // Name and account are both cleared, but the message asks for the name alone. The same dialog
    // is then completed and saved.
    void editNeedsAName() {
        ConsoleCapture console;
        QPointer<EditPasswordDialog> dialog = openEdit(storedRecord());
        QSignalSpy spy(dialog.data(), &EditPasswordDialog::submitted);
        clearField(dialog->form()->nameField());
        clearField(dialog->form()->accountField());
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QCOMPARE(spy.count(), 0);
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(messageShown(), QStringLiteral("请输入名称"));
        // The edit dialog shows this message for 1200 ms, whereas the new-record dialog uses the
        // bar's default of 4000 ms.
        QCOMPARE(MessageBar::current(window.get())->durationMs(), 1200);
        QCOMPARE(dialog->form()->passwordField()->text(), QStringLiteral("s3cret"));
        // Console lines on every click, never the account.
        QCOMPARE(console.lines().value(0), QStringLiteral("保存按钮被点击"));
        // The account is typed again so that the loop below has something to find if a successful
        // save printed it.
        typeInto(dialog->form()->accountField(), QStringLiteral("alice"));
        typeInto(dialog->form()->nameField(), QStringLiteral("n"));
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        for (const QString& line : console.lines())
            QVERIFY2(!line.contains(QStringLiteral("alice")) && !line.contains(QStringLiteral("s3cret")),
                     qPrintable(line));
    }

    // An invalid QVariant under "stored" means the record has no realPassword key at all, and
    // under "prefilled" that nothing is restored.
    void editPasswordChanged_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("typed"); // what the field holds at save; "-" leaves it alone
        QTest::addColumn<QVariant>("prefilled");
        QTest::addColumn<bool>("changed");
        // A stored text that did not decrypt stays as stored unless the user changes it.
        const QString cipher = QStringLiteral("v1:AAAAAAAAAAAAAAAA:BBBB");
        QTest::newRow("untouched") << QVariant(QStringLiteral("pw")) << "-" << QVariant() << false;
        QTest::newRow("undecryptable, untouched") << QVariant(cipher) << "-" << QVariant() << false;
        QTest::newRow("retyped the same") << QVariant(QStringLiteral("pw")) << "pw" << QVariant() << false;
        QTest::newRow("changed") << QVariant(QStringLiteral("pw")) << "pw2" << QVariant() << true;
        QTest::newRow("missing, typed") << QVariant() << "new" << QVariant() << true;
        QTest::newRow("missing, untouched") << QVariant() << "-" << QVariant() << false;
        // The comparison is with the stored password, not with what the dialog first showed:
        // restored "pw2" against stored "pw" is a change even if the user touches nothing.
        QTest::newRow("prefilled after a failed save")
            << QVariant(QStringLiteral("pw")) << "-" << QVariant(QStringLiteral("pw2")) << true;
        QTest::newRow("prefilled with the stored one")
            << QVariant(QStringLiteral("pw")) << "-" << QVariant(QStringLiteral("pw")) << false;
    }

    void editPasswordChanged() {
        QFETCH(QVariant, stored);
        QFETCH(QString, typed);
        QFETCH(QVariant, prefilled);
        QFETCH(bool, changed);
        QVariantMap record = storedRecord();
        // Removed first so that the rows without a stored password get a record where the key is
        // missing, not one with an empty value.
        record.remove(QStringLiteral("realPassword"));
        if (!stored.isNull())
            record.insert(QStringLiteral("realPassword"), stored);
        QVariantMap prefill;
        if (!prefilled.isNull())
            prefill.insert(QStringLiteral("realPassword"), prefilled);
        EditPasswordDialog* dialog = openEdit(record, kCategories, prefill);
        QSignalSpy spy(dialog, &EditPasswordDialog::submitted);
        // A prefilled password is shown in preference to the stored one; when both are missing the
        // field is empty.
        const QString shown = prefilled.isNull() ? stored.toString() : prefilled.toString();
        QCOMPARE(dialog->form()->passwordField()->text(), shown);
        // The text is replaced, not typed: key presses would add to it and turn "pw" into "pwpw2".
        if (typed != QLatin1String("-"))
            dialog->form()->passwordField()->setText(typed);
        dialog->submit();
        const QVariantMap result = submittedRecord(spy);
        QCOMPARE(result.value(QStringLiteral("passwordChanged")), QVariant(changed));
        // The password is handed over even when unchanged, so whoever receives the record has to
        // look at passwordChanged to tell the cases apart.
        QCOMPARE(result.value(QStringLiteral("realPassword")).toString(),
                 typed == QLatin1String("-") ? shown : typed);
    }

    // The record's own category is kept if it is still offered, otherwise the first offered one is
    // taken. With no categories at all the stored id survives, even one that no longer exists, and
    // with only "all" the result is "all".
    void editInitialCategory_data() {
        QTest::addColumn<Categories>("categories");
        QTest::addColumn<QVariant>("recordCategory");
        QTest::addColumn<QVariant>("expected");

        QTest::newRow("the record's")
            << kCategories << QVariant(QStringLiteral("c2")) << QVariant(QStringLiteral("c2"));
        QTest::newRow("gone: the first")
            << kCategories << QVariant(QStringLiteral("deleted")) << QVariant(QStringLiteral("c1"));
        QTest::newRow("none: the first") << kCategories << QVariant() << QVariant(QStringLiteral("c1"));
        QTest::newRow("no categories: kept")
            << Categories{} << QVariant(QStringLiteral("deleted")) << QVariant(QStringLiteral("deleted"));
        QTest::newRow("no categories, none") << Categories{} << QVariant() << QVariant();
        QTest::newRow("only all: all") << Categories{kCategories.at(0)} << QVariant(QStringLiteral("x"))
                                       << QVariant(QStringLiteral("all"));
    }

    void editInitialCategory() {
        QFETCH(Categories, categories);
        QFETCH(QVariant, recordCategory);
        QFETCH(QVariant, expected);
        QVariantMap record = storedRecord();
        // Overwrites the c2 of the stored record. For the rows without a category the key stays in
        // the map with an invalid value.
        record.insert(QStringLiteral("category_id"), recordCategory);
        EditPasswordDialog* dialog = openEdit(record, categories);
        QSignalSpy spy(dialog, &EditPasswordDialog::submitted);
        dialog->submit();
        const QVariant saved = submittedRecord(spy).value(QStringLiteral("category_id"));
        QCOMPARE(saved.isNull(), expected.isNull());
        QCOMPARE(saved.toString(), expected.toString());
    }

    // A key present in the prefill wins even when its value is empty: the blank account replaces
    // "alice". realPassword is absent from it, so "s3cret" comes from the record.
    void editPrefillAndType() {
        QVariantMap record = storedRecord();
        record.insert(QStringLiteral("type"), QStringLiteral("银行卡"));
        record.insert(QStringLiteral("isPrivate"), 1);
        const QVariantMap prefill{{QStringLiteral("name"), QStringLiteral("Typed")},
                                  {QStringLiteral("account"), QString()},
                                  {QStringLiteral("url"), QStringLiteral("u")},
                                  {QStringLiteral("notes"), QStringLiteral("n")},
                                  {QStringLiteral("category_id"), QStringLiteral("c1")}};
        EditPasswordDialog* dialog = openEdit(record, kCategories, prefill);
        QSignalSpy spy(dialog, &EditPasswordDialog::submitted);
        dialog->submit();
        const QVariantMap result = submittedRecord(spy);
        for (const QString& key : prefill.keys())
            QCOMPARE(result.value(key), prefill.value(key));
        QCOMPARE(result.value(QStringLiteral("realPassword")), QVariant(QStringLiteral("s3cret")));
        QCOMPARE(result.value(QStringLiteral("type")), QVariant(QStringLiteral("银行卡")));
        // QVariant equality treats 1 and true as equal, so this confirms the value but not its
        // type.
        QCOMPARE(result.value(QStringLiteral("isPrivate")), QVariant(true));
        QCOMPARE(result.value(QStringLiteral("createdTime")), record.value(QStringLiteral("createdTime")));

        // A known type passes through unchanged. Anything else, including a mere beginning of a
        // known name or no value, becomes the default type.
        QCOMPARE(EditPasswordDialog::validType(QStringLiteral("安全笔记")), QStringLiteral("安全笔记"));
        QCOMPARE(EditPasswordDialog::validType(QStringLiteral("网站")), QStringLiteral("网站密码"));
        QCOMPARE(EditPasswordDialog::validType(QVariant()), QStringLiteral("网站密码"));
    }

    // The two columns differ only for years below 1000: 999 stays "999" in the plain form and
    // becomes "0999" in the padded one. Month, day and time have two digits in both.
    void timestamps_data() {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("padded");
        QTest::newRow("leading zeros")
            << QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)) << "2024-01-02 03:04:05"
            << "2024-01-02 03:04:05";
        QTest::newRow("end of year") << QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59))
                                     << "2025-12-31 23:59:59"
                                     << "2025-12-31 23:59:59";
        QTest::newRow("short year") << QDateTime(QDate(999, 3, 4), QTime(5, 6, 7)) << "999-03-04 05:06:07"
                                    << "0999-03-04 05:06:07";
    }

    // The second argument chooses whether the year is padded to four digits.
    void timestamps() {
        QFETCH(QDateTime, time);
        QFETCH(QString, plain);
        QFETCH(QString, padded);
        QCOMPARE(RecordDialogParts::timestamp(time, false), plain);
        QCOMPARE(RecordDialogParts::timestamp(time, true), padded);
    }

    // Requires a contrast of at least 4.5 to 1 for typed text, hints and the create button in each
    // skin. The skin's name is the failure message, as the loop has no data rows to tell skins
    // apart.
    void readableInEverySkin() {
        SkinProvider& skins = SkinProvider::instance();
        for (int index = 0; index < skins.skins().size(); ++index) {
            // The skin is changed before the dialog is opened, so the colours are those of a
            // dialog built under that skin.
            skins.changeSkin(index);
            AddPasswordDialog* dialog = openAdd();
            const QColor card = DialogFrame::cardSurface(currentSkin());
            for (RecordTextField* field : {dialog->form()->nameField(), dialog->form()->passwordField(),
                                           dialog->form()->notesField()}) {
                // The hint colour is first laid over the fill, because a translucent colour has to
                // be measured as it ends up on screen.
                const QColor fill = field->fillColor();
                QVERIFY2(Contrast::ratio(field->textColor(), fill) >= 4.5, qPrintable(currentSkin().name));
                QVERIFY2(Contrast::ratio(Contrast::over(field->hintColor(), fill), fill) >= 4.5,
                         qPrintable(currentSkin().name));
            }
            FlatButton* create = dialog->createButton();
            // Blended in two steps, from the back to the front: the button's fill over the card,
            // then its text over that result. Measuring the raw colours would be wrong for any
            // translucent one.
            const QColor buttonFill = Contrast::over(create->fill(), card);
            QVERIFY2(Contrast::ratio(Contrast::over(create->textColor(), buttonFill), buttonFill) >= 4.5,
                     qPrintable(currentSkin().name));
            // Closes this skin's dialog before the next is opened, so they do not pile up on the
            // window.
            dialog->dismiss();
        }
    }
};

// Supplies main with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestRecordDialogs)
#include "tst_record_dialogs.moc"
