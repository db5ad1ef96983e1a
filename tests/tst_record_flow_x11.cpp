// A user's way through the record page of the real program, only through its window: new records
// typed into the dialog, found with the search box, pinned and liked from the row, moved with the
// keyboard and edited. After each step the test reads what the window shows and what the vault
// file holds.
#include "core/database/db_helper.h"
#include "utils/crypto_util.h"

#include "support/await.h"
#include "support/fresh_vault.h"
#include "support/running_program.h"

#include <QTest>

namespace {
// The stored row of the record with this name (empty while there is none or the file is busy).
QVariantMap storedRecord(const QString& name) {
    try {
        const auto rows = RawDb::query(DBHelper::databasePath(),
                                       QStringLiteral("SELECT * FROM password WHERE name = ?"), {name});
        return rows.size() == 1 ? rows.first() : QVariantMap();
    } catch (const std::exception&) {
        return {};
    }
}

int storedCount() {
    try {
        return RawDb::query(DBHelper::databasePath(), QStringLiteral("SELECT id FROM password")).size();
    } catch (const std::exception&) {
        return -1;
    }
}

QString plainPassword(const QVariantMap& row) {
    return await(CryptoUtil::decrypt(row.value(QStringLiteral("password")).toString()));
}

struct Typed {
    QString name;
    QString account;
    QString password;
    QString url;
};
} // namespace

class TestRecordFlowX11 : public QObject {
    Q_OBJECT

    // The visible texts of the window, in order (list rows read "name account").
    static QStringList texts(RunningProgram& program) {
        return program.command(QStringLiteral("texts")).split(QLatin1Char('\t'));
    }

    // Where each row stands in the list, by its shown text; -1 when it is not shown.
    static QList<qsizetype> rowPositions(RunningProgram& program, const QStringList& rows) {
        const QStringList shown = texts(program);
        QList<qsizetype> positions;
        for (const QString& row : rows)
            positions << shown.indexOf(row);
        return positions;
    }

    static bool shownAbove(RunningProgram& program, const QString& upper, const QString& lower) {
        const QList<qsizetype> at = rowPositions(program, {upper, lower});
        return at[0] >= 0 && at[1] >= 0 && at[0] < at[1];
    }

    static void send(RunningProgram& program, const QString& line) {
        const QString answer = program.command(line);
        QVERIFY2(answer == QLatin1String("ok"), qPrintable(line + " -> " + answer));
    }

