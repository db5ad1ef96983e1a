// The real program used from the keyboard alone: Tab reaches the top bar's buttons, every item of
// the left menu and every action of the record page in reading order, and a question closed with
// Escape gives the keys back to the list.
#include "core/database/db_helper.h"

#include "support/await.h"
#include "support/fresh_vault.h"
#include "support/running_program.h"

#include <QTest>

namespace {
void storeRecords() {
    await(DBHelper::database());
    await(DBHelper::closeConnection());
    RawDb::execute(
        DBHelper::databasePath(),
        {QStringLiteral("INSERT INTO password (id, name, account, password, url, notes, category_id, "
                        "created_time, update_time, liked, pinned, sort_order) VALUES "
                        "('1', 'GitHub', 'octocat', 'pw-one', 'https://github.com', '', 'cat_work', "
                        "'2024-01-01 00:00:00', '2024-01-01 00:00:00', 0, 0, 0), "
                        "('2', '邮箱', 'me@example.com', 'pw-two', '', '', 'cat_email', "
                        "'2024-01-02 00:00:00', '2024-01-02 00:00:00', 0, 0, 1)")});
}
QStringList storedIds() {
    try {
        return idsOf(
            RawDb::query(DBHelper::databasePath(), QStringLiteral("SELECT id FROM password ORDER BY id")));
    } catch (const std::exception&) {
        return {}; // the file is busy
    }
}
} // namespace

class TestKeyboard : public QObject {
    Q_OBJECT

    static void send(RunningProgram& program, const QString& line) {
        const QString answer = program.command(line);
        QVERIFY2(answer == QLatin1String("ok"), qPrintable(line + " -> " + answer));
    }

private Q_SLOTS:
    void tabReachesEveryActionInOrder() {
        FreshVault vault;
        storeRecords();
        RunningProgram program;
        QVERIFY2(program.start(), qPrintable(program.output()));
        send(program, "wait 最后更新 20000");
        send(program, "click 搜索名称/账号/网址");
        QTRY_COMPARE(program.command("focus"), QStringLiteral("搜索名称/账号/网址"));
        QStringList reached;
        for (int i = 0; i < 40; ++i) {
            send(program, "key Tab");
            QTest::qWait(30);
            reached << program.command("focus");
        }
        // Each of these, in this order, somewhere in one round of Tab.
        const QStringList expected = {
            "锁定",         "设置",     "皮肤",           "密码管理", "分类",     "密码生成器", "工具",
            "我收藏的密码", "最近添加", "添加密码",       "更多操作", "收藏",     "记录操作",   "切换收藏",
            "编辑",         "更多",     "在浏览器中打开", "复制网址", "复制账号", "显示密码",   "复制密码"};
        qsizetype at = 0;
        for (const QString& name : expected) {
            const qsizetype found = reached.indexOf(name, at);
            QVERIFY2(found >= 0, qPrintable(name + " not reached in order: " + reached.join(" > ")));
            at = found + 1;
        }
        // Enter on a left menu item opens its page.
        send(program, "click 搜索名称/账号/网址");
        for (int i = 0; i < 5; ++i)
            send(program, "key Tab");
        QTRY_COMPARE(program.command("focus"), QStringLiteral("分类"));
        send(program, "key Return");
        QTRY_COMPARE(program.state().value(QStringLiteral("page")), QStringLiteral("1"));
        program.command("close");
        program.waitForExit();
    }

    // After Escape on the delete question the list has the keys again: an arrow moves the selection
    // and Delete asks about the record it moved to.
    void escapeOnTheDeleteQuestionGivesTheListItsKeys() {
        FreshVault vault;
        storeRecords();
        RunningProgram program;
        QVERIFY2(program.start(), qPrintable(program.output()));
        send(program, "wait 最后更新 20000");
        send(program, "click GitHub");
        send(program, "key Delete");
        send(program, "wait 先留着");
        QTRY_COMPARE(program.state().value(QStringLiteral("dialogs")), QStringLiteral("1"));
        send(program, "key Escape");
        QTRY_COMPARE(program.state().value(QStringLiteral("dialogs")), QStringLiteral("0"));
        QTRY_COMPARE(program.command("focus"), QStringLiteral("密码列表"));
        send(program, "key Down");
        send(program, "key Delete");
        QTRY_COMPARE(program.state().value(QStringLiteral("dialogs")), QStringLiteral("1"));
        send(program, "click 确认删除");
        // The arrow moved the selection: the second record is the one deleted.
        QTRY_COMPARE(storedIds(), QStringList{"1"});
        program.command("close");
        program.waitForExit();
    }
};

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard_x11.moc"
