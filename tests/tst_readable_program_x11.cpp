// Every text the real program shows reads on what it is painted over, in every skin: each page,
// the record page's dialogs, the program's menus and drop-down lists, toasts and empty states, and
// the lock screen. The test control
// channel measures the painted colour of every text of what is on top against the window's picture.
#include "core/database/db_helper.h"
#include "skin/skin_provider.h"

#include "support/await.h"
#include "support/fresh_vault.h"
#include "support/running_program.h"

#include <QMap>
#include <QTest>

namespace {
// Records that fill every part of the record page: a pinned favourite with an address and notes, a
// one-time code, and a plain one.
void storeRecords() {
    await(DBHelper::database());
    await(DBHelper::closeConnection());
    RawDb::execute(
        DBHelper::databasePath(),
        {QStringLiteral(
            "INSERT INTO password (id, name, account, password, url, notes, category_id, created_time, "
            "update_time, liked, pinned, sort_order, totp_secret) VALUES "
            "('1', 'GitHub', 'octocat', 'pw-one', 'https://github.com', '工作用的账号', 'cat_work', "
            "'2024-01-01 00:00:00', '2024-02-01 00:00:00', 1, 1, 0, NULL), "
            "('2', '邮箱', 'me@example.com', 'pw-two', '', '', 'cat_email', '2024-01-02 00:00:00', "
            "'2024-01-02 00:00:00', 0, 0, 1, 'JBSWY3DPEHPK3PXP'), "
            "('3', '商店', 'shopper', 'pw-three', 'shop.example.com', '', 'cat_shopping', "
            "'2024-01-03 00:00:00', '2024-01-03 00:00:00', 0, 0, 2, NULL)")});
}

// One thing a user can see: the commands that bring it up, measured, then the commands that put
// it away again.
struct Sight {
    QString name;
    QStringList show;
    QStringList hide;
};

QList<Sight> sights() {
    QList<Sight> list = {
        {"record list", {"page 0", "wait GitHub"}, {}},
        {"record detail", {"click GitHub", "wait 最后更新"}, {}},
        {"toast after a copy", {"click 复制账号", "wait 已复制"}, {}},
        {"detail menu", {"click 更多"}, {"menu 复制详情信息"}},
        {"row menu", {"click 记录操作"}, {"menu 编辑"}},
        {"edit dialog", {"wait 编辑密码"}, {"key Escape"}},
        {"new record dialog", {"click 添加密码", "wait 新建密码"}, {"key Escape"}},
        {"category list of a record dialog",
         {"click 添加密码", "wait 新建密码", "click 选择分类"},
         {"key Escape", "click 关闭"}},
        {"tab strip's more menu", {"click 更多操作"}, {"key Escape"}},
        {"format list of the export dialog",
         {"menu 导出为其他格式", "wait 导出为其他格式", "click 格式"},
         {"key Escape", "click 关闭"}},
        {"delete question", {"click 记录操作", "menu 删除", "wait 先留着"}, {"click 先留着"}},
        {"one-time code", {"click 邮箱", "wait 最后更新"}, {}},
        {"search without matches",
         {"click 搜索名称/账号/网址", "type 没有这样的记录"},
         {"key Ctrl+A", "key Backspace"}},
        {"category without records", {"click 社交", "wait 这个分类还没有密码"}, {"click 全部"}},
        {"dialog of the lock button", {"lockbutton", "wait 未设置主密码"}, {"click 取消"}},
    };
    // Every other page, each as it first shows.
    for (int page = 1; page <= 11; ++page)
        list.append({QStringLiteral("page %1").arg(page), {QStringLiteral("page %1").arg(page)}, {}});
    list.append({"auto-lock menu of the settings page", {"page 8", "click 选择锁屏时间"}, {"key Escape"}});
    // A master password set on its page, then the lock screen it brings.
    list.append({"master password set",
                 {"page 11", "click 请输入新密码", "type owner secret", "click 请输入确认新密码",
                  "type owner secret", "click 更新主密码", "wait 主密码已成功更新"},
                 {}});
    list.append({"lock screen", {"lockbutton", "wait 应用已锁定"}, {}});
    return list;
}
} // namespace

class TestReadableProgram : public QObject {
    Q_OBJECT

    static bool send(RunningProgram& program, const QString& line, QString* failure) {
        const QString answer = program.command(line, 15000);
        if (answer == QLatin1String("ok"))
            return true;
        *failure = line + QStringLiteral(" -> ") + answer;
        return false;
    }

    // The texts of what is on top that read too faintly.
    static QStringList unreadable(RunningProgram& program) {
        // The window paints a pass behind the last command (a toast fading in, a row selected).
        QTest::qWait(300);
        const QString answer = program.command(QStringLiteral("contrast"), 15000);
        if (answer.startsWith(QLatin1String("ok ")))
            return {};
        return answer.section(QLatin1Char(' '), 1).split(QLatin1Char('\t'));
    }

private Q_SLOTS:
    void everyTextReads_data() {
        QTest::addColumn<int>("skin");
        const QList<SkinItem> skins = SkinProvider::builtInSkins();
        for (int i = 0; i < skins.size(); ++i)
            QTest::newRow(skins.at(i).name.toUtf8().constData()) << i;
    }

    void everyTextReads() {
        QFETCH(int, skin);
        FreshVault vault;
        storeRecords();
        QMap<QString, QStringList> faint; // what reads too faintly, and where it was seen
        RunningProgram program;
        QVERIFY2(program.start(), qPrintable(program.output()));
        QString failure;
        QVERIFY2(send(program, QStringLiteral("skin %1").arg(skin), &failure), qPrintable(failure));
        for (const Sight& sight : sights()) {
            for (const QString& line : sight.show)
                QVERIFY2(send(program, line, &failure), qPrintable(sight.name + ": " + failure));
            for (const QString& line : unreadable(program))
                faint[line] << sight.name;
            for (const QString& line : sight.hide)
                QVERIFY2(send(program, line, &failure), qPrintable(sight.name + ": " + failure));
        }
        program.command(QStringLiteral("close"));
        program.waitForExit();
        for (auto it = faint.cbegin(); it != faint.cend(); ++it)
            qWarning("%s [%s]", qPrintable(it.key()), qPrintable(it.value().join(QStringLiteral(", "))));
        QVERIFY2(faint.isEmpty(), "texts read too faintly (listed above)");
    }

    // An empty vault: the detail pane's text and the list's button that adds the first record.
    void emptyVaultReads_data() { everyTextReads_data(); }

    void emptyVaultReads() {
        QFETCH(int, skin);
        FreshVault vault;
        RunningProgram program;
        QVERIFY2(program.start(), qPrintable(program.output()));
        QString failure;
        for (const QString& line : {QStringLiteral("skin %1").arg(skin), QStringLiteral("page 0"),
                                    QStringLiteral("wait 添加第一条密码")})
            QVERIFY2(send(program, line, &failure), qPrintable(failure));
        const QStringList faint = unreadable(program);
        program.command(QStringLiteral("close"));
        program.waitForExit();
        QVERIFY2(faint.isEmpty(), qPrintable(faint.join(QStringLiteral("; "))));
    }
};

QTEST_MAIN(TestReadableProgram)
#include "tst_readable_program_x11.moc"
