// The categories page of the real program, driven as a user would through the test control channel.
#include "support/running_program.h"

#include <QTest>

namespace {
QStringList texts(RunningProgram& program) {
    return program.command(QStringLiteral("texts")).split(QLatin1Char('\t'));
}
} // namespace

class TestCategoryPageRunning : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void manageCategoriesFromTheWindow() {
        RunningProgram program;
        QVERIFY2(program.start(), qPrintable(program.output()));
        QCOMPARE(program.command(QStringLiteral("page 1")), QStringLiteral("ok"));
        QCOMPARE(program.command(QStringLiteral("wait 工作 10000")), QStringLiteral("ok"));
        QVERIFY(texts(program).contains(QStringLiteral("删除分类 其他")));

        // The new-category dialog opens from the round add button and closes with "取消".
        QCOMPARE(program.command(QStringLiteral("click 新建分类")), QStringLiteral("ok"));
        QCOMPARE(program.command(QStringLiteral("wait 图标：工作 5000")), QStringLiteral("ok"));
        QVERIFY(texts(program).contains(QStringLiteral("颜色：蓝色")));
        QCOMPARE(program.command(QStringLiteral("click 取消")), QStringLiteral("ok"));
        QTRY_COMPARE(program.state().value(QStringLiteral("dialogs")), QStringLiteral("0"));

        // Deleting an empty category: asked first, then its card is gone.
        QCOMPARE(program.command(QStringLiteral("click 删除分类 其他")), QStringLiteral("ok"));
        QCOMPARE(program.command(QStringLiteral("wait 确认删除 5000")), QStringLiteral("ok"));
        QVERIFY(texts(program).contains(QStringLiteral("确定删除分类 \"其他\" ?")));
        QCOMPARE(program.command(QStringLiteral("click 删除")), QStringLiteral("ok"));
        QTRY_VERIFY(!texts(program).contains(QStringLiteral("删除分类 其他")));
        QTRY_VERIFY(texts(program).contains(QStringLiteral("删除分类 工作")));

        // A click on a card shows the record list.
        QCOMPARE(program.command(QStringLiteral("click 工作")), QStringLiteral("ok"));
        QTRY_COMPARE(program.state().value(QStringLiteral("page")), QStringLiteral("0"));
    }
};

QTEST_MAIN(TestCategoryPageRunning)
#include "tst_category_page_x11.moc"
