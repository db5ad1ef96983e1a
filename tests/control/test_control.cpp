/*
 * Lets a test client drive the running program over a local socket, with one command per line and
 * one line per answer. Controller splits the incoming data into lines, and run picks the command
 * and acts on the layer a user could reach, using the free functions before it to find widgets,
 * rows and texts. Clicks, menu choices and closing are queued behind their answer, because they
 * may open a modal dialog or end the program. Commands that wait or measure answer later from a
 * timer or probe, by which time the client may have gone.
 */
#include "control/test_control.h"

#include "control/control_probes.h"
#include "control/painted_texts.h"

#include "core/category_provider.h"
#include "core/security_provider.h"
#include "desktop/file_dialogs.h"
#include "desktop/frameless_window.h"
#include "desktop/memory_trim.h"
#include "desktop/tray_service.h"
#include "pages/home.h"
#include "pages/lock_screen_page.h"
#include "pages/melodrift_left_menu.h"
#include "pages/melodrift_top_bar.h"
#include "skin/skin_provider.h"
#include "widgets/dialog_frame.h"
#include "widgets/hover_button.h"
#include "widgets/message_bar.h"
#include "widgets/toast.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTextEdit>
#include <QTimer>

#include <functional>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

// Everything here is named under TestControl, so a check of a built program's symbols finds any
// part of the channel.
namespace TestControl {
namespace {
bool isLocked() {
    return SecurityProvider::instance().isLocked();
}

// What a user can reach now: the lock screen while locked, else the topmost dialog, else the window.
QWidget* topmostLayer(HomePage* home) {
    if (QWidget* lock = home->lockScreen())
        return lock;
    const QList<DialogFrame*> dialogs = DialogFrame::openDialogs(home);
    if (!dialogs.isEmpty())
        return dialogs.last();
    return home;
}

// What a user can see now: everything but what the lock screen covers.
QWidget* visibleRoot(HomePage* home) {
    // Dialogs do not narrow this root as they do in topmostLayer, so a wait can also be met by
    // text on the page behind an open dialog.
    if (QWidget* lock = home->lockScreen())
        return lock;
    return home;
}

// Strips the mnemonic marks of buttons and menu entries, so "&Save" is matched as "Save". Every
// ampersand goes, so "Save && Quit" has to be named with the two spaces left between its words.
QString plain(const QString& text) {
    QString out = text;
    out.remove(QLatin1Char('&'));
    return out;
}

// A list view may show a model column other than the first; for other views column 0 is read.
int shownColumn(QAbstractItemView* view) {
    auto* list = qobject_cast<QListView*>(view);
    return list ? list->modelColumn() : 0;
}

// Calls visit with each row of an item view that lies in its viewport, until visit returns true.
// Lists and wrapping grids place rows top to bottom in model order, so the first row reaching into
// the viewport is found by halving, and the walk ends below the viewport's bottom edge or at the
// first row not yet laid out: an answer costs the rows on screen, not the length of the list.
bool anyRowInViewport(QAbstractItemView* view, const std::function<bool(const QModelIndex&)>& visit) {
    QAbstractItemModel* model = view->model();
    if (!model)
        return false;
    const QModelIndex root = view->rootIndex();
    const int column = shownColumn(view);
    const QRect area = view->viewport()->rect();
    const int rows = model->rowCount(root);
    const auto placeOf = [&](int row) { return view->visualRect(model->index(row, column, root)); };
    // Rows before first are known to lie above the viewport, and the row at end, if there is one,
    // is known not to. With 1000 rows of 20 pixels scrolled so that row 500 is at the top, the
    // first probe sets end to 500, the second (row 250) sets first to 251, and about ten probes
    // settle on 500.
    int first = 0;
    int end = rows;
    while (first < end) {
        const int middle = first + (end - first) / 2;
        const QRect place = placeOf(middle);
        // A row without a valid place counts as not above, which moves the search towards the rows
        // already laid out.
        if (place.isValid() && place.bottom() < area.top())
            first = middle + 1;
        else
            end = middle;
    }
    for (int row = first; row < rows; ++row) {
        const QRect place = placeOf(row);
        if (!place.isValid() || place.top() > area.bottom())
            break;
        if (place.intersects(area) && visit(model->index(row, column, root)))
            return true;
    }
    return false;
}

QStringList visibleRowTexts(QAbstractItemView* view) {
    QStringList texts;
    anyRowInViewport(view, [&texts](const QModelIndex& index) {
        const QString text = index.data(Qt::DisplayRole).toString();
        if (!text.isEmpty())
            texts << text;
        // Never asking to stop makes the walk cover all rows on screen.
        return false;
    });
    return texts;
}

QModelIndex visibleRowShowing(QAbstractItemView* view, const QString& text) {
    QModelIndex found;
    anyRowInViewport(view, [&found, &text](const QModelIndex& index) {
        // Part of the row's text is enough, and the first match in model order wins: with "Mail
        // 10" above "Mail 1", asking for "Mail 1" finds "Mail 10".
        if (!index.data(Qt::DisplayRole).toString().contains(text))
            return false;
        found = index;
        return true;
    });
    return found;
}

// Every text a user sees in root: labels, buttons, fields (not masked ones), list rows, toasts,
// the message bar and the accessible names of custom-drawn widgets.
QStringList visibleTexts(QWidget* root) {
    QStringList texts;
    // A text shown by several widgets is listed once, at its first place.
    const auto add = [&texts](const QString& text) {
        if (!text.isEmpty() && !texts.contains(text))
            texts << text;
    };
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // findChildren leaves out the root itself, which may have an accessible name of its own.
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        // A widget counts as visible only when its ancestors are shown too, so the pages a stack
        // is not showing drop out here.
        if (!widget->isVisible())
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget))
            add(label->text());
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            add(plain(button->text()));
        else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            // The content of a field in a masked echo mode is kept out of the answers; its
            // accessible name is still added below.
            if (edit->echoMode() == QLineEdit::Normal)
                add(edit->text());
        } else if (auto* text = qobject_cast<QTextEdit*>(widget))
            add(text->toPlainText());
        else if (auto* plainText = qobject_cast<QPlainTextEdit*>(widget))
            add(plainText->toPlainText());
        else if (auto* combo = qobject_cast<QComboBox*>(widget))
            add(combo->currentText());
        else if (auto* toast = qobject_cast<Toast*>(widget))
            add(toast->text());
        else if (auto* bar = qobject_cast<MessageBar*>(widget))
            add(bar->text());
        else if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
            for (const QString& text : visibleRowTexts(view))
                add(text);
        }
        add(widget->accessibleName());
    }
    return texts;
}

