/*
 * Drives the dialog that binds, edits or clears a TOTP secret through its own field and buttons,
 * and watches what it reports by its submitted signal. Text goes from the field through trimming,
 * address parsing and validation to that signal; a refused text leaves the dialog open and the
 * text untouched. Refusals show in two places: a bad key in the dialog's error label, an
 * unsupported address in the message bar of the window. The QR tests run a picture through the
 * real decoder and need the qrencode program. Each test has a fresh window, while the temporary
 * directory is shared.
 */
#include "desktop/file_dialogs.h"
#include "pages/content/totp_bind_dialog.h"
#include "widgets/flat_button.h"
#include "widgets/message_bar.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// 16 characters or 10 bytes, exactly the shortest key the dialog accepts.
const QString kSecret = QStringLiteral("JBFHX9CSUMMI2IFV");
const QString kMigrationRefused = QStringLiteral("不支持批量迁移二维码，请在验证器中逐个导出账号的二维码");
const QString kParametersRefused = QStringLiteral("不支持的 TOTP 参数，仅支持 SHA1、6 位、30 秒");
} // namespace

class TestTotpBindDialog : public QObject {
    Q_OBJECT
    std::unique_ptr<QWidget> window;
    QTemporaryDir dir;

    // Nothing here deletes the dialog: it is handed the window, which cleanup destroys. A dialog
    // may also go away once it closes, so tests that look at it afterwards hold it in a QPointer.
    TotpBindDialog* openDialog(const QString& current) {
        auto* dialog = new TotpBindDialog(window.get(), current);
        dialog->open();
        return dialog;
    }

    // Without a bar the result is an empty string, so "no message" can be compared like any other
    // text.
    QString messageShown() const {
        MessageBar* bar = MessageBar::current(window.get());
        return bar ? bar->text() : QString();
    }

    // A QR code made by qrencode, as PNG.
    QString qrPng(const QString& name, const QString& text) {
        const QString path = dir.filePath(name);
        QProcess process;
        process.start(QStringLiteral("qrencode"),
                      {QStringLiteral("-s"), QStringLiteral("4"), QStringLiteral("-o"), path, text});
        // An empty path tells the caller that qrencode is missing, failed or took longer than 30
        // seconds.
        if (!process.waitForFinished(30000) || process.exitCode() != 0)
            return {};
        return path;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void init() {
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        window->show();
    }

    void cleanup() { window.reset(); }

    void titleAndActions_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("offersClear");
        // Plain literals are stored as QString by the test data stream, so they suit these
        // columns, and "" compares equal to a null QString.
        QTest::newRow("nothing bound") << ""
                                       << "添加 TOTP 密钥" << false;
        QTest::newRow("bound") << kSecret << "编辑 TOTP 密钥" << true;
    }

    void titleAndActions() {
        QFETCH(QString, current);
        QFETCH(QString, title);
        QFETCH(bool, offersClear);
        TotpBindDialog* dialog = openDialog(current);
        QCOMPARE(dialog->title(), title);
        QCOMPARE(dialog->secretEdit()->text(), current);
        QCOMPARE(dialog->secretEdit()->echoMode(), QLineEdit::Normal);
        QCOMPARE(dialog->secretEdit()->placeholderText(), QStringLiteral("输入 Base32 格式的 TOTP 密钥"));
        // With nothing bound the clear button does not exist at all: clearButton() returns null,
        // it is not just hidden.
        QCOMPARE(dialog->clearButton() != nullptr, offersClear);
        QCOMPARE(dialog->qrButton()->text(), QStringLiteral("通过二维码识别"));
        QCOMPARE(dialog->cancelButton()->text(), QStringLiteral("取消"));
        QCOMPARE(dialog->saveButton()->text(), QStringLiteral("保存"));
    }

