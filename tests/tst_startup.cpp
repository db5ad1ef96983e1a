// The start-up steps before the first window: binding SQLite (beside the program first), opening the
// vault and reading or creating the device key, each failure printed as one line and passed over.
#include "core/database/db_helper.h"
#include "core/database/sqlite_connection.h"
#include "core/startup.h"
#include "core/xlsx/temporary_file_note.h"
#include "utils/device_key.h"

#include "support/await.h"
#include "support/console_capture.h"
#include "support/fresh_vault.h"
#include "support/keychain_entry.h"
#include "support/running_program.h"
#include "support/test_files.h"
#include "support/vault_schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLibrary>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>

namespace {
// Both helper programs are found under the build folder. The paths are joined at compile time, so
// the macro has to expand to a string literal, and both binaries must be built before this test
// runs.
const QString kProbe = QStringLiteral(LOCKWREN_BINARY_DIR "/bin/startup_probe");
const QString kExportUntilKilled = QStringLiteral(LOCKWREN_BINARY_DIR "/bin/export_until_killed");

// The file the system loads for the plain name, found through one of its functions.
QString systemSqlitePath() {
    // Loading by the versioned name lets the system's own search choose the file. dladdr then maps
    // the address of one function in it back to the file it was loaded from. An empty result means
    // that the library or the function was not found. Resolving links at the end yields the real
    // file behind names such as libsqlite3.so.0.
    QLibrary lib(QStringLiteral("libsqlite3.so.0"));
    if (!lib.load())
        return {};
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(lib.resolve("sqlite3_libversion")), &info) || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalFilePath();
}

// What one run of the probe left behind: its non-empty standard output lines in order, and its
// exit code, where -1 stands for a run that did not end normally.
struct ProbeRun {
    QStringList lines;
    int exitCode = -1;
};

// Runs a copy of the probe from `folder` with its own vault base folder and extra environment.
ProbeRun runProbe(const QString& folder, const QString& base, const QProcessEnvironment& extra = {}) {
    // The probe is copied rather than started in place, so that "beside the program" means a
    // folder the test controls. A copy already in the folder is used again.
    const QString program = folder + QStringLiteral("/startup_probe");
    if (!QFile::exists(program))
        QFile::copy(kProbe, program);
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ALLUSERSPROFILE"), base);
    // Inserted last, so a variable in `extra` replaces one of the same name from the system or the
    // base folder above.
    env.insert(extra);
    process.setProcessEnvironment(env);
    process.start(program, {});
    ProbeRun run;
    // A probe that hangs for a minute is killed. The second wait lets the process end, so that the
    // exit status read below is that of the kill and gives -1.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Skipping empty parts drops the piece after the final newline, so the tests can address lines
    // by position: index 0 is the first line printed.
    run.lines =
        QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return run;
}

QString show(const QStringList& lines) {
    return lines.join(QLatin1Char('\n'));
}
} // namespace

