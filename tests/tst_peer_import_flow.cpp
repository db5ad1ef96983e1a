// Other password managers' files through the record page: the step dialog from the "more" menu, what
// lands in the vault, duplicates, cancelling, taking an import back (a spreadsheet import through the
// window's menu too; the rest of spreadsheet imports lies in tst_spreadsheet_exchange), and the export
// for other programs.
#include "base/clock.h"
#include "core/backup/vault_backups.h"
#include "core/category_provider.h"
#include "core/database/db_helper.h"
#include "core/peers/peer_import.h"
#include "core/peers/peer_times.h"
#include "core/records/import_undo.h"
#include "core/records/record_loader.h"
#include "core/records/record_store.h"
#include "core/spreadsheet_exchange.h"
#include "desktop/file_dialogs.h"
#include "pages/content/category_tab_strip.h"
#include "pages/content/music_split_page.h"
#include "pages/content/page_toast.h"
#include "pages/content/peer_export_dialog.h"
#include "pages/content/peer_import_dialog.h"
#include "pages/content/record_list_model.h"
#include "pages/home.h"
#include "utils/crypto_util.h"
#include "utils/device_key.h"
#include "widgets/dialog_frame.h"
#include "widgets/flat_button.h"
#include "widgets/skin_menu.h"

#include "support/await.h"
#include "support/fresh_vault.h"
#include "support/keychain_entry.h"
#include "support/test_files.h"
#include "support/thrown_message.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Three records in five physical lines: the quoted password holds a comma and doubled quotes and
// must come out as pw,1 "q", and the last note spans a line break. Tests below rely on the count
// of three and on the order 邮箱, Shop, Bank.
const QByteArray kChromeCsv = "name,url,username,password,note\n"
                              "邮箱,https://mail.example.com/,alice@example.com,\"pw,1 \"\"q\"\"\",第一行\n"
                              "Shop,https://shop.example,bob,secret2,\n"
                              "Bank,https://bank.example,carol,s3,\"two\nlines\"\n";

// Puts the row number in every field that is filled, so a stored record can be matched to its
// place in the file: row 7 is "Site 7" with password "pw-7".
QByteArray manyRows(int count) {
    QByteArray csv = "name,url,username,password,note\n";
    for (int i = 0; i < count; ++i)
        csv += QStringLiteral("Site %1,https://s%1.example,user%1,pw-%1,\n").arg(i).toUtf8();
    return csv;
}

// Opens a stored field so a test can compare clear text. A null or empty field gives a null string
// without a call to decrypt.
QString plain(const QVariant& stored) {
    return stored.toString().isEmpty() ? QString() : await(CryptoUtil::decrypt(stored.toString()));
}

// Passes when no group or other bit is set and the owner can read: 0600 passes, 0640 fails on
// ReadGroup. The owner check also makes a missing file fail, since having no bits at all would
// satisfy the first half.
bool ownerOnly(const QString& path) {
    const QFileDevice::Permissions p = QFileInfo(path).permissions();
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    return (p & others) == 0 && (p & QFileDevice::ReadOwner);
}
} // namespace

// Each test runs against a FreshVault of its own, made in init() and dropped in cleanup(), while
// the category provider, record store, file-name answer and test clock are reached through static
// calls and outlive a test. Whatever a test changes there has to be put back by init() or by a
// scope guard.
class TestPeerImportFlow : public QObject {
    Q_OBJECT

    std::unique_ptr<FreshVault> m_vault;
    // One directory for the whole run, so files of earlier tests are still there. A new test needs
    // a file name of its own, above all when it checks that a file was not written.
    QTemporaryDir m_files;

