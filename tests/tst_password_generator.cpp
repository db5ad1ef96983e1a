/*
 * Tests password generation on two levels: the PasswordGenerator functions called directly for
 * pool, draws, score and colour, and the page that shows their results. Each test and data row
 * gets a new page, the default skin and an empty clipboard, so the tests do not depend on their
 * order. On the page, a change to the slider, a class box or the refresh button leads to a new
 * password, and the tests read its text, length and score back from the widgets.
 */
#include "desktop/secret_clipboard.h"
#include "pages/app_root.h"
#include "pages/password_generator_page.h"
#include "skin/contrast.h"
#include "skin/skin_provider.h"
#include "utils/password_generator.h"
#include "widgets/icon_text_button.h"
#include "widgets/strength_bar.h"
#include "widgets/toast.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QSet>
#include <QSlider>
#include <QTest>
#include <QTextEdit>

using PasswordGenerator::Options;
// Needed for Options to serve as a test data column, since row values are stored as QVariant.
Q_DECLARE_METATYPE(PasswordGenerator::Options)

namespace {
// The full pool in class order: 26 upper, 26 lower, 10 digits and 26 symbols, 88 characters in
// all. The order matters, because the pool test compares whole strings.
const QString kAllCharacters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
                                              "!@#$%^&*()_+-=[]{}|;:,.<>?");

// The length is a double because the slider can stand between two whole numbers.
Options withClasses(double length, bool upper, bool lower, bool digits, bool symbols) {
    Options options;
    options.length = length;
    options.uppercase = upper;
    options.lowercase = lower;
    options.digits = digits;
    options.symbols = symbols;
    return options;
}

// The first `count` classes on, in the order upper, lower, digits, symbols.
Options firstClasses(double length, int count) {
    return withClasses(length, count >= 1, count >= 2, count >= 3, count >= 4);
}

// Returns null while the page has no toast, which is how a test shows that a copy did nothing.
Toast* toastOf(QWidget* page) {
    return page->findChild<Toast*>();
}
} // namespace

class TestPasswordGenerator : public QObject {
    Q_OBJECT
    std::unique_ptr<PasswordGeneratorPage> page;

    // Index 0 is upper case, 1 lower case, 2 digits and 3 symbols. The click lands 6 pixels inside
    // the right end of the size hint, at half height, so it depends on the laid-out size and needs
    // the page to be shown.
    void clickBox(int index) {
        QCheckBox* box = page->classBoxes().at(index);
        // On the label, not the square: both toggle.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->sizeHint().width() - 6, box->height() / 2));
    }

private Q_SLOTS:
    void initTestCase() { AppRoot::applyTheme(); }

    // The skin is reset because textsReadInEverySkin leaves the last one active, and the clipboard
    // because a copied password would outlive its test. The final wait covers a first password
    // that arrives only after the page is shown.
    void init() {
        SkinProvider::instance().changeSkin(SkinProvider::kDefaultSkinIndex);
        QGuiApplication::clipboard()->clear();
        page = std::make_unique<PasswordGeneratorPage>();
        page->resize(700, 800);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        QTRY_VERIFY(!page->generatedPassword().isEmpty());
    }

    void cleanup() { page.reset(); }

    void poolKeepsTheClassOrder_data() {
        QTest::addColumn<Options>("options");
        QTest::addColumn<QString>("pool");
        QTest::newRow("all") << withClasses(16, true, true, true, true) << kAllCharacters;
        QTest::newRow("digits") << withClasses(16, false, false, true, false) << QStringLiteral("0123456789");
        // Upper case comes before the symbols in the result, whatever order the row name uses.
        QTest::newRow("symbols, upper")
            << withClasses(16, true, false, false, true)
            << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ!@#$%^&*()_+-=[]{}|;:,.<>?");
        QTest::newRow("lower, digits") << withClasses(16, false, true, true, false)
                                       << QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
        QTest::newRow("none") << withClasses(16, false, false, false, false) << QString();
    }

