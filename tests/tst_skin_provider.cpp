/*
 * Checks the colour arithmetic, the built-in skins' table of colours and the rules for switching
 * skins. Most tests are table driven: a _data function lists the cases and the function of the
 * same name runs once for each. The starting state and the switching rules use providers of their
 * own, so no case depends on another. The followSkin test works on the shared instance, which
 * followSkin listens to, and leaves it on skin 2.
 */
#include "skin/skin_provider.h"

#include <QSignalSpy>
#include <QTest>

// A SkinRole points to a colour member of SkinItem. Qt Test keeps its table values in QVariants,
// which take such a type only once it is declared as a metatype.
Q_DECLARE_METATYPE(SkinRole)

class TestSkinProvider : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void colorAtReplacesAlpha_data() {
        QTest::addColumn<quint32>("color");
        QTest::addColumn<int>("percent");
        QTest::addColumn<quint32>("expected");
        // 255 * N / 100 rounded with halves away from zero; the colour's own alpha is discarded.
        QTest::newRow("red card at 50") << 0x4DFFFFFFu << 50 << 0x80FFFFFFu;
        // 26 is 0x1A, which takes the place of the leading FF; red, green and blue stay as they
        // were.
        QTest::newRow("10 is 25.5 -> 26") << 0xFF2196F3u << 10 << 0x1A2196F3u;
        QTest::newRow("30 is 76.5 -> 77") << 0xFF333333u << 30 << 0x4D333333u;
        QTest::newRow("70 is 178.5 -> 179") << 0xFF333333u << 70 << 0xB3333333u;
        QTest::newRow("12 is 30.6 -> 31") << 0xFFEC4141u << 12 << 0x1FEC4141u;
        QTest::newRow("5 is 12.75 -> 13") << 0xFF000000u << 5 << 0x0D000000u;
        QTest::newRow("8 is 20.4 -> 20") << 0xFF000000u << 8 << 0x14000000u;
        QTest::newRow("0") << 0xFFFFFFFFu << 0 << 0x00FFFFFFu;
        // The percentage is absolute and does not scale the alpha already there: 100 turns 0x26
        // into 0xFF.
        QTest::newRow("100 raises a translucent colour") << 0x26FFFFFFu << 100 << 0xFFFFFFFFu;
    }
    void colorAtReplacesAlpha() {
        QFETCH(quint32, color);
        QFETCH(int, percent);
        QFETCH(quint32, expected);
        QCOMPARE(colorAt(QColor::fromRgba(color), percent).rgba(), expected);
    }

    void everyPercentMatchesTheRoundingRule() {
        for (int n = 0; n <= 100; ++n) {
            // For values that are not negative, floor(x + 0.5) rounds halves away from zero: n =
            // 50 gives 127.5 and so 128. Multiplying before dividing keeps the halves exact, as
            // 255 * n is a whole number.
            const double exact = 255.0 * n / 100.0;
            QCOMPARE(colorAt(Qt::white, n).alpha(), int(std::floor(exact + 0.5)));
        }
    }

    void skinsHoldTheTable_data() {
        QTest::addColumn<int>("skin");
        QTest::addColumn<SkinRole>("role");
        QTest::addColumn<quint32>("expected");
        const char* roleNames[] = {"previewIconColor", "panelColor",     "textColor",      "accentColor",
                                   "onAccentColor",    "titleColor",     "inputFillColor", "inputTextColor",
                                   "inputHintColor",   "inputIconColor", "tagColor",       "tagTextColor",
                                   "cardColor",        "borderColor",    "selectedColor",  "onSelectedColor",
                                   "hoverColor"};
        // roleNames, roles and the columns of table belong together by position, so a colour added
        // or moved in one must be added or moved at the same place in the other two.
        const SkinRole roles[] = {
            &SkinItem::previewIconColor, &SkinItem::panelColor,     &SkinItem::textColor,
            &SkinItem::accentColor,      &SkinItem::onAccentColor,  &SkinItem::titleColor,
            &SkinItem::inputFillColor,   &SkinItem::inputTextColor, &SkinItem::inputHintColor,
            &SkinItem::inputIconColor,   &SkinItem::tagColor,       &SkinItem::tagTextColor,
            &SkinItem::cardColor,        &SkinItem::borderColor,    &SkinItem::selectedColor,
            &SkinItem::onSelectedColor,  &SkinItem::hoverColor};
        // One line of 17 colours per skin, in the order of the skin indexes, with alpha in the
        // first two digits.
        const quint32 table[3][17] = {
            {0xFFEC4141, 0xFFF2F2F2, 0xFF333333, 0xFFEC4141, 0xFFFFFFFF, 0xFF333333, 0xFFEDEDED, 0xFF333333,
             0xFF999999, 0xFF999999, 0xFFFFE5E5, 0xFFEC4141, 0xFFFFFFFF, 0xFFE1E1E2, 0xFFEC4141, 0xFFFFFFFF,
             0xFFE6E7E8},
            {0xFFFFFFFF, 0xFFEC4141, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFEC4141, 0xFFFFFFFF, 0x1F000000, 0xFFFFFFFF,
             0xB3FFFFFF, 0xB3FFFFFF, 0x33FFFFFF, 0xFFFFFFFF, 0x4DFFFFFF, 0x26FFFFFF, 0x80FFFFFF, 0xFFF44336,
             0x99FFFFFF},
            {0xFFFFFFFF, 0xFF2A2A2A, 0xFFFFFFFF, 0xFF9E9E9E, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF3A3A3A, 0xFFFFFFFF,
             0x8AFFFFFF, 0xB3FFFFFF, 0xFF424242, 0xB3FFFFFF, 0xFF3A3A3A, 0xFF616161, 0xFFEC4141, 0xFFFFFFFF,
             0xFF3A3A3A},
        };
        for (int s = 0; s < 3; ++s) {
            // Makes 51 cases with names such as "1 textColor", so a failure names the skin and the
            // colour.
            for (int r = 0; r < 17; ++r)
                QTest::addRow("%d %s", s, roleNames[r]) << s << roles[r] << table[s][r];
        }
    }
    void skinsHoldTheTable() {
        QFETCH(int, skin);
        QFETCH(SkinRole, role);
        QFETCH(quint32, expected);
        const SkinItem& item = SkinProvider::builtInSkins().at(skin);
        QCOMPARE((item.*role).rgba(), expected);
    }

    void namesBackgroundsAndKinds() {
        const QList<SkinItem> skins = SkinProvider::builtInSkins();
        QCOMPARE(skins.size(), 3);
        QCOMPARE(skins[0].name, QStringLiteral("Melodrift云桌面版"));
        QCOMPARE(skins[1].name, QStringLiteral("经典红"));
        QCOMPARE(skins[2].name, QStringLiteral("酷炫黑"));
        QCOMPARE(skins[0].background.color().rgba(), 0xFFF5F5F7u);
        QCOMPARE(skins[1].background.color().rgba(), 0xFFEC4141u);
        QCOMPARE(skins[2].background.color().rgba(), 0xFF2A2A2Au);
        for (const SkinItem& skin : skins) {
            QCOMPARE(skin.background.style(), Qt::SolidPattern);
            QVERIFY(skin.category == SkinCategory::official);
        }
    }

    void startsWithTheDarkSkin() {
        // A provider of its own, because the shared instance may already have been switched by
        // another test.
        SkinProvider provider;
        QCOMPARE(provider.selectedSkinIndex(), 2);
        QCOMPARE(provider.currentSkin().name, QStringLiteral("酷炫黑"));
    }

    void changeSkinRules_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("notifications");
        QTest::addColumn<int>("selected");
        // 3 and -1 lie just outside the valid range 0 to 2: the selection stays at 2 and no signal
        // is sent.
        QTest::newRow("3 is ignored") << 3 << 0 << 2;
        QTest::newRow("-1 is ignored") << -1 << 0 << 2;
        QTest::newRow("current index notifies again") << 2 << 1 << 2;
        QTest::newRow("0") << 0 << 1 << 0;
        QTest::newRow("1") << 1 << 1 << 1;
    }
    void changeSkinRules() {
        QFETCH(int, index);
        QFETCH(int, notifications);
        QFETCH(int, selected);
        SkinProvider provider;
        QSignalSpy spy(&provider, &SkinProvider::changed);
        provider.changeSkin(index);
        QCOMPARE(spy.count(), notifications);
        QCOMPARE(provider.selectedSkinIndex(), selected);
        QCOMPARE(provider.currentSkin().name, provider.skins().at(selected).name);
    }

    void followSkinRunsNowAndOnEachChangeWhileAlive() {
        SkinProvider& provider = SkinProvider::instance();
        int runs = 0;
        auto* context = new QObject();
        followSkin(context, [&runs] { ++runs; });
        QCOMPARE(runs, 1);
        provider.changeSkin(0);
        // Index 7 does not exist and causes no run, so the two changes together raise the count
        // from 1 to 2.
        provider.changeSkin(7);
        QCOMPARE(runs, 2);
        // The callback ends with its context object. It holds a reference to the local variable
        // runs, so a callback that outlived this test would write to a variable that is gone.
        delete context;
        provider.changeSkin(2);
        QCOMPARE(runs, 2);
    }
};

QTEST_GUILESS_MAIN(TestSkinProvider)
#include "tst_skin_provider.moc"
