/*
 * Lets another process drive the live window through a local socket. Bytes pass from readLines to
 * run, which picks an action by the first word of the line and sends a one-line reply. Everything
 * happens on the window's own event loop; closing, tray entries and button clicks are queued until
 * after the reply, since they may end the program or open a dialog. A wait polls with a timer and
 * blocks nothing, so its reply can arrive after those of later commands.
 */
#include "pages/test_control.h"

#include "core/category_provider.h"
#include "core/security_provider.h"
#include "desktop/frameless_window.h"
#include "desktop/tray_service.h"
#include "pages/home.h"
#include "pages/lock_screen_page.h"
#include "pages/melodrift_top_bar.h"
#include "skin/skin_provider.h"
#include "widgets/dialog_frame.h"
#include "widgets/hover_button.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {
// Takes the last open dialog, else the lock screen, else the whole page. Clicks and typing search
// only within this layer, so controls covered by a dialog are not reached.
QWidget* topmostLayer(HomePage* home) {
    const QList<DialogFrame*> dialogs = DialogFrame::openDialogs(home);
    if (!dialogs.isEmpty())
        return dialogs.last();
    if (QWidget* lock = home->lockScreen())
        return lock;
    return home;
}

// Matches any part of a text, with case. isVisible() is also true for widgets that are covered or
// scrolled out of view, so those count as well, and an empty text matches the first visible label
// or button.
bool showsText(QWidget* root, const QString& text) {
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->isVisible() && label->text().contains(text))
            return true;
    }
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (button->isVisible() && button->text().contains(text))
            return true;
    }
    return false;
}