    void poolKeepsTheClassOrder() {
        QFETCH(Options, options);
        QFETCH(QString, pool);
        QCOMPARE(PasswordGenerator::pool(options), pool);
    }

    void theSymbolSetIsExact() {
        const QString symbols = QString::fromLatin1(PasswordGenerator::kSymbols);
        QCOMPARE(symbols, QStringLiteral("!@#$%^&*()_+-=[]{}|;:,.<>?"));
        QCOMPARE(symbols.size(), 26);
        for (QChar c : {u'|', u'[', u'<'})
            QVERIFY(symbols.contains(c));
        // Many symbol-only draws cover all 26 and never anything else.
        QSet<QChar> seen;
        // 200 passwords of 48 characters give 9600 draws, about 369 for each of the 26 symbols, so
        // one that never appears is not bad luck.
        for (int i = 0; i < 200; ++i) {
            for (QChar c : PasswordGenerator::generate(withClasses(48, false, false, false, true)))
                seen.insert(c);
        }
        // Equality of the sets works both ways: no symbol is missing and no other character came
        // up.
        QCOMPARE(seen, QSet<QChar>(symbols.begin(), symbols.end()));
        for (QChar never : {u' ', u'"', u'\'', u'\\', u'/', u'~', u'`'})
            QVERIFY(!seen.contains(never));
    }

    void onlyDigitsWithTheDigitClass() {
        // The two ends of the slider range and the default length in between.
        for (double length : {6.0, 16.0, 48.0}) {
            for (int i = 0; i < 50; ++i) {
                const QString password =
                    PasswordGenerator::generate(withClasses(length, false, false, true, false));
                QCOMPARE(password.size(), int(length));
                for (QChar c : password)
                    QVERIFY2(c >= u'0' && c <= u'9', qPrintable(password));
            }
        }
        // With no class on there is nothing to draw from, and the answer is an empty string even
        // though the length is 16.
        QCOMPARE(PasswordGenerator::generate(withClasses(16, false, false, false, false)), QString());
    }

    void drawsAreUniformOverThePool() {
        // 500 draws expected per character; a chi-square far above its 87 degrees of freedom means
        // some characters come up more often than others (a modulo bias over bytes scores ~260).
        const QString pool = kAllCharacters;
        QHash<QChar, int> counts;
        const int perCharacter = 500;
        // 88 times 500 is 44000 draws, which takes 917 passwords of 48 characters.
        const int total = perCharacter * int(pool.size());
        int drawn = 0;
        while (drawn < total) {
            const QString password = PasswordGenerator::generate(withClasses(48, true, true, true, true));
            for (QChar c : password) {
                // The last password runs 16 characters past the total. Those are left out, so that
                // the expected count stays exactly 500 for each character.
                if (drawn++ < total)
                    ++counts[c];
            }
        }
        // A character that never came up has no entry in the hash, so the sizes would differ.
        QCOMPARE(counts.size(), pool.size());
        double chiSquare = 0;
        for (QChar c : pool) {
            // A character seen 530 times adds 30 * 30 / 500 = 1.8 to the sum. An even generator
            // ends near 87, one unit for each degree of freedom.
            const double diff = counts.value(c) - perCharacter;
            chiSquare += diff * diff / perCharacter;
        }
        // The 1-in-a-million upper bound for 87 degrees of freedom is about 155.
        QVERIFY2(chiSquare < 160, qPrintable(QString::number(chiSquare)));
    }

    // The rows sit close to the steps of the score: 7.99 counts as 7 and scores 60, while 8 scores
    // 80; 11.9 counts as 11 and scores 80, while 12 scores 100.
    void effectiveLengthRoundsTowardZero_data() {
        QTest::addColumn<double>("slider");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("score");
        QTest::newRow("6") << 6.0 << 6 << 60;
        QTest::newRow("7.99") << 7.99 << 7 << 60;
        QTest::newRow("8") << 8.0 << 8 << 80;
        QTest::newRow("11.9") << 11.9 << 11 << 80;
        QTest::newRow("12.0") << 12.0 << 12 << 100;
        QTest::newRow("47.5") << 47.5 << 47 << 100;
        QTest::newRow("48") << 48.0 << 48 << 100;
    }

