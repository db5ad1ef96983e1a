/*
 * Takes the update dialog through its whole course against a local HTTP server: the offer, the
 * download with its progress, the check of the digest, and then either the failed state or the
 * start of the installer. open() connects a recorder that stores a Snapshot at each stateChanged,
 * and runAttempt() clicks a button and waits for the failure, so tests can afterwards go through
 * the states in order. The server serves all tests, while window and dialog are new for each.
 * Download pace and exit hook are static settings of UpdateService, so the tests that change them
 * put them back.
 */
#include "core/update_service.h"
#include "desktop/close_interception.h"
#include "pages/app_root.h"
#include "widgets/card.h"
#include "widgets/flat_button.h"
#include "widgets/update_dialog.h"

#include "support/local_http_server.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {
// What the dialog showed at one stateChanged. Each button flag is true only when both buttons of
// its pair are visible, so a false flag may still mean that one of them shows.
struct Snapshot {
    bool downloading, failed;
    // The dialog's own value and that of the bar widget, kept apart to prove that they move
    // together.
    double progress, barProgress;
    QString message;
    bool offerButtons, failedButtons;
};

// 64 lower-case hex digits, the form an offer carries; the 64 equal letters in other tests have
// that form too but match no body.
QByteArray sha256(const QByteArray& data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

// 3 MiB, to give the download room for several progress steps. The first term repeats every 256
// bytes, and the shift adds 1 every 512 bytes so that the blocks differ.
QByteArray bigBody() {
    QByteArray body(3 * 1024 * 1024, '\0');
    for (int i = 0; i < body.size(); ++i)
        body[i] = char(i * 31 + (i >> 9));
    return body;
}
} // namespace

class TestUpdateDialog : public QObject {
    Q_OBJECT
    LocalHttpServer server;
    std::unique_ptr<QWidget> window;
    // Turns null when the dialog is deleted, which is how the tests see that it has really gone.
    QPointer<UpdateDialog> dialog;
    QList<Snapshot> states;

    // The initialiser follows the member order of UpdateInfo: version, address, digest,
    // description.
    UpdateInfo offer(const QString& path, const QByteArray& hash,
                     const QString& description = QStringLiteral("修复若干问题")) {
        return {QStringLiteral("2.0.0"), server.url(path).toString(), QString::fromLatin1(hash), description};
    }

    // Connected before open(), so that no state is missed. The list is emptied here only, so it
    // holds all attempts made with one dialog, retries included.
    void open(const UpdateInfo& info) {
        dialog = new UpdateDialog(window.get(), info);
        states.clear();
        connect(dialog, &UpdateDialog::stateChanged, this, [this] {
            states << Snapshot{dialog->isDownloading(),
                               dialog->hasFailed(),
                               dialog->progress(),
                               dialog->progressBar()->progress(),
                               dialog->message(),
                               dialog->updateButton()->isVisible() && dialog->laterButton()->isVisible(),
                               dialog->retryButton()->isVisible() && dialog->closeButton()->isVisible()};
            if (dialog->isDownloading()) {
                // No way out while an attempt runs.
                QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
                QTest::keyClick(dialog, Qt::Key_Escape);
            }
        });
        dialog->open();
    }

    // Fits only attempts that end in failure, because it waits for the failed state. A check that
    // fails in here leaves this helper, not the test that called it.
    void runAttempt(FlatButton* button) {
        // Index of the first state the click will cause. On a retry that state has to be back at 0
        // progress, although older states precede it.
        const int before = states.size();
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->hasFailed() && !dialog->isDownloading(), 15000);
        QVERIFY(states.size() > before);
        QCOMPARE(states.at(before).message, QStringLiteral("准备下载..."));
        QCOMPARE(states.at(before).progress, 0.0);
    }

    QStringList messages() const {
        QStringList list;
        for (const Snapshot& s : states)
            list << s.message;
        return list;
    }

