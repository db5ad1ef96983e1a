// The test control channel of the real program reaches only what a user at the window could.
#include "core/database/db_helper.h"
#include "utils/main_password_hash.h"

#include "support/await.h"
#include "support/fresh_vault.h"
#include "support/running_program.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Leaves a master password in the vault the program will open, so it starts locked.
void storeMasterPassword(const QString& password) {
    await(DBHelper::saveMasterPassword(PasswordHash::hash(password)));
    await(DBHelper::closeConnection());
}

// Fills the vault the program will open with rows named "行 00000", "行 00001", … in list order
// (plain passwords, as an old vault holds them).
void storeRows(int count) {
    await(DBHelper::database());
    await(DBHelper::closeConnection());
    RawDb::execute(
        DBHelper::databasePath(),
        {QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                        "INSERT INTO password (id, name, account, password, url, notes, category_id, "
                        "created_time, update_time, liked, pinned, sort_order) "
                        "SELECT printf('%d', i + 1), printf('行 %05d', i), 'acct', 'pw', '', '', "
                        "'cat_work', '2024-01-01 00:00:00', '2024-01-01 00:00:00', 0, 0, i FROM n")
             .arg(count - 1)});
}

void clearRows() {
    RawDb::execute(DBHelper::databasePath(), {QStringLiteral("DELETE FROM password")});
}

bool anyContains(const QStringList& texts, const QString& part) {
    for (const QString& text : texts) {
        if (text.contains(part))
            return true;
    }
    return false;
}

void clearMasterPassword() {
    Database* db = await(DBHelper::database());
    await(db->execute(QStringLiteral("DELETE FROM settings WHERE key = 'master_password'")));
    await(DBHelper::closeConnection());
}
} // namespace

class TestTestControl : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void unlockedWindowIsReachable() {
        RunningProgram program;
        QVERIFY2(program.start(), qPrintable(program.output()));
        QCOMPARE(program.command(QStringLiteral("page 11")), QStringLiteral("ok"));
        QTRY_COMPARE(program.state().value(QStringLiteral("page")), QStringLiteral("11"));
        QCOMPARE(program.command(QStringLiteral("wait 主密码设置 5000")), QStringLiteral("ok"));
        const QStringList texts = program.command(QStringLiteral("texts")).split(QLatin1Char('\t'));
        QVERIFY2(texts.contains(QStringLiteral("主密码设置")), qPrintable(texts.join(" | ")));
        QVERIFY(texts.contains(QStringLiteral("新密码")));
        QCOMPARE(program.command(QStringLiteral("click no such button")),
                 QStringLiteral("error no button no such button"));
        QCOMPARE(program.command(QStringLiteral("nextfile /tmp/x.xlsx")), QStringLiteral("ok"));
        QCOMPARE(program.command(QStringLiteral("menu no such entry")),
                 QStringLiteral("error no menu entry no such entry"));
    }

    // Locked, the channel sees and presses only the lock screen and changes no page or skin.
    void lockedSeesOnlyTheLockScreen() {
        storeMasterPassword(QStringLiteral("owner secret"));
        RunningProgram program;
        QVERIFY2(program.start(), qPrintable(program.output()));
        QCOMPARE(program.state().value(QStringLiteral("locked")), QStringLiteral("1"));
        const QString skin = program.state().value(QStringLiteral("skin"));
        for (const QString& command :
             {QStringLiteral("page 7"), QStringLiteral("skin 1"), QStringLiteral("lockbutton")})
            QCOMPARE(program.command(command), QStringLiteral("error locked"));
        QCOMPARE(program.state().value(QStringLiteral("page")), QStringLiteral("0"));
        QCOMPARE(program.state().value(QStringLiteral("skin")), skin);
        // The left menu lies beneath the lock screen: neither seen nor pressed.
        QCOMPARE(program.command(QStringLiteral("wait 密码管理 300")), QStringLiteral("error timeout"));
        QVERIFY(!program.command(QStringLiteral("texts")).contains(QStringLiteral("密码管理")));
        QVERIFY(program.command(QStringLiteral("click 密码管理")).startsWith(QStringLiteral("error")));
        QCOMPARE(program.command(QStringLiteral("wait 应用已锁定 5000")), QStringLiteral("ok"));
        // Fields and keys reach only the lock screen: the search box beneath cannot be clicked
        // into, and the master password typed on the lock screen with Enter unlocks.
        QVERIFY(
            program.command(QStringLiteral("click 搜索名称/账号/网址")).startsWith(QStringLiteral("error")));
        QVERIFY(program.command(QStringLiteral("key No Such Key")).startsWith(QStringLiteral("error")));
        QCOMPARE(program.command(QStringLiteral("click 主密码")), QStringLiteral("ok"));
        QCOMPARE(program.command(QStringLiteral("type owner secret")), QStringLiteral("ok"));
        QCOMPARE(program.command(QStringLiteral("key Return")), QStringLiteral("ok"));
        QTRY_COMPARE_WITH_TIMEOUT(program.state().value(QStringLiteral("locked")), QStringLiteral("0"),
                                  15000);
        clearMasterPassword();
    }

    // A list answers with the rows inside its viewport, however long it is: the end of 6,000 rows is
    // seen and clicked once scrolled to, and the first row, scrolled away, no longer is.
    void listRowsInsideTheViewportOnly() {
        storeRows(6000);
        RunningProgram program;
        QVERIFY2(program.start(), qPrintable(program.output()));
        QCOMPARE(program.command(QStringLiteral("wait 行 00000 20000")), QStringLiteral("ok"));
        // The top of the list shows first; End reaches the last row once the whole has landed.
        QTRY_COMPARE_WITH_TIMEOUT(program.command(QStringLiteral("settled")), QStringLiteral("1"), 20000);
        QVERIFY(!anyContains(program.command(QStringLiteral("texts")).split(QLatin1Char('\t')),
                             QStringLiteral("行 05999")));
        QCOMPARE(program.command(QStringLiteral("click 行 00000")), QStringLiteral("ok"));
        QCOMPARE(program.command(QStringLiteral("key End")), QStringLiteral("ok"));
        // The row list is laid out in passes; the row is clicked once it has its place on screen.
        QTRY_COMPARE_WITH_TIMEOUT(program.command(QStringLiteral("click 行 05998 acct")),
                                  QStringLiteral("ok"), 20000);
        // The detail pane shows the first row until the clicked one's read has landed.
        QStringList texts;
        QTRY_VERIFY2_WITH_TIMEOUT(
            !anyContains(texts = program.command(QStringLiteral("texts")).split(QLatin1Char('\t')),
                         QStringLiteral("行 00000")),
            qPrintable(texts.join(" | ")), 10000);
        program.command(QStringLiteral("close"));
        program.waitForExit();
        clearRows();
    }

    // A file that is not a socket at the control path is left alone and nothing listens there.
    void refusesPathHeldByAFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("control"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
        file.close();

        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LOCKWREN_TEST_CONTROL"), path);
        env.insert(QStringLiteral("LOCKWREN_UPDATE_URL"), QStringLiteral("http://127.0.0.1:9/version"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(RunningProgram::builtProgram(), {});
        QVERIFY(process.waitForStarted());
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += process.readAll()).contains("not a socket"), 20000);
        process.kill();
        process.waitForFinished();
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep me"));
    }
};

QTEST_MAIN(TestTestControl)
#include "tst_test_control_x11.moc"
