#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>

// The record page's toast: a rounded box 200 wide at the bottom of the window with an icon and a
// white message, black at 85 % (red accent at 90 % for errors), for 1500 ms. A new toast replaces
// the one still showing.
//
// A toast may carry one action: a button at its right end ("撤销"). Such a toast is wider, takes
// clicks on its button, and stays longer so there is time to reach it.
class PageToast : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 1500;
    static constexpr int kActionDurationMs = 5000;
    static constexpr int kWidth = 200;
    static constexpr int kActionWidth = 300;

    struct Action {
        QString label; // none: a plain toast
        std::function<void()> run;
    };

    static PageToast* show(QWidget* page, const QString& message, char16_t icon, bool isError,
                           Action action = {});
    // The toast of the page's window still showing, or nullptr.
    static PageToast* current(QWidget* page);

    QString message() const { return m_message; }
    bool isError() const { return m_isError; }
    // Black at 85 %, or for errors the red accent at 90 % deepened so the white message reads on it.
    QColor fill() const;

    // The action's label ("" when there is none or it was dropped) and where its button is.
    QString actionLabel() const { return m_action.label; }
    QRect actionRect() const;
    // Runs the action as a click on its button does, once, and closes the toast.
    void triggerAction();
    // Takes the button away: what it would do is no longer possible.
    void dropAction();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PageToast(QWidget* window, const QString& message, char16_t icon, bool isError, Action action);
    void place();

    QString m_message;
    char16_t m_icon;
    bool m_isError;
    Action m_action;
    QTimer m_timer;
};
