#pragma once

#include <QLabel>
#include <QTimer>
#include <QWidget>

// The standard bar at the bottom of the window for short messages. It stays 4 seconds unless told
// otherwise; a new message replaces the one shown.
class MessageBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 4000;

    // Shows text on the bar of the window that holds anyWidgetOfWindow, for durationMs.
    static MessageBar* show(QWidget* anyWidgetOfWindow, const QString& text, int durationMs = kDurationMs);
    // The window's bar while it shows a message, else nullptr.
    static MessageBar* current(QWidget* anyWidgetOfWindow);

    QString text() const { return m_label->text(); }
    // How long the current message stays, and whether it is still counting down.
    int durationMs() const { return m_timer.interval(); }
    bool isCountingDown() const { return m_timer.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    explicit MessageBar(QWidget* window);
    void place();

    QLabel* m_label;
    QTimer m_timer;
};
