// Shapes of small widgets that other widgets sit against: a button in a card's round corner keeps
// its hover fill inside that corner, an elided label follows its width, text stays clear of the room
// kept for an icon, the close glyph is as dark and heavy as its neighbours, and every kind of toast
// has the same font, height and place.
#include "pages/app_root.h"
#include "pages/content/page_toast.h"
#include "widgets/caption_button.h"
#include "widgets/elided_label.h"
#include "widgets/flat_button.h"
#include "widgets/icon_font.h"
#include "widgets/icon_toast.h"
#include "widgets/toast.h"

#include <QEnterEvent>
#include <QImage>
#include <QTest>

namespace {
// The darkest pixel of the image, as a grey level.
int darkest(const QImage& image) {
    int result = 255;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            result = qMin(result, qGray(image.pixel(x, y)));
    }
    return result;
}

// The number of pixels darker than the middle grey.
int ink(const QImage& image) {
    int result = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            result += qGray(image.pixel(x, y)) < 128;
    }
    return result;
}

QImage onWhite(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    widget.render(&image);
    return image;
}
} // namespace

class TestWidgetShapes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppRoot::applyTheme(); }

    // The record page's box, the settings page's capsule and the plain toast of the tool pages,
    // each with a one-line message: one font, one height, one distance from the bottom edge.
    void toastsShareOneShape() {
        QWidget window;
        window.resize(1000, 700);
        window.show();
        QList<QWidget*> toasts{
            PageToast::show(&window, QStringLiteral("密码已复制"), MaterialIcon::check_circle, false),
            IconToast::show(&window, QStringLiteral("反馈邮箱 已复制")),
            Toast::show(&window, QStringLiteral("结果已复制"))};
        for (QWidget* toast : toasts) {
            const QString name = QString::fromLatin1(toast->metaObject()->className());
            QCOMPARE(toast->font(), toasts.first()->font());
            QVERIFY2(toast->height() == toasts.first()->height(),
                     qPrintable(name + QString::number(toast->height()) + "/" +
                                QString::number(toasts.first()->height())));
            QVERIFY2(window.height() - toast->geometry().bottom() - 1 == 48, qPrintable(name));
            QVERIFY2(qAbs(toast->geometry().center().x() - 500) <= 1, qPrintable(name));
        }
    }

    void hoverFillFollowsTheRoundedCorners_data() {
        QTest::addColumn<QList<int>>("radii"); // top left, top right, bottom right, bottom left
        QTest::newRow("bottom left of a card") << QList<int>{0, 0, 0, 16};
        QTest::newRow("bottom right of a card") << QList<int>{0, 0, 16, 0};
        QTest::newRow("all round") << QList<int>{8, 8, 8, 8};
    }

    void hoverFillFollowsTheRoundedCorners() {
        QFETCH(QList<int>, radii);
        FlatButton button(QStringLiteral("取消"));
        button.resize(160, 50);
        button.setColors(Qt::transparent, Qt::black, QColor(Qt::black));
        button.setCornerRadii(radii[0], radii[1], radii[2], radii[3]);
        QEnterEvent enter(QPointF(80, 25), QPointF(80, 25), QPointF(80, 25));
        QApplication::sendEvent(&button, &enter);
        QVERIFY(button.isHovered());
        const QImage image = onWhite(button);
        const QPoint corners[] = {{0, 0}, {159, 0}, {159, 49}, {0, 49}};
        for (int i = 0; i < 4; ++i) {
            // A rounded corner stays white (outside the card); a square one is filled.
            const bool filled = qGray(image.pixel(corners[i])) < 128;
            QVERIFY2(filled == (radii[i] == 0), qPrintable(QStringLiteral("corner %1").arg(i)));
        }
        QVERIFY(qGray(image.pixel(80, 25)) < 128);
    }

    // A button that keeps room for an icon in its contents margin (the TOTP chip's shield) draws its
    // text clear of that room.
    void textKeepsClearOfTheContentsMargins() {
        FlatButton button(QStringLiteral("绑定 TOTP"));
        button.setColors(Qt::transparent, Qt::black, Qt::transparent);
        button.setPadding(12, 6);
        button.setContentsMargins(22, 0, 0, 0);
        button.resize(button.sizeHint() + QSize(22, 0));
        const QImage image = onWhite(button);
        int firstInk = image.width();
        for (int x = 0; x < image.width() && firstInk == image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                if (qGray(image.pixel(x, y)) < 128) {
                    firstInk = x;
                    break;
                }
            }
        }
        QVERIFY2(firstInk >= 22 + 10, qPrintable(QString::number(firstInk)));
    }

    // A label elided while narrow (a page laid out while hidden) shows its whole text once it is wide
    // enough, and elides again when it narrows.
    void elidedLabelFollowsItsWidth() {
        ElidedLabel label;
        label.setFullText(QStringLiteral("GitHub Enterprise"));
        label.show();
        label.resize(70, 30);
        QVERIFY(label.text().endsWith(QChar(0x2026)));
        label.resize(label.fontMetrics().horizontalAdvance(label.fullText()) + 10, 30);
        QCOMPARE(label.text(), QStringLiteral("GitHub Enterprise"));
        label.resize(70, 30);
        QVERIFY(label.text().endsWith(QChar(0x2026)));
        QCOMPARE(label.toolTip(), QStringLiteral("GitHub Enterprise"));
    }

    void closeGlyphIsAsDarkAndHeavyAsTheOthers() {
        CaptionButton close(CaptionButton::Kind::Close), maximize(CaptionButton::Kind::Maximize);
        for (CaptionButton* b : {&close, &maximize})
            b->setGlyphColor(Qt::black);
        const QImage cross = onWhite(close), square = onWhite(maximize);
        // Its strongest pixels reach the glyph colour, not a grey...
        QVERIFY2(darkest(cross) <= darkest(square) + 40, qPrintable(QString::number(darkest(cross))));
        // ...and its strokes carry about as much ink as the square's outline.
        QVERIFY2(ink(cross) * 2 >= ink(square),
                 qPrintable(QStringLiteral("%1 / %2").arg(ink(cross)).arg(ink(square))));
    }
};

QTEST_MAIN(TestWidgetShapes)
#include "tst_widget_shapes.moc"
