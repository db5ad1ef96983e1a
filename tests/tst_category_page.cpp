// The categories page: its grid, the category dialog's rules, deletion, reordering and reloading.
#include "base/clock.h"
#include "core/category_provider.h"
#include "core/database/db_helper.h"
#include "core/records/record_store.h"
#include "pages/app_root.h"
#include "pages/category_dialog.h"
#include "pages/category_grid_model.h"
#include "pages/category_grid_view.h"
#include "pages/category_page.h"
#include "utils/device_key.h"
#include "widgets/dialog_frame.h"
#include "widgets/flat_button.h"
#include "widgets/message_bar.h"
#include "widgets/next_answer.h"

#include "support/await.h"
#include "support/fresh_vault.h"

#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

namespace {
// The page works on this same instance, so what a test changes here reaches it and outlives the
// page.
CategoryProvider& state() {
    return CategoryProvider::instance();
}

// Active categories of a new vault by position. Tests rely on the places: row 0 is cat_email, 2 is
// cat_work and 4 is cat_other.
const QStringList kDefaultOrder{"cat_email", "cat_social", "cat_work", "cat_shopping", "cat_other"};

// Looks in the provider's list in memory, not in the file; call it after openPage() has loaded the
// categories. An unknown id gives an empty map, whose values read as empty text and 0.
QVariantMap categoryById(const QString& id) {
    for (const QVariantMap& c : state().categories()) {
        if (c.value("id").toString() == id)
            return c;
    }
    return {};
}

// A bar that is missing or hidden gives an empty text, which is how the data rows write "no
// message".
QString messageShown(QWidget* page) {
    MessageBar* bar = MessageBar::current(page);
    return bar && bar->isVisible() ? bar->text() : QString();
}
} // namespace

class TestCategoryPage : public QObject {
    Q_OBJECT
    std::unique_ptr<FreshVault> vault;
    // Made by openPage() rather than init(), so a test can first store rows for the page to load.
    std::unique_ptr<CategoryPage> page;

    // Shows the page at the given width and waits for a complete load, so a caller can read model
    // and geometry right away. Rows written straight to the database before this call are
    // included; later ones need a notification.
    void openPage(int width) {
        page = std::make_unique<CategoryPage>();
        page->resize(width, 700);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        await(page->loadData());
        QVERIFY(!page->isLoading());
        // Lets queued layout work run before a test measures cells.
        QCoreApplication::processEvents();
    }

    // Inserts past the provider, which does not learn of the row. Call it before openPage().
    void addCategoryRow(const QString& id, const QString& name, int sortOrder) {
        QVariantMap c{
            {"id", id}, {"name", name}, {"icon", 0xe574}, {"color", 0xFF2196F3LL}, {"sort_order", sortOrder}};
        await(DBHelper::insertCategory(c));
    }

    // Also writes to the database alone; a page already open shows the new count once
    // notifyDataChanged() is called.
    void addRecord(const QString& id, const QString& categoryId) {
        QVariantMap record{
            {"id", id}, {"name", id}, {"account", "a"}, {"password", "v1:x:y"}, {"category_id", categoryId}};
        await(DBHelper::insertPassword(record));
    }

    // Reads the active categories from the file and also demands positions 0, 1, 2 and so on
    // without gaps. On a mismatch it returns a text such as "sort_order 3 at 2" instead of the
    // ids, so the caller's comparison fails and prints the cause. A new vault counts from 1, so
    // this fits only after a reorder.
    QStringList storedOrder() {
        const auto rows =
            RawDb::query(vault->databasePath(),
                         "SELECT id, sort_order FROM category WHERE is_active = 1 ORDER BY sort_order");
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i].value("sort_order").toLongLong() != i)
                return {
                    QStringLiteral("sort_order %1 at %2").arg(rows[i].value("sort_order").toString()).arg(i)};
        }
        return idsOf(rows);
    }

    QStringList shownOrder() const {
        QStringList ids;
        for (int row = 0; row < page->model()->rowCount(); ++row)
            ids << page->model()->index(row).data(CategoryGridModel::IdRole).toString();
        return ids;
    }

    // Without a category the dialog creates one; with one it edits that category.
    CategoryDialog* openDialog(const std::optional<QVariantMap>& category) {
        CategoryDialog* dialog = page->showCategoryDialog(category);
        return dialog;
    }

