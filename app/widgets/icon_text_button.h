#pragma once

#include "widgets/hover_state_button.h"

// A button with an icon of the icon font before its text: rounded fill, a hover tint, a focus
// ring when reached by keyboard. Pages set its colours from the skin.
class IconTextButton : public HoverStateButton {
    Q_OBJECT
public:
    IconTextButton(char16_t glyph, const QString& text, QWidget* parent = nullptr);

    void setColors(const QColor& fill, const QColor& content);
    QColor fill() const { return m_fill; }
    QColor contentColor() const { return m_content; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int kIconSize = 20;
    static constexpr int kGap = 8;

    char16_t m_glyph;
    QColor m_fill = Qt::transparent;
    QColor m_content = Qt::black;
};
