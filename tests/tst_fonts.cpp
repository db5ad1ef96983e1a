// The fonts the program draws with: the three Material Icons styles and Font Awesome's solid face
// ship beside the program with their licences, every page draws its glyphs in the style it
// names, and hidden text gets a clearly visible "•".
#include "core/security_provider.h"
#include "desktop/font_files.h"
#include "pages/app_root.h"
#include "pages/lock_screen_page.h"
#include "pages/melodrift_left_menu.h"
#include "pages/melodrift_top_bar.h"
#include "skin/app_theme.h"
#include "widgets/hover_button.h"
#include "widgets/icon_badge.h"
#include "widgets/icon_font.h"
#include "widgets/password_field.h"
#include "widgets/tshirt_glyph.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTest>

// Checks the icon and text fonts at three levels: the files on disk, the glyphs drawn from them,
// and the widgets that choose a style. The data functions feed rows to the test of the same name,
// and the two helpers turn a glyph into a picture whose dark pixels can be counted or compared
// with another style's. Theme and state objects are set up once, before the first test builds a
// widget. Passing a style through the data tables needs its enum registered as a metatype.
Q_DECLARE_METATYPE(IconStyle)

namespace {
// Paints black on a square filled with white first, since a new QImage holds uninitialised pixels.
// Two calls with the same glyph and font therefore give equal images, which the comparison of
// styles relies on.
QImage drawn(char16_t glyph, IconStyle style) {
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    IconFont::draw(painter, QRectF(0, 0, 48, 48), glyph, Qt::black, style);
    return image;
}

// Counts pixels darker than mid grey. Each comparison adds 0 or 1, so pale antialiased edges add
// nothing and a blank white image gives 0.
int inkOf(const QImage& image) {
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    }
    return dark;
}
} // namespace

