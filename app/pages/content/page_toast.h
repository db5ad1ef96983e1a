#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>

// The record page's toast: a rounded box 200 wide at the bottom of the window with an icon and a
// white message, black at 85 % (red accent at 90 % for errors), for 1500 ms. A new toast replaces
// the one still showing.
//
// A toast may offer one action (a label such as "撤销" and what it does): it then takes clicks on
// that label, widens by it and stays kActionDurationMs by Clock, so tests move the time on instead of
// waiting. The platform's undo keys (Ctrl+Z) run it as well while the offer stands, so it is within
// reach of the keyboard. The action runs at most once, and never after the offer ended.
class QShortcut;

class PageToast : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 1500;
    static constexpr int kActionDurationMs = 5000;
    static constexpr int kWidth = 200;

    struct Action {
        QString label;
        std::function<void()> onTrigger;
        bool isEmpty() const { return label.isEmpty() || !onTrigger; }
    };

    static PageToast* show(QWidget* page, const QString& message, char16_t icon, bool isError,
                           Action action = {});
    // The toast of the page's window still showing, or nullptr.
    static PageToast* current(QWidget* page);

    QString message() const { return m_message; }
    bool isError() const { return m_isError; }
    // Black at 85 %, or for errors the red accent at 90 % deepened so the white message reads on it.
    QColor fill() const;

    // "" without an action.
    QString actionLabel() const { return m_action.label; }
    // Where the action's label is drawn and clicked, in the toast's coordinates (empty without one).
    QRect actionRect() const;
    // Runs the action and closes the toast while the offer lasts; false (and nothing run) after.
    bool triggerAction();
    // Closes a toast with an action once its time by Clock is up; its timer asks every moment.
    void expireIfDue();
    // Takes the action away (what it would do is no longer possible); the message stays its time.
    void dropAction();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    PageToast(QWidget* window, const QString& message, char16_t icon, bool isError, Action action);
    void place();
    int actionWidth() const;
    // Hidden at once and let go at the next turn.
    void dismiss();

    QString m_message;
    char16_t m_icon;
    bool m_isError;
    Action m_action;
    qint64 m_offerEndsAt = 0; // Clock's milliseconds
    QTimer m_timer;
    QShortcut* m_shortcut = nullptr;
};
