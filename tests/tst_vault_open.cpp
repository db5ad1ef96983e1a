// Opening the vault: where the file goes, one connection for all callers, and files that cannot be
// opened (not SQLite, locked, folder impossible) reported to the caller without harm to the file.
#include "base/lockwren_error.h"
#include "core/database/db_helper.h"
#include "core/database/sqlite_connection.h"
#include "core/security_provider.h"
#include "utils/favicon.h"

#include "support/await.h"
#include "support/console_capture.h"
#include "support/fresh_vault.h"
#include "support/test_files.h"
#include "support/thrown_message.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// The permission bits of a file or folder; -1 when it does not exist.
int modeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

QString openError() {
    return thrownMessage([] { await(DBHelper::database()); });
}

QVariantMap record(const QString& id) {
    return {{"id", id}, {"name", "n"}, {"account", "a"}, {"password", "p"}};
}
} // namespace

class TestVaultOpen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void withoutAllUsersProfileUsesUserDataFolder() {
        FreshVault vault;
        qunsetenv("ALLUSERSPROFILE");
        const QString expected = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                 QStringLiteral("/lockwren_new/data/lockwren.db");
        QCOMPARE(DBHelper::databasePath(), expected);
        ConsoleCapture console;
        await(DBHelper::database());
        QVERIFY(QFile::exists(expected));
        QVERIFY(console.lines().contains(QStringLiteral("数据库路径: ") + expected));
    }

    // The vault is for this user alone: what the program creates is private; what exists stays.
    void newFoldersAndFileArePrivate() {
        FreshVault vault;
        ::umask(022);
        await(DBHelper::database());
        await(DBHelper::saveMasterPassword(QStringLiteral("x"))); // the journal comes and goes
        const QString app = vault.base() + QStringLiteral("/lockwren_new");
        QCOMPARE(modeOf(app), 0700);
        QCOMPARE(modeOf(app + QStringLiteral("/data")), 0700);
        QCOMPARE(modeOf(DBHelper::databasePath()), 0600);
        QCOMPARE(modeOf(FaviconUtil::_cacheFolder()), -1);
        await(FaviconUtil::_getLocalFavicon(QStringLiteral("example.test")));
        QCOMPARE(modeOf(FaviconUtil::_cacheFolder()), 0700);
    }

    // Our own folders and file that others can reach are narrowed to the user before opening.
    void ownFoldersAndFileAreMadePrivate() {
        FreshVault vault;
        const QString path = vault.databasePath(); // creates the folders
        const QString data = QFileInfo(path).path();
        const QString app = QFileInfo(data).path();
        QCOMPARE(::chmod(QFile::encodeName(app).constData(), 0777), 0);
        QCOMPARE(::chmod(QFile::encodeName(data).constData(), 0755), 0);
        QVERIFY(TestFiles::write(path, QByteArray()));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0644), 0);
        await(DBHelper::database());
        QCOMPARE(modeOf(app), 0700);
        QCOMPARE(modeOf(data), 0700);
        QCOMPARE(modeOf(path), 0600);
        QCOMPARE(RawDb::userVersion(path), DBHelper::kVersion);
        // The base folder is not the program's own: it stays as it was.
        QCOMPARE(modeOf(vault.base()), 0700);
    }

    // A link planted on the way to the vault, or a folder or file of someone else, is refused
    // before anything is opened or created; the link's target stays untouched.
    void plantedLinksAndForeignPathsAreRefused_data() {
        QTest::addColumn<QString>("planted"); // relative to <base>/lockwren_new
        QTest::addColumn<QString>("kind");
        QTest::newRow("vault file is a link") << QStringLiteral("data/lockwren.db") << QStringLiteral("link");
        QTest::newRow("journal is a link")
            << QStringLiteral("data/lockwren.db-journal") << QStringLiteral("link");
        QTest::newRow("data folder is a link") << QStringLiteral("data") << QStringLiteral("folder link");
        QTest::newRow("app folder is a link") << QString() << QStringLiteral("folder link");
        QTest::newRow("data folder of someone else") << QStringLiteral("data") << QStringLiteral("foreign");
        QTest::newRow("app folder of someone else") << QString() << QStringLiteral("foreign");
        QTest::newRow("vault file of someone else")
            << QStringLiteral("data/lockwren.db") << QStringLiteral("foreign");
    }
    void plantedLinksAndForeignPathsAreRefused() {
        QFETCH(QString, planted);
        QFETCH(QString, kind);
        FreshVault vault;
        QTemporaryDir outside;
        QVERIFY(outside.isValid());
        const QString app = vault.base() + QStringLiteral("/lockwren_new");
        const QString at = planted.isEmpty() ? app : app + QLatin1Char('/') + planted;
        QVERIFY(QDir().mkpath(app + QStringLiteral("/data")));
        QString why;
        if (kind == QLatin1String("link")) {
            QVERIFY(QFile::link(outside.filePath(QStringLiteral("victim")), at)); // dangling
            why = QStringLiteral("a link");
        } else if (kind == QLatin1String("folder link")) {
            QVERIFY(QDir(at).removeRecursively());
            QVERIFY(QFile::link(outside.path(), at));
            why = QStringLiteral("a link");
        } else {
            if (::geteuid() != 0)
                QSKIP("giving a folder away needs root");
            if (planted.endsWith(QLatin1String(".db")))
                QVERIFY(TestFiles::write(at, QByteArray()));
            QCOMPARE(::chown(QFile::encodeName(at).constData(), 65534, 65534), 0);
            why = QStringLiteral("owned by someone else");
        }
        ConsoleCapture console;
        const QString expected = QStringLiteral("数据目录不安全 (%1: %2)").arg(why, at);
        QCOMPARE(openError(), expected);
        // Every later operation tries again and is refused again.
        QCOMPARE(thrownMessage([] { await(DBHelper::getMasterPassword()); }), expected);
        QVERIFY(!QFileInfo::exists(outside.filePath(QStringLiteral("victim"))));
        QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
        // The lock state fails closed and the lock screen gives the reason.
        SecurityProvider security(nullptr, false);
        await(security.init());
        QVERIFY(security.isLocked());
        QCOMPARE(security.settingsProblem(), QStringLiteral("无法读取安全设置: Exception: ") + expected);
    }

    void relativeBaseFolderIsMadeAbsolute() {
        FreshVault vault;
        const QString previous = QDir::currentPath();
        QDir::setCurrent(vault.base());
        qputenv("ALLUSERSPROFILE", "relative");
        const QString path = DBHelper::databasePath();
        QDir::setCurrent(previous);
        QCOMPARE(path, vault.base() + QStringLiteral("/relative/lockwren_new/data/lockwren.db"));
    }

    void concurrentCallersShareOneConnection() {
        FreshVault vault;
        ConsoleCapture console;
        auto first = DBHelper::database();
        auto second = DBHelper::database();
        Database* a = await(std::move(first));
        Database* b = await(std::move(second));
        QCOMPARE(a, b);
        QCOMPARE(console.lines().filter(QStringLiteral("数据库路径: ")).size(), 1);
        QCOMPARE(console.lines().filter(QStringLiteral("数据库创建完成")).size(), 1);
    }

    void statementsRunInIssueOrder() {
        FreshVault vault;
        await(DBHelper::insertPassword(record("r")));
        // Issued without waiting in between; the last issued value must win.
        std::vector<QCoro::Task<qint64>> pending;
        for (int i = 1; i <= 40; ++i) {
            QVariantMap change;
            change.insert(QStringLiteral("sort_order"), i);
            pending.push_back(DBHelper::updatePassword(QStringLiteral("r"), change));
        }
        auto rows = DBHelper::getAllPasswords();
        for (auto& task : pending)
            QCOMPARE(await(std::move(task)), 1);
        QCOMPARE(await(std::move(rows)).value(0).value("sort_order").toLongLong(), 40);
    }

    void fileThatIsNotSqliteIsReportedAndKept() {
        FreshVault vault;
        const QString path = vault.databasePath();
        QByteArray junk;
        for (int i = 0; i < 200; ++i)
            junk += "these are my notes, not a database\n";
        QVERIFY(TestFiles::write(path, junk));
        QCOMPARE(openError(), QStringLiteral("file is not a database"));
        QVERIFY_THROWS_EXCEPTION(LockwrenError, await(DBHelper::getAllPasswords()));
        QVERIFY_THROWS_EXCEPTION(LockwrenError, await(DBHelper::insertPassword(record("x"))));
        QCOMPARE(TestFiles::read(path), junk);

        // Once the file is moved away, the next operation opens (and creates) the vault.
        QVERIFY(QFile::rename(path, path + QStringLiteral(".notes")));
        QCOMPARE(await(DBHelper::getAllCategories()).size(), 5);
    }

    void lockedFileIsReportedAndOpensWhenReleased() {
        FreshVault vault;
        const QString path = vault.databasePath();
        await(DBHelper::insertPassword(record("kept")));
        await(DBHelper::closeConnection());
        const QByteArray digest = TestFiles::digest(path);

        {
            // Another connection holds the file exclusively.
            SqliteConnection holder(path);
            holder.execute(QStringLiteral("BEGIN EXCLUSIVE"));
            QCOMPARE(openError(), QStringLiteral("database is locked"));
            QVERIFY_THROWS_EXCEPTION(LockwrenError, await(DBHelper::getAllPasswords()));
            holder.execute(QStringLiteral("ROLLBACK"));
        }
        QCOMPARE(TestFiles::digest(path), digest);
        const auto rows = await(DBHelper::getAllPasswords());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value("id").toString(), QStringLiteral("kept"));
    }

    void lockedNewFileIsNotHalfCreated() {
        FreshVault vault;
        const QString path = vault.databasePath();
        {
            SqliteConnection holder(path); // an empty file, held while we try to create the tables
            holder.execute(QStringLiteral("BEGIN EXCLUSIVE"));
            QCOMPARE(openError(), QStringLiteral("database is locked"));
            holder.execute(QStringLiteral("ROLLBACK"));
        }
        QVERIFY(RawDb::tables(path).isEmpty());
        QCOMPARE(await(DBHelper::getAllCategories()).size(), 5);
    }

    void folderThatCannotBeCreatedIsReported() {
        FreshVault vault;
        vault.block();
        ConsoleCapture console;
        QVERIFY(openError().startsWith(QStringLiteral("Cannot create folder ")));
        QVERIFY(!console.contains(QStringLiteral("数据库路径: ")));

        // Once the base folder can be made, the next operation creates the vault there.
        QVERIFY(QFile::remove(vault.blocker()));
        QCOMPARE(await(DBHelper::getAllCategories()).size(), 5);
        QVERIFY(QFile::exists(vault.blocker() + QStringLiteral("/lockwren_new/data/lockwren.db")));
    }
};

QTEST_GUILESS_MAIN(TestVaultOpen)
#include "tst_vault_open.moc"