    void save_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("secret");
        QTest::newRow("compact") << kSecret << kSecret;
        // Only the outer white space goes; spaces between the groups stay in the saved secret, in
        // upper case.
        QTest::newRow("lower case, spaces around and inside") << "  jbsw y3dp ehpk 3pxp \t"
                                                              << "JBSW Y3DP EHPK 3PXP";
        QTest::newRow("padding kept") << "jbswy3dpehpk3pxp===="
                                      << "JBFHX9CSUMMI2IFV====";
        QTest::newRow("empty unbinds") << ""
                                       << "";
        // Trimming comes before the test for an empty text, so spaces alone unbind instead of
        // being refused as too short.
        QTest::newRow("only spaces unbinds") << "   "
                                             << "";
        // The address is recognised in spite of the spaces around it, and only its secret is
        // submitted: percent-decoded, so %20 becomes a space, and in upper case.
        QTest::newRow("authenticator address")
            << " otpauth://totp/GitHub:alice?secret=jbswy3dp%20ehpk3pxp&issuer=GitHub "
            << "JBSWY3DP EHPK3PXP";
    }

    void save() {
        QFETCH(QString, typed);
        QFETCH(QString, secret);
        QPointer<TotpBindDialog> dialog = openDialog(QString());
        QSignalSpy spy(dialog.data(), &TotpBindDialog::submitted);
        dialog->secretEdit()->setText(typed);
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().first().toString(), secret);
        // After a save the dialog may be deleted already or only hidden; the QPointer turns null
        // in the first case, so both are accepted.
        QVERIFY(!dialog || !dialog->isVisible());
    }

    void secretThatIsNoKeyIsRefused_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        const QString notBase32 = QStringLiteral("密钥不是有效的 Base32 格式，只能包含字母 A-Z 和数字 2-7");
        const QString tooShort = QStringLiteral("密钥太短，至少需要 16 个 Base32 字符");
        // This text is also shorter than 16 characters, but the message about the alphabet wins.
        QTest::newRow("punctuation") << "not-base32!" << notBase32;
        QTest::newRow("digits 0, 1, 8 and 9") << "JBSWY3DPEHPK3PX0" << notBase32;
        // Padding is accepted at the end only. The dialog is stricter here than
        // TotpUtil::_base32Decode, which skips such characters.
        QTest::newRow("padding inside") << "JBSWY3DP=EHPK3PXP" << notBase32;
        QTest::newRow("Chinese") << "JBFHX9CSUMMI2IFV密钥" << notBase32;
        // The space does not count, which leaves 15 characters or 75 bits: 9 whole bytes, one
        // short of the minimum.
        QTest::newRow("9 bytes") << "JBSWY3DP EHPK3PX" << tooShort;
        // Trailing padding is valid in form but adds no characters, so this counts as length 0 and
        // not as a wrong alphabet.
        QTest::newRow("padding only") << "====" << tooShort;
        // The length rule applies to the secret taken out of the address, here 4 characters, not
        // to the long address.
        QTest::newRow("address with a short secret") << "otpauth://totp/x?secret=ABCD" << tooShort;
    }

    void secretThatIsNoKeyIsRefused() {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        TotpBindDialog* dialog = openDialog(QString());
        QSignalSpy spy(dialog, &TotpBindDialog::submitted);
        dialog->secretEdit()->setText(typed);
        // Typing alone raises no error; the text is judged when it is saved.
        QCOMPARE(dialog->errorText(), QString());
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QCOMPARE(spy.count(), 0);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->errorText(), message);
        QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("secretError"))->isVisible());
        QCOMPARE(dialog->secretEdit()->text(), typed);
        // Mending the text takes the message away and saves.
        dialog->secretEdit()->setText(kSecret);
        QCOMPARE(dialog->errorText(), QString());
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().first().toString(), kSecret);
    }

    void refusedAddressKeepsTheDialogOpen_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("migration") << "otpauth-migration://offline?data=CjEKCkhlbGxv" << kMigrationRefused;
        // The secret is too short as well, yet the message names the parameters: they are checked
        // before the key.
        QTest::newRow("eight digits") << "otpauth://totp/x?secret=ABC&digits=8" << kParametersRefused;
    }

    void refusedAddressKeepsTheDialogOpen() {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        TotpBindDialog* dialog = openDialog(kSecret);
        QSignalSpy spy(dialog, &TotpBindDialog::submitted);
        dialog->secretEdit()->setText(typed);
        dialog->secretEdit()->setFocus();
        QTest::keyClick(dialog->secretEdit(), Qt::Key_Return); // Enter saves, like the button
        QCOMPARE(spy.count(), 0);
        QVERIFY(dialog->isVisible());
        // This refusal goes to the window's message bar, unlike the errors about the key itself.
        QCOMPARE(messageShown(), message);
        QCOMPARE(dialog->secretEdit()->text(), typed);
    }

    void clearCancelAndEscape() {
        TotpBindDialog* dialog = openDialog(kSecret);
        QSignalSpy spy(dialog, &TotpBindDialog::submitted);
        QTest::mouseClick(dialog->clearButton(), Qt::LeftButton);
        QCOMPARE(dialog->secretEdit()->text(), QString());
        QVERIFY(dialog->isVisible()); // nothing written before "保存"
        // The title tells what was bound when the dialog opened, so emptying the field does not
        // turn it into the one for adding.
        QCOMPARE(dialog->title(), QStringLiteral("编辑 TOTP 密钥"));
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        // Saving the emptied field submits an empty secret, which is how a binding is removed.
        QCOMPARE(spy.first().first().toString(), QString());

        for (bool escape : {false, true}) {
            QPointer<TotpBindDialog> other = openDialog(kSecret);
            QSignalSpy otherSpy(other.data(), &TotpBindDialog::submitted);
            // An edited text makes sure that leaving drops the change instead of submitting it.
            other->secretEdit()->setText(QStringLiteral("ABCD"));
            if (escape)
                QTest::keyClick(other->secretEdit(), Qt::Key_Escape);
            else
                QTest::mouseClick(other->cancelButton(), Qt::LeftButton);
            QVERIFY(!other || !other->isVisible());
            QCOMPARE(otherSpy.count(), 0);
        }
    }

    void qrPick_data() {
        QTest::addColumn<QString>("code"); // text of the QR code; empty: the picture is no QR code
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        // Has to equal the text that qrPick opens the dialog with; a row expecting it says that
        // the pick left the field alone.
        const QString before = QStringLiteral("OLDVALUE");
        QTest::newRow("plain secret") << kSecret << kSecret << "";
        QTest::newRow("authenticator address")
            << "otpauth://totp/Example:alice%40example.com?secret=JBFHX9CSUMMI2IFV&issuer=Example" << kSecret
            << "";
        // %59 is Y and %33 is 3, which gives JBSWY3DP. Eight characters are too few to save, but a
        // pick only fills the field and does not apply that rule.
        QTest::newRow("address with percent-encoded secret")
            << "otpauth://totp/x?secret=JBSW%59%33DP&period=30"
            << "JBSWY3DP"
            << "";
        // Only authenticator addresses are taken apart; in other text a "secret=" parameter has no
        // meaning and everything goes into the field.
        QTest::newRow("other text whole") << "https://example.com/setup?secret=ABC&x=1"
                                          << "https://example.com/setup?secret=ABC&x=1"
                                          << "";
        QTest::newRow("migration refused")
            << "otpauth-migration://offline?data=CjEKCkhlbGxv" << before << kMigrationRefused;
        QTest::newRow("SHA256 refused")
            << "otpauth://totp/x?secret=ABC&algorithm=SHA256" << before << kParametersRefused;
        QTest::newRow("no QR code") << "" << before << "";
    }

    void qrPick() {
        QFETCH(QString, code);
        QFETCH(QString, field);
        QFETCH(QString, message);
        QString path;
        if (code.isEmpty()) {
            path = dir.filePath(QStringLiteral("not-an-image.png"));
            // The file is closed at the end of this block, so its text is on disk before the
            // dialog reads it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("no picture here");
        } else {
            path = qrPng(QStringLiteral("code.png"), code);
            QVERIFY(!path.isEmpty());
        }
        TotpBindDialog* dialog = openDialog(QStringLiteral("OLDVALUE"));
        // Has to exist before the click, because the signal can be emitted while the click is
        // still being handled.
        QSignalSpy finished(dialog, &TotpBindDialog::qrPickFinished);
        // Sets the answer of the file dialog in advance, so that the click does not wait for a
        // user.
        FileDialogs::setNextFileName(path);
        QTest::mouseClick(dialog->qrButton(), Qt::LeftButton);
        // One pick at a time: the button stays off until the decode is done (a small picture may
        // already be decoded when the click returns).
        QVERIFY(finished.count() == 1 || !dialog->qrButton()->isEnabled());
        // wait() looks only for a further signal and would time out if the one signal had already
        // come, hence the count first.
        QVERIFY(finished.count() == 1 || finished.wait(20000));
        QVERIFY(dialog->qrButton()->isEnabled());
        QCOMPARE(dialog->secretEdit()->text(), field);
        QCOMPARE(messageShown(), message);
    }

    void qrPickCancelled() {
        TotpBindDialog* dialog = openDialog(kSecret);
        QSignalSpy finished(dialog, &TotpBindDialog::qrPickFinished);
        // An empty name stands for a cancelled file dialog.
        FileDialogs::setNextFileName(QString());
        QTest::mouseClick(dialog->qrButton(), Qt::LeftButton);
        // The finished signal comes after a cancelled pick too, so code waiting for it is not left
        // hanging.
        QVERIFY(finished.count() == 1 || finished.wait(20000));
        QCOMPARE(dialog->secretEdit()->text(), kSecret);
        QCOMPARE(messageShown(), QString());
    }
};

QTEST_MAIN(TestTotpBindDialog)
#include "tst_totp_bind_dialog.moc"
