#pragma once

#include <QColor>
#include <QWidget>

// An icon of the icon font in one colour, centred on a round badge of that colour at a given
// percentage. The owner sets the colour.
class IconBadge : public QWidget {
    Q_OBJECT
public:
    IconBadge(char16_t glyph, int diameter, int iconSize, int fillPercent, QWidget* parent = nullptr);

    char16_t glyph() const { return m_glyph; }
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char16_t m_glyph;
    int m_iconSize;
    int m_fillPercent;
    QColor m_color = Qt::black;
};
