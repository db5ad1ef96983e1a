#pragma once

#include <QAbstractButton>

class QPainter;

// A button that knows whether the pointer is over it and whether its focus came from the
// keyboard (the focus ring shows only then). The painted buttons of the skin build on it.
class HoverStateButton : public QAbstractButton {
    Q_OBJECT
public:
    using QAbstractButton::QAbstractButton;

    bool isHovered() const { return m_hovered; }

protected:
    bool showsFocusRing() const { return hasFocus() && m_keyboardFocus; }
    // A rounded fill with an optional overlay (hover or press shade) laid over it.
    static void paintRoundedFill(QPainter& painter, const QRectF& area, qreal radius, const QColor& fill,
                                 const QColor& overlay);

    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_hovered = false;
    bool m_keyboardFocus = false;
};