// Owned by the home page and destroyed with it, which also closes the server. It declares no
// signals or slots, so it needs no Q_OBJECT.
class Controller : public QObject {
public:
    Controller(HomePage* home, const QString& path) : QObject(home), m_home(home) {
        // Takes effect only when set before listen().
        m_server.setSocketOptions(QLocalServer::UserAccessOption);
        // A socket file left behind by a crashed run would make listen() fail because the address
        // is in use.
        QLocalServer::removeServer(path);
        if (!m_server.listen(path))
            qWarning("test control: cannot listen on %s", qPrintable(path));
        connect(&m_server, &QLocalServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so they are taken until none
            // is left.
            while (QLocalSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readLines(socket); });
                connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

private:
    void readLines(QLocalSocket* socket) {
        // A readyRead can bring half a line or several lines. Whole lines are run in order, and an
        // unfinished one stays in the socket until more data arrives.
        while (socket->canReadLine()) {
            const QString line = QString::fromUtf8(socket->readLine()).trimmed();
            run(QPointer<QLocalSocket>(socket), line);
        }
    }

    // A client may be gone before its answer is ready, for example during a wait; the QPointer is
    // then null and the reply is dropped.
    static void reply(const QPointer<QLocalSocket>& socket, const QString& text) {
        if (!socket)
            return;
        socket->write(text.toUtf8() + '\n');
        // Pushes the bytes out now, because the action queued after the reply may end the program.
        socket->flush();
    }

    void run(const QPointer<QLocalSocket>& socket, const QString& line) {
        const QString command = line.section(QLatin1Char(' '), 0, 0);
        // Everything after the first space, with inner spaces kept: "click 发 邮件" gives "发 邮件".
        const QString argument = line.section(QLatin1Char(' '), 1);
        if (command == QLatin1String("state")) {
            const TrayService& tray = TrayService::instance();
            reply(socket,
                  QStringLiteral("visible=%1 firstframe=%2 tray=%3 locked=%4 page=%5 skin=%6 dialogs=%7")
                      .arg(int(m_home->isVisible()))
                      .arg(int(m_home->hasDrawnFirstFrame()))
                      .arg(int(tray.trayIcon() && tray.trayIcon()->isVisible()))
                      .arg(int(SecurityProvider::instance().isLocked()))
                      .arg(CategoryProvider::instance().tabIndex())
                      .arg(SkinProvider::instance().selectedSkinIndex())
                      .arg(DialogFrame::openDialogs(m_home).size()));
        } else if (command == QLatin1String("close")) {
            reply(socket, QStringLiteral("ok"));
            // With the page as context, the queued call is dropped if the page is destroyed first.
            QTimer::singleShot(0, m_home, [home = m_home] { FramelessWindow::requestClose(home); });
        } else if (command == QLatin1String("tray")) {
            QMenu* menu = TrayService::instance().menu();
            // The key is compared with the object names of the menu's actions, not with their
            // visible texts.
            QAction* action = menu ? menu->findChild<QAction*>(argument) : nullptr;
            if (!action)
                return reply(socket, QStringLiteral("error no tray entry ") + argument);
            reply(socket, QStringLiteral("ok"));
            QTimer::singleShot(0, action, &QAction::trigger);
        } else if (command == QLatin1String("skin")) {
            // toInt() gives 0 for text that is not a number, here and for the page command.
            SkinProvider::instance().changeSkin(argument.toInt());
            reply(socket, QStringLiteral("ok"));
        } else if (command == QLatin1String("page")) {
            CategoryProvider::instance().setTabIndex(argument.toInt());
            reply(socket, QStringLiteral("ok"));
        } else if (command == QLatin1String("lockbutton")) {
            // Runs at once, unlike the click command, so the directly connected handlers have
            // finished when "ok" is sent.
            m_home->topBar()->lockButton()->click();
            reply(socket, QStringLiteral("ok"));
        } else if (command == QLatin1String("click")) {
            for (QAbstractButton* button : topmostLayer(m_home)->findChildren<QAbstractButton*>()) {
                // The whole text must match, and the first fitting button is taken when several
                // share it.
                if (button->isVisible() && button->isEnabled() && button->text() == argument) {
                    reply(socket, QStringLiteral("ok"));
                    QTimer::singleShot(0, button, &QAbstractButton::click);
                    return;
                }
            }
            reply(socket, QStringLiteral("error no button ") + argument);
        } else if (command == QLatin1String("type")) {
            typeText(socket, argument);
        } else if (command == QLatin1String("wait")) {
            bool hasTimeout = false;
            // A last word that is a number is read as the timeout: "wait 版本 2" looks for "版本" for
            // 2 ms. To search for a text ending in a number, add a timeout, as in "wait 版本 2
            // 10000".
            const int ms = argument.section(QLatin1Char(' '), -1).toInt(&hasTimeout);
            const QString text = hasTimeout ? argument.section(QLatin1Char(' '), 0, -2) : argument;
            waitFor(socket, text, hasTimeout ? ms : 10000);
        } else if (command == QLatin1String("shot")) {
            // Renders the widget itself instead of copying the screen, so it also works offscreen.
            // The format is PNG whatever the file's suffix.
            const bool saved = m_home->grab().save(argument, "PNG");
            reply(socket, saved ? QStringLiteral("ok") : QStringLiteral("error cannot write ") + argument);
        } else {
            reply(socket, QStringLiteral("error unknown command"));
        }
    }

    // The focused field, or the first visible one when the window has no focus (offscreen runs).
    void typeText(const QPointer<QLocalSocket>& socket, const QString& text) {
        QWidget* layer = topmostLayer(m_home);
        auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        // Focus can remain in a field outside the top layer, and that field must not receive the
        // text; the search then starts afresh within the layer.
        if (!field || !layer->isAncestorOf(field)) {
            field = nullptr;
            for (QLineEdit* candidate : layer->findChildren<QLineEdit*>()) {
                if (candidate->isVisible() && candidate->isEnabled() && !candidate->isReadOnly()) {
                    field = candidate;
                    break;
                }
            }
        }
        if (!field)
            return reply(socket, QStringLiteral("error no text field"));
        // Inserts at the cursor and replaces any selected text, so earlier content otherwise
        // stays.
        field->insert(text);
        reply(socket, QStringLiteral("ok"));
    }

    // Looks every 50 ms, the first time after 50 ms even if the text is already there. The whole
    // page is searched, not just the top layer.
    void waitFor(const QPointer<QLocalSocket>& socket, const QString& text, int timeoutMs) {
        auto* timer = new QTimer(this);
        auto* clock = new QElapsedTimer();
        clock->start();
        timer->setInterval(50);
        connect(timer, &QTimer::timeout, this, [this, socket, text, timeoutMs, timer, clock] {
            const bool found = showsText(m_home, text);
            // The text is tested before the time, so one that appears by the last tick still
            // counts as found.
            if (!found && clock->elapsed() < timeoutMs)
                return;
            reply(socket, found ? QStringLiteral("ok") : QStringLiteral("error timeout"));
            // Stopped before the clock is freed, so that no further tick can read it. The timer
            // goes through deleteLater() because its own signal is still running.
            timer->stop();
            timer->deleteLater();
            delete clock;
        });
        timer->start();
    }

    HomePage* m_home;
    QLocalServer m_server;
};
} // namespace

void TestControl::startIfRequested(HomePage* home) {
    const QString path = qEnvironmentVariable("LOCKWREN_TEST_CONTROL");
    // The pointer is not kept, as the page owns the controller. An unset and an empty variable
    // both mean off.
    if (!path.isEmpty())
        new Controller(home, path);
}