class TestFonts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        AppRoot::applyTheme();
        AppRoot::registerStateObjects();
    }

    // The family names differ per style, so a style that quietly resolved to another style's font
    // would fail its row.
    void eachStyleLoadsItsOwnShippedFile_data() {
        QTest::addColumn<IconStyle>("style");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("family");
        QTest::newRow("filled") << IconStyle::Filled << QString::fromLatin1(FontFiles::kMaterialIcons)
                                << QStringLiteral("Material Icons");
        QTest::newRow("outlined") << IconStyle::Outlined
                                  << QString::fromLatin1(FontFiles::kMaterialIconsOutlined)
                                  << QStringLiteral("Material Icons Outlined");
        QTest::newRow("round") << IconStyle::Round << QString::fromLatin1(FontFiles::kMaterialIconsRound)
                               << QStringLiteral("Material Icons Round");
    }

    void eachStyleLoadsItsOwnShippedFile() {
        QFETCH(IconStyle, style);
        QFETCH(QString, file);
        QFETCH(QString, family);
        // The copy beside the program comes first, so Linux and Windows draw the same files.
        QVERIFY(QFileInfo::exists(FontFiles::candidates(file).first()));
        QCOMPARE(IconFont::family(style), family);
    }

    // The glyph travels as an int, then is cast to uint for the font metrics and to char16_t for
    // drawing.
    void stylesDrawTheirOwnShapes_data() {
        QTest::addColumn<int>("glyph");
        QTest::addColumn<IconStyle>("style");
        QTest::newRow("settings_outlined") << int(MaterialIcon::settings) << IconStyle::Outlined;
        QTest::newRow("lock_person_outlined") << int(MaterialIcon::lock_person) << IconStyle::Outlined;
        QTest::newRow("grid_view_rounded") << int(MaterialIcon::grid_view) << IconStyle::Round;
    }

    void stylesDrawTheirOwnShapes() {
        QFETCH(int, glyph);
        QFETCH(IconStyle, style);
        // Asked before any drawing, because a font without the glyph may still paint a placeholder
        // or borrow the shape from another font.
        QVERIFY(QFontMetricsF(IconFont::font(48, style)).inFontUcs4(uint(glyph)));
        const QImage styled = drawn(char16_t(glyph), style);
        QVERIFY(inkOf(styled) > 50); // a glyph, not an empty box
        // If the style fell back to the filled font, both images would be identical and the ink
        // count alone would not notice.
        QVERIFY(styled != drawn(char16_t(glyph), IconStyle::Filled));
    }

    void pagesUseTheStylesTheyName() {
        // The three callbacks do nothing, as only the buttons' looks are read here.
        MelodriftTopBar bar([] {}, [] {}, [] {});
        QCOMPARE(bar.settingsButton()->iconStyle(), IconStyle::Outlined);
        QCOMPARE(bar.settingsButton()->glyph(), MaterialIcon::settings);
        QCOMPARE(bar.lockButton()->iconStyle(), IconStyle::Filled); // lock_outline is a filled glyph
        // The menu entry is picked by position, the fourth one, so inserting or moving an entry
        // before it means changing this index too.
        QCOMPARE(MelodriftLeftMenu::items().at(3).style, IconStyle::Round);
        QCOMPARE(MelodriftLeftMenu::items().at(3).icon, MaterialIcon::grid_view);
        LockScreenPage lock;
        // Searches the page's whole object tree and gives null when there is no badge, hence the
        // check before it is used.
        auto* badge = lock.findChild<IconBadge*>();
        QVERIFY(badge);
        QCOMPARE(badge->glyph(), MaterialIcon::lock_person);
        QCOMPARE(badge->iconStyle(), IconStyle::Outlined);
    }

    void theSkinButtonDrawsFontAwesomesShirt() {
        QCOMPARE(fontAwesomeFamily(), QStringLiteral("Font Awesome 7 Free"));
        QFont font(fontAwesomeFamily());
        QVERIFY(QFontMetricsF(font).inFontUcs4(kTshirtCodePoint));
        // An offset origin shows that the path is moved into the rectangle as well as scaled: the
        // shape has to lie between 10 and 28 on both axes.
        const QRectF bounds(10, 10, 18, 18);
        const QPainterPath shirt = tshirtGlyph(bounds);
        QVERIFY(!shirt.isEmpty());
        const QRectF shape = shirt.boundingRect();
        // The hundredth of a unit on each side absorbs floating point rounding, so an edge at
        // 28.001 still counts as inside.
        QVERIFY(bounds.adjusted(-0.01, -0.01, 0.01, 0.01).contains(shape));
        // At least one side must fill the 18 units. A shape 18 wide and 14 high passes, one of 15
        // by 12 would be too small.
        QVERIFY(qAbs(shape.width() - 18) < 0.01 || qAbs(shape.height() - 18) < 0.01);
        QVERIFY(shape.width() > shape.height()); // the shirt with its sleeves is wider than high
    }

    void licencesShipWithTheFonts_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("Material Icons")
            << QStringLiteral("LICENSE-MaterialIcons.txt") << QStringLiteral("Apache License");
        QTest::newRow("Font Awesome")
            << QStringLiteral("LICENSE-FontAwesome.txt") << QStringLiteral("SIL OPEN FONT LICENSE");
    }

    void licencesShipWithTheFonts() {
        QFETCH(QString, file);
        QFETCH(QString, mentions);
        // The licence is looked up in the folder of the first candidate for the filled icon font,
        // so it has to lie next to the fonts and not merely somewhere in the source tree.
        const QString shipped =
            QFileInfo(FontFiles::candidates(QString::fromLatin1(FontFiles::kMaterialIcons)).first())
                .dir()
                .filePath(file);
        QFile licence(shipped);
        QVERIFY2(licence.open(QIODevice::ReadOnly), qPrintable(shipped));
        QVERIFY(QString::fromUtf8(licence.readAll()).contains(mentions, Qt::CaseInsensitive));
    }

    void hiddenTextShowsAVisibleBullet() {
        const QChar bullet(0x2022);
        const QRectF cjk = QFontMetricsF(AppTheme::font(15)).boundingRect(bullet);
        const QRectF mask = QFontMetricsF(AppTheme::maskFont(15)).boundingRect(bullet);
        // Compares the areas of the two bullets' bounding boxes at the same size. A text bullet of
        // 4 by 4 would need a mask bullet of more than 32 square units. The message prints both
        // sizes when it fails.
        QVERIFY2(mask.width() * mask.height() > 2 * cjk.width() * cjk.height(),
                 qPrintable(QStringLiteral("%1x%2 against %3x%4")
                                .arg(mask.width())
                                .arg(mask.height())
                                .arg(cjk.width())
                                .arg(cjk.height())));
        // The mask font applies only while the field is both obscured and filled. The steps below
        // change one condition at a time, so the field must choose its font again after setText,
        // setObscured and clear.
        PasswordField field;
        field.setObscured(true);
        QCOMPARE(field.lineEdit()->font(), AppTheme::font(15)); // the hint of the empty field
        field.setText(QStringLiteral("secret"));
        QCOMPARE(field.lineEdit()->font(), AppTheme::maskFont(15));
        field.setObscured(false);
        QCOMPARE(field.lineEdit()->font(), AppTheme::font(15));
        field.setObscured(true);
        // Clearing while still obscured has to bring the text font back, or the hint would be
        // drawn in the mask font.
        field.clear();
        QCOMPARE(field.lineEdit()->font(), AppTheme::font(15));
    }
};

// Widgets and fonts need a full QApplication, which this macro creates.
QTEST_MAIN(TestFonts)
#include "tst_fonts.moc"
