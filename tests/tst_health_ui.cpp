// What the user sees of the health check, the strength meter and the backups: the health page's
// summary and findings, the meter and "生成" in the record form, the meter on the master password
// page, and taking and restoring a snapshot from the backups dialog.
#include "core/backup/vault_backups.h"
#include "core/category_provider.h"
#include "core/database/db_helper.h"
#include "pages/app_root.h"
#include "pages/backups_dialog.h"
#include "pages/content/record_form.h"
#include "pages/health_page.h"
#include "pages/master_password_page.h"
#include "utils/crypto_util.h"
#include "utils/device_key.h"
#include "utils/generator_choice.h"
#include "widgets/dialog_frame.h"
#include "widgets/flat_button.h"
#include "widgets/next_answer.h"
#include "widgets/password_field.h"
#include "widgets/password_strength_meter.h"

#include "support/await.h"
#include "support/fresh_vault.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

namespace {
// Drives real pages and dialogs over a temporary vault and reads back their labels, lists and
// signals. Tests that touch the database open a FreshVault first, then make sure a device key
// exists, because this helper seals each password with CryptoUtil::encrypt before inserting the
// record. Asynchronous calls are awaited one by one, so each step sees the finished result of the
// one before. The form and master password tests need no vault, but the form test changes the
// shared generator choice and sets it back to defaults.
void addRecord(const QString& id, const QString& password, const QString& url = {}) {
    const QString sealed = await(CryptoUtil::encrypt(password));
    await(DBHelper::insertPassword({{"id", id},
                                    {"name", QStringLiteral("site ") + id},
                                    {"account", QStringLiteral("me")},
                                    {"password", sealed},
                                    {"url", url},
                                    {"updateTime", QStringLiteral("2026-01-01 10:00:00")}}));
}
} // namespace