bool showsText(QWidget* root, const QString& text) {
    // A part of a shown text is enough, unlike the exact match that click wants for buttons and
    // fields.
    for (const QString& shown : visibleTexts(root)) {
        if (shown.contains(text))
            return true;
    }
    return false;
}

// The widget of layer that has keyboard focus, or would have it once the window is active
// (offscreen and unmanaged windows may never be).
QWidget* focusedIn(QWidget* layer) {
    QWidget* focused = QApplication::focusWidget();
    // Focus held outside the layer, such as behind a dialog, is not accepted from either lookup.
    // isAncestorOf is false for the layer itself, so focus on the layer gives null, and pressKey
    // then falls back to the layer.
    if (!focused || !layer->isAncestorOf(focused))
        focused = layer->window()->focusWidget();
    return focused && layer->isAncestorOf(focused) ? focused : nullptr;
}

// Accepts the three kinds of field that typeText can insert into; a new kind has to be added in
// both places, and in placeholderOf to be found by its hint.
bool isEditable(QWidget* widget) {
    if (!widget->isVisible() || !widget->isEnabled())
        return false;
    if (auto* line = qobject_cast<QLineEdit*>(widget))
        return !line->isReadOnly();
    if (auto* text = qobject_cast<QTextEdit*>(widget))
        return !text->isReadOnly();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    return false;
}

QString placeholderOf(QWidget* widget) {
    if (auto* line = qobject_cast<QLineEdit*>(widget))
        return line->placeholderText();
    if (auto* text = qobject_cast<QTextEdit*>(widget))
        return text->placeholderText();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
        return plain->placeholderText();
    return {};
}

