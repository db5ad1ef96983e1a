#pragma once

#include "widgets/hover_state_button.h"
#include <QPainterPath>

// A text button drawn flat: optional fill, text colour, and a fill laid over it while hovered.
// No press splash or highlight. Pages set its colours from the skin.
class FlatButton : public HoverStateButton {
    Q_OBJECT
public:
    explicit FlatButton(const QString& text, QWidget* parent = nullptr);

    void setColors(const QColor& fill, const QColor& text, const QColor& hoverFill);
    void setWeight(int weight);
    void setRadius(qreal radius);
    // Each corner its own radius, for a button that sits in a rounded corner of its card, so that
    // its fill follows the card's edge there.
    void setCornerRadii(qreal topLeft, qreal topRight, qreal bottomRight, qreal bottomLeft);
    void setPadding(int horizontal, int vertical);

    QColor fill() const { return m_fill; }
    QColor textColor() const { return m_text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill = Qt::transparent;
    QColor m_text = Qt::black;
    QColor m_hoverFill;
    QPainterPath shape() const;

    qreal m_radii[4] = {8, 8, 8, 8}; // top left, top right, bottom right, bottom left
    int m_padH = 16, m_padV = 10;
};
