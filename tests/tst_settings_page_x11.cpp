// The settings page of the real program, driven as a user would through the test control channel.
#include "core/feedback_settings.h"

#include "support/running_program.h"

#include <QTest>

namespace {
QStringList texts(RunningProgram& program) {
    return program.command(QStringLiteral("texts")).split(QLatin1Char('\t'));
}
} // namespace

class TestSettingsPageRunning : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void useTheSettingsFromTheWindow() {
        RunningProgram program;
        QVERIFY2(program.start(), qPrintable(program.output()));
        QCOMPARE(program.command(QStringLiteral("page 8")), QStringLiteral("ok"));
        QCOMPARE(program.command(QStringLiteral("wait 自动锁屏 10000")), QStringLiteral("ok"));
        QVERIFY(texts(program).contains(QStringLiteral("5 分钟")));

        // The auto-lock menu: opened from its field, an entry chosen.
        QCOMPARE(program.command(QStringLiteral("click 选择锁屏时间")), QStringLiteral("ok"));
        QCOMPARE(program.command(QStringLiteral("menu 1 小时")), QStringLiteral("ok"));
        QTRY_VERIFY(texts(program).contains(QStringLiteral("1 小时")));

        // The guide, closed with its button.
        QCOMPARE(program.command(QStringLiteral("click 使用说明")), QStringLiteral("ok"));
        QCOMPARE(program.command(QStringLiteral("wait 🔐 安全提示 5000")), QStringLiteral("ok"));
        QVERIFY(texts(program).contains(QStringLiteral("• 建议开启自动锁定，提升安全性。")));
        QCOMPARE(program.command(QStringLiteral("click 我知道了")), QStringLiteral("ok"));
        QTRY_COMPARE(program.state().value(QStringLiteral("dialogs")), QStringLiteral("0"));

        // The group dialog: the number pill copies, its toast shows over the dialog.
        QCOMPARE(program.command(QStringLiteral("click 扫码入群")), QStringLiteral("ok"));
        QCOMPARE(program.command(QStringLiteral("wait 加入 QQ 群反馈 5000")), QStringLiteral("ok"));
        const QString pill = QStringLiteral("群号：") + FeedbackSettings::groupNumber();
        QCOMPARE(program.command(QStringLiteral("click ") + pill), QStringLiteral("ok"));
        QCOMPARE(program.command(QStringLiteral("wait QQ群号 已复制 5000")), QStringLiteral("ok"));
        QCOMPARE(program.command(QStringLiteral("click 关闭")), QStringLiteral("ok"));
        QTRY_COMPARE(program.state().value(QStringLiteral("dialogs")), QStringLiteral("0"));

        QCOMPARE(program.command(QStringLiteral("click 主密码修改")), QStringLiteral("ok"));
        QTRY_COMPARE(program.state().value(QStringLiteral("page")), QStringLiteral("11"));
    }
};

QTEST_MAIN(TestSettingsPageRunning)
#include "tst_settings_page_x11.moc"