// What names the widget with keyboard focus for a user: the left menu's item, an accessible
// name, a button's text, a field's hint, else its class.
QString focusName(QWidget* widget) {
    // The menu is one widget for all its items, so the focused item comes from its index. A
    // negative index means no item has focus and must not reach the item list.
    if (auto* menu = qobject_cast<MelodriftLeftMenu*>(widget)) {
        const int index = menu->focusedIndex();
        return index >= 0 ? MelodriftLeftMenu::items().at(index).title : QStringLiteral("MelodriftLeftMenu");
    }
    if (!widget->accessibleName().isEmpty())
        return widget->accessibleName();
    if (auto* button = qobject_cast<QAbstractButton*>(widget); button && !button->text().isEmpty())
        return plain(button->text());
    if (const QString hint = placeholderOf(widget); !hint.isEmpty())
        return hint;
    return QString::fromLatin1(widget->metaObject()->className());
}

// The whole text has to match once ampersands are removed. Hidden and disabled entries are passed
// over, as a user could not choose them.
QAction* actionWithText(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->isVisible() && action->isEnabled() && plain(action->text()) == text)
            return action;
    }
    return nullptr;
}

// A socket path is used only when nothing but an old socket stands there.
bool isFreeSocketPath(const QString& path) {
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    return true;
#else
    struct stat info {};
    // lstat looks at a symbolic link itself, so a link to a socket is refused. A failed lookup
    // counts as free; if the path is unusable for another reason, listening fails later with a
    // warning.
    if (lstat(QFile::encodeName(path).constData(), &info) != 0)
        return true;
    return S_ISSOCK(info.st_mode);
#endif
}

// Serves the socket for one home page. It is a child of that page and is deleted with it, which is
// why m_home can be a plain pointer.
class Controller : public QObject {
public:
    Controller(HomePage* home, const QString& path)
        : QObject(home), m_home(home), m_stretch(new BusyStretchProbe(this)) {
        // This check has to come before removeServer, which would delete the file standing at the
        // path.
        if (!isFreeSocketPath(path)) {
            qWarning("test control: %s exists and is not a socket; not listening", qPrintable(path));
            return;
        }
        // The access option takes effect when listening starts, so it is set before listen.
        m_server.setSocketOptions(QLocalServer::UserAccessOption);
        // A socket file left by a run that was killed would otherwise make listen fail because the
        // address is in use.
        QLocalServer::removeServer(path);
        if (!m_server.listen(path))
            qWarning("test control: cannot listen on %s", qPrintable(path));
        connect(&m_server, &QLocalServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QLocalSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readLines(socket); });
                connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

private:
    void readLines(QLocalSocket* socket) {
        // Data arrives in arbitrary pieces: one signal may bring several commands or half of one.
        // An unfinished line stays in the socket's buffer until its newline comes.
        while (socket->canReadLine()) {
            // Trimming removes the line ending, and with it blanks at the end of the argument, so
            // the type command cannot enter trailing spaces.
            const QString line = QString::fromUtf8(socket->readLine()).trimmed();
            run(QPointer<QLocalSocket>(socket), line);
        }
    }

    static void reply(const QPointer<QLocalSocket>& socket, const QString& text) {
        // The socket is null when the client has disconnected and deleteLater has run, and also
        // when timed silences the action it starts.
        if (!socket)
            return;
        socket->write(text.toUtf8() + '\n');
        // Sends the answer now, before a queued action can occupy the thread or end the program.
        socket->flush();
    }

