#pragma once

#include <QColor>
#include <QWidget>

// A glyph of the icon font in the middle of a round backdrop of the same colour at a lower opacity.
class IconBadge : public QWidget {
    Q_OBJECT
public:
    IconBadge(char16_t glyph, int diameter, int glyphSize, int backdropPercent, QWidget* parent = nullptr);

    void setColor(const QColor& color);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char16_t m_glyph;
    int m_glyphSize;
    int m_backdropPercent;
    QColor m_color = Qt::black;
};
