// The record page on a real vault: loads and selection, liked-only page, pin, favourite, delete,
// the save handlers, reorder, one-time codes under a set clock, and loads replaced while queued.
#include "core/category_provider.h"
#include "core/database/db_helper.h"
#include "pages/content/add_password.h"
#include "pages/content/category_tab_strip.h"
#include "pages/content/music_split_page.h"
#include "pages/content/page_toast.h"
#include "pages/content/record_list_model.h"
#include "pages/content/record_logic.h"
#include "utils/clock.h"
#include "utils/crypto_util.h"
#include "utils/device_key.h"
#include "utils/totp.h"
#include "widgets/dialog_frame.h"
#include "widgets/next_answer.h"

#include "support/await.h"
#include "support/fresh_vault.h"
#include "support/keychain_entry.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {
const QString kSecret = QStringLiteral("JBSWY3DPEHPK3PXP");

QString encrypt(const QString& plain) {
    return await(CryptoUtil::encrypt(plain));
}

// id, name, pinned, sort_order, liked, category, password (stored), totp (stored)
void insert(const QString& path, const QString& id, qint64 pinned = 0, qint64 sortOrder = 0, int liked = 0,
            const QVariant& category = QVariant(), const QString& password = QString(),
            const QString& totp = QString()) {
    SqliteConnection db(path);
    db.execute(
        QStringLiteral(
            "INSERT INTO password (id, name, account, password, url, notes, category_id, "
            "update_time, created_time, liked, pinned, sort_order, totp_secret) "
            "VALUES (?, ?, ?, ?, '', '', ?, '2024-01-01 10:00:00', '2023-05-06 07:08:09', ?, ?, ?, ?)"),
        {id, QStringLiteral("Name ") + id, QStringLiteral("acc-") + id, password, category, liked, pinned,
         sortOrder, totp});
}

QVariantMap stored(const QString& path, const QString& id) {
    const auto rows = RawDb::query(path, QStringLiteral("SELECT * FROM password WHERE id = ?"), {id});
    return rows.isEmpty() ? QVariantMap() : rows.first();
}

QStringList shownIds(const MusicSplitPage& page) {
    QStringList ids;
    for (const RecordRow& row : page.passwords())
        ids << row.id;
    return ids;
}

QString toastText(QWidget* page) {
    PageToast* toast = PageToast::current(page);
    return toast ? toast->message() : QString();
}
} // namespace

class TestRecordPage : public QObject {
    Q_OBJECT

    std::unique_ptr<FreshVault> vault;
    QString path;

    // A page loaded from the vault, shown, with its secrets decrypted.
    std::unique_ptr<MusicSplitPage> openPage(bool likedOnly = false, bool recentOnly = false) {
        auto page = std::make_unique<MusicSplitPage>(likedOnly, recentOnly);
        page->resize(1000, 700);
        page->show();
        settle(*page);
        return page;
    }

    // Waits until the page shows the current data version, category and search text.
    static bool settle(MusicSplitPage& page) {
        return QTest::qWaitFor([&] { return page.isSettled(); }, 10000);
    }

    static void changed(MusicSplitPage& page) {
        CategoryProvider::instance().notifyDataChanged();
        QVERIFY(settle(page));
    }

private Q_SLOTS:
    void init() {
        vault = std::make_unique<FreshVault>();
        await(DBHelper::database());
        await(DeviceKeyManager::getOrCreateKey());
        path = vault->databasePath();
        CategoryProvider::instance().setSelectedCategoryId("all");
        CategoryProvider::instance().setSearchQuery("");
        Clock::clearTestNow();
    }

    void cleanup() {
        QTest::qWait(0);
        vault.reset();
        Clock::clearTestNow();
    }

    void selectionStaysByIdAndFallsBackToTheFirst() {
        insert(path, "a", 0, 0);
        insert(path, "b", 0, 1);
        insert(path, "c", 0, 2);
        auto page = openPage();
        QCOMPARE(shownIds(*page), (QStringList{"a", "b", "c"}));
        QCOMPARE(page->selectedId(), QStringLiteral("a"));
        page->selectRecord("c");
        QVERIFY(QTest::qWaitFor([&] { return page->secretsReady(); }));
        RawDb::execute(path, {"UPDATE password SET sort_order = -1 WHERE id = 'c'"});
        changed(*page);
        QCOMPARE(shownIds(*page), (QStringList{"c", "a", "b"}));
        QCOMPARE(page->selectedId(), QStringLiteral("c"));
        // A search that leaves it out hands the selection to the view's first record.
        CategoryProvider::instance().setSearchQuery("Name b");
        QVERIFY(settle(*page));
        QCOMPARE(shownIds(*page), QStringList{"b"});
        QCOMPARE(page->selectedId(), QStringLiteral("b"));
        CategoryProvider::instance().setSearchQuery("nothing like it");
        QVERIFY(settle(*page));
        QVERIFY(page->selectedPassword().isEmpty());
        QVERIFY(page->selectedId().isNull());
    }