    static void addThroughTheDialog(RunningProgram& program, const Typed& record) {
        send(program, "click 添加密码");
        send(program, "wait 新建密码");
        const QList<std::pair<QString, QString>> fields{{"网站/应用名称", record.name},
                                                        {"账号", record.account},
                                                        {"密码", record.password},
                                                        {"网址", record.url}};
        for (const auto& [field, text] : fields) {
            if (text.isEmpty())
                continue;
            send(program, "click " + field);
            send(program, "type " + text);
        }
        // The password field is masked: its text is never among the visible ones.
        QVERIFY(!program.command("texts").contains(record.password));
        send(program, "click 创建");
        send(program, "wait " + record.name + " " + record.account);
        QTRY_COMPARE(program.state().value("dialogs"), QStringLiteral("0"));
    }

private Q_SLOTS:
    void aUserKeepsTheirRecords() {
        RunningProgram program;
        QVERIFY2(program.start(), qPrintable(program.output()));
        send(program, "wait 暂无密码数据");

        // Two new records, typed into the dialog.
        const Typed gamma{"Gamma Mail", "gina", "g-secret-1", "mail.example.com"};
        const Typed delta{"Delta Bank", "dora", "d-secret-2", ""};
        addThroughTheDialog(program, gamma);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(!storedRecord(gamma.name).isEmpty());
        QVariantMap row = storedRecord(gamma.name);
        QCOMPARE(row.value("account").toString(), gamma.account);
        QCOMPARE(row.value("url").toString(), gamma.url);
        QVERIFY(row.value("password").toString().startsWith("v1:")); // never in the clear
        QCOMPARE(plainPassword(row), gamma.password);
        QCOMPARE(row.value("liked").toInt(), 0);
        QCOMPARE(row.value("pinned").toInt(), 0);
        // The first record of an empty vault becomes the selected one.
        send(program, "wait mail.example.com");

        addThroughTheDialog(program, delta);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(!storedRecord(delta.name).isEmpty());
        QCOMPARE(plainPassword(storedRecord(delta.name)), delta.password);
        QCOMPARE(storedCount(), 2);
        // The record just added is the selected one: the detail pane no longer shows Gamma's address.
        QTRY_VERIFY(!texts(program).contains(gamma.url));
        QVERIFY(!texts(program).contains(delta.password));

        // The search box finds a record by its account.
        send(program, "click 搜索名称/账号/网址");
        send(program, "type dor");
        QTRY_VERIFY(!texts(program).contains("Gamma Mail gina"));
        QVERIFY(texts(program).contains("Delta Bank dora"));
        send(program, "key Ctrl+A");
        send(program, "key Backspace");
        QTRY_VERIFY(texts(program).contains("Gamma Mail gina"));
        QVERIFY(texts(program).contains("Delta Bank dora"));

        // Pin Delta from its row's menu: it goes to the top, its stored place stays.
        send(program, "click Delta Bank dora");
        QTRY_VERIFY(texts(program).contains("dora")); // the detail pane's account
        const int deltaOrder = storedRecord(delta.name).value("sort_order").toInt();
        send(program, "click 记录操作");
        send(program, "menu 置顶");
        send(program, "wait 已置顶");
        QTRY_COMPARE(storedRecord(delta.name).value("pinned").toInt(), 1);
        QCOMPARE(storedRecord(delta.name).value("sort_order").toInt(), deltaOrder);
        QTRY_VERIFY(shownAbove(program, "Delta Bank dora", "Gamma Mail gina"));

        // Its heart on the row.
        send(program, "click 收藏");
        QTRY_COMPARE(storedRecord(delta.name).value("liked").toInt(), 1);
        QCOMPARE(storedRecord(gamma.name).value("liked").toInt(), 0);

        // Keyboard reorder: Gamma one place up, above the pinned Delta, is pinned with it.
        send(program, "click Gamma Mail gina");
        send(program, "wait mail.example.com");
        send(program, "key Ctrl+Up");
        // New records are stored at place 0: the write is done once Delta holds place 1.
        QTRY_COMPARE(storedRecord(delta.name).value("sort_order").toInt(), 1);
        QCOMPARE(storedRecord(gamma.name).value("sort_order").toInt(), 0);
        QCOMPARE(storedRecord(gamma.name).value("pinned").toInt(), 1);
        QTRY_VERIFY(shownAbove(program, "Gamma Mail gina", "Delta Bank dora"));
        // And one place down again: under a pinned record it stays pinned.
        send(program, "key Ctrl+Down");
        QTRY_COMPARE(storedRecord(gamma.name).value("sort_order").toInt(), 1);
        QCOMPARE(storedRecord(delta.name).value("sort_order").toInt(), 0);
        QCOMPARE(storedRecord(gamma.name).value("pinned").toInt(), 1);
        QTRY_VERIFY(shownAbove(program, "Delta Bank dora", "Gamma Mail gina"));

        // Edit Gamma (Enter on the list): a new account; nothing else changes.
        const QVariantMap before = storedRecord(gamma.name);
        send(program, "key Return");
        send(program, "wait 编辑密码");
        send(program, "click 账号");
        send(program, "key Ctrl+A");
        send(program, "type gina.new");
        send(program, "click 保存");
        send(program, "wait Gamma Mail gina.new");
        QTRY_COMPARE(storedRecord(gamma.name).value("account").toString(), QStringLiteral("gina.new"));
        const QVariantMap after = storedRecord(gamma.name);
        QCOMPARE(plainPassword(after), gamma.password);
        for (const char* kept : {"id", "url", "created_time", "liked", "pinned", "sort_order", "category_id"})
            QCOMPARE(after.value(kept), before.value(kept));
        QCOMPARE(storedCount(), 2);
        QVERIFY(texts(program).contains("gina.new"));
        QVERIFY(!texts(program).contains("Gamma Mail gina"));
    }
};

QTEST_MAIN(TestRecordFlowX11)
#include "tst_record_flow_x11.moc"