    void run(const QPointer<QLocalSocket>& socket, const QString& line) {
        // Only the first space separates: "click Save all" gives the command "click" and the
        // argument "Save all".
        const QString command = line.section(QLatin1Char(' '), 0, 0);
        const QString argument = line.section(QLatin1Char(' '), 1);
        if (command == QLatin1String("state")) {
            const TrayService& tray = TrayService::instance();
            reply(socket,
                  QStringLiteral("visible=%1 firstframe=%2 tray=%3 locked=%4 page=%5 skin=%6 dialogs=%7")
                      .arg(int(m_home->isVisible()))
                      .arg(int(m_home->hasDrawnFirstFrame()))
                      .arg(int(tray.trayIcon() && tray.trayIcon()->isVisible()))
                      .arg(int(isLocked()))
                      .arg(CategoryProvider::instance().tabIndex())
                      .arg(SkinProvider::instance().selectedSkinIndex())
                      .arg(DialogFrame::openDialogs(m_home).size()));
        } else if (command == QLatin1String("close")) {
            reply(socket, QStringLiteral("ok"));
            // Bound to the window, so the request is dropped if the window is deleted before the
            // event loop gets to it.
            QTimer::singleShot(0, m_home, [home = m_home] { FramelessWindow::requestClose(home); });
        } else if (command == QLatin1String("tray")) {
            QMenu* menu = TrayService::instance().menu();
            // Tray entries are found by object name, not by their shown text, so the command does
            // not depend on the wording.
            QAction* action = menu ? menu->findChild<QAction*>(argument) : nullptr;
            if (!action)
                return reply(socket, QStringLiteral("error no tray entry ") + argument);
            reply(socket, QStringLiteral("ok"));
            QTimer::singleShot(0, action, &QAction::trigger);
        } else if (command == QLatin1String("skin") || command == QLatin1String("page") ||
                   command == QLatin1String("lockbutton")) {
            // These commands call the providers and the top bar directly instead of going through
            // topmostLayer, so the lock has to be checked here.
            if (isLocked())
                return reply(socket, QStringLiteral("error locked"));
            // An argument that is not a number converts to 0 here and for page, and so selects
            // index 0.
            if (command == QLatin1String("skin"))
                SkinProvider::instance().changeSkin(argument.toInt());
            else if (command == QLatin1String("page"))
                CategoryProvider::instance().setTabIndex(argument.toInt());
            else
                m_home->topBar()->lockButton()->click();
            reply(socket, QStringLiteral("ok"));
        } else if (command == QLatin1String("click")) {
            click(socket, argument);
        } else if (command == QLatin1String("type")) {
            typeText(socket, argument);
        } else if (command == QLatin1String("key")) {
            pressKey(socket, argument);
        } else if (command == QLatin1String("menu")) {
            chooseMenuEntry(socket, argument);
        } else if (command == QLatin1String("nextfile")) {
            FileDialogs::setNextFileName(argument);
            reply(socket, QStringLiteral("ok"));
        } else if (command == QLatin1String("texts")) {
            QStringList texts = visibleTexts(topmostLayer(m_home));
            // Tabs separate the texts and a newline ends the answer, so neither may remain inside
            // a text.
            for (QString& text : texts)
                text.replace(QLatin1Char('\t'), QLatin1Char(' '))
                    .replace(QLatin1Char('\n'), QLatin1Char(' '));
            reply(socket, texts.join(QLatin1Char('\t')));
        } else if (command == QLatin1String("wait")) {
            bool hasTimeout = false;
            // A last word that is a number is taken as the timeout: "wait Saved 500" looks for
            // "Saved" for 500 ms, and "wait Saved" for 10000 ms. A text that itself ends in a
            // number needs an explicit timeout after it, or "wait Step 2" looks for "Step" for 2
            // ms.
            const int ms = argument.section(QLatin1Char(' '), -1).toInt(&hasTimeout);
            const QString text = hasTimeout ? argument.section(QLatin1Char(' '), 0, -2) : argument;
            waitFor(socket, text, hasTimeout ? ms : 10000);
        } else if (command == QLatin1String("stretch")) {
            // Taking the answer resets the probe, so a client sends this once before an action to
            // clear it and once after to measure.
            reply(socket, m_stretch->take());
        } else if (command == QLatin1String("memorytrim")) {
            // Any argument other than "0", even none, turns trimming on.
            MemoryTrim::setEnabled(argument != QLatin1String("0"));
            reply(socket, QStringLiteral("ok"));
        } else if (command == QLatin1String("settled")) {
            reply(socket, shownPagesSettled(m_home) ? QStringLiteral("1") : QStringLiteral("0"));
        } else if (command == QLatin1String("timed")) {
            timed(socket, argument);
        } else if (command == QLatin1String("shot")) {
            const bool saved = windowPicture().save(argument, "PNG");
            reply(socket, saved ? QStringLiteral("ok") : QStringLiteral("error cannot write ") + argument);
        } else if (command == QLatin1String("focus")) {
            QWidget* focused = focusedIn(topmostLayer(m_home));
            reply(socket, focused ? focusName(focused) : QStringLiteral("none"));
        } else if (command == QLatin1String("contrast")) {
            reply(socket, measureContrast());
        } else {
            reply(socket, QStringLiteral("error unknown command"));
        }
    }