    // Asked of the vault on each call because init() replaces it; usable only between init() and
    // cleanup().
    QString db() const { return m_vault->databasePath(); }

    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = m_files.filePath(name);
        TestFiles::write(path, bytes);
        return path;
    }

    // Shows the page and lets its first load finish, so counters and selections read afterwards
    // are not disturbed by it. Records a test wants in that first load must be added before this
    // call.
    std::unique_ptr<MusicSplitPage> openPage() {
        auto page = std::make_unique<MusicSplitPage>();
        page->resize(1000, 700);
        page->show();
        settle(*page);
        return page;
    }

    // Runs the event loop until the page reports itself settled, and returns false after 10
    // seconds. Checks on the selection or the row count belong after it.
    static bool settle(MusicSplitPage& page) {
        return QTest::qWaitFor([&] { return page.isSettled(); }, 10000);
    }

    // Opens the dialog on path and waits for its preview.
    PeerImportDialog* openDialog(MusicSplitPage& page, const QString& path) {
        // The answer has to be queued before start(), which takes it in place of asking the user
        // for a file.
        FileDialogs::setNextFileName(path);
        await(PeerImportDialog::start(&page));
        // A file that cannot be read still gives a dialog, with an empty readout, so tests that go
        // on to import check readout() as well.
        return PeerImportDialog::current(&page);
    }

    // Reads whole rows past the store, so comparing two results covers every column, encrypted
    // ones included. Order by id suits before-and-after comparisons; "rowid" gives the order of
    // insertion, which import tests match against the file. The text goes into the SQL as it is,
    // so pass a column name.
    QList<QVariantMap> rows(const QString& order = QStringLiteral("id")) const {
        return RawDb::query(db(), QStringLiteral("SELECT * FROM password ORDER BY ") + order);
    }

    // Gives a null string while no toast is shown, so it can be polled in a wait before the toast
    // appears.
    QString toastText(MusicSplitPage& page) {
        PageToast* toast = PageToast::current(&page);
        return toast ? toast->message() : QString();
    }

    // Goes through the store, so the password is given in clear and the device key must exist. The
    // caller picks the id, which lets a test provoke a clash, and the fixed note "kept" is what
    // the export test looks for.
    void addRecord(const QString& id, const QString& name, const QString& password) {
        await(RecordStore::instance().addRecord({{"id", id},
                                                 {"name", name},
                                                 {"account", "someone"},
                                                 {"realPassword", password},
                                                 {"url", "https://" + id + ".example"},
                                                 {"notes", "kept"},
                                                 {"category_id", "cat_other"},
                                                 {"createdTime", "2024-01-02 03:04:05"},
                                                 {"updateTime", "2024-01-02 03:04:05"},
                                                 {"liked", false}}));
    }

