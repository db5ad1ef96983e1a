#pragma once

#include <QTimer>
#include <QWidget>

// A short message laid over the whole window, above any open dialog: a capsule in the skin's
// cardColor with a check-in-circle icon in accentColor and the text in titleColor, centred near
// the window's bottom edge. Each lives its own time; several shown in quick succession lie on top
// of each other. It ignores the mouse.
class IconToast : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 2000;

    static IconToast* show(QWidget* anyWidgetOfWindow, const QString& text, int durationMs = kDurationMs);
    // The error form: the same capsule with an error mark in the red accent instead of the check.
    static IconToast* showError(QWidget* anyWidgetOfWindow, const QString& text);
    bool isError() const { return m_isError; }
    // The window's toasts still shown, the topmost last.
    static QList<IconToast*> shown(QWidget* anyWidgetOfWindow);

    QString text() const { return m_text; }
    int durationMs() const { return m_timer.interval(); }
    bool isCountingDown() const { return m_timer.isActive(); }
    // Ends the toast now, as its time running out does.
    void expire();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    IconToast(QWidget* window, const QString& text);
    void place();

    QString m_text;
    bool m_isError = false;
    QTimer m_timer;
};