    void likedPageDropsARecordWhoseHeartIsCleared() {
        insert(path, "a", 0, 0, 1);
        insert(path, "b", 0, 1, 0);
        insert(path, "d", 0, 2, 1);
        auto page = openPage(/*likedOnly=*/true);
        QCOMPARE(shownIds(*page), (QStringList{"a", "d"}));
        page->selectRecord("d");
        await(page->_toggleLike("d"));
        QVERIFY(settle(*page));
        QCOMPARE(shownIds(*page), QStringList{"a"});
        QCOMPARE(page->selectedId(), QStringLiteral("a"));
        QCOMPARE(stored(path, "d").value("liked").toInt(), 0);
    }

    void pinAndUnpinLeaveTheStoredOrder() {
        insert(path, "a", 0, 3);
        insert(path, "b", 0, 8);
        auto page = openPage();
        auto pinning = page->_pinPassword("b");
        QCOMPARE(toastText(page.get()), QString()); // only after the write
        await(std::move(pinning));
        QCOMPARE(toastText(page.get()), QStringLiteral("已置顶"));
        QCOMPARE(shownIds(*page), (QStringList{"b", "a"}));
        QCOMPARE(stored(path, "b").value("pinned").toInt(), 1);
        QCOMPARE(stored(path, "b").value("sort_order").toInt(), 8);
        QVERIFY(settle(*page));
        await(page->_pinPassword("b"));
        QCOMPARE(toastText(page.get()), QStringLiteral("已取消置顶"));
        QCOMPARE(stored(path, "b").value("pinned").toInt(), 0);
        QCOMPARE(stored(path, "b").value("sort_order").toInt(), 8);
        QCOMPARE(shownIds(*page), (QStringList{"a", "b"}));
        // A record that is gone: an error toast, nothing written.
        await(page->_pinPassword("gone"));
        QVERIFY(toastText(page.get()).startsWith(QStringLiteral("操作失败: ")));
        QVERIFY(PageToast::current(page.get())->isError());
    }

    void deleteOtherKeepsSelectionDeleteSelectedMovesIt() {
        insert(path, "a", 0, 0);
        insert(path, "b", 0, 1);
        insert(path, "c", 0, 2);
        auto page = openPage();
        page->selectRecord("b");
        NextAnswer::set(false);
        page->_deletePassword("c");
        QVERIFY(!stored(path, "c").isEmpty());
        NextAnswer::set(true);
        page->_deletePassword("c");
        QVERIFY(QTest::qWaitFor([&] { return toastText(page.get()) == QStringLiteral("密码已删除"); }));
        QVERIFY(settle(*page));
        QCOMPARE(shownIds(*page), (QStringList{"a", "b"}));
        QCOMPARE(page->selectedId(), QStringLiteral("b"));
        NextAnswer::set(true);
        page->_deletePassword("b");
        QVERIFY(
            QTest::qWaitFor([&] { return stored(path, "b").isEmpty() && page->passwords().size() == 1; }));
        QVERIFY(QTest::qWaitFor([&] { return toastText(page.get()) == QStringLiteral("密码已删除"); }));
        QVERIFY(settle(*page));
        QCOMPARE(shownIds(*page), QStringList{"a"});
        QCOMPARE(page->selectedId(), QStringLiteral("a"));
        QVERIFY(stored(path, "b").isEmpty());
    }

    void addKeepsTheSelectionAndStoresThePasswordEncrypted() {
        insert(path, "a", 0, 0);
        insert(path, "b", 0, 1);
        auto page = openPage();
        page->selectRecord("b");
        QVariantMap record{{"id", "n1"},
                           {"name", "New"},
                           {"account", "me"},
                           {"realPassword", "pw1"},
                           {"url", ""},
                           {"notes", ""},
                           {"category_id", QVariant()},
                           {"createdTime", "2024-05-01 10:00:00"},
                           {"updateTime", "2024-05-01 10:00:00"},
                           {"liked", false}};
        QVERIFY(await(page->saveNewRecord(record)));
        QVERIFY(settle(*page));
        QCOMPARE(page->selectedId(), QStringLiteral("b"));
        QVERIFY(shownIds(*page).contains("n1"));
        const QString storedPassword = stored(path, "n1").value("password").toString();
        QVERIFY(storedPassword.startsWith("v1:"));
        QCOMPARE(await(CryptoUtil::decrypt(storedPassword)), QStringLiteral("pw1"));
    }

