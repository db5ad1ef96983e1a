// The icons of the record page's "more" menu: a table for the export, an upload arrow for the
// import, a document for the template; an arrow into a box and one out of it for other password
// managers' files.
#include "pages/content/category_tab_strip.h"
#include "skin/contrast.h"
#include "skin/skin_provider.h"
#include "widgets/icon_font.h"
#include "widgets/skin_menu.h"

#include <QAction>
#include <QApplication>
#include <QTest>

namespace {
QImage imageOf(const QIcon& icon) {
    return icon.pixmap(QSize(18, 18), 2.0).toImage();
}
} // namespace

class TestSpreadsheetMenuIcons : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void entriesShowTheirIcons() {
        CategoryTabStrip strip;
        QList<QAction*> entries;
        for (QAction* action : strip.moreMenu()->actions()) {
            if (!action->isSeparator())
                entries << action;
        }
        QCOMPARE(entries.size(), 5);
        const SkinItem& skin = currentSkin();
        const QColor ink = SkinMenu::readable(skin.textColor, skin, Contrast::kGraphic);
        const QList<QPair<QString, char16_t>> expected{{"导出为 Excel", 0xe265},  // table_chart
                                                       {"从 Excel 导入", 0xe2c6}, // file_upload
                                                       {"下载导入模板", MaterialIcon::description},
                                                       {"从其他密码管理器导入", 0xe890}, // input
                                                       {"导出为其他格式", 0xe879}};      // exit_to_app
        // The glyphs are drawn, and drawn apart: the comparison below tells them from each other.
        QVERIFY(imageOf(glyphIcon(0xe265, ink)) != imageOf(glyphIcon(0xe2c6, ink)));
        QVERIFY(imageOf(glyphIcon(0xe2c4, ink)) != imageOf(glyphIcon(0xe2c6, ink)));
        QVERIFY(imageOf(glyphIcon(0xe890, ink)) != imageOf(glyphIcon(0xe879, ink)));
        for (int i = 0; i < entries.size(); ++i) {
            QCOMPARE(entries[i]->text(), expected[i].first);
            QVERIFY2(imageOf(entries[i]->icon()) == imageOf(glyphIcon(expected[i].second, ink)),
                     qPrintable(expected[i].first));
        }
    }
};

QTEST_MAIN(TestSpreadsheetMenuIcons)
#include "tst_spreadsheet_menu_icons.moc"
