#pragma once

#include <QAbstractButton>
#include <QPainterPath>
#include <QVariantAnimation>

#include "widgets/icon_font.h"

#include <functional>

// A small rounded square with a centred icon. Entering it sets the hovered state and leaving
// clears it; fill and icon colour follow with a 120 ms transition. Hand cursor; runs its action on
// click.
class HoverButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kTransitionMs = 120;
    using IconPath = std::function<QPainterPath(const QRectF&)>;

    // An icon from the icon font, by code point.
    HoverButton(char16_t glyph, int iconSize, QWidget* parent = nullptr);
    // A vector icon, given as a path fitted into the icon's square.
    HoverButton(IconPath path, int iconSize, QWidget* parent = nullptr);

    void setGlyph(char16_t glyph);
    // The icon font style the glyph is drawn in (filled at creation).
    void setIconStyle(IconStyle style);
    IconStyle iconStyle() const { return m_style; }
    void setColors(const QColor& iconRest, const QColor& iconHover, const QColor& fillRest,
                   const QColor& fillHover);
    void setAction(std::function<void()> action) { m_action = std::move(action); }
    void setSide(int side);
    void setRadius(qreal radius);
    // Tab reaches the button (a click leaves the focus where it was); Space, Enter and Return
    // press it, and a ring in its icon colour marks it while the keyboard has brought focus there.
    void setKeyboardReachable(bool reachable);
    bool showsFocusRing() const { return hasFocus() && m_keyboardFocus; }

    bool isHovered() const { return m_hovered; }
    // The colours drawn right now (between rest and hover while the transition runs).
    QColor currentIconColor() const;
    QColor currentFill() const;
    char16_t glyph() const { return m_glyph; }

    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void init();
    void animateTo(qreal target);

    char16_t m_glyph = 0;
    IconStyle m_style = IconStyle::Filled;
    IconPath m_path;
    int m_iconSize;
    int m_side = 36;
    qreal m_radius = 8;
    QColor m_iconRest, m_iconHover, m_fillRest = Qt::transparent, m_fillHover;
    std::function<void()> m_action;
    bool m_hovered = false;
    bool m_keyboardFocus = false;
    qreal m_progress = 0; // 0 = rest, 1 = hovered
    QVariantAnimation m_animation;
};

// Linear blend of two colours, channel by channel (alpha included); t in 0..1.
QColor blendColors(const QColor& from, const QColor& to, qreal t);
