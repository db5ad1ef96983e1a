#pragma once

#include "widgets/hover_state_button.h"

// One key of an on-screen keypad: a rounded fill with a centred label. It darkens while held down
// (the press feedback) and lightens while hovered. Keys take no keyboard focus, so typing goes to
// the page that owns the keypad.
class KeypadKey : public HoverStateButton {
    Q_OBJECT
public:
    explicit KeypadKey(const QString& label, QWidget* parent = nullptr);

    void setColors(const QColor& fill, const QColor& text);
    QColor fill() const { return m_fill; }
    QColor textColor() const { return m_text; }

    // Shows the held-down look for a moment, for a key typed on the keyboard.
    void flash();

    QSize sizeHint() const override { return {72, 56}; }
    QSize minimumSizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill = Qt::transparent;
    QColor m_text = Qt::black;
};
