// The category and navigation state: when it notifies, how it orders categories, and how it
// behaves when the database cannot be reached.
#include "base/lockwren_error.h"
#include "core/category_provider.h"
#include "core/database/db_helper.h"

#include "support/await.h"
#include "support/console_capture.h"
#include "support/fresh_vault.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// The categories as loaded, with the one at position `from` dragged to the front.
QList<QVariantMap> draggedToFront(CategoryProvider& provider, int from) {
    // Loading comes first because the drag works on the list the provider holds. Callers create
    // their signal spy after this helper returns, so the notification from this load is not in
    // their counts.
    await(provider.loadCategories());
    QList<QVariantMap> list = provider.categories();
    // Moving shifts the entries in between back by one: with from = 2, email, social, work becomes
    // work, email, social. The provider's own list stays as loaded until updateSortOrder() is
    // given the copy.
    list.move(from, 0);
    return list;
}

// Order in which a fresh vault returns its categories; their stored sort orders run from 1 to 5.
const QStringList kDefaultOrder{"cat_email", "cat_social", "cat_work", "cat_shopping", "cat_other"};
} // namespace

// Each test builds its own provider, so no state carries over between them. Tests that load or
// write declare a FreshVault before the provider; the pure state tests need none.
class TestCategoryProvider : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initialState() {
        CategoryProvider provider;
        QVERIFY(provider.categories().isEmpty());
        QVERIFY(!provider.isLoaded());
        QCOMPARE(provider.tabIndex(), 0);
        QCOMPARE(provider.selectedCategoryId(), QStringLiteral("all"));
        QCOMPARE(provider.searchQuery(), QString());
        QCOMPARE(provider.dataVersion(), 0);
    }

    // Every setter is called twice with the same value, and the running count may grow by one per
    // pair. A setter that emitted unconditionally would give 2 at the first check.
    void settersNotifyOnlyOnChange() {
        CategoryProvider provider;
        QSignalSpy changed(&provider, &CategoryProvider::changed);
        provider.setTabIndex(3);
        provider.setTabIndex(3);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(provider.tabIndex(), 3);

        provider.setSelectedCategoryId("cat_work");
        provider.setSelectedCategoryId("cat_work");
        QCOMPARE(changed.count(), 2);
        QCOMPARE(provider.selectedCategoryId(), QStringLiteral("cat_work"));

        provider.setSearchQuery("mail");
        provider.setSearchQuery("mail");
        QCOMPARE(changed.count(), 3);
        provider.setSearchQuery("");
        QCOMPARE(changed.count(), 4);
        QCOMPARE(provider.searchQuery(), QString());

        // The comparison is with the current value, not the initial one: going from 3 back to 0 is
        // a change and notifies.
        provider.setTabIndex(0);
        QCOMPARE(changed.count(), 5);
    }

    void selectCategoryAndJumpAlwaysNotifiesOnce() {
        CategoryProvider provider;
        QSignalSpy changed(&provider, &CategoryProvider::changed);
        provider.selectCategoryAndJump("all"); // nothing changes, still one notification
        QCOMPARE(changed.count(), 1);

        // Leaves the first page so that the jump has to change both page and category. Clearing
        // the spy drops this setter's own signal, and the two changes must then arrive as one
        // notification.
        provider.setTabIndex(1);
        changed.clear();
        provider.selectCategoryAndJump("cat_social");
        QCOMPARE(changed.count(), 1);
        QCOMPARE(provider.tabIndex(), 0);
        QCOMPARE(provider.selectedCategoryId(), QStringLiteral("cat_social"));
    }

    // Each part of the state also has a signal of its own; changed() still follows every change.
    void eachPartSignalsOnItsOwn() {
        CategoryProvider provider;
        QSignalSpy changed(&provider, &CategoryProvider::changed);
        QSignalSpy categories(&provider, &CategoryProvider::categoriesChanged);
        QSignalSpy tab(&provider, &CategoryProvider::tabIndexChanged);
        QSignalSpy filter(&provider, &CategoryProvider::filterChanged);
        QSignalSpy data(&provider, &CategoryProvider::dataVersionChanged);
        // Snapshot of the counts in the order categories, tab, filter, data. They accumulate over
        // the whole test, so each expected list includes the earlier steps.
        auto counts = [&] {
            return QList<int>{int(categories.count()), int(tab.count()), int(filter.count()),
                              int(data.count())};
        };
        provider.setTabIndex(2);
        QCOMPARE(counts(), (QList<int>{0, 1, 0, 0}));
        QCOMPARE(tab.last().first().toInt(), 2);
        // Search text and selected category share filterChanged, so these two calls raise the
        // third count from 0 to 2.
        provider.setSearchQuery("x");
        provider.setSelectedCategoryId("cat_work");
        QCOMPARE(counts(), (QList<int>{0, 1, 2, 0}));
        provider.notifyDataChanged();
        QCOMPARE(counts(), (QList<int>{0, 1, 2, 1}));
        QCOMPARE(data.last().first().toInt(), 1);
        // The category is already cat_work, so the jump just takes the page from 2 to 0 and
        // filterChanged stays at 2.
        provider.selectCategoryAndJump("cat_work"); // only the page moves
        QCOMPARE(counts(), (QList<int>{0, 2, 2, 1}));
        provider.selectCategoryAndJump("cat_email"); // only the filter moves
        QCOMPARE(counts(), (QList<int>{0, 2, 3, 1}));
        // Six calls, six notifications: three setters, one data change and two jumps.
        QCOMPARE(changed.count(), 6);
    }

    void notifyDataChangedCounts() {
        CategoryProvider provider;
        QSignalSpy changed(&provider, &CategoryProvider::changed);
        // There is no value to compare here, so repeated calls each raise the version and notify.
        provider.notifyDataChanged();
        provider.notifyDataChanged();
        QCOMPARE(provider.dataVersion(), 2);
        QCOMPARE(changed.count(), 2);
    }

    void loadCategoriesReadsDefaults() {
        FreshVault vault;
        CategoryProvider provider;
        QSignalSpy changed(&provider, &CategoryProvider::changed);
        await(provider.loadCategories());
        QCOMPARE(changed.count(), 1);
        QVERIFY(provider.isLoaded());
        QCOMPARE(idsOf(provider.categories()), kDefaultOrder);
        QCOMPARE(provider.categories().first().value("name").toString(), QStringLiteral("邮箱"));
    }

    void equalSortOrderKeepsQueryOrder() {
        FreshVault vault;
        // Removes the defaults so that the 24 rows inserted below are the whole result.
        for (const QString& id : kDefaultOrder)
            await(DBHelper::deleteCategory(id));
        // Levels 1..6 and sort orders null, 0, 1, 2: the query orders by level first, the state by
        // sort order only (null counting as 0), so equal sort orders must keep the query's order.
        const QList<QVariant> sortOrders{QVariant(), 0, 1, 2};
        // Levels are inserted from high to low, so a result in plain insertion order would fail
        // the comparison.
        for (int level = 6; level >= 1; --level) {
            for (const QVariant& so : sortOrders) {
                QVariantMap category{
                    {"id", QStringLiteral("L%1-S%2").arg(level).arg(so.isNull() ? "n" : so.toString())},
                    {"name", "c"},
                    {"level", level},
                    {"sort_order", so}};
                await(DBHelper::insertCategory(category));
            }
        }
        QStringList expected;
        for (int so = 0; so <= 2; ++so) {
            // Null and 0 fall into one group, giving L1-Sn, L1-S0, L2-Sn, L2-S0 and so on to
            // L6-S0, then L1-S1 to L6-S1, then L1-S2 to L6-S2. An unstable sort could shuffle the
            // twelve entries of the first group.
            for (int level = 1; level <= 6; ++level) {
                if (so == 0)
                    expected << QStringLiteral("L%1-Sn").arg(level);
                expected << QStringLiteral("L%1-S%2").arg(level).arg(so);
            }
        }
        CategoryProvider provider;
        await(provider.loadCategories());
        QCOMPARE(idsOf(provider.categories()), expected);
    }

    void dragThirdToFront() {
        FreshVault vault;
        CategoryProvider provider;
        const QList<QVariantMap> list = draggedToFront(provider, 2);
        QSignalSpy changed(&provider, &CategoryProvider::changed);

        // The task is held rather than awaited at once, so the checks below see the state while
        // the write is still pending.
        auto writing = provider.updateSortOrder(list);
        // The new order shows at once, before the writes finish.
        const QStringList newOrder{"cat_work", "cat_email", "cat_social", "cat_shopping", "cat_other"};
        QCOMPARE(idsOf(provider.categories()), newOrder);
        QCOMPARE(changed.count(), 1);
        await(std::move(writing));
        QCOMPARE(changed.count(), 1);

        // Reads the table directly, so the check does not depend on the provider's in-memory list.
        const auto rows =
            RawDb::query(vault.databasePath(), "SELECT id, sort_order FROM category ORDER BY sort_order");
        QCOMPARE(idsOf(rows), newOrder);
        // Saving renumbers from 0 by list position, so cat_work gets 0 and cat_other 4.
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(rows[i].value("sort_order").toLongLong(), qint64(i));

        // A second provider starts empty, so its order can come from storage alone.
        CategoryProvider reloaded;
        await(reloaded.loadCategories());
        QCOMPARE(idsOf(reloaded.categories()), newOrder);
    }

    void failingWriteReachesCaller() {
        FreshVault vault;
        CategoryProvider provider;
        const QList<QVariantMap> list = draggedToFront(provider, 4);
        // Blocked after the list was loaded, so it is the write that fails. The error reaches the
        // caller, while the new order stays in memory and no second notification follows.
        vault.block();
        QSignalSpy changed(&provider, &CategoryProvider::changed);
        QVERIFY_THROWS_EXCEPTION(LockwrenError, await(provider.updateSortOrder(list)));
        QCOMPARE(idsOf(provider.categories()), idsOf(list));
        QCOMPARE(changed.count(), 1);
        vault.unblock();
    }

    // The new positions are one batch: a write refused halfway stores none of them.
    void refusedWriteStoresNoPosition() {
        FreshVault vault;
        CategoryProvider provider;
        const QList<QVariantMap> list = draggedToFront(provider, 4);
        // The dragged list is other, email, social, work, shopping, so the refused row is the last
        // one. In SQLite, RAISE(ABORT) undoes just the failing statement, so earlier updates
        // disappear only if the whole batch is rolled back.
        RawDb::execute(vault.databasePath(),
                       {"CREATE TRIGGER refuse_other BEFORE UPDATE OF sort_order ON category "
                        "WHEN NEW.id = 'cat_shopping' BEGIN SELECT RAISE(ABORT, 'refused'); END"});
        QVERIFY_THROWS_EXCEPTION(LockwrenError, await(provider.updateSortOrder(list)));
        const auto rows =
            RawDb::query(vault.databasePath(), "SELECT id, sort_order FROM category ORDER BY sort_order");
        QCOMPARE(idsOf(rows), kDefaultOrder);
        // The original positions 1 to 5 are still there; a stored new position would show up as a
        // 0-based number.
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(rows[i].value("sort_order").toLongLong(), qint64(i + 1));
    }

    void failingLoadKeepsPreviousState() {
        FreshVault vault;
        CategoryProvider provider;
        QSignalSpy changed(&provider, &CategoryProvider::changed);
        ConsoleCapture console;

        vault.block();
        // A failed load does not throw: it logs one line and still notifies, leaving isLoaded()
        // false.
        await(provider.loadCategories());
        QCOMPARE(changed.count(), 1);
        QVERIFY(!provider.isLoaded());
        QVERIFY(provider.categories().isEmpty());
        QCOMPARE(console.lines().filter(QStringLiteral("加载分类失败: ")).size(), 1);
        QVERIFY(console.lines().first().startsWith(QStringLiteral("加载分类失败: Cannot create folder ")));

        vault.unblock();
        await(provider.loadCategories());
        QVERIFY(provider.isLoaded());
        QCOMPARE(idsOf(provider.categories()), kDefaultOrder);

        // Failing after a successful load differs from failing at first: the loaded flag and the
        // old list both survive. The count of 3 is failure, success, failure.
        vault.block();
        await(provider.loadCategories());
        QCOMPARE(changed.count(), 3);
        QVERIFY(provider.isLoaded());
        QCOMPARE(idsOf(provider.categories()), kDefaultOrder);
        QCOMPARE(console.lines().filter(QStringLiteral("加载分类失败: ")).size(), 2);
        vault.unblock();
    }
};

// Runs with a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestCategoryProvider)
#include "tst_category_provider.moc"
