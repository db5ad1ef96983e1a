/*
 * Checks the contrast arithmetic and the functions that adjust a text, a fill or both until they
 * reach 4.5:1. The data tables also state which colours have to survive, so an adjuster is held to
 * two duties: reach the ratio, and leave alone what already reads. The tests work on plain colour
 * values, with no widget or skin, and share no state, so their order does not matter.
 */
#include "skin/contrast.h"

#include <QTest>

class TestReadableColor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void contrastOfKnownPairs() {
        // The ratio is (lighter + 0.05) / (darker + 0.05) in relative luminance, so white on black
        // is 1.05 / 0.05 = 21. Scaling by 100 and rounding turns that into a comparison of
        // integers.
        QCOMPARE(qRound(Contrast::ratio(Qt::black, Qt::white) * 100), 2100);
        QCOMPARE(Contrast::ratio(QColor(0x77, 0x77, 0x77), QColor(0x77, 0x77, 0x77)), 1.0);
        // #767676 on white is the classic just-passing grey.
        QVERIFY(Contrast::ratio(QColor(0x76, 0x76, 0x76), Qt::white) >= 4.5);
        // One step lighter than #767676 gives about 4.48:1, so these two greys enclose the
        // threshold from both sides.
        QVERIFY(Contrast::ratio(QColor(0x77, 0x77, 0x77), Qt::white) < 4.5);
    }

    void pairsBecomeReadable_data() {
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("under");
        QTest::addColumn<bool>("fillKept");
        QTest::addColumn<bool>("textKept");
        const QColor red = QColor::fromRgba(0xFFEC4141), grey = QColor::fromRgba(0xFF9E9E9E);
        QTest::newRow("readable already")
            << QColor(Qt::white) << QColor(0x33, 0x33, 0x33) << QColor(Qt::white) << true << true;
        // This row and the next use the same two colours, at about 3.9:1, with the roles swapped.
        // What differs is which side gives way: here the white label stays and the red fill
        // changes.
        QTest::newRow("white on red: the fill deepens")
            << red << QColor(Qt::white) << QColor(Qt::white) << false << true;
        QTest::newRow("red on white: the label deepens") << QColor(Qt::white) << red << red << true << false;
        QTest::newRow("white on grey")
            << grey << QColor(Qt::white) << QColor(0x2A, 0x2A, 0x2A) << false << true;
        // An alpha of 0x26 is about 15 %, so over the near-white surface this red shows as a pale
        // pink. "Kept" for the fill means that this blended colour is unchanged, not that it stays
        // translucent.
        QTest::newRow("translucent fill")
            << QColor::fromRgba(0x26EC4141) << red << QColor(0xF5, 0xF5, 0xF7) << true << false;
    }

    void pairsBecomeReadable() {
        QFETCH(QColor, fill);
        QFETCH(QColor, text);
        QFETCH(QColor, under);
        QFETCH(bool, fillKept);
        QFETCH(bool, textKept);
        QColor newFill = fill, newText = text;
        // Both colours are changed in place, so the test passes copies and keeps the originals to
        // compare with.
        Contrast::makeReadable(newFill, newText, under);
        QVERIFY(Contrast::ratio(newFill, newText) >= 4.5);
        QCOMPARE(newFill.alpha(), 255);
        // The result is opaque, so it is compared with the fill as blended over what lies under
        // it; for an opaque fill that is the fill itself.
        QCOMPARE(newFill == Contrast::over(fill, under), fillKept);
        // rgb() leaves the alpha out, so a text that only gained opacity still counts as kept.
        QCOMPARE(newText.rgb() == text.rgb(), textKept);
    }

    void readableOnKeepsWhatReads() {
        QCOMPARE(Contrast::readable(QColor(0x33, 0x33, 0x33), Qt::white), QColor(0x33, 0x33, 0x33));
        const QColor adjusted = Contrast::readable(QColor(0x99, 0x99, 0x99), Qt::white);
        QVERIFY(Contrast::ratio(adjusted, Qt::white) >= 4.5);
        // For a grey, lightness equals its channel value. On white the text has to get darker than
        // 0x99; on the dark fill below it has to get lighter than 0x55.
        QVERIFY(adjusted.lightness() < 0x99);
        const QColor onDark = Contrast::readable(QColor(0x55, 0x55, 0x55), QColor(0x2A, 0x2A, 0x2A));
        QVERIFY(Contrast::ratio(onDark, QColor(0x2A, 0x2A, 0x2A)) >= 4.5);
        QVERIFY(onDark.lightness() > 0x55);
        // A faint text gains opacity before its colour moves.
        const QColor faint = Contrast::readable(QColor::fromRgba(0x66FFFFFF), QColor(0x3A, 0x3A, 0x3A));
        QVERIFY(Contrast::ratio(faint, QColor(0x3A, 0x3A, 0x3A)) >= 4.5);
        // The mask removes the alpha byte. The text must still be pure white, and only its opacity
        // may have risen from 0x66, which is 40 %.
        QCOMPARE(faint.rgb() & 0xFFFFFF, 0xFFFFFFu);
        QVERIFY(faint.alpha() > 0x66);
    }

    void fillsMoveAwayFromTheirText_data() {
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("backdrop");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<bool>("kept");
        QTest::newRow("readable already")
            << QColor(Qt::white) << QColor(Qt::white) << QColor(0x33, 0x33, 0x33) << true;
        QTest::newRow("white text on grey")
            << QColor(0x9E, 0x9E, 0x9E) << QColor(0x2A, 0x2A, 0x2A) << QColor(Qt::white) << false;
        // White at about 30 % over this red shows as a light red on which white text reaches only
        // about 2.7:1, so the fill has to deepen.
        QTest::newRow("translucent white on red")
            << QColor::fromRgba(0x4DFFFFFF) << QColor(0xEC, 0x41, 0x41) << QColor(Qt::white) << false;
        QTest::newRow("dark text on dark grey")
            << QColor(0x55, 0x55, 0x55) << QColor(Qt::white) << QColor(0x33, 0x33, 0x33) << false;
    }

    void fillsMoveAwayFromTheirText() {
        QFETCH(QColor, fill);
        QFETCH(QColor, backdrop);
        QFETCH(QColor, text);
        QFETCH(bool, kept);
        const QColor result = Contrast::readableFill(fill, backdrop, text);
        QCOMPARE(result.alpha(), 255);
        QVERIFY2(Contrast::ratio(text, result) >= 4.5, qPrintable(result.name()));
        QCOMPARE(result == Contrast::over(fill, backdrop), kept);
        // Away from the text: a light text gets a darker fill and a dark text a lighter one.
        if (!kept) {
            const QColor shown = Contrast::over(fill, backdrop);
            const bool textIsLight = Contrast::luminance(text) > Contrast::luminance(shown);
            // Both sides are booleans: a light text needs "darker" to be true, a dark text needs
            // it to be false. One comparison thus covers both directions.
            QCOMPARE(Contrast::luminance(result) < Contrast::luminance(shown), textIsLight);
        }
    }
};

QTEST_MAIN(TestReadableColor)
#include "tst_readable_color.moc"
