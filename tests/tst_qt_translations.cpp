/*
 * Checks that the toolkit's built-in texts come out in Chinese and that the widget-based file
 * dialog takes its colours from the skin. The tests share process-wide state: the theme applied
 * before the first test, the installed translation and the current skin. Qt Test runs the slots in
 * the order they are declared, so the install call in the first test comes before the tests that
 * look for Chinese words. The last test builds the program's own open and save dialogs once per
 * skin and measures their palettes.
 */
#include "desktop/file_dialogs.h"
#include "desktop/qt_translations.h"
#include "pages/app_root.h"
#include "skin/contrast.h"
#include "skin/skin_look.h"
#include "skin/skin_provider.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {
// True as soon as one character lies in U+4E00 to U+9FFF, the main block of CJK ideographs. A
// mixed text such as "取消(&C)" therefore passes, while an empty or purely Latin one does not.
bool hasChinese(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    }
    return false;
}
} // namespace

// The toolkit's own texts speak the program's language, and its file dialog wears the skin.
class TestQtTranslations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppRoot::applyTheme(); }

    void theCopyBesideTheProgramIsLoadedFirst() {
        const QString besideProgram =
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"));
        // value(0) yields an empty string when the list is empty, so that case fails the
        // comparison instead of reading out of range.
        QCOMPARE(QtTranslations::searchFolders().value(0), besideProgram);
        QVERIFY2(
            QFileInfo::exists(QDir(besideProgram).filePath(QString::fromLatin1(QtTranslations::kFileName))),
            "the build ships qtbase_zh_CN.qm beside the program");
        const QString loaded = QtTranslations::install();
        // The folder of the loaded file is compared with the folder beside the program, both in
        // absolute form, so a copy found in another search folder fails here.
        QCOMPARE(QFileInfo(loaded).absolutePath(), QFileInfo(besideProgram).absoluteFilePath());
    }

    void textFieldMenuIsChinese() {
        QLineEdit edit(QStringLiteral("abc"));
        // The caller owns the menu that createStandardContextMenu returns. Being declared after
        // the field, it is also destroyed before it.
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList texts;
        for (QAction* action : menu->actions()) {
            // Separators carry no text and would fail the check for Chinese characters.
            if (!action->isSeparator())
                texts << action->text();
        }
        // Without this an empty menu would pass, because the loop below would have nothing to
        // check.
        QVERIFY(!texts.isEmpty());
        for (const QString& text : texts)
            QVERIFY2(hasChinese(text), qPrintable(text));
    }

    void messageBoxButtonsAreChinese() {
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        QVERIFY2(hasChinese(box.button(QMessageBox::Cancel)->text()),
                 qPrintable(box.button(QMessageBox::Cancel)->text()));
    }

    void fileDialogIsChinese() {
        QFileDialog dialog(nullptr, QStringLiteral("选择二维码图片"));
        // The button box and labels read below are child widgets of the toolkit's own dialog; a
        // platform dialog offers no such children to look up.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        const QString cancel =
            dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->text();
        QVERIFY2(hasChinese(cancel), qPrintable(cancel));
        QVERIFY2(hasChinese(dialog.labelText(QFileDialog::FileName)),
                 qPrintable(dialog.labelText(QFileDialog::FileName)));
    }

    // Where no native dialog is used, the program's open and save dialogs are the toolkit's, in
    // Chinese and in each skin's colours with every text readable.
    void fileDialogFollowsTheSkin_data() {
        QTest::addColumn<int>("skin");
        QTest::addColumn<bool>("save");
        // Two rows for each skin: index 0 gives "open, skin 0" and "save, skin 0".
        for (int skin = 0; skin < SkinProvider::builtInSkins().size(); ++skin) {
            QTest::addRow("open, skin %d", skin) << skin << false;
            QTest::addRow("save, skin %d", skin) << skin << true;
        }
    }

    void fileDialogFollowsTheSkin() {
        QFETCH(int, skin);
        QFETCH(bool, save);
#ifndef Q_OS_WIN
        // Left out on Windows. The dialog below is requested directly from makeSkinnedDialog, so
        // the other checks run there too.
        QVERIFY(!FileDialogs::usesNativeDialogs());
#endif
        // The skin is switched before the dialog is built, since its palette is then compared with
        // the look of the current skin.
        SkinProvider::instance().changeSkin(skin);
        std::unique_ptr<QFileDialog> dialog(FileDialogs::makeSkinnedDialog(
            nullptr, QStringLiteral("导出 Excel"), QStringLiteral("Excel (*.xlsx)"), save,
            QStringLiteral("密码导出.xlsx")));
        QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
        QCOMPARE(dialog->acceptMode(), save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        const QString cancel =
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->text();
        QVERIFY2(hasChinese(cancel), qPrintable(cancel));
        const QPalette palette = dialog->palette();
        QCOMPARE(palette.color(QPalette::Window), currentLook().page);
        // Each pair is a text role followed by the role of the fill it is drawn on.
        const QList<QPair<QPalette::ColorRole, QPalette::ColorRole>> pairs{
            {QPalette::WindowText, QPalette::Window},
            {QPalette::Text, QPalette::Base},
            {QPalette::ButtonText, QPalette::Button},
            {QPalette::HighlightedText, QPalette::Highlight},
            {QPalette::PlaceholderText, QPalette::Base}};
        // The file list inherits the dialog's colours.
        auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
        QVERIFY(list);
        // Both palettes go through all five pairs, ten measurements for a dialog, because a list
        // with a palette of its own could differ from its dialog.
        for (const QPalette& shown : {palette, list->palette()}) {
            for (const auto& [text, under] : pairs) {
                const double ratio = Contrast::ratio(shown.color(text), shown.color(under));
                const QString where = QStringLiteral("role %1 on %2: %3 (%4 on %5)")
                                          .arg(int(text))
                                          .arg(int(under))
                                          .arg(ratio)
                                          .arg(shown.color(text).name(), shown.color(under).name());
                QVERIFY2(ratio >= Contrast::kText, qPrintable(where));
            }
        }
        // selectedFiles gives full paths, so only the part after the last slash is compared:
        // "/home/a/密码导出.xlsx" yields "密码导出.xlsx".
        if (save)
            QCOMPARE(dialog->selectedFiles().value(0).section(QLatin1Char('/'), -1),
                     QStringLiteral("密码导出.xlsx"));
        SkinProvider::instance().changeSkin(SkinProvider::kDefaultSkinIndex);
    }
};

QTEST_MAIN(TestQtTranslations)
#include "tst_qt_translations.moc"
