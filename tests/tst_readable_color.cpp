#include "skin/readable_color.h"

#include <QTest>

class TestReadableColor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void contrastOfKnownPairs() {
        QCOMPARE(qRound(contrastRatio(Qt::black, Qt::white) * 100), 2100);
        QCOMPARE(contrastRatio(QColor(0x77, 0x77, 0x77), QColor(0x77, 0x77, 0x77)), 1.0);
        // #767676 on white is the classic just-passing grey.
        QVERIFY(contrastRatio(QColor(0x76, 0x76, 0x76), Qt::white) >= 4.5);
        QVERIFY(contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white) < 4.5);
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
        QTest::newRow("white on red: the fill deepens")
            << red << QColor(Qt::white) << QColor(Qt::white) << false << true;
        QTest::newRow("red on white: the label deepens") << QColor(Qt::white) << red << red << true << false;
        QTest::newRow("white on grey")
            << grey << QColor(Qt::white) << QColor(0x2A, 0x2A, 0x2A) << false << true;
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
        makeReadable(newFill, newText, under);
        QVERIFY(contrastRatio(newFill, newText) >= 4.5);
        QCOMPARE(newFill.alpha(), 255);
        QCOMPARE(newFill == composite(fill, under), fillKept);
        QCOMPARE(newText.rgb() == text.rgb(), textKept);
    }

    void readableOnKeepsWhatReads() {
        QCOMPARE(readableOn(QColor(0x33, 0x33, 0x33), Qt::white), QColor(0x33, 0x33, 0x33));
        const QColor adjusted = readableOn(QColor(0x99, 0x99, 0x99), Qt::white);
        QVERIFY(contrastRatio(adjusted, Qt::white) >= 4.5);
        QVERIFY(adjusted.lightness() < 0x99);
        const QColor onDark = readableOn(QColor(0x55, 0x55, 0x55), QColor(0x2A, 0x2A, 0x2A));
        QVERIFY(contrastRatio(onDark, QColor(0x2A, 0x2A, 0x2A)) >= 4.5);
        QVERIFY(onDark.lightness() > 0x55);
    }
};

QTEST_MAIN(TestReadableColor)
#include "tst_readable_color.moc"
