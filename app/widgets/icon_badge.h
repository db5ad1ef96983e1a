#pragma once

#include <QColor>
#include <QWidget>

#include "widgets/icon_font.h"

// An icon of the icon font in one colour, centred on a round badge of that colour at a given
// percentage. The owner sets the colour.
class IconBadge : public QWidget {
    Q_OBJECT
public:
    IconBadge(char16_t glyph, int diameter, int iconSize, int fillPercent, QWidget* parent = nullptr,
              IconStyle style = IconStyle::Filled);

    char16_t glyph() const { return m_glyph; }
    IconStyle iconStyle() const { return m_style; }
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char16_t m_glyph;
    IconStyle m_style;
    int m_iconSize;
    int m_fillPercent;
    QColor m_color = Qt::black;
};