    void effectiveLengthRoundsTowardZero() {
        QFETCH(double, slider);
        QFETCH(int, length);
        QFETCH(int, score);
        page->setPasswordLength(slider);
        // The page keeps the fraction it was given. Only the password and the number in the pill
        // use the whole part, so 47.5 stays 47.5 but gives 47 characters.
        QCOMPARE(page->passwordLength(), slider);
        QCOMPARE(page->generatedPassword().size(), length);
        QCOMPARE(page->lengthPill()->text(), QString::number(length));
        QCOMPARE(page->strengthBar()->score(), score);
    }

    void scoreAndColourTable_data() {
        QTest::addColumn<double>("length");
        QTest::addColumn<int>("classes");
        QTest::addColumn<int>("score");
        QTest::addColumn<QString>("colour");
        const QString red = QStringLiteral("#ff5252"), orange = QStringLiteral("#ffab40"),
                      green = QStringLiteral("#00c853");
        // Each class adds 15, and the length adds 0 below 8, 20 from 8 and 40 from 12. Eight
        // characters from three classes make 20 + 45 = 65.
        const struct {
            double length;
            int scores[4];
        } rows[] = {{6, {15, 30, 45, 60}},    {7.9, {15, 30, 45, 60}}, {8, {35, 50, 65, 80}},
                    {11.9, {35, 50, 65, 80}}, {12, {55, 70, 85, 100}}, {48, {55, 70, 85, 100}}};
        for (const auto& row : rows) {
            for (int classes = 1; classes <= 4; ++classes) {
                const int score = row.scores[classes - 1];
                // Below 40 is red, below 70 orange, the rest green. With one class, 8 characters
                // score 35 and are red, while 12 score 55 and are orange.
                const QString colour = score < 40 ? red : score < 70 ? orange : green;
                QTest::addRow("%g/%d", row.length, classes) << row.length << classes << score << colour;
            }
        }
        // Without a class the length earns nothing: 16 characters would otherwise bring 40.
        QTest::newRow("no class") << 16.0 << 0 << 0 << red;
    }

    void scoreAndColourTable() {
        QFETCH(double, length);
        QFETCH(int, classes);
        QFETCH(int, score);
        QFETCH(QString, colour);
        const Options options = firstClasses(length, classes);
        const QString password = PasswordGenerator::generate(options);
        QCOMPARE(PasswordGenerator::score(password, options), score);
        QCOMPARE(PasswordGenerator::strengthColor(score).name(), colour);
        // The page shows the same, whichever classes make up the count.
        page->setPasswordLength(length);
        // The boxes are switched on from the last one backwards, while firstClasses() counts from
        // the front. For one class the page uses symbols and the direct call upper case, and both
        // must score the same.
        for (int i = 0; i < 4; ++i)
            page->classBoxes()[3 - i]->setChecked(i < classes);
        QCOMPARE(page->strengthBar()->score(), score);
        QCOMPARE(page->strengthBar()->color().name(), colour);
    }

    void theFirstPasswordComesWithoutAction() {
        const QString password = page->generatedPassword();
        QCOMPARE(password.size(), 16);
        for (QChar c : password)
            QVERIFY(kAllCharacters.contains(c));
        QCOMPARE(page->passwordView()->toPlainText(), password);
        QCOMPARE(page->lengthPill()->text(), QStringLiteral("16"));
        QCOMPARE(page->strengthBar()->score(), 100);
        // QSlider holds integers only, so its range is the length times kSliderScale, which leaves
        // room for fractions.
        QCOMPARE(page->slider()->minimum(), 6 * PasswordGeneratorPage::kSliderScale);
        QCOMPARE(page->slider()->maximum(), 48 * PasswordGeneratorPage::kSliderScale);
        QStringList labels;
        for (QCheckBox* box : page->classBoxes()) {
            labels << box->text();
            QVERIFY(box->isChecked());
        }
        QCOMPARE(labels, (QStringList{QStringLiteral("大写字母"), QStringLiteral("小写字母"),
                                      QStringLiteral("数字组合"), QStringLiteral("特殊符号")}));
    }

