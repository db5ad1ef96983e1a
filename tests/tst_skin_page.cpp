/*
 * Drives a shown skin page with mouse events and checks tile geometry, the selected skin and the
 * pixels of grabbed images. The skin provider is one object shared by the whole process, so init()
 * puts it back to the default skin and builds a new page before each test; the tests count on
 * starting at index 2. Clicks go to the grid, the provider takes the new index, and its changed
 * signal is counted by spies where the number of notifications matters.
 */
#include "pages/app_root.h"
#include "pages/tshirt_page.h"
#include "skin/contrast.h"
#include "skin/skin_provider.h"
#include "widgets/pill.h"

#include <QSignalSpy>
#include <QTest>

namespace {
SkinProvider& skins() {
    return SkinProvider::instance();
}

// Derived, as the part of the tile below its preview. QRect::bottom() is the last row inside a
// rectangle, so the label starts one row further down and its height is the plain difference: a
// tile ending at row 99 with a preview ending at row 79 gives 20 rows, 80 to 99.
QRect labelRect(SkinGrid* grid, int index) {
    const QRect tile = grid->tileRect(index);
    return QRect(tile.left(), grid->previewRect(index).bottom() + 1, tile.width(),
                 tile.bottom() - grid->previewRect(index).bottom());
}

// How many pixels of the area are exactly the colour.
int countOf(const QImage& image, const QRect& area, const QColor& color) {
    // Smoothed edges of text and shapes blend into other colours and do not match, so callers test
    // for more than 0 or for exactly 0, not for a particular number.
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            count += image.pixelColor(x, y).rgb() == color.rgb() ? 1 : 0;
    }
    return count;
}
} // namespace

class TestSkinPage : public QObject {
    Q_OBJECT
    std::unique_ptr<TshirtPage> page;

    SkinGrid* grid() const { return page->grid(); }

private Q_SLOTS:
    void initTestCase() { AppRoot::applyTheme(); }

    void init() {
        // Done before the page exists, so the page is built with the default skin and not with the
        // one an earlier test left selected.
        skins().changeSkin(SkinProvider::kDefaultSkinIndex);
        page = std::make_unique<TshirtPage>();
        page->resize(800, 600);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    }

    void cleanup() { page.reset(); }

    void oneTilePerSkinFourToARow() {
        QCOMPARE(SkinGrid::kColumns, 4);
        const QRect first = grid()->tileRect(0);
        // A tile is 1.2 times as wide as it is high; the tolerance covers rounding to whole
        // pixels.
        QVERIFY(qAbs(first.width() - 1.2 * first.height()) <= 1.5);
        for (int i = 1; i < 3; ++i) {
            QCOMPARE(grid()->tileRect(i).top(), first.top());
            QCOMPARE(grid()->tileRect(i).size(), first.size());
            QVERIFY(grid()->tileRect(i).left() > grid()->tileRect(i - 1).right());
        }
        // Four tiles and their gaps fill the grid's width.
        QVERIFY(4 * first.width() + 3 * SkinGrid::kSpacing <= grid()->width());
        QVERIFY(5 * first.width() + 4 * SkinGrid::kSpacing > grid()->width());
    }

    void theDefaultSkinsTileCarriesBorderAndBadge() {
        const QImage image = grid()->grab().toImage();
        const QColor red = QColor::fromRgba(0xFFFF3A3A);
        for (int i = 0; i < 3; ++i) {
            const QRect preview = grid()->previewRect(i);
            const QPoint border(preview.center().x(), preview.bottom() - 1);
            const bool selected = i == 2;
            // Comparing with selected checks both directions: tile 2 must have the white border
            // and the red badge, tiles 0 and 1 must have neither.
            QCOMPARE(image.pixelColor(border) == QColor(Qt::white), selected);
            QCOMPARE(countOf(image, grid()->badgeRect(i), red) > 0, selected);
        }
    }

    void clickingTheCurrentSkinChangesNothingVisible() {
        const QImage before = page->grab().toImage();
        QSignalSpy spy(&skins(), &SkinProvider::changed);
        QTest::mouseClick(grid(), Qt::LeftButton, {}, labelRect(grid(), 2).center());
        QCOMPARE(spy.count(), 1); // notified again all the same
        QCOMPARE(skins().selectedSkinIndex(), 2);
        QCOMPARE(page->grab().toImage(), before);
    }

    void labelsTakeTheCurrentSkinsTextColour() {
        // A click on the label belongs to the tile too.
        QTest::mouseClick(grid(), Qt::LeftButton, {}, labelRect(grid(), 1).center());
        QCOMPARE(skins().selectedSkinIndex(), 1);
        QImage image = grid()->grab().toImage();
        // White does not read on this skin's red (3.9:1): the labels take the readable shade of it.
        const SkinItem& red = skins().currentSkin();
        const QColor redLabel = Contrast::fixedOrReadable(red.textColor, red.background.color());
        QVERIFY(redLabel != QColor(Qt::white));
        for (int i = 0; i < 3; ++i)
            QVERIFY2(countOf(image, labelRect(grid(), i), redLabel) > 0, qPrintable(QString::number(i)));
        // Each preview keeps its own skin's background and key colour.
        for (int i = 0; i < 3; ++i) {
            const SkinItem& own = skins().skins().at(i);
            const QRect preview = grid()->previewRect(i);
            // Twelve pixels in from the lower left corner, where the preview shows its bare
            // background.
            QCOMPARE(image.pixelColor(preview.left() + 12, preview.bottom() - 12), own.background.color());
            QVERIFY(countOf(image, preview.adjusted(20, 10, -20, -10), own.previewIconColor) > 0);
        }

        QTest::mouseClick(grid(), Qt::LeftButton, {}, grid()->previewRect(0).center());
        QCOMPARE(skins().selectedSkinIndex(), 0);
        image = grid()->grab().toImage();
        for (int i = 0; i < 3; ++i) {
            QVERIFY(countOf(image, labelRect(grid(), i), QColor::fromRgba(0xFF333333)) > 0);
            // The previous skin's labels were not dark, so white pixels here would mean a label
            // kept an outdated colour.
            QCOMPARE(countOf(image, labelRect(grid(), i), Qt::white), 0);
        }
    }

    void theOfficialTagDoesNothing() {
        auto* tag = page->findChild<Pill*>();
        QVERIFY(tag);
        QCOMPARE(tag->text(), QStringLiteral("官方"));
        // Near the left end at half height, the pixel shows the tag's fill rather than its text.
        QCOMPARE(tag->grab().toImage().pixelColor(4, tag->height() / 2), currentSkin().tagColor);
        QSignalSpy spy(&skins(), &SkinProvider::changed);
        QTest::mouseClick(tag, Qt::LeftButton);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(skins().selectedSkinIndex(), 2);
    }

    void aPressDraggedOntoAnotherTileChoosesNothing() {
        QSignalSpy spy(&skins(), &SkinProvider::changed);
        QTest::mousePress(grid(), Qt::LeftButton, {}, grid()->tileRect(0).center());
        QTest::mouseRelease(grid(), Qt::LeftButton, {}, grid()->tileRect(1).center());
        QCOMPARE(spy.count(), 0);
        QCOMPARE(skins().selectedSkinIndex(), 2);
    }
};

QTEST_MAIN(TestSkinPage)
#include "tst_skin_page.moc"