// Some tests run a copied probe or the real program as a separate process, where the library
// search, the environment or a sudden kill matters. The others call Startup::prepareServices() in
// this process under a ConsoleCapture. In both cases the printed lines are checked first, then
// what is left on disk or in the keychain. Vault and key state must be set up before start-up
// runs, because start-up creates what it does not find.
class TestStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // `beside` selects what is put in the probe's folder, and `fallback` says whether the loader
    // must then turn to the default search. A broken file has to end the same way as an absent
    // one.
    void sqliteLoader_data() {
        QTest::addColumn<QString>("beside");
        QTest::addColumn<bool>("fallback");
        QTest::newRow("library beside the program") << "library" << false;
        QTest::newRow("nothing beside the program") << "" << true;
        QTest::newRow("broken file beside the program") << "junk" << true;
    }

    void sqliteLoader() {
        QFETCH(QString, beside);
        QFETCH(bool, fallback);
        QTemporaryDir folder;
        QTemporaryDir base;
        // The path is compared character for character with the one the probe prints, so links in
        // the temporary folder's path are resolved first.
        const QString dir = QFileInfo(folder.path()).canonicalFilePath();
        const QString libraryPath = dir + QStringLiteral("/libsqlite3.so");
        if (beside == QLatin1String("library")) {
            const QString system = systemSqlitePath();
            QVERIFY2(!system.isEmpty(), "libsqlite3.so.0 not found");
            // The copy drops the version suffix, since the loader looks for the plain
            // libsqlite3.so beside the program.
            QVERIFY(QFile::copy(system, libraryPath));
        } else if (beside == QLatin1String("junk")) {
            QVERIFY(TestFiles::write(libraryPath, "not a shared library"));
        }

        const ProbeRun run = runProbe(dir, base.path());
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.lines.value(0) == QStringLiteral("尝试加载 DLL: ") + libraryPath,
                 qPrintable(show(run.lines)));
        // The filter counts matching lines, so a fallback reported twice fails as surely as a
        // missing one. When it is expected, it must also come directly after the attempt, at index
        // 1.
        const QStringList fallbackLines =
            run.lines.filter(QStringLiteral("绝对路径加载失败，回退默认加载: "));
        QCOMPARE(fallbackLines.size(), fallback ? 1 : 0);
        if (fallback)
            QCOMPARE(run.lines.value(1), fallbackLines.first());
        // Either way the library works: the vault is created.
        QVERIFY2(run.lines.contains(QStringLiteral("数据库创建完成")), qPrintable(show(run.lines)));
        QVERIFY(run.lines.filter(QStringLiteral("初始化失败")).isEmpty());
        QVERIFY(run.lines.contains(QStringLiteral("probe: encrypt ok")));
    }

    void noSecretServiceIsReportedAndPassedOver() {
        QTemporaryDir folder;
        QTemporaryDir base;
        QProcessEnvironment env;
        // The bus address names a socket that does not exist inside the new folder, so the
        // connection fails whether or not the machine has a running secret service.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + folder.path() + QStringLiteral("/no-such-bus"));
        const ProbeRun run = runProbe(folder.path(), base.path(), env);
        QCOMPARE(run.exitCode, 0);
        const QStringList keyLines = run.lines.filter(QStringLiteral("密钥获取失败: "));
        QCOMPARE(keyLines.size(), 1);
        // A line longer than its prefix shows that a reason was printed after it.
        QVERIFY2(keyLines.first().size() > QStringLiteral("密钥获取失败: ").size(),
                 qPrintable(show(run.lines)));
        // The database step before it worked, and start-up went on.
        QVERIFY(run.lines.contains(QStringLiteral("数据库创建完成")));
        QVERIFY(run.lines.contains(QStringLiteral("probe: services prepared")));
        // Encryption then fails with the store's error, not with a missing key.
        const QStringList encryptLines = run.lines.filter(QStringLiteral("probe: encrypt failed: "));
        QCOMPARE(encryptLines.size(), 1);
        QVERIFY2(!encryptLines.first().endsWith(QStringLiteral("Device key missing")),
                 qPrintable(show(run.lines)));
    }

    // A program killed while writing an export leaves the plain-text workbook under its temporary
    // name; the next start removes it, and nothing else the note might name.
    void interruptedExportIsRemovedAtTheNextStart() {
        QTemporaryDir base;
        QTemporaryDir exports;
        const QString destination = exports.filePath("backup.xlsx");
        TestFiles::write(destination, "the backup made last week");
        QProcess writer;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ALLUSERSPROFILE"), base.path());
        writer.setProcessEnvironment(env);
        writer.start(kExportUntilKilled, {destination});
        // The writer prints "writing" once it is under way. Waiting for that line before the kill
        // makes sure there is a temporary file to leave behind.
        QVERIFY(writer.waitForReadyRead(60000));
        QCOMPARE(writer.readLine().trimmed(), QByteArray("writing"));
        writer.kill(); // SIGKILL: no destructor runs
        QVERIFY(writer.waitForFinished(10000));
        // The temporary name starts with a dot, so without QDir::Hidden the list would be empty.
        const QStringList left =
            QDir(exports.path()).entryList({".backup.xlsx.*"}, QDir::Files | QDir::Hidden);
        QCOMPARE(left.size(), 1);
        const QString leftover = exports.filePath(left[0]);
        TestFiles::write(leftover, "plain password 1"); // as a workbook half written would hold

        // What the note must never lead to: a link named like a temporary file, a file named otherwise.
        const QString precious = exports.filePath("precious.txt");
        TestFiles::write(precious, "keep");
        // The link follows the pattern of a temporary name, a dot, the file name and a suffix, so
        // its name alone would pass. Only a check that it is a link can spare it.
        const QString link = exports.filePath(".precious.txt.abcdef");
        QVERIFY(QFile::link(precious, link));
        const QString note = base.filePath("lockwren_new/temporary_files.json");
        QFile noteFile(note);
        QVERIFY(noteFile.open(QIODevice::ReadOnly));
        QJsonArray listed = QJsonDocument::fromJson(noteFile.readAll()).array();
        noteFile.close();
        // The note must hold just the interrupted file at this point. The two entries added below
        // are then the only ones that the next start has to refuse.
        QCOMPARE(listed, QJsonArray{leftover});
        listed << link << precious;
        TestFiles::write(note, QJsonDocument(listed).toJson());

        // The same folder serves as program folder and vault base, so the probe finds the note
        // that the killed writer left and this test extended.
        const ProbeRun run = runProbe(base.path(), base.path());
        QVERIFY2(run.lines.contains(QStringLiteral("已删除中断的导出留下的临时文件: ") + leftover),
                 qPrintable(show(run.lines)));
        QVERIFY(!QFileInfo::exists(leftover));
        QCOMPARE(TestFiles::read(destination), QByteArray("the backup made last week"));
        QCOMPARE(TestFiles::read(precious), QByteArray("keep"));
        // isSymLink() looks at the link itself, whereas exists() would follow it to precious.txt.
        // The note is gone afterwards even though two of its three entries were refused.
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(!QFileInfo::exists(note));
    }

    void firstStartCreatesVaultAndKey() {
        FreshVault vault;
        // A key left by an earlier test would be read instead of created, so the entry is removed
        // first.
        KeychainEntry::remove();
        ConsoleCapture console;
        await(Startup::prepareServices());
        QVERIFY2(console.lines().contains(QStringLiteral("数据库路径: ") + vault.databasePath()),
                 qPrintable(show(console.lines())));
        QVERIFY(console.lines().contains(QStringLiteral("数据库创建完成")));
        QVERIFY(console.lines().filter(QStringLiteral("初始化失败")).isEmpty());
        QVERIFY(console.lines().filter(QStringLiteral("密钥获取失败")).isEmpty());
        QCOMPARE(RawDb::userVersion(vault.databasePath()), 12);
        // 32 bytes in Base64 take 11 groups of 4 characters, which makes 44. A missing entry
        // counts as size 0 and fails here.
        QCOMPARE(KeychainEntry::read().value_or(QString()).size(), 44);
    }

    // The real program, started once on a machine without a vault or key and ended a moment after
    // its first frame, leaves the vault file with the exact schema and the key entry behind.
    void firstRunOfTheProgramCreatesVaultAndKey() {
        FreshVault vault;
        KeychainEntry::remove();
        RunningProgram program;
        QProcessEnvironment env = program.process().processEnvironment();
        // The update check is pointed at a local port, so the run does not depend on an outside
        // server.
        env.insert(QStringLiteral("LOCKWREN_UPDATE_URL"), QStringLiteral("http://127.0.0.1:9/version"));
        program.process().setProcessEnvironment(env);
        QVERIFY2(program.start(), qPrintable(program.output()));
        // The kill gives the program no chance to tidy up or flush, so the vault and key checked
        // below must have been stored by the time of the first frame.
        program.process().kill();
        QVERIFY(program.waitForExit());

        const QStringList lines = program.output().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QString path = vault.databasePath();
        QVERIFY2(lines.contains(QStringLiteral("数据库路径: ") + path), qPrintable(show(lines)));
        QVERIFY(lines.contains(QStringLiteral("数据库创建完成")));
        QVERIFY(lines.filter(QStringLiteral("初始化失败")).isEmpty());
        QVERIFY(lines.filter(QStringLiteral("密钥获取失败")).isEmpty());
        VaultSchema::verifyNewFile(path);

        const QString stored = KeychainEntry::read().value_or(QString());
        QCOMPARE(stored.size(), 44);
        // Without the abort option, characters outside the alphabet would be skipped silently. The
        // size of 44 does not settle the length either: it decodes to 33, 32 or 31 bytes with no,
        // one or two padding signs, hence the last check.
        const auto key =
            QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        QVERIFY(key);
        QCOMPARE(key.decoded.size(), 32);
    }

    void databaseFailureIsReportedAndPassedOver() {
        FreshVault vault;
        KeychainEntry::remove();
        // A page of "x" lacks the header of an SQLite file. The size check at the end shows that
        // start-up neither replaced nor extended the file it could not read.
        QVERIFY(TestFiles::write(vault.databasePath(), QByteArray(4096, 'x')));
        ConsoleCapture console;
        await(Startup::prepareServices());
        QVERIFY2(console.lines().contains(QStringLiteral("数据库初始化失败: file is not a database")),
                 qPrintable(show(console.lines())));
        QVERIFY(console.lines().filter(QStringLiteral("密钥获取失败")).isEmpty());
        QVERIFY(KeychainEntry::read().has_value()); // the key step still ran
        QCOMPARE(QFileInfo(vault.databasePath()).size(), 4096);
    }

    void lockedDatabaseIsReportedAndPassedOver() {
        FreshVault vault;
        // The vault is created first and its connection closed, so that `holder` can take the
        // exclusive lock and start-up has to open the file anew against it.
        await(DBHelper::database());
        await(DBHelper::closeConnection());
        SqliteConnection holder(vault.databasePath());
        holder.execute(QStringLiteral("BEGIN EXCLUSIVE"));
        ConsoleCapture console;
        await(Startup::prepareServices());
        QVERIFY2(console.lines().contains(QStringLiteral("数据库初始化失败: database is locked")),
                 qPrintable(show(console.lines())));
        // Once the lock is released, the next call opens the vault normally and finds the 5
        // categories, so the failed attempt has no lasting effect.
        holder.execute(QStringLiteral("ROLLBACK"));
        QCOMPARE(await(DBHelper::getAllCategories()).size(), 5);
    }

    // The first row fails in decoding, because "*" is not a Base64 character. The others decode
    // well and fail on length: 0 and 16 bytes are too short, and 33 is one too many.
    void keyFailureIsReportedAndPassedOver_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("line");
        QTest::newRow("not Base64") << QStringLiteral("not*base64")
                                    << QStringLiteral(
                                           "密钥获取失败: Invalid Base64 in the stored device key");
        QTest::newRow("empty") << QString()
                               << QStringLiteral("密钥获取失败: Stored device key has 0 bytes instead of 32");
        QTest::newRow("16 bytes") << QString::fromLatin1(QByteArray(16, 'k').toBase64())
                                  << QStringLiteral(
                                         "密钥获取失败: Stored device key has 16 bytes instead of 32");
        QTest::newRow("33 bytes") << QString::fromLatin1(QByteArray(33, 'k').toBase64())
                                  << QStringLiteral(
                                         "密钥获取失败: Stored device key has 33 bytes instead of 32");
    }
    void keyFailureIsReportedAndPassedOver() {
        QFETCH(QString, stored);
        QFETCH(QString, line);
        FreshVault vault;
        KeychainEntry::write(stored);
        ConsoleCapture console;
        await(Startup::prepareServices());
        QVERIFY2(console.lines().contains(line), qPrintable(show(console.lines())));
        // The database step is independent of the key step, so the vault is created although the
        // key is unusable.
        QVERIFY(console.lines().contains(QStringLiteral("数据库创建完成")));
        // The entry is left as it was.
        QCOMPARE(KeychainEntry::read(), std::optional<QString>(stored));
    }
};

// The guiless main provides an event loop for the awaited calls without needing a display for the
// test itself.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