    void editWritesOnlyWhatTheDialogOwns() {
        insert(path, "e", 1, 7, 1, QVariant(), encrypt("old"), encrypt(kSecret));
        auto page = openPage();
        QVariantMap record = page->selectedPassword();
        record["realPassword"] = "new";
        record["name"] = "Renamed";
        record["liked"] = false;
        record["pinned"] = 0;
        record["sort_order"] = 0;
        record["totp_secret"] = "";
        record["updateTime"] = "2025-01-01 00:00:00";
        QVERIFY(await(page->saveEditedRecord("e", record, QString())));
        const QVariantMap row = stored(path, "e");
        QCOMPARE(row.value("name").toString(), QStringLiteral("Renamed"));
        QCOMPARE(await(CryptoUtil::decrypt(row.value("password").toString())), QStringLiteral("new"));
        QCOMPARE(row.value("created_time").toString(), QStringLiteral("2023-05-06 07:08:09"));
        QCOMPARE(row.value("update_time").toString(), QStringLiteral("2025-01-01 00:00:00"));
        QCOMPARE(row.value("liked").toInt(), 1);
        QCOMPARE(row.value("pinned").toInt(), 1);
        QCOMPARE(row.value("sort_order").toInt(), 7);
        QCOMPARE(await(CryptoUtil::decrypt(row.value("totp_secret").toString())), kSecret);
    }

    void editLeavesAnUnreadablePasswordAsStored() {
        const QString broken = QStringLiteral("v1:AAAAAAAAAAAAAAAA:BBBBBBBBBBBBBBBBBBBBBB==");
        insert(path, "u", 0, 0, 0, QVariant(), broken);
        auto page = openPage();
        QCOMPARE(page->decryptedPassword(), broken); // shown as stored
        QVariantMap record = page->selectedPassword();
        record["realPassword"] = broken;
        record["name"] = "Still";
        QVERIFY(await(page->saveEditedRecord("u", record, broken)));
        QCOMPARE(stored(path, "u").value("password").toString(), broken);
    }

    void failedSaveSaysSoAndReopensWithTheTypedData() {
        insert(path, "a", 0, 0);
        auto page = openPage();
        KeychainEntry::remove();
        QVariantMap record{{"id", "n2"}, {"name", "Typed"}, {"account", "me"}, {"realPassword", "pw"}};
        QVERIFY(!await(page->saveNewRecord(record)));
        QVERIFY(toastText(page.get()).startsWith(QStringLiteral("保存失败: ")));
        QVERIFY(PageToast::current(page.get())->isError());
        QVERIFY(stored(path, "n2").isEmpty());
        const QList<DialogFrame*> dialogs = DialogFrame::openDialogs(page.get());
        QCOMPARE(int(dialogs.size()), 1);
        QVERIFY(qobject_cast<AddPasswordDialog*>(dialogs.first()));
        dialogs.first()->dismiss();
        // An edit whose record vanished meanwhile writes nothing and says so.
        await(DeviceKeyManager::getOrCreateKey());
        QVariantMap edit = page->selectedPassword();
        RawDb::execute(path, {"DELETE FROM password WHERE id = 'a'"});
        QVERIFY(!await(page->saveEditedRecord("a", edit, QString())));
        QVERIFY(toastText(page.get()).startsWith(QStringLiteral("保存失败: ")));
        QVERIFY(stored(path, "a").isEmpty());
    }

    void reorderWritesTheViewOnlyInOneGo() {
        insert(path, "a", 1, 0, 0, "cat_work");
        insert(path, "b", 0, 1, 0, "cat_work");
        insert(path, "x", 0, 5, 0, "cat_email");
        insert(path, "c", 0, 9, 0, "cat_work");
        CategoryProvider::instance().setSelectedCategoryId("cat_work");
        auto page = openPage();
        QCOMPARE(shownIds(*page), (QStringList{"a", "b", "c"}));
        auto reordering = page->_onReorder("c", 0);              // to the top above a pinned record: pinned
        QCOMPARE(shownIds(*page), (QStringList{"c", "a", "b"})); // at once
        await(std::move(reordering));
        QVERIFY(settle(*page));
        QCOMPARE(shownIds(*page), (QStringList{"c", "a", "b"}));
        QCOMPARE(stored(path, "c").value("sort_order").toInt(), 0);
        QCOMPARE(stored(path, "c").value("pinned").toInt(), 1);
        QCOMPARE(stored(path, "a").value("sort_order").toInt(), 1);
        QCOMPARE(stored(path, "b").value("sort_order").toInt(), 2);
        QCOMPARE(stored(path, "x").value("sort_order").toInt(), 5); // outside the view
    }