private Q_SLOTS:
    void initTestCase() { AppRoot::applyTheme(); }

    void init() { vault = std::make_unique<FreshVault>(); }

    // The page goes first because it still uses the vault's database. The last line discards an
    // answer that a test queued but no dialog consumed, which would otherwise answer a dialog in a
    // later test.
    void cleanup() {
        page.reset();
        vault.reset();
        NextAnswer::take();
    }

    // Widths sit on both sides of each limit: above 900 five columns, above 600 up to 900 four, at
    // 600 three.
    void columnsFollowTheWindowWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("1000") << 1000 << 5;
        QTest::newRow("901") << 901 << 5;
        QTest::newRow("900") << 900 << 4;
        QTest::newRow("800") << 800 << 4;
        QTest::newRow("601") << 601 << 4;
        QTest::newRow("600") << 600 << 3;
    }

    void columnsFollowTheWindowWidth() {
        QFETCH(int, width);
        QFETCH(int, columns);
        // Five default and four extra categories make nine cards, enough to begin a second row
        // even with five columns.
        for (int i = 0; i < 4; ++i)
            addCategoryRow(QStringLiteral("extra%1").arg(i), QStringLiteral("额外%1").arg(i), 10 + i);
        openPage(width);
        QCOMPARE(page->grid()->columnCount(), columns);
        // The cards as laid out: `columns` in the first row, the next one starts the second row.
        CategoryGridView* grid = page->grid();
        QAbstractItemModel* model = grid->model();
        QVERIFY(model->rowCount() > columns);
        const QRect first = grid->visualRect(model->index(0, 0));
        QCOMPARE(first.width(), first.height());
        for (int i = 1; i < columns; ++i) {
            const QRect cell = grid->visualRect(model->index(i, 0));
            QCOMPARE(cell.top(), first.top());
            QVERIFY(cell.left() > first.left());
        }
        QVERIFY(grid->visualRect(model->index(columns, 0)).top() > first.top());
    }

    // The counts come from the records stored before the page opens. A category without records
    // still shows a text with 0.
    void cardsShowNamesGlyphsAndCounts() {
        addRecord("r1", "cat_work");
        addRecord("r2", "cat_work");
        addRecord("r3", "cat_email");
        openPage(1000);
        QCOMPARE(shownOrder(), kDefaultOrder);
        const QModelIndex work = page->model()->index(2);
        QCOMPARE(work.data(Qt::DisplayRole).toString(), categoryById("cat_work").value("name").toString());
        QCOMPARE(work.data(CategoryGridModel::CountTextRole).toString(), QStringLiteral("2 个密码"));
        QCOMPARE(page->model()->index(0).data(CategoryGridModel::CountTextRole).toString(),
                 QStringLiteral("1 个密码"));
        QCOMPARE(page->model()->index(4).data(CategoryGridModel::CountTextRole).toString(),
                 QStringLiteral("0 个密码"));
        QCOMPARE(work.data(CategoryGridModel::IconRole).toInt(),
                 categoryById("cat_work").value("icon").toInt());
        // The stored colour is read as a 64-bit integer; the cast brings it to the 32-bit ARGB
        // value that rgba() returns.
        QCOMPARE(work.data(CategoryGridModel::ColorRole).value<QColor>().rgba(),
                 QRgb(categoryById("cat_work").value("color").toLongLong()));
    }

    void newCategoryIsStoredWithItsDefaults() {
        openPage(1000);
        // The new id is "cat_" followed by the clock's milliseconds, so a fixed time makes it
        // predictable. The clock is released right after saving, before the checks on the stored
        // row can end the test early.
        Clock::setTestNow(1734567890123);
        CategoryDialog* dialog = page->addCategory();
        QCOMPARE(dialog->title(), QStringLiteral("新建分类"));
        QCOMPARE(dialog->nameField()->placeholderText(), QStringLiteral("请输入分类名称"));
        dialog->nameField()->setText(QStringLiteral("  银行卡 "));
        QPointer<CategoryDialog> guarded(dialog);
        await(page->saveCategory(guarded));
        Clock::clearTestNow();
        // Saving closes the dialog, and its deletion may come a little later through the event
        // loop; the guarded pointer turns null at that point.
        QTRY_VERIFY(!guarded);

        // Searching for the name without its blanks proves that it was trimmed before storing.
        const auto rows =
            RawDb::query(vault->databasePath(), "SELECT * FROM category WHERE name = ?", {"银行卡"});
        QCOMPARE(rows.size(), 1);
        const QVariantMap row = rows.first();
        QCOMPARE(row.value("id").toString(), QStringLiteral("cat_1734567890123"));
        QCOMPARE(row.value("icon").toInt(), 0xe574);
        QCOMPARE(row.value("color").toLongLong(), 0xFF2196F3LL);
        // One past the last default position: 5 + 1 = 6.
        QCOMPARE(row.value("sort_order").toInt(), int(kDefaultOrder.size()) + 1);
        QCOMPARE(row.value("is_active").toInt(), 1);
        QCOMPARE(row.value("level").toInt(), 1);
        QVERIFY(!row.value("created_time").toString().isEmpty());
        QCOMPARE(row.value("update_time"), row.value("created_time"));
        QCOMPARE(shownOrder().last(), QStringLiteral("cat_1734567890123"));
    }

    // A name is compared after trimming, and an edited category is not counted as its own
    // duplicate. A blank name is refused without a message, so the dialog staying open is the only
    // sign.
    void nameRules_data() {
        QTest::addColumn<QString>("editing"); // "" creates
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("message");
        const QString email = QStringLiteral("邮箱");
        QTest::newRow("new with a taken name") << "" << email << false << "分类已存在";
        QTest::newRow("new, taken after trimming") << "" << (" " + email + "\t") << false << "分类已存在";
        QTest::newRow("rename to another's name") << "cat_social" << email << false << "分类已存在";
        QTest::newRow("own name kept") << "cat_email" << (" " + email + " ") << true << "";
        QTest::newRow("blank name") << ""
                                    << "   " << false << "";
        QTest::newRow("fresh name") << ""
                                    << "游戏" << true << "";
    }

    void nameRules() {
        QFETCH(QString, editing);
        QFETCH(QString, typed);
        QFETCH(bool, saved);
        QFETCH(QString, message);
        openPage(1000);
        std::optional<QVariantMap> category;
        if (!editing.isEmpty())
            category = categoryById(editing);
        CategoryDialog* dialog = openDialog(category);
        dialog->nameField()->setText(typed);
        // Counting rows tells creating from editing: a saved edit must leave the number as it was.
        const int before = RawDb::query(vault->databasePath(), "SELECT id FROM category").size();
        QPointer<CategoryDialog> guarded(dialog);
        await(page->saveCategory(guarded));
        QCOMPARE(messageShown(page.get()), message);
        // After saving, the dialog may be deleted already or merely hidden; both count as closed.
        QCOMPARE(guarded.isNull() || !guarded->isVisible(), saved);
        const int after = RawDb::query(vault->databasePath(), "SELECT id FROM category").size();
        QCOMPARE(after - before, saved && editing.isEmpty() ? 1 : 0);
        if (guarded)
            guarded->dismiss();
    }

    // An edited category can carry a colour the dialog does not offer. 0xFF123456 marks no chip,
    // and saving a new name has to leave it unchanged instead of falling back to a default.
    void editingMarksStoredChoicesAndKeepsThem() {
        addCategoryRow("odd", "奇异", 9);
        // addCategoryRow() sets a fixed colour and icon, so the unusual ones are put in
        // afterwards.
        await(DBHelper::updateCategory("odd", {{"color", 0xFF123456LL}, {"icon", 0xe8f9}}));
        openPage(1000);

        CategoryDialog* green = openDialog(categoryById("cat_social"));
        QCOMPARE(green->title(), QStringLiteral("编辑分类"));
        QCOMPARE(green->nameField()->text(), categoryById("cat_social").value("name").toString());
        QList<quint32> marked;
        for (CategoryChoiceChip* chip : green->colorChips())
            if (chip->isMarked())
                marked << chip->value();
        QCOMPARE(marked, QList<quint32>{0xFF4CAF50});
        green->dismiss();

        CategoryDialog* odd = openDialog(categoryById("odd"));
        for (CategoryChoiceChip* chip : odd->colorChips())
            QVERIFY(!chip->isMarked());
        QList<quint32> icons;
        for (CategoryChoiceChip* chip : odd->iconChips())
            if (chip->isMarked())
                icons << chip->value();
        QCOMPARE(icons, QList<quint32>{0xe8f9});
        odd->nameField()->setText(QStringLiteral("奇异2"));
        await(page->saveCategory(QPointer<CategoryDialog>(odd)));
        const QVariantMap row =
            RawDb::query(vault->databasePath(), "SELECT * FROM category WHERE id = 'odd'").first();
        QCOMPARE(row.value("name").toString(), QStringLiteral("奇异2"));
        QCOMPARE(row.value("color").toLongLong(), 0xFF123456LL);
        QCOMPARE(row.value("icon").toInt(), 0xe8f9);
        QCOMPARE(row.value("sort_order").toInt(), 9);

        // A click on a chip moves the mark to it alone.
        CategoryDialog* picking = page->addCategory();
        QCOMPARE(picking->iconChips().size(), 9);
        QCOMPARE(picking->colorChips().size(), 7);
        QTest::mouseClick(picking->colorChips().at(3), Qt::LeftButton);
        QTest::mouseClick(picking->iconChips().at(8), Qt::LeftButton);
        QCOMPARE(picking->selectedColor(), 0xFF9C27B0u);
        QCOMPARE(picking->selectedIcon(), quint32(0xe87d));
        int marks = 0;
        for (CategoryChoiceChip* chip : picking->colorChips() + picking->iconChips())
            marks += chip->isMarked() ? 1 : 0;
        // One colour and one icon. A mark left on an earlier chip would raise the sum.
        QCOMPARE(marks, 2);
        picking->dismiss();
    }

    // Refusal wins over consent: cat_email holds a record, so even a queued yes does not remove
    // it.
    void deletion_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<QString>("message");
        QTest::newRow("with records") << "cat_email" << true << false << "该分类下还有密码，无法删除";
        QTest::newRow("empty") << "cat_other" << true << true << "";
        QTest::newRow("empty, not confirmed") << "cat_other" << false << false << "";
    }

    void deletion() {
        QFETCH(QString, id);
        QFETCH(bool, answer);
        QFETCH(bool, removed);
        QFETCH(QString, message);
        addRecord("r1", "cat_email");
        openPage(1000);
        NextAnswer::set(answer);
        await(page->deleteCategory(categoryById(id)));
        QCOMPARE(messageShown(page.get()), message);
        // Removal keeps the row and sets is_active to 0, so one row is expected in any outcome.
        const auto rows =
            RawDb::query(vault->databasePath(), "SELECT is_active FROM category WHERE id = ?", {id});
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value("is_active").toInt(), removed ? 0 : 1);
        QCOMPARE(shownOrder().contains(id), !removed);
    }

    void deletionAsksFirst() {
        openPage(1000);
        const QVariantMap other = categoryById("cat_other");
        // Not awaited yet: the operation stops at its question, and waiting here would hold up the
        // click further down that answers it.
        auto deleting = page->deleteCategory(other);
        const QList<DialogFrame*> open = DialogFrame::openDialogs(page.get());
        QCOMPARE(open.size(), 1);
        QStringList texts;
        for (QLabel* label : open.first()->findChildren<QLabel*>())
            texts << label->text();
        QCOMPARE(texts,
                 (QStringList{"确认删除", "确定删除分类 \"" + other.value("name").toString() + "\" ?"}));
        FlatButton* cancel = nullptr;
        for (FlatButton* b : open.first()->findChildren<FlatButton*>())
            if (b->text() == QStringLiteral("取消"))
                cancel = b;
        QVERIFY(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
        await(std::move(deleting));
        QVERIFY(shownOrder().contains("cat_other"));
    }

    // A gap is counted while the dragged card is still in place: moving the first card to gap 2
    // puts it after the second, at index 1. Gap 5 is the end of the five cards, and values outside
    // 0 to 5 are clamped, so 99 acts as 5 and -3 as 0.
    void reorderStoresPositions_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("gap");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("third to front")
            << 2 << 0 << QStringList{"cat_work", "cat_email", "cat_social", "cat_shopping", "cat_other"};
        QTest::newRow("first after second")
            << 0 << 2 << QStringList{"cat_social", "cat_email", "cat_work", "cat_shopping", "cat_other"};
        QTest::newRow("first to the end")
            << 0 << 5 << QStringList{"cat_social", "cat_work", "cat_shopping", "cat_other", "cat_email"};
        QTest::newRow("past the end clamps")
            << 1 << 99 << QStringList{"cat_email", "cat_work", "cat_shopping", "cat_other", "cat_social"};
        QTest::newRow("before the start clamps")
            << 4 << -3 << QStringList{"cat_other", "cat_email", "cat_social", "cat_work", "cat_shopping"};
    }

    void reorderStoresPositions() {
        QFETCH(int, from);
        QFETCH(int, gap);
        QFETCH(QStringList, order);
        openPage(1000);
        await(page->onReorder(from, gap));
        QCOMPARE(shownOrder(), order);
        QCOMPARE(storedOrder(), order);
    }

    // The model gets a drop in two forms: a row between cards, or row -1 with the card under the
    // pointer as parent. A drop on a card counts as the gap before it, so card 3 means gap 3; row
    // -1 without a card means the end.
    void dropAsksForTheMove_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("row");    // as the view hands it to the model
        QTest::addColumn<int>("onCard"); // -1: dropped into a gap
        QTest::addColumn<QStringList>("order");
        QTest::newRow("after the last card")
            << 0 << -1 << -1
            << QStringList{"cat_social", "cat_work", "cat_shopping", "cat_other", "cat_email"};
        QTest::newRow("into the gap before the third")
            << 4 << 2 << -1
            << QStringList{"cat_email", "cat_social", "cat_other", "cat_work", "cat_shopping"};
        QTest::newRow("onto the fourth card")
            << 0 << -1 << 3
            << QStringList{"cat_social", "cat_work", "cat_email", "cat_shopping", "cat_other"};
    }

    void dropAsksForTheMove() {
        QFETCH(int, from);
        QFETCH(int, row);
        QFETCH(int, onCard);
        QFETCH(QStringList, order);
        openPage(1000);
        CategoryGridModel* model = page->model();
        // mimeData() hands the object over to its caller, hence the unique_ptr.
        std::unique_ptr<QMimeData> data(model->mimeData({model->index(from)}));
        const QModelIndex parent = onCard >= 0 ? model->index(onCard) : QModelIndex();
        // Nothing is removed by the view: the move comes back through the category state.
        QVERIFY(!model->dropMimeData(data.get(), Qt::MoveAction, row, 0, parent));
        // The move runs on after the drop returns, so both orders are awaited.
        QTRY_COMPARE(shownOrder(), order);
        QTRY_COMPARE(storedOrder(), order);
    }

    void clickOnACardOpensItsRecords() {
        openPage(1000);
        // Starts from another selection and tab, so that both checks below can only pass through
        // the click.
        state().setSelectedCategoryId(CategoryProvider::kAllCategories);
        state().setTabIndex(1);
        CategoryGridView* grid = page->grid();
        const QRect card = CategoryGridView::cardRect(grid->visualRect(page->model()->index(2)));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          QPoint(card.center().x(), card.bottom() - 10));
        QCOMPARE(state().tabIndex(), 0);
        QCOMPARE(state().selectedCategoryId(), QStringLiteral("cat_work"));
    }

    void recordChangesUpdateTheCounts() {
        openPage(1000);
        QCOMPARE(page->model()->index(2).data(CategoryGridModel::CountRole).toInt(), 0);
        // The record is written behind the provider's back, so the count changes only after the
        // notification.
        addRecord("r1", "cat_work");
        state().notifyDataChanged();
        QTRY_COMPARE(page->model()->index(2).data(CategoryGridModel::CountRole).toInt(), 1);
    }

    // The store's changes reach the counts while the page is shown, without a full load.
    void countsFollowTheStore_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("work");
        QTest::addColumn<int>("email");
        // Every row starts from two records in cat_work and one in cat_email; moving w1, for
        // instance, gives 1 and 2.
        QTest::newRow("add") << "add" << 3 << 1;
        QTest::newRow("delete") << "delete" << 1 << 1;
        QTest::newRow("move to another category") << "move" << 1 << 2;
        QTest::newRow("import") << "import" << 3 << 2;
    }
    void countsFollowTheStore() {
        QFETCH(QString, change);
        QFETCH(int, work);
        QFETCH(int, email);
        await(DeviceKeyManager::getOrCreateKey());
        addRecord("w1", "cat_work");
        addRecord("w2", "cat_work");
        addRecord("e1", "cat_email");
        openPage(1000);
        auto count = [this](int row) {
            return page->model()->index(row).data(CategoryGridModel::CountRole).toInt();
        };
        QCOMPARE(count(2), 2);
        QCOMPARE(count(0), 1);
        RecordStore& store = RecordStore::instance();
        if (change == "add") {
            await(store.addRecord(
                {{"id", "w3"}, {"name", "w3"}, {"account", "a"}, {"category_id", "cat_work"}}));
        } else if (change == "delete") {
            await(store.deleteRecord("w1"));
        } else if (change == "move") {
            // Starts from the full stored record and changes its category alone, so the update
            // does not lose other fields.
            QVariantMap record = await(store.openRecord("w1"))->stored.toRecord();
            record["category_id"] = "cat_email";
            await(store.updateRecord("w1", record, QString()));
        } else if (change == "import") {
            // Written as the import writes, then announced once.
            await(store.writeBatch({{"INSERT INTO password (id, name, account, password, category_id) VALUES "
                                     "('i1', 'i', 'a', '', 'cat_work'), ('i2', 'i', 'a', '', 'cat_email')",
                                     {}}}));
            store.announceReplaced();
        }
        QTRY_COMPARE(count(2), work);
        QTRY_COMPARE(count(0), email);
        QVERIFY(!page->isLoading());
    }

    // A load that fails must not throw out of loadData(); it leaves its reason in errorText() and
    // in a visible label, and a later change of state starts another attempt.
    void failedLoadIsNotFinal() {
        openPage(1000);
        vault->block();
        await(page->loadData());
        QVERIFY(page->errorText().startsWith(QStringLiteral("Exception: ")));
        QVERIFY(page->findChild<QLabel*>("categoryLoadError")->isVisible());
        QVERIFY(page->findChild<QLabel*>("categoryLoadError")
                    ->text()
                    .startsWith(QStringLiteral("加载失败: Exception: ")));
        vault->unblock();
        // Any change of the shared state loads again.
        state().setSearchQuery(QStringLiteral("x"));
        // Back to the empty query, so no filter stays behind in the shared provider.
        state().setSearchQuery(QString());
        // Both parts are needed: the error may be gone while the new load is still running.
        QTRY_VERIFY(page->errorText().isEmpty() && !page->isLoading());
        QVERIFY(page->grid()->isVisible());
        QCOMPARE(shownOrder(), kDefaultOrder);
    }
};

QTEST_MAIN(TestCategoryPage)
#include "tst_category_page.moc"
