#pragma once

#include <QColor>
#include <QWidget>

class QScrollArea;
struct SkinItem;

// The grid of skin tiles inside the skin page; four tiles per row, each 1.2 times as wide as high.
class SkinGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 4;
    static constexpr int kSpacing = 16;
    static constexpr int kLabelHeight = 30;

    explicit SkinGrid(QWidget* parent = nullptr);

    QRect tileRect(int index) const;
    QRect previewRect(int index) const;
    QRect badgeRect(int index) const;

    // The selected tile's check badge: a red circle with a white check mark; on a tile where that
    // red does not stand out, the tile skin's own accent pair instead.
    struct BadgeColors {
        QColor circle;
        QColor mark;
    };
    static BadgeColors badgeColors(const SkinItem& tileSkin);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QSize tileSize(int width) const;
    int tileAt(const QPoint& pos) const;

    int m_pressed = -1;
};

// Page 7: the built-in skins as tiles; a click on a tile switches the whole window to that skin.
class TshirtPage : public QWidget {
    Q_OBJECT
public:
    explicit TshirtPage(QWidget* parent = nullptr);

    SkinGrid* grid() const { return m_grid; }
    QScrollArea* scrollArea() const { return m_scroll; }

private:
    SkinGrid* m_grid;
    QScrollArea* m_scroll = nullptr;
};
