#pragma once

#include <QAbstractButton>

// A text button drawn flat: optional fill, text colour, and a fill laid over it while hovered.
// No press splash or highlight. Pages set its colours from the skin.
class FlatButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit FlatButton(const QString& text, QWidget* parent = nullptr);

    void setColors(const QColor& fill, const QColor& text, const QColor& hoverFill);
    void setWeight(int weight);
    void setRadius(qreal radius);
    void setPadding(int horizontal, int vertical);

    bool isHovered() const { return m_hovered; }
    QColor fill() const { return m_fill; }
    QColor textColor() const { return m_text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill = Qt::transparent;
    QColor m_text = Qt::black;
    QColor m_hoverFill;
    qreal m_radius = 8;
    int m_padH = 16, m_padV = 10;
    bool m_hovered = false;
    bool m_keyboardFocus = false; // the focus ring shows only when focus came by keyboard
};