    void everyChangeMakesANewPassword() {
        // 88^16 possibilities: two equal passwords in a row mean nothing new was made.
        QString last = page->generatedPassword();
        QTest::mouseClick(page->refreshButton(), Qt::LeftButton);
        QVERIFY(page->generatedPassword() != last);
        last = page->generatedPassword();
        page->slider()->setValue(page->slider()->value() + 1); // 16.01: same length, new password
        QCOMPARE(page->generatedPassword().size(), 16);
        QVERIFY(page->generatedPassword() != last);
    }

    void allClassesOffShowsThePromptAndCopiesNothing() {
        // All four boxes start checked, so one click on each turns them all off.
        for (int i = 0; i < 4; ++i)
            clickBox(i);
        QCOMPARE(page->generatedPassword(), QString());
        QCOMPARE(page->passwordView()->toPlainText(), QStringLiteral("请选择条件"));
        QCOMPARE(page->strengthBar()->score(), 0);
        // The copy button stays enabled with nothing to copy. The click must then leave the
        // clipboard empty and show no toast, and the prompt text must not be copied in place of a
        // password.
        QVERIFY(page->copyButton()->isEnabled());
        QTest::mouseClick(page->copyButton(), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());
        QVERIFY(!toastOf(page.get()));

        clickBox(2); // digits
        const QString password = page->generatedPassword();
        QCOMPARE(password.size(), 16);
        for (QChar c : password)
            QVERIFY(c.isDigit());
        // 40 for the length of 16 plus 15 for the single class.
        QCOMPARE(page->strengthBar()->score(), 55);
    }

    void copyPutsThePasswordOnTheClipboardWithAGreenToast() {
        QTest::mouseClick(page->copyButton(), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), page->generatedPassword());
        QVERIFY(SecretClipboard::holdsOurs()); // marked secret, cleared later like every copied secret
        Toast* toast = toastOf(page.get());
        QVERIFY(toast);
        QCOMPARE(toast->text(), QStringLiteral("密码已复制到剪贴板"));
        QCOMPARE(toast->durationMs(), 4000);
        QCOMPARE(toast->fill(), QColor::fromRgba(PasswordGeneratorPage::kCopiedGreen));
        // 4.5 is the WCAG AA minimum contrast for normal text, measured here for white on the
        // green of the toast.
        QVERIFY(Contrast::ratio(Qt::white, toast->fill()) >= 4.5);
    }

    void textsReadInEverySkin() {
        for (int skin = 0; skin < SkinProvider::instance().skins().size(); ++skin) {
            SkinProvider::instance().changeSkin(skin);
            const SkinItem& item = currentSkin();
            // Colours with transparency have to be flattened before contrast can be measured: the
            // card is laid over the background first, then each button's fill over that result.
            const QColor card = Contrast::over(item.cardColor, item.background.color());
            for (IconTextButton* button : {page->refreshButton(), page->copyButton()}) {
                const QColor under = Contrast::over(button->fill(), card);
                QVERIFY2(Contrast::ratio(button->contentColor(), under) >= 4.5, qPrintable(button->text()));
            }
            // The boxes are measured against the card itself, with no fill of their own in
            // between.
            for (QCheckBox* box : page->classBoxes())
                QVERIFY(Contrast::ratio(box->palette().color(QPalette::WindowText), card) >= 4.5);
        }
    }
};

// Creates the QApplication that the widgets and the clipboard need. The moc output is included
// below it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestPasswordGenerator)
#include "tst_password_generator.moc"
