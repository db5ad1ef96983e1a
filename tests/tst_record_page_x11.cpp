// The record page of the real program, driven as a user would through the test control channel:
// choose a record, reveal and copy its password, bind a one-time code from a QR image, see the
// code, use the row menu to delete, and meet the spreadsheet entries that are not there yet.
#include "core/database/db_helper.h"
#include "utils/crypto_util.h"
#include "utils/device_key.h"

#include "support/await.h"
#include "support/running_program.h"

#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString kSecret = QStringLiteral("JBSWY3DPEHPK3PXP");

void seedRecord(const QString& id, const QString& name, const QString& account, const QString& password,
                int sortOrder) {
    QVariantMap record{{"id", id},
                       {"name", name},
                       {"account", account},
                       {"password", await(CryptoUtil::encrypt(password))},
                       {"url", ""},
                       {"notes", ""},
                       {"createdTime", "2024-03-05 09:07:02"},
                       {"updateTime", "2024-03-05 09:07:02"},
                       {"liked", false},
                       {"sort_order", sortOrder}};
    await(DBHelper::insertPassword(record));
}

// The code oathtool gives for the secret now.
QString oathtoolCode() {
    QProcess tool;
    tool.start(QStringLiteral("oathtool"), {QStringLiteral("--totp"), QStringLiteral("-b"), kSecret});
    tool.waitForFinished();
    return QString::fromLatin1(tool.readAllStandardOutput()).trimmed();
}
} // namespace

class TestRecordPageX11 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        await(DeviceKeyManager::getOrCreateKey());
        seedRecord("1", "Alpha Mail", "alice", "p@ss-alpha", 0);
        seedRecord("2", "Beta Bank", "bob", "p@ss-beta", 1);
        await(DBHelper::closeConnection());
    }

    void aUserWorksWithRecords() {
        QTemporaryDir dir;
        const QString qr = dir.filePath("code.png");
        QCOMPARE(QProcess::execute("qrencode", {"-o", qr, "-s", "6",
                                                "otpauth://totp/Ex:bob?secret=" + kSecret + "&issuer=Ex"}),
                 0);

        RunningProgram program;
        QVERIFY2(program.start(), qPrintable(program.output()));
        QCOMPARE(program.command("wait Alpha Mail 10000"), QStringLiteral("ok"));
        QCOMPARE(program.command("click Beta Bank"), QStringLiteral("ok"));
        QCOMPARE(program.command("wait bob"), QStringLiteral("ok"));
        // The password shows masked once the record's read has landed.
        QCOMPARE(program.command("wait ●●●●●●"), QStringLiteral("ok"));
        QVERIFY(!program.command("texts").contains(QStringLiteral("p@ss-beta")));

        // Reveal, then copy.
        QCOMPARE(program.command("click 显示密码"), QStringLiteral("ok"));
        QCOMPARE(program.command("wait p@ss-beta"), QStringLiteral("ok"));
        QCOMPARE(program.command("click 复制密码"), QStringLiteral("ok"));
        QCOMPARE(program.command("wait 密码已复制"), QStringLiteral("ok"));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("p@ss-beta"));

        // Bind a one-time code from an authenticator's QR image.
        QCOMPARE(program.command("click 绑定 TOTP"), QStringLiteral("ok"));
        QCOMPARE(program.command("wait 通过二维码识别"), QStringLiteral("ok"));
        QCOMPARE(program.command("nextfile " + qr), QStringLiteral("ok"));
        QCOMPARE(program.command("click 通过二维码识别"), QStringLiteral("ok"));
        QCOMPARE(program.command("wait " + kSecret), QStringLiteral("ok"));
        QCOMPARE(program.command("click 保存"), QStringLiteral("ok"));
        QCOMPARE(program.command("wait TOTP 绑定成功"), QStringLiteral("ok"));
        // The chip shows what an independent tool computes (read twice around a step change).
        bool shown = false;
        for (int attempt = 0; attempt < 3 && !shown; ++attempt)
            shown = program.command("wait " + oathtoolCode() + " 3000") == QStringLiteral("ok");
        QVERIFY(shown);

        // Export the vault into a workbook.
        const QString workbook = dir.filePath("export.xlsx");
        QCOMPARE(program.command("nextfile " + workbook), QStringLiteral("ok"));
        QCOMPARE(program.command("click 更多操作"), QStringLiteral("ok"));
        QCOMPARE(program.command("menu 导出为 Excel"), QStringLiteral("ok"));
        QCOMPARE(program.command("wait Excel 导出成功 20000"), QStringLiteral("ok"));
        QVERIFY(QFile::exists(workbook));

        // Delete the selected record through its row menu.
        QCOMPARE(program.command("click 记录操作"), QStringLiteral("ok"));
        QCOMPARE(program.command("menu 删除"), QStringLiteral("ok"));
        QCOMPARE(program.command("wait 确认要永久删除该密码记录吗"), QStringLiteral("ok"));
        QCOMPARE(program.command("click 确认删除"), QStringLiteral("ok"));
        QCOMPARE(program.command("wait 密码已删除"), QStringLiteral("ok"));
        QTRY_VERIFY(!program.command("texts").contains(QStringLiteral("Beta Bank")));
        QVERIFY(program.command("texts").contains(QStringLiteral("Alpha Mail")));
    }
};

QTEST_MAIN(TestRecordPageX11)
#include "tst_record_page_x11.moc"