private Q_SLOTS:
    // When this check fails, Qt Test runs none of the tests, so none of them writes to a directory
    // that does not exist.
    void initTestCase() { QVERIFY(m_files.isValid()); }

    void init() {
        // The vault comes first: the database, key and categories loaded below are to belong to it
        // and not to the previous test.
        m_vault = std::make_unique<FreshVault>();
        await(DBHelper::database());
        await(DeviceKeyManager::getOrCreateKey());
        await(CategoryProvider::instance().loadCategories());
        // The provider is one shared instance, and anImportLoadsTheListOnce leaves "cat_work" and
        // "zzz" behind in it. Without this reset the next page would open filtered.
        CategoryProvider::instance().setSelectedCategoryId("all");
        CategoryProvider::instance().setSearchQuery("");
    }

    void cleanup() {
        // Lets events still queued by the test's widgets run while the vault they may refer to
        // exists.
        QTest::qWait(0);
        m_vault.reset();
    }

    // From the menu entry to the records in the list, the first selected.
    void chromeCsvThroughTheMenu() {
        // A stored record whose id the import would give its second record.
        addRecord("1718000000000_1", "Old", "old-pw");
        auto page = openPage();
        QAction* entry = nullptr;
        for (QAction* action : page->tabStrip()->moreMenu()->actions()) {
            if (action->text() == QStringLiteral("从其他密码管理器导入"))
                entry = action;
        }
        QVERIFY(entry);
        // Queued before the trigger, because the menu handler asks for the file.
        FileDialogs::setNextFileName(writeFile("chrome.csv", kChromeCsv));
        entry->trigger();
        PeerImportDialog* dialog = nullptr;
        // trigger() gives nothing to await, so the test polls for both the dialog and its readout;
        // the dialog alone may be there before the file has been read.
        QVERIFY(QTest::qWaitFor([&] {
            dialog = PeerImportDialog::current(page.get());
            return dialog && dialog->readout();
        }));
        QCOMPARE(dialog->formatChoice()->currentText(), PeerImport::formatName(PeerFormat::BrowserCsv));
        // The whole text is compared, so this also shows that no duplicates are reported: "Old"
        // matches none of the three records.
        QCOMPARE(dialog->previewLabel()->text(), QStringLiteral("共 3 条记录\n文本编码: UTF-8"));
        QVERIFY(dialog->skipDuplicatesBox()->isChecked());
        QVERIFY(dialog->importButton()->isEnabled());

        const qint64 now = 1718000000000;
        // Record ids are built from the clock, so it is fixed before runImport() to make them
        // predictable.
        Clock::setTestNow(now);
        // QCOMPARE and QVERIFY leave the function when they fail. The guard clears the clock then
        // too, so later tests do not run at this time.
        auto clearClock = qScopeGuard([] { Clock::clearTestNow(); });
        await(dialog->runImport());
        // The dialog is gone once the import has finished, so the pointer must not be used from
        // here on.
        QVERIFY(!PeerImportDialog::current(page.get()));
        QCOMPARE(toastText(*page), QStringLiteral("成功导入 3 条记录"));
        QCOMPARE(PageToast::current(page.get())->actionLabel(), ImportUndo::kLabel);

        // In order of insertion: "Old" at 0, then the file's records at 1 to 3, which is why the
        // loop reads stored[i + 1].
        const QList<QVariantMap> stored = rows("rowid");
        QCOMPARE(stored.size(), 4);
        // The file has no folder column, so its records are expected in the active category of
        // this name. The id is looked up, not assumed.
        const QString otherId =
            RawDb::query(db(), "SELECT id FROM category WHERE name = '其他' AND is_active = 1")[0]
                .value("id")
                .toString();
        const QStringList names{"邮箱", "Shop", "Bank"};
        const QStringList passwords{"pw,1 \"q\"", "secret2", "s3"};
        for (int i = 0; i < 3; ++i) {
            const QVariantMap& r = stored[i + 1];
            // An id is the time, an underscore and the position in the file. Position 1 would give
            // 1718000000000_1, which "Old" already has, so that record becomes 1718000000000_1-2
            // while the others keep the plain form.
            QCOMPARE(r.value("id").toString(),
                     QStringLiteral("%1_%2%3").arg(now).arg(i).arg(i == 1 ? "-2" : ""));
            QCOMPARE(r.value("name").toString(), names[i]);
            // The prefix shows that the password was not stored as clear text; the next check
            // shows that it still opens to the right one.
            QVERIFY(r.value("password").toString().startsWith("v1:"));
            QCOMPARE(plain(r.value("password")), passwords[i]);
            QCOMPARE(r.value("category_id").toString(), otherId);
            // A record without a one-time secret has NULL here, not an encrypted empty string.
            QVERIFY(r.value("totp_secret").isNull());
            // The file gives no times, so the creation time comes from the fixed clock, in local
            // time. At UTC+8 that is 2024-06-10 14:13:20.
            QCOMPARE(r.value("created_time").toString(),
                     QStringLiteral("2024-06-10 ") +
                         QDateTime::fromMSecsSinceEpoch(now).toString("HH:mm:ss"));
        }
        QCOMPARE(stored[3].value("notes").toString(), QStringLiteral("two\nlines"));
        QCOMPARE(stored[1].value("account").toString(), QStringLiteral("alice@example.com"));
        QCOMPARE(stored[0].value("name").toString(), QStringLiteral("Old")); // not replaced
        // A copy of the vault as it was came first.
        const QList<SnapshotInfo> snapshots = await(VaultBackups::list());
        QVERIFY(!snapshots.isEmpty());
        QCOMPARE(snapshots.first().kind, SnapshotCatalog::Kind::BeforeImport);
        // Only "Old" is counted, so the snapshot was taken before the first imported record was
        // written.
        QCOMPARE(snapshots.first().recordCount, 1);
        QVERIFY(settle(*page));
        // Selection follows the reload, hence the wait before it. The first record of the file had
        // no clash, so its id has no suffix.
        QCOMPARE(page->selectedId(), QStringLiteral("%1_0").arg(now));
    }

    // An import makes a shown list load once, whatever filter it showed: the store's announcement
    // and the switch to all records are one load, which selects the first new record.
    void anImportLoadsTheListOnce_data() {
        // The second row starts from a filter that matches neither the stored record nor the
        // imported ones, so the new records can only show if the import resets both category and
        // search.
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("search");
        QTest::newRow("all records") << "all"
                                     << "";
        QTest::newRow("another category, searching") << "cat_work"
                                                     << "zzz";
    }

    void anImportLoadsTheListOnce() {
        QFETCH(QString, category);
        QFETCH(QString, search);
        addRecord("a", "A", "pw-a");
        CategoryProvider::instance().setSelectedCategoryId(category);
        CategoryProvider::instance().setSearchQuery(search);
        auto page = openPage();
        PeerImportDialog* dialog = openDialog(*page, writeFile("once.csv", kChromeCsv));
        QVERIFY(dialog && dialog->readout());
        // Both counters are read after the dialog is up and just before the import, so the page's
        // first load is not counted.
        const int queries = RecordLoader::queriesRun();
        const int landed = page->loadsLanded();
        await(dialog->runImport());
        // Waiting here gives a second, late load the time to show up in the counters; without it
        // the test could pass too early.
        QVERIFY(settle(*page));
        QCOMPARE(RecordLoader::queriesRun() - queries, 1);
        QCOMPARE(page->loadsLanded() - landed, 1);
        // One record from before and three new ones: the list shows everything, so the "zzz"
        // filter is gone.
        QCOMPARE(page->model()->rowCount(), 4);
        // The clock is not fixed in this test, so the new ids are not known beforehand; the first
        // new record is found by order of insertion.
        const QString first =
            RawDb::query(db(), "SELECT id FROM password WHERE id <> 'a' ORDER BY rowid LIMIT 1")[0]
                .value("id")
                .toString();
        QCOMPARE(page->selectedId(), first);
    }

    // Every field as the peer gives it, and what is left out said in the preview.
    void bitwardenFieldsAndSkips() {
        auto page = openPage();
        PeerImportDialog* dialog =
            openDialog(*page, QStringLiteral(LOCKWREN_SOURCE_DIR "/tests/fixtures/peers/bitwarden.json"));
        QVERIFY(dialog && dialog->readout());
        QCOMPARE(dialog->formatChoice()->currentText(), PeerImport::formatName(PeerFormat::BitwardenJson));
        const QString preview = dialog->previewLabel()->text();
        // The first three kinds are whole items left out and not among the 2 records. The last is
        // a code left out of a record that is still imported, "Plain", checked at the end.
        for (const char* line : {"共 2 条记录", "· 仅含备注的条目 1 项（A note）", "· 银行卡 1 项（Visa）",
                                 "· 身份信息 1 项（Me）", "· 不支持的一次性验证码 1 项"})
            QVERIFY2(preview.contains(QString::fromUtf8(line)), qPrintable(preview));
        await(dialog->runImport());
        QCOMPARE(toastText(*page), QStringLiteral("成功导入 2 条记录"));
        const QList<QVariantMap> chat = RawDb::query(db(), "SELECT * FROM password WHERE name = 'Chat'");
        QCOMPARE(chat.size(), 1);
        QCOMPARE(chat[0].value("liked").toInt(), 1);
        QCOMPARE(plain(chat[0].value("password")), QStringLiteral("pw1"));
        QCOMPARE(plain(chat[0].value("totp_secret")),
                 QStringLiteral("JBSW Y3DP EHPK 3PXP")); // as bound by hand
        // The expected text is made by the same conversion the application has, so the test fixes
        // the instant and leaves the stored format to PeerTimes.
        QCOMPARE(chat[0].value("created_time").toString(),
                 PeerTimes::toStored(QDateTime(QDate(2023, 5, 6), QTime(7, 8, 9, 123), Qt::UTC)));
        QCOMPARE(chat[0].value("update_time").toString(),
                 PeerTimes::toStored(QDateTime(QDate(2023, 6, 7), QTime(8, 9, 10), Qt::UTC)));
        const QString category = chat[0].value("category_id").toString();
        // Looked up by the id the record carries, which proves that the record points at a
        // category that exists exactly once.
        const QList<QVariantMap> created =
            RawDb::query(db(), "SELECT * FROM category WHERE id = ?", {category});
        QCOMPARE(created.size(), 1);
        QCOMPARE(created[0].value("icon").toLongLong(), 59530);
        QCOMPARE(created[0].value("sort_order").toInt(), 99);
        const QList<QVariantMap> plainRecord =
            RawDb::query(db(), "SELECT * FROM password WHERE name = 'Plain'");
        QCOMPARE(plainRecord.size(), 1);
        QVERIFY(plainRecord[0].value("totp_secret").isNull()); // its counter-based code is not taken
    }

    // The same file again adds nothing; with the box cleared it adds every record again.
    void reimportSkipsExactDuplicates() {
        auto page = openPage();
        const QString path = writeFile("again.csv", kChromeCsv);
        await(openDialog(*page, path)->runImport());
        const QList<QVariantMap> first = rows();
        QCOMPARE(first.size(), 3);

        PeerImportDialog* dialog = openDialog(*page, path);
        // Duplicates are counted when the file is read, before anything is imported, so the user
        // sees the number in the preview.
        QCOMPARE(dialog->duplicates(), 3);
        QCOMPARE(dialog->previewLabel()->text(),
                 QStringLiteral("共 3 条记录，其中 3 条与已有记录完全相同\n文本编码: UTF-8"));
        await(dialog->runImport());
        QCOMPARE(toastText(*page), QStringLiteral("成功导入 0 条记录，跳过 3 条完全相同的记录"));
        // Whole rows are equal, encrypted fields included: the skipped records were not written
        // again with the same content.
        QCOMPARE(rows(), first);
        // Nothing added: nothing to take back.
        QCOMPARE(PageToast::current(page.get())->actionLabel(), QString());

        // The import closed the previous dialog, so the file is opened anew. With the box cleared,
        // the same three records are stored under new ids, giving 3 + 3 = 6.
        dialog = openDialog(*page, path);
        dialog->skipDuplicatesBox()->setChecked(false);
        await(dialog->runImport());
        QCOMPARE(rows().size(), 6);
    }

    // A cancel stops the import between batches: what is already stored stays, complete and in
    // file order, and is offered for undo. The 600 rows are there so that the import is still
    // running when the first progress report comes.
    void cancelledImportKeepsWholeBatches() {
        addRecord("old", "Old", "old-pw");
        auto page = openPage();
        PeerImportDialog* dialog = openDialog(*page, writeFile("many.csv", manyRows(600)));
        QVERIFY(dialog && dialog->readout());
        // Connected before runImport() so the first report is caught. The click arrives from
        // inside the running import, and with the dialog as context the connection ends together
        // with it.
        connect(dialog, &PeerImportDialog::progressed, dialog, [dialog](int) {
            QVERIFY(dialog->importing());
            dialog->cancelButton()->click();
        });
        await(dialog->runImport());
        const QString toast = toastText(*page);
        QVERIFY2(toast.startsWith(QStringLiteral("已取消导入，已导入 ")), qPrintable(toast));
        const QList<QVariantMap> stored = rows("rowid");
        // The "old" record added at the start is not part of the import.
        const int imported = int(stored.size()) - 1;
        // Only the bounds are checked, so the batch size can change without breaking the test, as
        // long as 600 rows take more than one batch.
        QVERIFY2(imported > 0 && imported < 600, qPrintable(toast));
        // The number told to the user must be the number of rows really in the table.
        QCOMPARE(toast, QStringLiteral("已取消导入，已导入 %1 条记录").arg(imported));
        // Every stored record is whole: the first ones of the file, each with its own password.
        for (int i = 0; i < imported; ++i) {
            const QVariantMap& r = stored[i + 1];
            QCOMPARE(r.value("name").toString(), QStringLiteral("Site %1").arg(i));
            QCOMPARE(plain(r.value("password")), QStringLiteral("pw-%1").arg(i));
        }
        // What was stored can be taken back.
        PageToast::current(page.get())->triggerAction();
        // The undo runs on after triggerAction() returns, so the table is polled until only "old"
        // is left.
        QVERIFY(QTest::qWaitFor([&] { return rows().size() == 1; }));
    }

    // Undo removes exactly the import's records; every other row stays byte for byte.
    void undoRemovesExactlyTheImport() {
        addRecord("a", "A", "pw-a");
        addRecord("b", "B", "pw-b");
        // Taken as stored, with passwords still encrypted, so even a record re-encrypted with the
        // same password would show up as a difference.
        const QList<QVariantMap> before = rows();
        auto page = openPage();
        await(openDialog(*page, writeFile("undo.csv", kChromeCsv))->runImport());
        QCOMPARE(rows().size(), 5);
        PageToast* toast = PageToast::current(page.get());
        QCOMPARE(toast->actionLabel(), ImportUndo::kLabel);
        // The button is where the toast takes the click.
        QTest::mouseClick(toast, Qt::LeftButton, {}, toast->actionRect().center());
        // Waits for the start of the message only and compares the rest afterwards, so a wrong
        // count fails with the actual text instead of a timeout.
        QVERIFY(QTest::qWaitFor([&] { return toastText(*page).startsWith(QStringLiteral("已撤销导入")); }));
        QCOMPARE(toastText(*page), QStringLiteral("已撤销导入，移除 3 条记录"));
        QCOMPARE(rows(), before);
    }

    // The spreadsheet import of the window's record page offers the same undo; pressed, every record
    // is as before the import, byte for byte.
    void spreadsheetImportThroughTheWindowCanBeTakenBack() {
        addRecord("a", "A", "pw-a");
        addRecord("b", "B", "pw-b");
        const QList<QVariantMap> before = rows();
        const QString workbook = m_files.filePath("book.xlsx");
        await(SpreadsheetExchange::writeTemplate(workbook)); // its header and one sample record
        // Set before the window is built, so that it opens on the record page the test fetches
        // with page(0).
        CategoryProvider::instance().setTabIndex(0);
        HomePage home;
        home.resize(1000, 700);
        home.show();
        // A null result, from a missing page or one of another type, is caught by the check below
        // before the pointer is used.
        auto* page = qobject_cast<MusicSplitPage*>(home.page(0));
        QVERIFY(page && settle(*page));
        QAction* entry = nullptr;
        for (QAction* action : page->tabStrip()->moreMenu()->actions()) {
            if (action->text() == QStringLiteral("从 Excel 导入"))
                entry = action;
        }
        QVERIFY(entry);
        FileDialogs::setNextFileName(workbook);
        // Read before the trigger, since the import may start its work inside it.
        const int queries = RecordLoader::queriesRun();
        entry->trigger();
        // This import is started from the menu with no dialog to await, so its toast is the sign
        // that it is done.
        QVERIFY(QTest::qWaitFor([&] { return toastText(*page) == QStringLiteral("成功导入 1 条记录"); }));
        QCOMPARE(rows().size(), 3);
        QVERIFY(settle(*page));
        QCOMPARE(RecordLoader::queriesRun() - queries, 1); // the list is read once
        PageToast* toast = PageToast::current(page);
        QCOMPARE(toast->actionLabel(), ImportUndo::kLabel);
        QTest::mouseClick(toast, Qt::LeftButton, {}, toast->actionRect().center());
        QVERIFY(QTest::qWaitFor([&] { return toastText(*page).startsWith(QStringLiteral("已撤销导入")); }));
        QCOMPARE(toastText(*page), QStringLiteral("已撤销导入，移除 1 条记录"));
        QCOMPARE(rows(), before);
        QVERIFY(settle(*page));
        // The undo has to reach the shown list too, not just the table: back to the two records of
        // before.
        QCOMPARE(page->model()->rowCount(), 2);
    }

    // After any other change the offer is gone: the button goes, and an undo made before refuses.
    void anotherChangeEndsTheOffer() {
        addRecord("a", "A", "pw-a");
        auto page = openPage();
        await(openDialog(*page, writeFile("change.csv", kChromeCsv))->runImport());
        PageToast* toast = PageToast::current(page.get());
        QCOMPARE(toast->actionLabel(), ImportUndo::kLabel);
        const QStringList ids = idsOf(RawDb::query(db(), "SELECT id FROM password WHERE id <> 'a'"));
        // A second undo for the same records, held apart from the toast's own, so the refusal can
        // be tested after the button is gone.
        const ImportUndo undo(ids);
        QVERIFY(undo.available());
        // One of the imported records is changed, which shows that the offer ends even when no
        // other record is touched.
        await(RecordStore::instance().setLiked(ids.first(), true));
        // Asked of the toast fetched before the change: the message stays up and only its action
        // is withdrawn.
        QCOMPARE(toast->actionLabel(), QString());
        QVERIFY(!undo.available());
        // The undo itself must refuse, not just report that it is unavailable, because a caller
        // may hold one from before the change.
        QVERIFY(thrownMessage([&] { await(undo.undo()); }) != kNoError);
        // All four rows are still there, so the refusal came before anything was removed.
        QCOMPARE(rows().size(), 4);
    }

    void unreadableFilesAreRefusedWithTheReadersMessage_data() {
        QTest::addColumn<QByteArray>("bytes");
        // The length is given because the bytes contain zeros; without it QByteArray would stop at
        // the first one and keep 9 of the 12.
        QTest::newRow("kdbx") << QByteArray("\x03\xd9\xa2\x9a\x67\xfb\x4b\xb5\x01\x00\x04\x00", 12);
        QTest::newRow("encrypted bitwarden")
            << QByteArray(R"({"encrypted": true, "passwordProtected": true, "data": "x"})");
        QTest::newRow("unknown") << QByteArray("just some words\n");
    }
    void unreadableFilesAreRefusedWithTheReadersMessage() {
        QFETCH(QByteArray, bytes);
        auto page = openPage();
        PeerImportDialog* dialog = openDialog(*page, writeFile("bad.dat", bytes));
        QVERIFY(dialog);
        QVERIFY(!dialog->readout());
        // The expected message is taken from the reader itself on the same bytes, so the wording
        // can change without touching this test.
        const QString expected = thrownMessage([&] { PeerImport::read(bytes); });
        // Makes sure the reader did refuse; otherwise the comparison below would be against the
        // marker for "nothing thrown".
        QVERIFY(expected != kNoError);
        QCOMPARE(dialog->statusLabel()->text(), expected);
        QVERIFY(!dialog->importButton()->isEnabled());
        QCOMPARE(rows().size(), 0);
    }

    // A file read as the wrong format can be read again as the right one.
    void formatCanBeChanged() {
        auto page = openPage();
        // LastPass's columns read as a browser's CSV too, but lose the folders and favourites.
        const QByteArray lastPass = "url,username,password,totp,extra,name,grouping,fav\n"
                                    "https://shop.example,frank,pw,,note,Shop,Personal\\Shopping,1\n";
        PeerImportDialog* dialog = openDialog(*page, writeFile("lp.csv", lastPass));
        QCOMPARE(dialog->formatChoice()->currentText(), PeerImport::formatName(PeerFormat::LastPassCsv));
        // Reads the same file again in the open dialog under a forced format, overriding the one
        // detected. The choice box has to follow, as it does when a format is detected.
        await(dialog->read(PeerFormat::BrowserCsv));
        QCOMPARE(dialog->formatChoice()->currentText(), PeerImport::formatName(PeerFormat::BrowserCsv));
        QCOMPARE(dialog->readout()->format, PeerFormat::BrowserCsv);
        // Switched back before importing: the favourite checked at the end can only come from this
        // reading, so the last one is what gets imported.
        await(dialog->read(PeerFormat::LastPassCsv));
        await(dialog->runImport());
        const QList<QVariantMap> stored = rows();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].value("liked").toInt(), 1);
    }

    // The export: owner-only, every password in plain text, read back as the same records.
    void exportForPeers() {
        addRecord("a", "A", "pw-a");
        // Comma, quotes and the note test that the format's escaping survives a full round trip.
        addRecord("b", "B", "p,w \"b\"");
        await(RecordStore::instance().setTotpSecret("a", "JBFHX9CSUMMI2IFV"));
        auto page = openPage();
        PeerExportDialog* dialog = PeerExportDialog::open(page.get());
        QCOMPARE(dialog->warningLabel()->text(), PeerExportDialog::kWarning);
        // The first choice is the KeePass XML format, as the format of the file read back
        // confirms.
        dialog->formatChoice()->setCurrentIndex(0);
        const QString path = m_files.filePath("out.xml");
        FileDialogs::setNextFileName(path);
        await(dialog->runExport());
        QCOMPARE(toastText(*page),
                 QStringLiteral("导出成功（已保存到 %1）").arg(QDir::toNativeSeparators(path)));
        QVERIFY(ownerOnly(path));
        const PeerReadout back = PeerImport::read(TestFiles::read(path));
        QCOMPARE(back.format, PeerFormat::KeePassXml);
        QCOMPARE(back.records.size(), 2);
        // Looked up by name, so the order of records in the file does not matter. A missing name
        // yields an empty record and a failed comparison, not a crash.
        QMap<QString, PeerRecord> byName;
        for (const PeerRecord& r : back.records)
            byName.insert(r.name, r);
        QCOMPARE(byName.value("A").password, QStringLiteral("pw-a"));
        QCOMPARE(byName.value("A").totpSecret, QStringLiteral("JBFHX9CSUMMI2IFV"));
        QCOMPARE(byName.value("B").password, QStringLiteral("p,w \"b\""));
        QCOMPARE(byName.value("B").notes, QStringLiteral("kept"));
    }

    // Fields that do not open are counted: the password goes out as stored, the secret not at all.
    void exportCountsUndecryptableFields() {
        addRecord("a", "A", "pw-a");
        // Has the prefix of a stored password but does not open with the vault's key, like a
        // damaged field.
        const QString broken = QStringLiteral("v1:AAAAAAAAAAAAAAAA:dG90YWxseSBub3QgYSBjaXBoZXI=");
        // Written past the store, which would encrypt the value. The same text goes into both
        // columns, so this one record accounts for the 2 fields in the message below.
        RawDb::execute(
            db(), {QStringLiteral("UPDATE password SET password = '%1', totp_secret = '%1'").arg(broken)});
        auto page = openPage();
        const QString path = m_files.filePath("broken.csv");
        FileDialogs::setNextFileName(path);
        await(PeerExportDialog::exportVault(page.get(), PeerExportDialog::Kind::BrowserCsv));
        QCOMPARE(
            toastText(*page),
            QStringLiteral("导出成功（已保存到 %1；2 个字段无法解密，密码已按原样写入，验证码密钥未写入）")
                .arg(QDir::toNativeSeparators(path)));
        const PeerReadout back = PeerImport::read(TestFiles::read(path));
        QCOMPARE(back.records.size(), 1);
        // The stored text goes out unchanged, so a password that does not open is neither lost nor
        // turned into an empty one.
        QCOMPARE(back.records[0].password, broken);
        QVERIFY(ownerOnly(path));
    }

    // The key is checked before a file name is asked for, so a missing key leaves neither a file
    // nor a used-up answer.
    void exportWithoutKeyWritesNoFile() {
        addRecord("a", "A", "pw-a");
        auto page = openPage();
        const std::optional<QString> key = KeychainEntry::read();
        QVERIFY(key);
        KeychainEntry::remove();
        // The key is put back on every way out, failed checks included.
        auto restore = qScopeGuard([&] { KeychainEntry::write(*key); });
        const QString path = m_files.filePath("nokey.csv");
        FileDialogs::setNextFileName(path);
        await(PeerExportDialog::exportVault(page.get(), PeerExportDialog::Kind::BrowserCsv));
        QCOMPARE(toastText(*page), QStringLiteral("导出失败: Exception: Device key missing"));
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(FileDialogs::hasNextFileName());    // it never came to asking where
        // Left queued, the name would be taken by the next file question of a later test.
        FileDialogs::openFileName(nullptr, {}, {}); // takes the unused answer
    }
};

// Builds a QApplication, which the widgets need, and runs the private slots as tests. The moc file
// is included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestPeerImportFlow)
#include "tst_peer_import_flow.moc"
