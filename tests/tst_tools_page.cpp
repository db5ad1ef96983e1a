/*
 * Checks the tools page as the user meets it: two cards in a fixed order, a first card that opens
 * the calculator by mouse or keyboard, and square cards that share the width of the grid. Each
 * test gets its own page, already shown, but the tab index sits in the CategoryProvider singleton
 * and outlives the page, so init sets that index before it builds one.
 */
#include "core/category_provider.h"
#include "pages/app_root.h"
#include "pages/tools_page.h"
#include "skin/skin_provider.h"
#include "widgets/icon_font.h"

#include <QLabel>
#include <QTest>

class TestToolsPage : public QObject {
    Q_OBJECT
    std::unique_ptr<ToolsPage> page;

private Q_SLOTS:
    void initTestCase() { AppRoot::applyTheme(); }

    void init() {
        // A click on a card changes this shared index, so each test starts from 3 whatever the
        // test before it left behind.
        CategoryProvider::instance().setTabIndex(3);
        page = std::make_unique<ToolsPage>();
        page->resize(800, 600);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    }

    void cleanup() { page.reset(); }

    void theCalculatorAndTheHealthCheck() {
        const QList<ToolEntry> tools = ToolsPage::tools();
        QCOMPARE(tools.size(), 2);
        QCOMPARE(tools[0].title, QStringLiteral("计算器"));
        QCOMPARE(tools[0].desc, QStringLiteral("一个简单的计算器工具"));
        QCOMPARE(int(tools[0].icon), int(MaterialIcon::calculate));
        QVERIFY(tools[0].iconStyle == IconStyle::Outlined);
        QCOMPARE(tools[1].title, QStringLiteral("密码体检"));
        QCOMPARE(page->grid()->cards().size(), 2);
        QCOMPARE(page->grid()->cards()[0]->text(), QStringLiteral("计算器"));
        QCOMPARE(page->grid()->cards()[1]->text(), QStringLiteral("密码体检"));
        bool heading = false;
        for (QLabel* label : page->findChildren<QLabel*>())
            heading = heading || label->text() == QStringLiteral("工具箱");
        QVERIFY(heading);
    }

    void clickingTheCardShowsTheCalculator() {
        ToolCard* card = page->grid()->cards()[0];
        // Anywhere on the card: a corner as well as the middle.
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(6, card->height() - 6));
        QCOMPARE(CategoryProvider::instance().tabIndex(), ToolsPage::kCalculatorPage);
        // Back to 3 first, or the key press would pass on the index that the click has already
        // set.
        CategoryProvider::instance().setTabIndex(3);
        card->setFocus();
        QTest::keyClick(card, Qt::Key_Space);
        QCOMPARE(CategoryProvider::instance().tabIndex(), ToolsPage::kCalculatorPage);
    }

    void cardsAreSquaresAtMost200Wide_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("side");
        QTest::newRow("narrow") << 150 << 1 << 150;
        QTest::newRow("exactly 200") << 200 << 1 << 200;
        // The rows fit a gap of 16 between cards and the fewest columns that keep a card within
        // 200. At 201 one column would be too wide, so two share 201 - 16 = 185, and the half is
        // rounded down to 92.
        QTest::newRow("just over") << 201 << 2 << 92;
        QTest::newRow("two full") << 416 << 2 << 200;
        QTest::newRow("wide") << 800 << 4 << 188;
        QTest::newRow("wider") << 1200 << 6 << 186;
    }

    void cardsAreSquaresAtMost200Wide() {
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(int, side);
        QCOMPARE(ToolGrid::columnsFor(width), columns);
        QCOMPARE(ToolGrid::cardSideFor(width), side);
        QVERIFY(side <= ToolGrid::kMaxCardWidth);
        page->grid()->resize(width, page->grid()->heightForWidth(width));
        // The first card sits in the grid's corner, with no margin around it.
        const QRect card = page->grid()->cards()[0]->geometry();
        QCOMPARE(card, QRect(0, 0, side, side));
    }

    void theGridFollowsThePageWidth() {
        page->resize(400, 600);
        // The new width may reach the grid only after events have run, so the comparison is
        // repeated and reads the grid's width afresh each time.
        QTRY_COMPARE(page->grid()->cards()[0]->width(), ToolGrid::cardSideFor(page->grid()->width()));
        QCOMPARE(page->grid()->cards()[0]->height(), page->grid()->cards()[0]->width());
        QVERIFY(page->grid()->cards()[0]->width() <= 200);
    }
};

QTEST_MAIN(TestToolsPage)
#include "tst_tools_page.moc"