    void reorderThatFailsLeavesTheStoredOrder() {
        insert(path, "a", 0, 0);
        insert(path, "b", 0, 1);
        insert(path, "c", 0, 2);
        auto page = openPage();
        // The last row's write fails: nothing of the renumbering may stay.
        RawDb::execute(path, {"CREATE TRIGGER no_b BEFORE UPDATE ON password WHEN NEW.id = 'b' "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END"});
        await(page->_onReorder("c", 0));
        QVERIFY(toastText(page.get()).startsWith(QStringLiteral("操作失败: ")));
        QVERIFY(QTest::qWaitFor([&] { return shownIds(*page) == QStringList{"a", "b", "c"}; }));
        QCOMPARE(shownIds(*page), (QStringList{"a", "b", "c"}));
        QCOMPARE(stored(path, "c").value("sort_order").toInt(), 2);
        QCOMPARE(stored(path, "a").value("sort_order").toInt(), 0);
    }

    void codeShowsAtOnceCountsDownAndFollowsTheStep() {
        // 10 s into a 30-second step.
        const qint64 t0 = 1'700'000'010'000LL - (1'700'000'010'000LL % 30000) + 10000;
        Clock::setTestNow(t0);
        insert(path, "t", 0, 0, 0, QVariant(), encrypt("pw"), encrypt(kSecret));
        auto page = openPage();
        QCOMPARE(page->totpCode().value_or(QString()), TotpUtil::_calculateTotpAt(kSecret, t0));
        QCOMPARE(page->totpSecondsLeft(), 30); // until the first tick
        QVERIFY(page->totpTimerActive());
        Clock::setTestNow(t0 + 1000);
        page->totpTick();
        QCOMPARE(page->totpSecondsLeft(), 19);
        QCOMPARE(page->totpCode().value_or(QString()), TotpUtil::_calculateTotpAt(kSecret, t0));
        Clock::setTestNow(t0 + 20000); // the next step begins
        page->totpTick();
        QCOMPARE(page->totpSecondsLeft(), 30);
        QCOMPARE(page->totpCode().value_or(QString()), TotpUtil::_calculateTotpAt(kSecret, t0 + 20000));
        // Ticks that skip :00 and :30 (a busy or sleeping machine) still never leave an old code up.
        Clock::setTestNow(t0 + 20000 + 47000);
        page->totpTick();
        QCOMPARE(page->totpSecondsLeft(), 13);
        QCOMPARE(page->totpCode().value_or(QString()), TotpUtil::_calculateTotpAt(kSecret, t0 + 67000));
    }

    void secretsFollowTheSelectionNeverAnother() {
        insert(path, "x", 0, 0, 0, QVariant(), encrypt("x-password"), encrypt(kSecret));
        insert(path, "y", 0, 1, 0, QVariant(), encrypt("y-password"));
        auto page = openPage();
        QVERIFY(page->totpCode());
        page->setPasswordVisible(true);
        page->selectRecord("y");
        // At once: nothing of x is left under y.
        QVERIFY(!page->passwordVisible());
        QCOMPARE(page->decryptedPassword(), QString());
        QVERIFY(!page->totpCode());
        page->selectRecord("x");
        page->selectRecord("y");
        QVERIFY(QTest::qWaitFor([&] { return page->secretsReady(); }));
        // One more key-store round trip: a stale decrypt of x would have landed before it ends.
        QCOMPARE(await(CryptoUtil::safeDecrypt(encrypt("z"))), QStringLiteral("z"));
        QCoreApplication::processEvents();
        QCOMPARE(page->decryptedPassword(), QStringLiteral("y-password"));
        QVERIFY(!page->totpCode());
        QVERIFY(!page->totpTimerActive());
        QCOMPARE(page->decryptedTotpSecret(), QString());
    }

    void unreadableSecretIsNeverACode_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("broken");
        QTest::addColumn<bool>("code");
        QTest::newRow("cipher text that does not open")
            << "v1:AAAAAAAAAAAAAAAA:BBBBBBBBBBBBBBBBBBBBBB==" << true << false;
        QTest::newRow("plain Base32 from an old vault") << kSecret << false << true;
        QTest::newRow("none") << "" << false << false;
    }
    void unreadableSecretIsNeverACode() {
        QFETCH(QString, stored);
        QFETCH(bool, broken);
        QFETCH(bool, code);
        insert(path, "s", 0, 0, 0, QVariant(), QString(), stored);
        auto page = openPage();
        QCOMPARE(page->totpSecretBroken(), broken);
        QCOMPARE(page->totpCode().has_value(), code);
        QCOMPARE(page->totpTimerActive(), code);
    }

    void bindingAndUnbindingWriteTheSelectedRecord() {
        insert(path, "a", 0, 0);
        insert(path, "b", 0, 1);
        auto page = openPage();
        QVERIFY(await(page->saveTotp("a", "otpauth://totp/Ex:me?secret=jbsw%20y3dpehpk3pxp&issuer=Ex")));
        QCOMPARE(toastText(page.get()), QStringLiteral("TOTP 绑定成功"));
        QVERIFY(settle(*page));
        QCOMPARE(await(CryptoUtil::decrypt(stored(path, "a").value("totp_secret").toString())),
                 QStringLiteral("JBSW Y3DPEHPK3PXP"));
        QVERIFY(page->totpCode());
        QVERIFY(!await(page->saveTotp("a", "otpauth://totp/Ex:me?secret=AB&digits=8")));
        QVERIFY(PageToast::current(page.get())->isError());
        NextAnswer::set(true);
        page->_removeTotp();
        QVERIFY(QTest::qWaitFor([&] { return toastText(page.get()) == QStringLiteral("TOTP 已解绑"); }));
        QVERIFY(settle(*page));
        QCOMPARE(stored(path, "a").value("totp_secret").toString(), QString());
        QVERIFY(!page->totpCode());
        QCOMPARE(stored(path, "b").value("totp_secret").toString(), QString());
    }

    void copiesAndToasts() {
        insert(path, "a", 0, 0, 0, QVariant(), encrypt("pw-a"));
        RawDb::execute(path, {"UPDATE password SET url = 'mail.example', notes = 'n' WHERE id = 'a'"});
        auto page = openPage();
        page->copyPassword();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("pw-a"));
        QCOMPARE(toastText(page.get()), QStringLiteral("密码已复制"));
        page->_copyAllDetails();
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("名称: Name a\n网址: mail.example\n账号: acc-a\n密码: pw-a\n备注: n"));
        QCOMPARE(toastText(page.get()), QStringLiteral("详情信息已复制"));
        // One toast at a time.
        QCOMPARE(int(page->window()->findChildren<PageToast*>().size()), 1);
        // The spreadsheet entries say they are not there yet until they are wired.
        Q_EMIT page->tabStrip()->exportClicked();
        QCOMPARE(toastText(page.get()), QStringLiteral("Excel 功能尚未开放"));
        bool called = false;
        page->onImportExcel = [&](MusicSplitPage*) { called = true; };
        Q_EMIT page->tabStrip()->importClicked();
        QVERIFY(called);
    }

    void aReplacedLoadNeverLands() {
        insert(path, "a", 0, 0);
        insert(path, "b", 0, 1);
        auto page = openPage();
        const int landed = page->loadsLanded();
        const int skipped = RecordLoader::queriesSkipped();
        // The database thread is held, so both loads are still queued when the second replaces the
        // first (a fast query could otherwise end before the second is asked for).
        QSemaphore gate;
        auto held = DBHelper::_runOnDatabaseThread([&gate] { gate.acquire(); });
        page->_loadPasswordsByCategory("all", "Name a");
        page->_loadPasswordsByCategory("all", "");
        gate.release();
        await(std::move(held));
        QVERIFY(QTest::qWaitFor([&] { return page->loadsLanded() > landed; }));
        // Every job queued before has ended once this one has.
        await(DBHelper::database());
        QCoreApplication::processEvents();
        QCOMPARE(page->loadsLanded(), landed + 1);
        QCOMPARE(shownIds(*page), (QStringList{"a", "b"}));
        QCOMPARE(RecordLoader::queriesSkipped(), skipped + 1); // the first never ran
    }

    void pagesShareOneQueryForOneView() {
        insert(path, "a", 0, 0);
        auto all = openPage();
        auto recent = openPage(false, true);
        const int before = RecordLoader::queriesRun();
        const int landedAll = all->loadsLanded();
        const int landedRecent = recent->loadsLanded();
        CategoryProvider::instance().notifyDataChanged();
        QVERIFY(QTest::qWaitFor(
            [&] { return all->loadsLanded() > landedAll && recent->loadsLanded() > landedRecent; }));
        QCOMPARE(RecordLoader::queriesRun(), before + 1);
        QCOMPARE(shownIds(*all), shownIds(*recent));
    }
};

QTEST_MAIN(TestRecordPage)
#include "tst_record_page.moc"
