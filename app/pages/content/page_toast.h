#pragma once

#include <QTimer>
#include <QWidget>

// The record page's toast: a rounded box 200 wide at the bottom of the window with an icon and a
// white message, black at 85 % (red accent at 90 % for errors), for 1500 ms. A new toast replaces
// the one still showing.
class PageToast : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 1500;
    static constexpr int kWidth = 200;

    static PageToast* show(QWidget* page, const QString& message, char16_t icon, bool isError);
    // The toast of the page's window still showing, or nullptr.
    static PageToast* current(QWidget* page);

    QString message() const { return m_message; }
    bool isError() const { return m_isError; }
    // Black at 85 %, or for errors the red accent at 90 % deepened so the white message reads on it.
    QColor fill() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PageToast(QWidget* window, const QString& message, char16_t icon, bool isError);
    void place();

    QString m_message;
    char16_t m_icon;
    bool m_isError;
    QTimer m_timer;
};
