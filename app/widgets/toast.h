#pragma once

#include <QTimer>
#include <QWidget>

// A short floating message drawn by a page over itself: a small card in the skin's cardColor
// with titleColor text, centred near the bottom of its host. It ignores the mouse and removes
// itself when its time is up.
class Toast : public QWidget {
    Q_OBJECT
public:
    static Toast* show(QWidget* host, const QString& text, int durationMs = 2000);
    QString text() const { return m_text; }
    int durationMs() const { return m_timer.interval(); }
    // A fill and text colour of the toast's own instead of the skin's card.
    void setColors(const QColor& fill, const QColor& text);
    QColor fill() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Toast(QWidget* host, const QString& text);
    void place();

    QString m_text;
    QColor m_fill;
    QColor m_textColor;
    QTimer m_timer;
};