    // The window as the user sees it: an open pop-up menu is a window of its own, drawn over it;
    // where the menu reaches past the window's edge the picture grows to hold all of it.
    QPixmap windowPicture() const {
        const QPixmap window = m_home->grab();
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup || !popup->isVisible())
            return window;
        const QRect popupRect(m_home->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))), popup->size());
        // For a window of 800 x 600 and a menu of 200 x 150 at (700, 500), this is 900 x 650 from
        // (0, 0). For a menu starting at x = -50 the left edge moves to -50, and the window is
        // then drawn 50 further right.
        const QRect whole = m_home->rect().united(popupRect);
        // The pixmap's size is in device pixels while the drawing below uses logical ones. At a
        // ratio of 2, a whole of 800 x 600 needs 1600 x 1200 pixels, and setting the ratio before
        // painting makes both agree.
        QPixmap picture(whole.size() * window.devicePixelRatio());
        picture.setDevicePixelRatio(window.devicePixelRatio());
        // A new pixmap has undefined content, and the areas beside a menu that reaches past the
        // window are painted by neither grab.
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.drawPixmap(-whole.topLeft(), window);
        painter.drawPixmap(popupRect.topLeft() - whole.topLeft(), popup->grab());
        return picture;
    }

    // The layer a user reads now, and an open pop-up menu over it, each measured on its own picture.
    QString measureContrast() const {
        QWidget* layer = topmostLayer(m_home);
        int measured = 0;
        // The picture is of the whole window, so that a see-through layer is measured against what
        // lies behind it; the offset places the layer's texts in that picture.
        QStringList unreadable =
            unreadableTexts(layer, m_home->grab().toImage(),
                            layer == m_home ? QPoint() : layer->mapTo(m_home, QPoint()), &measured);
        QWidget* popup = QApplication::activePopupWidget();
        // Grabbing the window leaves out the pop-up, so it needs a second pass with its own
        // picture and no offset. Both passes add to the same count.
        if (popup && popup->isVisible())
            unreadable += unreadableTexts(popup, popup->grab().toImage(), QPoint(), &measured);
        if (unreadable.isEmpty())
            return QStringLiteral("ok %1").arg(measured);
        for (QString& line : unreadable)
            line.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        return QStringLiteral("unreadable ") + unreadable.join(QLatin1Char('\t'));
    }

    void click(const QPointer<QLocalSocket>& socket, const QString& text) {
        QWidget* layer = topmostLayer(m_home);
        // Candidates are tried in a fixed order: buttons, list rows, drop-down fields, then text
        // fields, and the first match is the only one acted on. A button named like a row
        // therefore hides that row. Buttons, drop-downs and fields must match in full, while a row
        // matches on part of its text.
        for (QAbstractButton* button : layer->findChildren<QAbstractButton*>()) {
            if (!button->isVisible() || !button->isEnabled())
                continue;
            if (plain(button->text()) == text || button->toolTip() == text ||
                button->accessibleName() == text) {
                reply(socket, QStringLiteral("ok"));
                // The click runs from the event loop because its handler may open a dialog that
                // does not return until closed. The timer is bound to the button, so a button
                // deleted meanwhile is not clicked.
                QTimer::singleShot(0, button, &QAbstractButton::click);
                return;
            }
        }
        for (QAbstractItemView* view : layer->findChildren<QAbstractItemView*>()) {
            if (!view->isVisible() || !view->isEnabled())
                continue;
            const QModelIndex index = visibleRowShowing(view, text);
            if (!index.isValid())
                continue;
            reply(socket, QStringLiteral("ok"));
            // The model may change before the queued click runs. A persistent index follows its
            // row through moves and becomes invalid if the row is removed, in which case nothing
            // is clicked.
            QTimer::singleShot(
                0, view, [view = QPointer<QAbstractItemView>(view), index = QPersistentModelIndex(index)] {
                    if (!view || !index.isValid())
                        return;
                    // No mouse event is sent, so its effects are made by hand in the order a real
                    // click has them: handlers of clicked then find the view focused and the row
                    // current.
                    view->setFocus(Qt::MouseFocusReason);
                    view->setCurrentIndex(index);
                    Q_EMIT view->clicked(index);
                });
            return;
        }
        // A click on a drop-down field opens its list.
        for (QComboBox* combo : layer->findChildren<QComboBox*>()) {
            if (!combo->isVisible() || !combo->isEnabled() || combo->accessibleName() != text)
                continue;
            reply(socket, QStringLiteral("ok"));
            QTimer::singleShot(0, combo, [combo] { combo->showPopup(); });
            return;
        }
        // A click into a text field focuses it.
        for (QWidget* field : layer->findChildren<QWidget*>()) {
            if (!isEditable(field) || (field->accessibleName() != text && placeholderOf(field) != text))
                continue;
            reply(socket, QStringLiteral("ok"));
            QTimer::singleShot(0, field, [field] { field->setFocus(Qt::MouseFocusReason); });
            return;
        }
        // Given when none of the four kinds matched, although the wording names only a button.
        reply(socket, QStringLiteral("error no button ") + text);
    }

    // One key (a key sequence in its portable form: "Tab", "Ctrl+Down") to the focused widget of the
    // topmost layer, or to the layer itself.
    void pressKey(const QPointer<QLocalSocket>& socket, const QString& keyText) {
        const QKeySequence sequence = QKeySequence::fromString(keyText, QKeySequence::PortableText);
        // Exactly one key combination is accepted: "Ctrl+Down" passes, while "Ctrl+K, Ctrl+C"
        // counts as two and is refused.
        if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown)
            return reply(socket, QStringLiteral("error unknown key ") + keyText);
        QWidget* layer = topmostLayer(m_home);
        // An open pop-up takes the keyboard, as it grabs it on screen.
        QWidget* target = QApplication::activePopupWidget();
        if (!target)
            target = focusedIn(layer);
        if (!target)
            target = layer;
        const QKeyCombination combination = sequence[0];
        reply(socket, QStringLiteral("ok"));
        // The event queue takes ownership of both events and delivers them in order, press before
        // release. They carry no text, so a letter key puts nothing into a field; the type command
        // does that.
        QCoreApplication::postEvent(
            target, new QKeyEvent(QEvent::KeyPress, combination.key(), combination.keyboardModifiers()));
        QCoreApplication::postEvent(
            target, new QKeyEvent(QEvent::KeyRelease, combination.key(), combination.keyboardModifiers()));
    }

    // The focused field, or the first visible line field when none has focus.
    void typeText(const QPointer<QLocalSocket>& socket, const QString& text) {
        QWidget* layer = topmostLayer(m_home);
        QWidget* field = focusedIn(layer);
        if (!field || !isEditable(field)) {
            // Forgets a focused widget that cannot be edited. Otherwise a read-only text box would
            // stay the target when no line field is found, and inserting from code would still
            // change it.
            field = nullptr;
            for (QLineEdit* candidate : layer->findChildren<QLineEdit*>()) {
                if (isEditable(candidate)) {
                    field = candidate;
                    break;
                }
            }
        }
        // Text goes in at the cursor and replaces a selection; other content stays. A null field
        // fails all three casts and ends in the error.
        if (auto* line = qobject_cast<QLineEdit*>(field))
            line->insert(text);
        else if (auto* multi = qobject_cast<QTextEdit*>(field))
            multi->insertPlainText(text);
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
            plain->insertPlainText(text);
        else
            return reply(socket, QStringLiteral("error no text field"));
        reply(socket, QStringLiteral("ok"));
    }

    void chooseMenuEntry(const QPointer<QLocalSocket>& socket, const QString& text) {
        // An open pop-up menu: choose the entry as the keyboard would, so exec() returns it.
        if (auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            QAction* action = actionWithText(open, text);
            if (!action)
                return reply(socket, QStringLiteral("error no menu entry ") + text);
            reply(socket, QStringLiteral("ok"));
            // Return chooses whichever entry is active, so the entry has to be made active before
            // the key is delivered.
            open->setActiveAction(action);
            QCoreApplication::postEvent(open,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
            return;
        }
        if (isLocked())
            return reply(socket, QStringLiteral("error locked"));
        QWidget* owner = topmostLayer(m_home);
        // When no dialog is open, only the current page's menus are searched, so an entry with the
        // same text on another page is not chosen.
        if (owner == m_home)
            owner = m_home->pageStack()->currentWidget();
        for (QMenu* menu : owner->findChildren<QMenu*>()) {
            if (QAction* action = actionWithText(menu, text)) {
                reply(socket, QStringLiteral("ok"));
                // The entry is triggered without showing its menu, and only after the answer, as
                // its handler may open a dialog.
                QTimer::singleShot(0, action, &QAction::trigger);
                return;
            }
        }
        reply(socket, QStringLiteral("error no menu entry ") + text);
    }

    // Runs a click or menu choice and answers the milliseconds until the shown record list has
    // changed and painted again.
    void timed(const QPointer<QLocalSocket>& socket, const QString& action) {
        QAbstractItemView* list = shownRecordList(m_home);
        if (!list)
            return reply(socket, QStringLiteral("error no record list shown"));
        const QString verb = action.section(QLatin1Char(' '), 0, 0);
        const QString text = action.section(QLatin1Char(' '), 1);
        if (verb != QLatin1String("click") && verb != QLatin1String("menu"))
            return reply(socket, QStringLiteral("error timed takes click or menu"));
        // The probe is made before the action starts, so its clock covers the whole action and a
        // change made at once is not missed. It belongs to the list and deletes itself when done.
        // An action that finds nothing to click reports to a null socket, so the client sees it as
        // a timeout after 10 seconds.
        new ListChangeProbe(list, 10000, [socket](double ms) {
            reply(socket, ms < 0 ? QStringLiteral("error timeout") : QString::number(ms, 'f', 1));
        });
        // The action's own answer is not sent: the measurement is the one answer.
        if (verb == QLatin1String("click"))
            click(QPointer<QLocalSocket>(), text);
        else
            chooseMenuEntry(QPointer<QLocalSocket>(), text);
    }

    void waitFor(const QPointer<QLocalSocket>& socket, const QString& text, int timeoutMs) {
        // A text already on screen is answered at once, without a timer.
        if (showsText(visibleRoot(m_home), text))
            return reply(socket, QStringLiteral("ok"));
        auto* timer = new QTimer(this);
        // Shared because the timer's handler outlives this function. Several waits can run side by
        // side, as each has its own timer and clock.
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        // Often enough for the benchmarks to time what they wait for to about 10 ms.
        timer->setInterval(10);
        connect(timer, &QTimer::timeout, this, [this, socket, text, timeoutMs, timer, clock] {
            const bool found = showsText(visibleRoot(m_home), text);
            // The screen is looked at before the clock, so a text that appears by the last tick
            // still counts as found.
            if (!found && clock->elapsed() < timeoutMs)
                return;
            reply(socket, found ? QStringLiteral("ok") : QStringLiteral("error timeout"));
            timer->stop();
            // Deletion is deferred because this code runs inside the timer's own signal.
            timer->deleteLater();
        });
        timer->start();
    }

    HomePage* m_home;
    BusyStretchProbe* m_stretch;
    QLocalServer m_server;
};
} // namespace

void startIfRequested(HomePage* home) {
    const QString path = qEnvironmentVariable("LOCKWREN_TEST_CONTROL");
    // Not stored anywhere, since the home page owns it. Without the variable, or with an empty
    // one, neither the socket nor the millisecond timer of the stretch probe exists.
    if (!path.isEmpty())
        new Controller(home, path);
}
} // namespace TestControl
