#include "desktop/qt_translations.h"
#include "pages/app_root.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {
bool hasChinese(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    }
    return false;
}
} // namespace

// The toolkit's own texts speak the program's language.
class TestQtTranslations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppRoot::applyTheme(); }

    void theCopyBesideTheProgramIsLoadedFirst() {
        const QString besideProgram =
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"));
        QCOMPARE(QtTranslations::searchFolders().value(0), besideProgram);
        QVERIFY2(
            QFileInfo::exists(QDir(besideProgram).filePath(QString::fromLatin1(QtTranslations::kFileName))),
            "the build ships qtbase_zh_CN.qm beside the program");
        const QString loaded = QtTranslations::install();
        QCOMPARE(QFileInfo(loaded).absolutePath(), QFileInfo(besideProgram).absoluteFilePath());
    }

    void textFieldMenuIsChinese() {
        QLineEdit edit(QStringLiteral("abc"));
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList texts;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator())
                texts << action->text();
        }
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
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        const QString cancel =
            dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->text();
        QVERIFY2(hasChinese(cancel), qPrintable(cancel));
        QVERIFY2(hasChinese(dialog.labelText(QFileDialog::FileName)),
                 qPrintable(dialog.labelText(QFileDialog::FileName)));
    }
};

QTEST_MAIN(TestQtTranslations)
#include "tst_qt_translations.moc"
