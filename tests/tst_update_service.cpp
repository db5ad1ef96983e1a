/*
 * Runs UpdateService end to end against a local HTTP server, from the version check through the
 * download to the verified start of the installer. Before each test the service is pointed at a
 * fresh server through LOCKWREN_UPDATE_URL, and its exit and close-interception hooks are replaced
 * with recorders. A test sets up routes, awaits a service call and compares the result with the
 * console output, the recorded events and the files on disk. A failed check yields an empty
 * result, while a failed download or installation throws, so the tests read the two kinds of
 * failure differently. The environment variable, hooks, test limits and download folder outlive a
 * single test, so whatever a test changes there has to be put back.
 */
#include "base/lockwren_error.h"
#include "core/update_service.h"
#include "desktop/private_files.h"

#include "support/await.h"
#include "support/console_capture.h"
#include "support/local_http_server.h"
#include "support/test_files.h"
#include "support/thrown_message.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// Routes are registered under path and query together, so a request matches this one when the
// service has swapped the query set in init() for its own version. The number has to equal
// UpdateService::currentVersion(), which fixedFacts() pins.
const QString kDocumentPath = QStringLiteral("/api/version?version=1.0.0");

// The content type is a parameter because it picks the text encoding: JSON is read as UTF-8 by
// default, while documentInLatin1() passes text/plain to get Latin-1. The status stays at the
// server's default unless the caller changes it.
LocalHttpServer::Response json(const QByteArray& body, const QByteArray& contentType = "application/json") {
    LocalHttpServer::Response response;
    response.body = body;
    response.contentType = contentType;
    return response;
}

// toHex() gives lower-case digits, the form verifyAndInstall() accepts. upperCaseDigestFails()
// relies on that by changing nothing but the case.
QString sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Fills the body with a repeatable pattern, so a lost, repeated or shifted block shows up when the
// file is compared. Byte 0 is 7, byte 1 is 38, and byte 9 is 286 & 0xFF = 30. The pattern repeats
// after 256 bytes, and i * 31 stays within int for the sizes used here, at most 3 MiB.
QByteArray installerBody(int size) {
    // The buffer may start uninitialized because the loop below writes each of its bytes.
    QByteArray body(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        body[i] = char((i * 31 + 7) & 0xFF);
    return body;
}
} // namespace

// Qt Test runs each private slot as a test, except that init() and cleanup() wrap each run and a
// slot ending in _data supplies the rows for the slot of the same name. With a data table, init()
// and cleanup() run once per row, so rows do not share a server or recorded events.
class TestUpdateService : public QObject {
    Q_OBJECT
    LocalHttpServer* m_server = nullptr;
    // -1 means the exit hook has not run; a successful installation reports 0, so the two cannot
    // be confused.
    int m_exitCode = -1;
    // Both hooks append here, which lets a test check their order as well as whether they ran.
    QStringList m_events;

private Q_SLOTS:
    // The server has to be listening before its URL is read, because the address handed to the
    // service contains the server's port.
    void init() {
        m_server = new LocalHttpServer(this);
        QVERIFY(m_server->start());
        // Whatever query the setting carries is replaced by the version parameter.
        qputenv("LOCKWREN_UPDATE_URL",
                m_server->url(QStringLiteral("/api/version?channel=beta")).toEncoded());
        // The download path is a fixed place outside any temporary folder, so a file from the
        // previous test would survive and spoil the checks that nothing was written. The result is
        // ignored because the file is often absent.
        QFile::remove(UpdateService::downloadPath());
        m_exitCode = -1;
        m_events.clear();
        // Recording the exit code instead of leaving the process lets the checks after
        // verifyAndInstall() run.
        UpdateService::setExitHook([this](int code) {
            m_exitCode = code;
            m_events << QStringLiteral("exit");
        });
        UpdateService::setCloseInterceptionHook(
            [this] { m_events << QStringLiteral("close interception off"); });
    }

    // Runs after a failed test too. Deleting a null server is harmless, which noConnection()
    // relies on. The hooks captured this object and are replaced with empty ones. The download
    // pace and size limit are not reset here; the tests that change them restore them themselves.
    void cleanup() {
        delete m_server;
        m_server = nullptr;
        qunsetenv("LOCKWREN_UPDATE_URL");
        UpdateService::setExitHook({});
        UpdateService::setCloseInterceptionHook({});
    }

    // Pins values the other tests build on: the version is part of kDocumentPath, and the argument
    // list is what the started installer script has to receive.
    void fixedFacts() {
        QCOMPARE(UpdateService::currentVersion(), QStringLiteral("1.0.0"));
        QCOMPARE(UpdateService::installerArguments(),
                 QStringList({"/SILENT", "/CLOSEAPPLICATIONS", "/RESTARTAPPLICATIONS"}));
        QVERIFY(UpdateService::downloadPath().endsWith(
            QStringLiteral("lockwren_new/update/lockwren_new_update.exe")));
        QVERIFY(UpdateService::downloadPath().startsWith(qEnvironmentVariable("ALLUSERSPROFILE")));
        QVERIFY(UpdateService::defaultEndpoint().startsWith(QStringLiteral("https://")));
        // init() has set the variable, so it must be removed before the built-in endpoint can show
        // through. The next init() sets it again.
        qunsetenv("LOCKWREN_UPDATE_URL");
        QCOMPARE(UpdateService::endpoint(), QUrl(UpdateService::defaultEndpoint()));
    }