class TestHealthUi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        AppRoot::applyTheme();
        AppRoot::registerStateObjects();
    }

    void healthPageListsFindings() {
        FreshVault fresh;
        await(DeviceKeyManager::getOrCreateKey());
        addRecord(QStringLiteral("a"), QStringLiteral("woaini1314"), QStringLiteral("http://a.example"));
        addRecord(QStringLiteral("b"), QStringLiteral("woaini1314"));
        addRecord(QStringLiteral("c"), QStringLiteral("k#8Lp2!qZr9@vX4m"));
        HealthPage page;
        QVERIFY(!page.isChecking());
        // The task starts running when it is called, so the page already reports a check in
        // progress before anything awaits it. Awaiting the call directly would leave no moment to
        // observe that state.
        QCoro::Task<void> check = page.runCheck();
        QVERIFY(page.isChecking());
        await(std::move(check));
        QVERIFY(!page.isChecking());
        QVERIFY(page.report().has_value());
        // Records "a" and "b" share one common password, so they count twice over, as two weak and
        // two reused. Only "a" has an http address.
        const QString summary = page.summaryLabel()->text();
        QVERIFY2(summary.contains(QStringLiteral("弱密码 2")), qPrintable(summary));
        QVERIFY(summary.contains(QStringLiteral("重复使用 2")));
        QVERIFY(summary.contains(QStringLiteral("(http) 1")));

        // Every line of a finding names its record and leads to it.
        QListWidget* list = page.findingsList();
        QListWidgetItem* weakLine = nullptr;
        for (int i = 0; i < list->count(); ++i) {
            // Keeps the first match, since both weak records carry the same reason.
            if (list->item(i)->text().contains(QStringLiteral("常见密码")))
                weakLine = weakLine ? weakLine : list->item(i);
        }
        QVERIFY(weakLine);
        // The spy has to exist before the click, as it records only signals sent after it was
        // made.
        QSignalSpy chosen(&page, &HealthPage::recordChosen);
        // Sends the list's own signal instead of simulating a mouse press, so the test doesn't
        // depend on layout or on the page being shown.
        Q_EMIT list->itemClicked(weakLine);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().first().toString(), HealthPage::recordIdOf(weakLine));
        QVERIFY(!HealthPage::recordIdOf(weakLine).isEmpty());
    }

    // A long section lists its first 500 lines and counts the rest; the counts are of the whole.
    void longSectionsCountWhatTheyDoNotList() {
        FreshVault fresh;
        // Opens the database before the raw insert below, which needs the password table to be
        // there already.
        await(DBHelper::database());
        await(DeviceKeyManager::getOrCreateKey());
        QStringList values;
        // One statement inserts all 520 rows with the password as plain text, which avoids sealing
        // and inserting them one at a time. Every record has the same common password, so each is
        // weak and together they form a single reused group.
        for (int i = 0; i < 520; ++i)
            values
                << QStringLiteral("('r%1', 'site %1', 'me', 'woaini1314', 'https://a', '2026-01-01')").arg(i);
        RawDb::execute(fresh.databasePath(),
                       {"INSERT INTO password (id, name, account, password, url, update_time) VALUES " +
                        values.join(',')});
        HealthPage page;
        await(page.runCheck());
        QCOMPARE(page.report()->recordCount, 520);
        QStringList lines;
        for (int i = 0; i < page.findingsList()->count(); ++i)
            lines << page.findingsList()->item(i)->text();
        // 520 findings less the 500 listed leaves 20, once for each of the two sections.
        QCOMPARE(lines.count(QStringLiteral("    … 还有 20 条")), 2); // weak, and reused
        QCOMPARE(lines.first(), QStringLiteral("弱密码 (520)"));
        QCOMPARE(lines.at(501), QStringLiteral("    … 还有 20 条"));
        QCOMPARE(lines.at(502), QStringLiteral("重复使用 (1 组)"));
        QCOMPARE(lines.size(), 2 * (1 + 500 + 1));
    }

    void healthPageSaysWhenTheKeyIsGone() {
        FreshVault fresh;
        await(DeviceKeyManager::getOrCreateKey());
        addRecord(QStringLiteral("a"), QStringLiteral("woaini1314"));
        await(DeviceKeyManager::createKey()); // a new key: the stored password no longer opens
        HealthPage page;
        await(page.runCheck());
        QVERIFY(page.summaryLabel()->text().contains(QStringLiteral("无法解开")));
        // The password is a common one, yet it must not be called weak when it can't be opened.
        QVERIFY(page.summaryLabel()->text().contains(QStringLiteral("弱密码 0")));
    }

    void recordFormMeterAndGenerate() {
        RecordForm form(QStringLiteral("备注"));
        form.passwordField()->setText(QStringLiteral("woaini1314"));
        QCOMPARE(form.strengthMeter()->score(), 0);
        QCOMPARE(form.strengthMeter()->text(), QStringLiteral("强度: 很弱 · 常见密码"));

        // Symbols and capitals are switched off so that the result differs visibly from other
        // settings. This shows that the button follows the stored choice.
        PasswordGenerator::Options options;
        options.length = 20;
        options.symbols = false;
        options.uppercase = false;
        GeneratorChoice::set(options);
        form.generateButton()->click();
        const QString drawn = form.passwordField()->text();
        QCOMPARE(drawn.size(), 20);
        // Every character is checked, because one stray capital or symbol would mean the options
        // were not followed.
        for (QChar c : drawn)
            QVERIFY(c.isLower() || c.isDigit());
        QVERIFY(form.strengthMeter()->score() >= 3);
        // The choice is shared beyond this form, so it goes back to default options before other
        // code reads it.
        GeneratorChoice::set(PasswordGenerator::Options());

        form.passwordField()->setText(QString());
        // An empty field scores -1 and shows no text, which keeps it apart from 0, the score of a
        // very weak password.
        QCOMPARE(form.strengthMeter()->score(), -1);
        QCOMPARE(form.strengthMeter()->text(), QString());
    }

    void masterPasswordPageMeter() {
        MasterPasswordPage page;
        // Writes to the inner line edit, so the meter has to follow the edit's own changes and not
        // just a setter on the field.
        page.newField()->lineEdit()->setText(QStringLiteral("password"));
        QCOMPARE(page.strengthMeter()->text(), QStringLiteral("强度: 很弱 · 常见密码"));
    }

    void backupsDialogTakesAndRestores() {
        FreshVault fresh;
        await(DeviceKeyManager::getOrCreateKey());
        addRecord(QStringLiteral("a"), QStringLiteral("one"));
        QWidget window;
        window.resize(900, 700);
        window.show();
        BackupsDialog* dialog = BackupsDialog::open(&window);
        // A guarded pointer that turns null if the frame is destroyed during the test, which makes
        // the closing check at the end valid.
        QPointer<DialogFrame> frame = dialog->frame();
        await(dialog->takeNow());
        QCOMPARE(dialog->list()->count(), 1);
        QVERIFY(dialog->list()->item(0)->text().contains(QStringLiteral("手动 · 1 条记录")));

        // Added after the snapshot, so the vault holds two records and the snapshot one. That
        // difference shows whether a restore took place.
        addRecord(QStringLiteral("b"), QStringLiteral("two"));
        const int version = CategoryProvider::instance().dataVersion();
        // The answer must be set before restoreRow asks its question, and again for each question.
        NextAnswer::set(false);
        await(dialog->restoreRow(0));
        QCOMPARE(await(DBHelper::getPasswordIds()).size(), 2); // declined: nothing replaced
        NextAnswer::set(true);
        await(dialog->restoreRow(0));
        QCOMPARE(await(DBHelper::getPasswordIds()), QStringList{"a"});
        // The version must rise after a restore, as it is what tells readers of the provider that
        // the data changed.
        QVERIFY(CategoryProvider::instance().dataVersion() > version);
        QVERIFY2(dialog->statusLabel()->text().startsWith(QStringLiteral("已恢复")),
                 qPrintable(dialog->statusLabel()->text()));
        // The replaced vault is one of the listed snapshots now.
        QCOMPARE(dialog->list()->count(), 2);
        // The newest snapshot is listed first. It holds the two records that were there just
        // before the restore, so the replaced state can itself be brought back, and the manual
        // snapshot moves down to row 1.
        QVERIFY(dialog->list()->item(0)->text().contains(QStringLiteral("恢复前 · 2 条记录")));
        if (frame)
            frame->dismiss();
    }
};

QTEST_MAIN(TestHealthUi)
#include "tst_health_ui.moc"