private Q_SLOTS:
    void initTestCase() {
        AppRoot::applyTheme();
        QVERIFY(server.start());
    }

    void init() {
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup() {
        window.reset();
        // Lets events still pending after the window's end run now instead of in the next test.
        QTest::qWait(0);
    }

    void progressTextHasOneDecimal() {
        QCOMPARE(UpdateDialog::progressText(0.425), QStringLiteral("正在下载: 42.5%"));
        QCOMPARE(UpdateDialog::progressText(0), QStringLiteral("正在下载: 0.0%"));
        QCOMPARE(UpdateDialog::progressText(1), QStringLiteral("正在下载: 100.0%"));
        // The argument is a fraction from 0 to 1, shown in percent and rounded to one decimal:
        // 33.333... becomes 33.3.
        QCOMPARE(UpdateDialog::progressText(1.0 / 3), QStringLiteral("正在下载: 33.3%"));
    }

    void offerShowsVersionDescriptionAndTwoButtons() {
        open(offer(QStringLiteral("/a.exe"), QByteArray(64, 'a'), QStringLiteral("第一行\n<b>not bold</b>")));
        QCOMPARE(dialog->card()->width(), 380);
        QStringList texts;
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            // Labels of other states exist but are hidden; leaving them out keeps them from
            // satisfying the checks below.
            if (label->isVisible())
                texts << label->text();
        }
        QVERIFY(texts.contains(QStringLiteral("发现新版本 v2.0.0")));
        QVERIFY(texts.contains(QStringLiteral("更新内容：")));
        QVERIFY(texts.contains(QStringLiteral("第一行\n<b>not bold</b>")));
        QVERIFY(dialog->laterButton()->isVisible());
        QVERIFY(dialog->updateButton()->isVisible());
        QVERIFY(!dialog->retryButton()->isVisible());
        QVERIFY(!dialog->progressBar()->isVisible());
        // Neither an outside click nor Escape closes it.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(dialog && dialog->isVisible());
    }

    void textsFromTheServerAreNeverMarkup() {
        UpdateInfo info = offer(QStringLiteral("/a.exe"), QByteArray(64, 'a'), QStringLiteral("<i>说明</i>"));
        info.version = QStringLiteral("<b>2.0</b>");
        open(info);
        // Counts the matches, because a loop that found no label would pass without checking
        // anything. Two are expected, one with the version and one with the description.
        int seen = 0;
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            if (label->text().contains(QLatin1String("<b>2.0</b>")) ||
                label->text().contains(QLatin1String("<i>"))) {
                // text() returns the raw string in either case, so only the format shows that tags
                // are not interpreted; a QLabel's default, AutoText, would guess.
                QCOMPARE(label->textFormat(), Qt::PlainText);
                ++seen;
            }
        }
        QCOMPARE(seen, 2);
    }

    void longDescriptionScrollsWithin150Pixels() {
        open(offer(QStringLiteral("/a.exe"), QByteArray(64, 'a'), QStringLiteral("新内容 ").repeated(400)));
        auto* area = dialog->findChild<QScrollArea*>(QStringLiteral("descriptionArea"));
        QVERIFY(area);
        QCOMPARE(area->height(), 150);
        // A maximum above 0 means that the text is taller than the area and can be scrolled.
        QVERIFY(area->verticalScrollBar()->maximum() > 0);
    }

    // The server may send a description of up to 1 MiB; only a bounded start of it is laid out.
    void hugeDescriptionIsShownInPart() {
        const QString line = QStringLiteral("新内容 line of the changelog\n");
        // size() counts characters, 26 for this line, so the text comes to nearly as many
        // characters as a version document may have bytes.
        const QString huge = line.repeated(int(UpdateService::kMaxVersionDocumentBytes / line.size()));
        open(offer(QStringLiteral("/a.exe"), QByteArray(64, 'a'), huge));
        QLabel* description = dialog->findChild<QLabel*>(QStringLiteral("description"));
        QVERIFY(description);
        // At most 16384 characters of the description, plus one for the ellipsis.
        QVERIFY2(description->text().size() <= 16 * 1024 + 1,
                 qPrintable(QString::number(description->text().size())));
        QVERIFY(description->text().endsWith(QStringLiteral("…")));
        // Without the ellipsis the text has to be an unaltered beginning of the description.
        QVERIFY(huge.startsWith(description->text().chopped(1)));
        QCOMPARE(dialog->info().description, huge); // the offer itself is kept whole
        auto* area = dialog->findChild<QScrollArea*>(QStringLiteral("descriptionArea"));
        QCOMPARE(area->height(), 150);
    }

    void laterClosesTheDialog() {
        open(offer(QStringLiteral("/a.exe"), QByteArray(64, 'a')));
        QSignalSpy closed(dialog, &DialogFrame::dismissed);
        QTest::mouseClick(dialog->laterButton(), Qt::LeftButton);
        QCOMPARE(closed.count(), 1);
        // The signal comes during the click, but the deletion follows later, so it is waited for.
        QTRY_VERIFY(!dialog);
        // Showing an offer and declining it downloads nothing.
        QCOMPARE(server.requestCount(QStringLiteral("/a.exe")), 0);
    }

    void progressFollowsTheDownloadThenADigestMismatchFails() {
        const QByteArray body = bigBody();
        server.setRoute(QStringLiteral("/big.exe"), {200, body});
        // A well-formed digest of other content: the download itself succeeds, and only the check
        // after it fails.
        open(offer(QStringLiteral("/big.exe"), sha256("something else")));
        runAttempt(dialog->updateButton());

        QVERIFY(dialog); // stayed open throughout
        const QStringList seen = messages();
        QVERIFY(seen.contains(QStringLiteral("正在下载: 100.0%")));
        QCOMPARE(seen.at(seen.size() - 2), QStringLiteral("正在校验并准备安装..."));
        double last = 0;
        // Leaves out the last state, which is the failure; all before it belong to the running
        // attempt and show neither pair of buttons.
        for (int i = 0; i < states.size() - 1; ++i) {
            const Snapshot& s = states.at(i);
            QVERIFY(s.downloading);
            QVERIFY(!s.offerButtons && !s.failedButtons);
            QCOMPARE(s.barProgress, s.progress);
            // Progress may stand still between two states but never goes back.
            QVERIFY(s.progress >= last);
            last = s.progress;
            if (s.message.startsWith(QStringLiteral("正在下载: ")))
                QCOMPARE(s.message, UpdateDialog::progressText(s.progress));
        }
        const Snapshot& end = states.last();
        QVERIFY(end.failed && !end.downloading);
        QCOMPARE(end.message, QStringLiteral("更新失败: Exception: ❌ 更新包被篡改！"));
        QVERIFY(end.failedButtons);
        QVERIFY(!end.offerButtons);

        // "重试" downloads again from the start.
        runAttempt(dialog->retryButton());
        QCOMPARE(server.requestCount(QStringLiteral("/big.exe")), 2);
        QCOMPARE(dialog->message(), QStringLiteral("更新失败: Exception: ❌ 更新包被篡改！"));
        // "关闭" closes.
        QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(!dialog);
    }

    void withoutALengthTheBarStaysEmpty() {
        LocalHttpServer::Response response{200, bigBody()};
        // Without a Content-Length there is no total to divide by, so no fraction can be worked
        // out and no percentage is shown.
        response.sendContentLength = false;
        server.setRoute(QStringLiteral("/nolength.exe"), response);
        open(offer(QStringLiteral("/nolength.exe"), QByteArray(64, 'b')));
        runAttempt(dialog->updateButton());
        const QStringList seen = messages();
        // The two messages follow each other directly: a download of unknown size reports nothing
        // in between.
        QCOMPARE(seen.mid(0, 2),
                 QStringList({QStringLiteral("准备下载..."), QStringLiteral("正在校验并准备安装...")}));
        for (const Snapshot& s : states)
            QCOMPARE(s.progress, 0.0);
        QVERIFY(dialog->hasFailed());
    }

    void failuresShowTheirText_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("cutAfter");
        QTest::addColumn<QString>("expected");
        QTest::newRow("refused") << 404 << -1 << QStringLiteral("更新失败: Exception: 下载失败: 404");
        QTest::newRow("server error") << 500 << -1 << QStringLiteral("更新失败: Exception: 下载失败: 500");
        // Sent with status 200 but cut after 1000 of 5000 bytes. Only the prefix is expected, as
        // the rest is the text of a network error.
        QTest::newRow("cut mid-body") << 200 << 1000 << QStringLiteral("更新失败: ");
    }
    void failuresShowTheirText() {
        QFETCH(int, status);
        QFETCH(int, cutAfter);
        QFETCH(QString, expected);
        LocalHttpServer::Response response{status, QByteArray(5000, 'x')};
        response.cutAfterBytes = cutAfter;
        server.setRoute(QStringLiteral("/fail.exe"), response);
        open(offer(QStringLiteral("/fail.exe"), QByteArray(64, 'c')));
        runAttempt(dialog->updateButton());
        QVERIFY(dialog->message().startsWith(expected));
        if (cutAfter < 0)
            QCOMPARE(dialog->message(), expected);
        // A failed download must end before the check, so that an incomplete file is not treated
        // as an update.
        QVERIFY(!messages().contains(QStringLiteral("正在校验并准备安装...")));
    }

    // A server trickling bytes cannot hold the dialog: the whole-download deadline ends the
    // attempt in the failed state, with "重试" and "关闭".
    void tricklingDownloadEndsInTheFailedState() {
        LocalHttpServer::Response response{200, QByteArray(4096, 'x')};
        response.trickleEveryMs = 20;
        server.setRoute(QStringLiteral("/trickle.exe"), response);
        // Shortens the time allowed, so that the deadline passes well within the 15 seconds
        // runAttempt() waits.
        UpdateService::setDownloadPaceForTests(std::chrono::milliseconds(300), 1024 * 1024);
        open(offer(QStringLiteral("/trickle.exe"), QByteArray(64, 'e')));
        runAttempt(dialog->updateButton());
        // Put back before the checks: a failing check returns at once, and the short deadline
        // would then stay in force for later tests.
        UpdateService::setDownloadPaceForTests(UpdateService::kDownloadGrace,
                                               UpdateService::kFloorBytesPerSecond);
        QVERIFY2(dialog->message().startsWith(QStringLiteral("更新失败: Exception: 下载超时: ")),
                 qPrintable(dialog->message()));
        QVERIFY(states.last().failedButtons);
        QCOMPARE(dialog->retryButton()->text(), QStringLiteral("重试"));
        QCOMPARE(dialog->closeButton()->text(), QStringLiteral("关闭"));
        QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(!dialog);
    }

    void theCardKeepsItsTopEdgeBetweenStates() {
        server.setRoute(QStringLiteral("/gone.exe"), {404, QByteArray(10, 'x')});
        open(offer(QStringLiteral("/gone.exe"), QByteArray(64, 'd')));
        // Lets pending layout work finish, so that the position read next is the final one.
        QCoreApplication::processEvents();
        const int top = dialog->card()->y();
        const int offerHeight = dialog->card()->height();
        runAttempt(dialog->updateButton());
        // The failed state is taller than the offer; the card grows downwards only.
        QTRY_VERIFY(dialog->card()->height() > offerHeight);
        QCOMPARE(dialog->card()->y(), top);
        // A new window size centres it again.
        window->resize(1000, 900);
        // The top edge is held only while the window keeps its size. With a height of 900, a card
        // 300 high would move to (900 - 300) / 2 = 300.
        QTRY_COMPARE(dialog->card()->y(), (900 - dialog->card()->height()) / 2);
    }

    void aVerifiedInstallerStartsAndTheProgramEnds() {
        // Switched on so that the check below can show it being switched off before the program
        // ends.
        AppRoot::interceptWindowClose();
        std::optional<int> exitCode;
        // Takes the place of the real exit, which would end the test program, and keeps the code
        // for the checks.
        UpdateService::setExitHook([&exitCode](int code) { exitCode = code; });
        // A harmless script that ends at once; its true digest goes into the offer, so the check
        // succeeds and it is started.
        const QByteArray installer = "#!/bin/sh\nexit 0\n";
        server.setRoute(QStringLiteral("/setup.exe"), {200, installer});
        open(offer(QStringLiteral("/setup.exe"), sha256(installer)));
        // runAttempt() cannot be used here, because this attempt does not fail; the call of the
        // hook marks its end.
        QTest::mouseClick(dialog->updateButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(exitCode.has_value(), 15000);
        QCOMPARE(*exitCode, 0);
        QVERIFY(!CloseInterception::isEnabled());
        // A successful attempt has no message of its own: the dialog stays at the last step until
        // the program ends.
        QCOMPARE(dialog->message(), QStringLiteral("正在校验并准备安装..."));
        QVERIFY(!dialog->hasFailed());
        // The hook holds a reference to the local exitCode, so it is taken off before that
        // variable goes.
        UpdateService::setExitHook({});
    }
};

QTEST_MAIN(TestUpdateDialog)
#include "tst_update_dialog.moc"