    // An offer depends on the version being different, not on it being higher: 1.0.0 is not
    // offered, while both 0.9.9 and 2.0.0 are. The version and description columns stay empty in
    // rows without an offer because offers() returns before reading them.
    void offers_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("description");
        QTest::newRow("own version")
            << QByteArray("{\"data\":{\"version\":\"1.0.0\",\"url\":\"https://x/a.exe\",\"hash\":\"ab\"}}")
            << false << QString() << QString();
        // The url and hash are absent here, yet the check stays quiet. The comparison with the own
        // version therefore has to come before the demand for the other values, which does raise
        // an error for 2.0.0 in badDocuments().
        QTest::newRow("own version, other values missing")
            << QByteArray("{\"data\":{\"version\":\"1.0.0\"}}") << false << QString() << QString();
        QTest::newRow("lower version is offered")
            << QByteArray(
                   "{\"code\":0,\"data\":{\"version\":\"0.9.9\",\"url\":\"https://x/a.exe\",\"hash\":\"ab\","
                   "\"description\":\"修复问题\"}}")
            << true << "0.9.9" << QStringLiteral("修复问题");
        // Without a description the service builds a sentence around the offered version. A null
        // description is treated as absent, whereas a description of the wrong type is an error in
        // badDocuments().
        QTest::newRow("default description")
            << QByteArray("{\"data\":{\"version\":\"2.0.0\",\"url\":\"https://x/a.exe\",\"hash\":\"ab\"}}")
            << true << "2.0.0" << QStringLiteral("发现新版本 2.0.0，建议立即更新。");
        QTest::newRow("null description")
            << QByteArray("{\"data\":{\"version\":\"2.0.0\",\"url\":\"https://x/"
                          "a.exe\",\"hash\":\"ab\",\"description\":null}}")
            << true << "2.0.0" << QStringLiteral("发现新版本 2.0.0，建议立即更新。");
    }
    // Takes a well-formed document through the whole check. Comparing the full request list proves
    // both that a single request was made and that channel=beta was replaced, and the empty
    // console shows that neither outcome prints anything.
    void offers() {
        QFETCH(QByteArray, document);
        QFETCH(bool, offered);
        QFETCH(QString, version);
        QFETCH(QString, description);
        m_server->setRoute(kDocumentPath, json(document));
        ConsoleCapture console;
        const std::optional<UpdateInfo> info = await(UpdateService::checkUpdate());
        QCOMPARE(m_server->requests(), QStringList{kDocumentPath});
        QCOMPARE(console.lines(), QStringList());
        QCOMPARE(info.has_value(), offered);
        if (!info)
            return;
        QCOMPARE(info->version, version);
        QCOMPARE(info->url, QStringLiteral("https://x/a.exe"));
        QCOMPARE(info->hash, QStringLiteral("ab"));
        QCOMPARE(info->description, description);
    }

    // Each row spoils one part of the document. The required strings are version, url and hash,
    // and neither null nor another JSON type will do for them.
    void badDocuments_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::newRow("not json") << QByteArray("<html>update</html>");
        QTest::newRow("empty body") << QByteArray();
        QTest::newRow("array") << QByteArray("[{\"data\":{}}]");
        QTest::newRow("no data") << QByteArray("{\"version\":\"2.0.0\"}");
        QTest::newRow("data not object") << QByteArray("{\"data\":\"2.0.0\"}");
        // A number is not turned into text: 2 is rejected rather than offered as version "2".
        QTest::newRow("version a number")
            << QByteArray("{\"data\":{\"version\":2,\"url\":\"u\",\"hash\":\"h\"}}");
        QTest::newRow("url missing") << QByteArray("{\"data\":{\"version\":\"2.0.0\",\"hash\":\"h\"}}");
        QTest::newRow("hash null") << QByteArray(
            "{\"data\":{\"version\":\"2.0.0\",\"url\":\"u\",\"hash\":null}}");
        QTest::newRow("description a list") << QByteArray(
            "{\"data\":{\"version\":\"2.0.0\",\"url\":\"u\",\"hash\":\"h\",\"description\":[\"a\"]}}");
    }
    // A broken document must not let an exception out of checkUpdate(). The caller sees the same
    // empty result as for "no update", and one console line is what tells them apart.
    void badDocuments() {
        QFETCH(QByteArray, document);
        m_server->setRoute(kDocumentPath, json(document));
        ConsoleCapture console;
        QVERIFY(!await(UpdateService::checkUpdate()).has_value());
        QCOMPARE(console.lines().size(), 1);
        QVERIFY2(console.lines().first().startsWith(QStringLiteral("检查更新异常: ")),
                 qPrintable(console.lines().first()));
        // The prefix alone would pass the check above, so this one demands that a reason follows
        // it.
        QVERIFY(console.lines().first().size() > QStringLiteral("检查更新异常: ").size());
    }

    // The body is a complete offer of 2.0.0, so the status alone can account for the empty result.
    // Unlike a bad document, a refused status prints nothing.
    void statusOtherThan200IsSilent() {
        LocalHttpServer::Response response =
            json("{\"data\":{\"version\":\"2.0.0\",\"url\":\"u\",\"hash\":\"h\"}}");
        response.status = 500;
        m_server->setRoute(kDocumentPath, response);
        ConsoleCapture console;
        QVERIFY(!await(UpdateService::checkUpdate()).has_value());
        QCOMPARE(console.lines(), QStringList());
    }

    void noConnection() {
        // The address is read while the server still exists, since its port cannot be asked for
        // afterwards.
        const QUrl address = m_server->url(QStringLiteral("/api/version"));
        delete m_server; // nothing listens on that port any more
        // Without this, cleanup() would delete the same server a second time.
        m_server = nullptr;
        qputenv("LOCKWREN_UPDATE_URL", address.toEncoded());
        ConsoleCapture console;
        QVERIFY(!await(UpdateService::checkUpdate()).has_value());
        QCOMPARE(console.lines().size(), 1);
        QVERIFY(console.lines().first().startsWith(QStringLiteral("检查更新异常: ")));
    }

    // The encoding is chosen in steps: a charset named in the content type comes first, then UTF-8
    // for JSON, then Latin-1 for everything else. The single byte \xe9 is é in Latin-1 but
    // incomplete in UTF-8, so those rows fail if the wrong default is used.
    void charsets_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("text");
        const QByteArray utf8 = QStringLiteral("更新 é").toUtf8();
        QTest::newRow("json defaults to utf-8") << utf8 << "application/json" << QStringLiteral("更新 é");
        QTest::newRow("json type case-insensitive") << utf8 << "Application/JSON" << QStringLiteral("更新 é");
        QTest::newRow("other types default to latin-1")
            << QByteArray("caf\xe9") << "text/plain" << QStringLiteral("café");
        QTest::newRow("no type is latin-1") << QByteArray("caf\xe9") << "" << QStringLiteral("café");
        QTest::newRow("named charset wins")
            << QByteArray("caf\xe9") << "application/json; charset=ISO-8859-1" << QStringLiteral("café");
        QTest::newRow("quoted charset")
            << utf8 << "text/plain; charset=\"utf-8\"" << QStringLiteral("更新 é");
        // Any charset the toolkit knows by name; Latin-1 only for one it does not know.
        QTest::newRow("gbk") << QByteArray("\xb8\xfc\xd0\xc2") << "application/json; charset=GBK"
                             << QStringLiteral("更新");
        QTest::newRow("shift_jis") << QByteArray("\x83\x65\x83\x58\x83\x67")
                                   << "text/plain; charset=Shift_JIS" << QStringLiteral("テスト");
        // In Latin-1 the byte \x80 is a control character and not the euro sign, so this row tells
        // windows-1252 apart from the fallback. The space after it is needed in the source too: c,
        // a and f are hex digits and would otherwise extend the escape.
        QTest::newRow("windows-1252")
            << QByteArray("\x80 caf\xe9") << "text/plain; charset=windows-1252" << QStringLiteral("€ café");
        QTest::newRow("unknown charset is latin-1")
            << QByteArray("caf\xe9") << "application/json; charset=x-no-such-set" << QStringLiteral("café");
    }
    // Calls the decoder directly with the raw header value, so parsing of the charset parameter,
    // including its quotes, is covered without a server.
    void charsets() {
        QFETCH(QByteArray, body);
        QFETCH(QString, contentType);
        QFETCH(QString, text);
        QCOMPARE(UpdateService::_decodeBody(body, contentType), text);
    }

    // Repeats the Latin-1 case through the network, to show that the response's content type
    // reaches the decoder before the JSON is parsed.
    void documentInLatin1() {
        m_server->setRoute(
            kDocumentPath,
            json(
                "{\"data\":{\"version\":\"2.0.0\",\"url\":\"u\",\"hash\":\"h\",\"description\":\"caf\xe9\"}}",
                "text/plain"));
        const std::optional<UpdateInfo> info = await(UpdateService::checkUpdate());
        QVERIFY(info.has_value());
        QCOMPARE(info->description, QStringLiteral("café"));
    }

    // The rule is https with any host, or http with one of three loopback hosts. The scheme is
    // compared regardless of case, since QUrl stores it in lower case.
    void addresses_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://updates.example.com/v" << true;
        QTest::newRow("HTTPS upper case") << "HTTPS://updates.example.com/v" << true;
        QTest::newRow("http remote") << "http://updates.example.com/v" << false;
        QTest::newRow("http 127.0.0.1") << "http://127.0.0.1:8080/v" << true;
        QTest::newRow("http localhost") << "http://localhost/v" << true;
        QTest::newRow("http ::1") << "http://[::1]:80/v" << true;
        // The host has to match as a whole; a test for the prefix "localhost" would let this
        // remote name through.
        QTest::newRow("http other loopback-like name") << "http://localhost.example.com/v" << false;
        QTest::newRow("http private address") << "http://10.0.0.1/v" << false;
        QTest::newRow("ftp") << "ftp://updates.example.com/v" << false;
        QTest::newRow("file") << "file:///tmp/setup.exe" << false;
        // The right scheme is not enough: three slashes leave the host empty, and the address is
        // refused.
        QTest::newRow("no host") << "https:///v" << false;
        QTest::newRow("empty") << "" << false;
    }
    void addresses() {
        QFETCH(QString, address);
        QFETCH(bool, allowed);
        QCOMPARE(UpdateService::isAllowedAddress(QUrl(address)), allowed);
    }

    // Names under .invalid never resolve, so a request that was really sent would fail with a
    // network error. Demanding the HTTPS message proves that the address was turned down by the
    // rule. checkUpdate() reports this on the console, download() by throwing.
    void plainHttpIsRefused() {
        qputenv("LOCKWREN_UPDATE_URL", "http://update.lockwren.invalid/api/version");
        ConsoleCapture console;
        QVERIFY(!await(UpdateService::checkUpdate()).has_value());
        QCOMPARE(console.lines().size(), 1);
        QVERIFY(console.lines().first().startsWith(QStringLiteral("检查更新异常: 更新地址必须使用 HTTPS")));

        const QString message = thrownMessage([] {
            await(UpdateService::download(QStringLiteral("http://update.lockwren.invalid/setup.exe")));
        });
        QVERIFY2(message.startsWith(QStringLiteral("更新地址必须使用 HTTPS")), qPrintable(message));
        QVERIFY(!QFile::exists(UpdateService::downloadPath()));
    }

    // With a declared length the callback gets received bytes divided by total bytes. The values
    // must be above 0, never fall, and end at 1.0, so a progress bar does not jump back or stop
    // short.
    void downloadReportsProgressWithDeclaredLength() {
        const QByteArray body = installerBody(3 * 1024 * 1024);
        LocalHttpServer::Response response;
        response.body = body;
        m_server->setRoute(QStringLiteral("/setup.exe"), response);
        QList<double> fractions;
        const QString path = await(UpdateService::download(
            m_server->url(QStringLiteral("/setup.exe")).toString(), [&](double f) { fractions << f; }));
        QCOMPARE(path, UpdateService::downloadPath());
        QCOMPARE(TestFiles::read(path), body);
        // Guards the call to last() below and keeps the loop from passing without having checked
        // anything.
        QVERIFY(!fractions.isEmpty());
        for (qsizetype i = 0; i < fractions.size(); ++i) {
            QVERIFY(fractions[i] > 0.0 && fractions[i] <= 1.0);
            if (i > 0)
                QVERIFY(fractions[i] >= fractions[i - 1]);
        }
        QCOMPARE(fractions.last(), 1.0);
    }

    // Without a Content-Length there is no total to divide by, so the callback is not called at
    // all rather than fed an invented fraction. The file must still arrive complete.
    void downloadWithoutLengthReportsNothing() {
        const QByteArray body = installerBody(512 * 1024);
        LocalHttpServer::Response response;
        response.body = body;
        response.sendContentLength = false;
        m_server->setRoute(QStringLiteral("/setup.exe"), response);
        int calls = 0;
        const QString path = await(UpdateService::download(
            m_server->url(QStringLiteral("/setup.exe")).toString(), [&](double) { ++calls; }));
        QCOMPARE(calls, 0);
        QCOMPARE(TestFiles::read(path), body);
        // Verification works the same way for such a download (the install step is tested below).
        ConsoleCapture console;
        // The digest belongs to different bytes, so verification stops at the mismatch and nothing
        // is started.
        const QString message =
            thrownMessage([&] { await(UpdateService::verifyAndInstall(path, sha256("other"))); });
        QCOMPARE(message, QStringLiteral("❌ 更新包被篡改！"));
    }

    // The rows vary body and length because a refusal has to be recognised by its status, whether
    // or not anything follows the headers.
    void downloadRefusedStatus_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("sendLength");
        QTest::newRow("404 with a page") << 404 << QByteArray("not found") << true;
        QTest::newRow("500 without a body") << 500 << QByteArray() << true;
        QTest::newRow("503 without length or body") << 503 << QByteArray() << false;
    }

    // The status number is part of the message, for example "下载失败: 404". The error page must not
    // end up on disk as if it were the installer.
    void downloadRefusedStatus() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, sendLength);
        LocalHttpServer::Response response;
        response.status = status;
        response.body = body;
        response.sendContentLength = sendLength;
        m_server->setRoute(QStringLiteral("/setup.exe"), response);
        const QString message = thrownMessage(
            [&] { await(UpdateService::download(m_server->url(QStringLiteral("/setup.exe")).toString())); });
        QCOMPARE(message, QStringLiteral("下载失败: ") + QString::number(status));
        QVERIFY(!QFile::exists(UpdateService::downloadPath()));
    }

    // Zero bytes with a good status count as a finished download, and the file is created. Judging
    // the content is left to verifyAndInstall().
    void emptyInstallerIsWritten() {
        m_server->setRoute(QStringLiteral("/setup.exe"), LocalHttpServer::Response{});
        const QString path =
            await(UpdateService::download(m_server->url(QStringLiteral("/setup.exe")).toString()));
        QVERIFY(QFile::exists(path));
        QCOMPARE(TestFiles::read(path), QByteArray());
    }

    // The deadline is a fixed grace period plus the time the body would take at the floor rate, in
    // milliseconds: bytes * 1000 / rate. A body of exactly one second's bytes therefore adds 1000.
    // The qint64 casts are needed because 100 MiB times 1000 does not fit in 32 bits.
    void downloadDeadlineScalesWithSize_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("deadlineMs");
        const qint64 grace = UpdateService::kDownloadGrace.count();
        const qint64 rate = UpdateService::kFloorBytesPerSecond;
        QTest::newRow("empty") << qint64(0) << grace;
        QTest::newRow("one second at the floor rate") << rate << grace + 1000;
        QTest::newRow("100 MiB") << qint64(100) * 1024 * 1024
                                 << grace + qint64(100) * 1024 * 1024 * 1000 / rate;
        // A declared length beyond the limit (refused anyway) gives no more than the limit's time.
        QTest::newRow("beyond the limit")
            << (qint64(1) << 62) << grace + UpdateService::kMaxInstallerBytes * 1000 / rate;
    }
    // The row with 2^62 bytes also fixes the order of steps: times 1000 it would overflow 64 bits,
    // so the size has to be capped at kMaxInstallerBytes before the multiplication.
    void downloadDeadlineScalesWithSize() {
        QFETCH(qint64, bytes);
        QFETCH(qint64, deadlineMs);
        QCOMPARE(UpdateService::downloadDeadline(bytes).count(), deadlineMs);
    }

    // A server that sends a byte now and then never trips the stall timeout; the whole-download
    // deadline ends it, and nothing is left on disk.
    void tricklingServerMeetsTheDeadline() {
        LocalHttpServer::Response response;
        response.body = installerBody(4096);
        response.trickleEveryMs = 20; // 80 seconds for the whole body
        m_server->setRoute(QStringLiteral("/setup.exe"), response);
        // Shortens the wait: 300 ms of grace plus 4096 * 1000 / 1048576, about 4 ms, puts the
        // deadline just over 300 ms, far below the time the trickled body needs.
        UpdateService::setDownloadPaceForTests(std::chrono::milliseconds(300), 1024 * 1024);
        QElapsedTimer timer;
        timer.start();
        const QString message = thrownMessage(
            [&] { await(UpdateService::download(m_server->url(QStringLiteral("/setup.exe")).toString())); });
        // Restored before the first check, because a failing QVERIFY2 returns from the function at
        // once and would leave later tests with the short deadline.
        UpdateService::setDownloadPaceForTests(UpdateService::kDownloadGrace,
                                               UpdateService::kFloorBytesPerSecond);
        QVERIFY2(message.startsWith(QStringLiteral("下载超时: 已收到 ")), qPrintable(message));
        // The received count in the middle depends on timing, so only the text around it is
        // compared.
        QVERIFY2(message.endsWith(QStringLiteral(" / 4096 字节")), qPrintable(message));
        QVERIFY(timer.elapsed() < 10'000); // well before the body could have come
        QVERIFY(!QFile::exists(UpdateService::downloadPath()));
        // Hidden files are listed as well, so a partial file with a leading dot in its name would
        // be noticed.
        QCOMPARE(QDir(UpdateService::downloadFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void brokenConnectionWritesNothing() {
        // A file left by an earlier attempt is removed before this one reads the body.
        QVERIFY(PrivateFiles::makePath(UpdateService::downloadFolder()));
        // The old file is what gives the later existence check its meaning: it must be gone even
        // though the new download never completes.
        QVERIFY(TestFiles::write(UpdateService::downloadPath(), "leftover of an earlier attempt"));
        LocalHttpServer::Response response;
        response.body = installerBody(256 * 1024);
        // The response promises 262144 bytes and the connection ends after 1000, so the shortfall
        // has to be noticed from the length.
        response.cutAfterBytes = 1000;
        m_server->setRoute(QStringLiteral("/setup.exe"), response);
        QList<double> fractions;
        const QString message = thrownMessage([&] {
            await(UpdateService::download(m_server->url(QStringLiteral("/setup.exe")).toString(),
                                          [&](double f) { fractions << f; }));
        });
        // thrownMessage() returns kNoError when nothing was thrown. The exact text comes from the
        // network layer, so the test asks just that there is an error.
        QVERIFY2(message != kNoError, "a cut download must fail");
        // That prefix is reserved for a refused status, and here the status was fine.
        QVERIFY(!message.startsWith(QStringLiteral("下载失败")));
        QVERIFY(!QFile::exists(UpdateService::downloadPath()));
        // Progress may have been reported before the cut, or not at all, but it must not claim
        // completion.
        for (double f : fractions)
            QVERIFY(f < 1.0);
    }

    // The digest is correct apart from its case, so the comparison has to be case-sensitive, and
    // the failure looks the same as for altered bytes.
    void upperCaseDigestFails() {
        const QByteArray body = installerBody(4096);
        LocalHttpServer::Response response;
        response.body = body;
        m_server->setRoute(QStringLiteral("/setup.exe"), response);
        const QString path =
            await(UpdateService::download(m_server->url(QStringLiteral("/setup.exe")).toString()));
        ConsoleCapture console;
        const QString message =
            thrownMessage([&] { await(UpdateService::verifyAndInstall(path, sha256(body).toUpper())); });
        QCOMPARE(message, QStringLiteral("❌ 更新包被篡改！"));
        // The line about starting the installer is missing, which shows that the process stopped
        // at verification.
        QCOMPARE(console.lines(), QStringList{QStringLiteral("校验更新包...")});
        QCOMPARE(TestFiles::read(path), body); // left in place
        QCOMPARE(m_events, QStringList());

        // The next attempt deletes it first, so a failing download leaves nothing behind.
        response.cutAfterBytes = 100;
        m_server->setRoute(QStringLiteral("/setup.exe"), response);
        // The message is dropped on purpose; what counts here is that the file from the first
        // download is gone.
        thrownMessage(
            [&] { await(UpdateService::download(m_server->url(QStringLiteral("/setup.exe")).toString())); });
        QVERIFY(!QFile::exists(path));
    }

    // Uses a shell script as the installer, so the real start of a process can be observed through
    // the file it writes.
    void installerStartsWithItsArguments() {
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString argumentsFile = scratch.filePath(QStringLiteral("arguments.txt"));
        // The script writes to a .part file and then renames it. The final name thus appears with
        // its full content, and the test cannot read it half written.
        const QByteArray script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + argumentsFile.toUtf8() +
                                  ".part'\nmv '" + argumentsFile.toUtf8() + ".part' '" +
                                  argumentsFile.toUtf8() + "'\n";
        LocalHttpServer::Response response;
        response.body = script;
        m_server->setRoute(QStringLiteral("/setup.exe"), response);
        const QString path =
            await(UpdateService::download(m_server->url(QStringLiteral("/setup.exe")).toString()));

        ConsoleCapture console;
        await(UpdateService::verifyAndInstall(path, sha256(script)));
        QCOMPARE(console.lines(),
                 QStringList({QStringLiteral("校验更新包..."), QStringLiteral("启动安装程序: ") + path}));
        // The order matters: interception is switched off before the exit, so closing is no longer
        // intercepted by the time the program leaves.
        QCOMPARE(m_events, QStringList({QStringLiteral("close interception off"), QStringLiteral("exit")}));
        QCOMPARE(m_exitCode, 0);
        // The installer runs as its own process and may still be working when verifyAndInstall()
        // returns, hence polling for up to ten seconds instead of a single look.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(argumentsFile), 10000);
        QCOMPARE(TestFiles::read(argumentsFile),
                 QByteArray("/SILENT\n/CLOSEAPPLICATIONS\n/RESTARTAPPLICATIONS\n"));
    }

    // The digest matches, so verification passes and the failure comes from the start itself. The
    // file is written directly because no server is needed for this step.
    void installerThatCannotStart() {
        const QByteArray notAProgram = "this is not a program\n";
        QVERIFY(PrivateFiles::makePath(UpdateService::downloadFolder()));
        QVERIFY(TestFiles::write(UpdateService::downloadPath(), notAProgram));
        const QString message = thrownMessage([&] {
            await(UpdateService::verifyAndInstall(UpdateService::downloadPath(), sha256(notAProgram)));
        });
        QVERIFY(message != kNoError);
        // Interception is already off; the program keeps running.
        QCOMPARE(m_events, QStringList{QStringLiteral("close interception off")});
        // The exit hook did not run: the program leaves only after the installer has started.
        QCOMPARE(m_exitCode, -1);
    }

    // The version document and the installer are read only up to their bounds; an endless body is
    // not read to its end, and nothing of it is kept.
    void versionDocumentIsBounded_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("streamed");
        QTest::addColumn<bool>("offered");
        QTest::newRow("1 MiB") << UpdateService::kMaxVersionDocumentBytes << false << true;
        QTest::newRow("1 MiB + 1") << UpdateService::kMaxVersionDocumentBytes + 1 << false << false;
        QTest::newRow("endless") << qint64(64) * 1024 * 1024 << true << false;
    }
    void versionDocumentIsBounded() {
        QFETCH(qint64, size);
        QFETCH(bool, streamed);
        QFETCH(bool, offered);
        LocalHttpServer::Response response;
        if (streamed) {
            response.streamBytes = size;
        } else {
            response = json("{\"data\":{\"version\":\"2.0.0\",\"url\":\"u\",\"hash\":\"h\"}}");
            // JSON allows trailing whitespace, so padding with spaces brings the document to the
            // exact size while it stays valid. The size is then the one difference between the
            // first two rows.
            response.body.append(QByteArray(int(size - response.body.size()), ' '));
        }
        m_server->setRoute(kDocumentPath, response);
        ConsoleCapture console;
        QCOMPARE(await(UpdateService::checkUpdate()).has_value(), offered);
        if (!offered)
            QCOMPARE(console.lines(),
                     QStringList{QStringLiteral("检查更新异常: Response larger than 1048576 bytes")});
        // Socket buffers let the server send somewhat more than the service reads, so the test
        // asks for less than the whole stream rather than for an exact count.
        if (streamed)
            QVERIFY(m_server->streamedBytes() < size);
    }

    void installerIsBoundedAndStreamedToDisk() {
        // Lowers the limit to 1 MiB so that the refusal comes quickly. It is put back before the
        // first check, since a failed check would leave the function early.
        UpdateService::setInstallerSizeLimitForTests(1024 * 1024);
        LocalHttpServer::Response endless;
        endless.streamBytes = qint64(64) * 1024 * 1024;
        m_server->setRoute(QStringLiteral("/setup.exe"), endless);
        const QString message = thrownMessage(
            [&] { await(UpdateService::download(m_server->url(QStringLiteral("/setup.exe")).toString())); });
        UpdateService::setInstallerSizeLimitForTests(UpdateService::kMaxInstallerBytes);
        QCOMPARE(message, QStringLiteral("Response larger than 1048576 bytes"));
        QVERIFY(m_server->streamedBytes() < endless.streamBytes);
        // Neither the installer nor a partial file is left.
        QCOMPARE(QDir(UpdateService::downloadFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
        // The lowered limit says nothing about the real one, so this makes sure that an installer
        // of 100 MiB still fits.
        QVERIFY(UpdateService::kMaxInstallerBytes >= 100 * 1024 * 1024);
    }

    // Every redirect hop is held to the rule of the first address.
    void redirectHopsAreChecked_data() {
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<bool>("followed");
        QTest::newRow("plain http elsewhere")
            << QByteArray("http://update.lockwren.invalid/setup.exe") << false;
        // A relative location is resolved against the address that sent it, so this hop stays on
        // the loopback server and plain http remains allowed.
        QTest::newRow("loopback again") << QByteArray("/real/setup.exe") << true;
    }
    // Sends the download and the version check through the same kind of redirect, because both
    // have to apply the address rule to the new location and not just to the first one.
    void redirectHopsAreChecked() {
        QFETCH(QByteArray, location);
        QFETCH(bool, followed);
        const QByteArray body = installerBody(2048);
        LocalHttpServer::Response moved;
        moved.status = 302;
        moved.headers = {{"Location", location}};
        m_server->setRoute(QStringLiteral("/setup.exe"), moved);
        LocalHttpServer::Response real;
        real.body = body;
        m_server->setRoute(QStringLiteral("/real/setup.exe"), real);
        // The url "u" would not pass the address rule, yet the check still returns an offer:
        // checkUpdate() hands the value on, and the rule is applied when download() is called with
        // it.
        const QByteArray document = "{\"data\":{\"version\":\"2.0.0\",\"url\":\"u\",\"hash\":\"h\"}}";
        m_server->setRoute(QStringLiteral("/real/version?version=1.0.0"), json(document));
        // The version check needs its own target in the followed row, since the installer's bytes
        // are not a JSON document. In the refused row both use the same forbidden address.
        LocalHttpServer::Response movedDocument = moved;
        movedDocument.headers = {{"Location", location == "/real/setup.exe"
                                                  ? QByteArray("/real/version?version=1.0.0")
                                                  : location}};
        m_server->setRoute(kDocumentPath, movedDocument);

        QString path;
        const QString message = thrownMessage([&] {
            path = await(UpdateService::download(m_server->url(QStringLiteral("/setup.exe")).toString()));
        });
        // Capturing starts after the download, so the single line expected below can only come
        // from checkUpdate().
        ConsoleCapture console;
        const std::optional<UpdateInfo> info = await(UpdateService::checkUpdate());
        if (followed) {
            QCOMPARE(message, kNoError);
            QCOMPARE(TestFiles::read(path), body);
            QVERIFY(info.has_value());
        } else {
            QVERIFY2(message.startsWith(QStringLiteral("更新地址必须使用 HTTPS: ")), qPrintable(message));
            QVERIFY(!QFile::exists(UpdateService::downloadPath()));
            QVERIFY(!info.has_value());
            QCOMPARE(console.lines().size(), 1);
            QVERIFY2(
                console.lines().first().startsWith(QStringLiteral("检查更新异常: 更新地址必须使用 HTTPS: ")),
                qPrintable(console.lines().first()));
        }
    }

    // The installer is written, checked and started only in a folder nobody else can write to.
    void sharedUpdateFolderIsRefused_data() {
        // The text selects how the folder is prepared in the test below; a kind without a matching
        // branch would leave an ordinary private folder, which is not refused.
        QTest::addColumn<QString>("kind");
        QTest::newRow("world-writable") << QStringLiteral("mode 0777");
        QTest::newRow("group-writable") << QStringLiteral("mode 0775");
        QTest::newRow("owned by another user") << QStringLiteral("foreign");
        QTest::newRow("a link to a private folder") << QStringLiteral("link");
    }
    void sharedUpdateFolderIsRefused() {
        QFETCH(QString, kind);
        const QString folder = UpdateService::downloadFolder();
        // Earlier tests may have left the folder behind. The recursive removal deals with a
        // directory, and the QFile::remove() after it with a link or a plain file of that name.
        QDir(folder).removeRecursively();
        QFile::remove(folder);
        QTemporaryDir elsewhere;
        if (kind == QLatin1String("link")) {
            // The parent has to exist before the link can be made, but the folder itself must not.
            // The link's target is a private temporary folder, so what gets refused is the link
            // and not the permissions behind it.
            QVERIFY(QDir().mkpath(QFileInfo(folder).path()));
            QVERIFY(QFile::link(elsewhere.path(), folder));
        } else {
            QVERIFY(PrivateFiles::makePath(folder));
        }
        const QByteArray path = QFile::encodeName(folder);
        if (kind == QLatin1String("mode 0777"))
            QCOMPARE(::chmod(path.constData(), 0777), 0);
        if (kind == QLatin1String("mode 0775"))
            QCOMPARE(::chmod(path.constData(), 0775), 0);
        if (kind == QLatin1String("foreign")) {
            // The skip ends this row alone; the rows for modes and links run without special
            // rights.
            if (::geteuid() != 0)
                QSKIP("giving a folder to another user needs root");
            QCOMPARE(::chown(path.constData(), 65534, 65534), 0);
        }

        LocalHttpServer::Response response;
        response.body = "#!/bin/sh\nexit 0\n";
        m_server->setRoute(QStringLiteral("/setup.exe"), response);
        const QString message = thrownMessage(
            [&] { await(UpdateService::download(m_server->url(QStringLiteral("/setup.exe")).toString())); });
        QVERIFY2(message.startsWith(QStringLiteral("更新目录不安全")), qPrintable(message));
        QVERIFY(!QFile::exists(UpdateService::downloadPath()));

        // A file someone placed there is neither checked nor started.
        if (kind != QLatin1String("foreign")) {
            QVERIFY(TestFiles::write(UpdateService::downloadPath(), response.body));
            ConsoleCapture console;
            const QString refused = thrownMessage([&] {
                // The digest is correct for the planted file, so the refusal can only come from
                // the folder, and its message confirms that.
                await(UpdateService::verifyAndInstall(UpdateService::downloadPath(), sha256(response.body)));
            });
            QVERIFY2(refused.startsWith(QStringLiteral("更新目录不安全")), qPrintable(refused));
            // Refused before the hooks are reached, so close interception stays on, unlike in
            // installerThatCannotStart().
            QCOMPARE(m_events, QStringList());
        }
        // Removes the link without touching its target; on a real directory this call fails and
        // the branch below takes over. Later tests need the path free so that a private folder can
        // be created there again.
        QFile::remove(folder); // the link
        if (QFileInfo(folder).isDir()) {
            QFile::remove(UpdateService::downloadPath());
            // rmdir succeeds on an empty folder only, so this also shows that the refused download
            // left no partial file.
            QVERIFY(QDir().rmdir(folder));
        }
    }

    // A link planted at the installer's path is replaced; what it points to stays untouched.
    void linkAtTheInstallerPathIsNotWrittenThrough() {
        QTemporaryDir outside;
        const QString victim = outside.filePath(QStringLiteral("victim"));
        QVERIFY(TestFiles::write(victim, "precious"));
        QVERIFY(PrivateFiles::makePath(UpdateService::downloadFolder()));
        // Opening this path for writing would follow the link and overwrite the victim, so the
        // link has to be replaced as a directory entry.
        QVERIFY(QFile::link(victim, UpdateService::downloadPath()));
        const QByteArray body = installerBody(4096);
        LocalHttpServer::Response response;
        response.body = body;
        m_server->setRoute(QStringLiteral("/setup.exe"), response);
        const QString path =
            await(UpdateService::download(m_server->url(QStringLiteral("/setup.exe")).toString()));
        QCOMPARE(TestFiles::read(victim), QByteArray("precious"));
        // Reading the path gives the right bytes through a link as well, so it is checked
        // separately that a regular entry now stands there.
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(TestFiles::read(path), body);
    }

    // init() has removed the file, and the folder may be missing too. Either can cause the error,
    // so its text is left open, but it has to come before close interception is switched off.
    void missingFileFailsVerification() {
        const QString message = thrownMessage([&] {
            await(UpdateService::verifyAndInstall(UpdateService::downloadPath(), sha256("anything")));
        });
        QVERIFY(message != kNoError);
        QCOMPARE(m_events, QStringList());
    }
};

// Starts the tests with a plain event loop and no display. The generated include after it is
// needed because a class with Q_OBJECT is defined in this source file rather than in a header.
QTEST_GUILESS_MAIN(TestUpdateService)
#include "tst_update_service.moc"
