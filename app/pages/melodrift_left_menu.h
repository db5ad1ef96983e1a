#pragma once

#include <QWidget>

#include "widgets/icon_font.h"

#include <functional>

struct SkinItem;

// The fixed column on the left, below the top bar: six navigation items in two groups. It keeps
// no navigation state: the home shell tells it the current page index and gets the index of a
// clicked item.
class MelodriftLeftMenu : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 200;

    struct Item {
        QString title;
        char16_t icon;
        IconStyle style = IconStyle::Filled;
    };
    // An item's position is both its identity and the page index it selects.
    static const QList<Item>& items();

    enum class Look { Selected, Hovered, Normal };

    explicit MelodriftLeftMenu(QWidget* parent = nullptr);

    void setSelectedIndex(int index);
    int selectedIndex() const { return m_selectedIndex; }
    void setOnItemSelected(std::function<void(int)> action) { m_onItemSelected = std::move(action); }

    int hoveredIndex() const { return m_hoveredIndex; }
    // The item the keyboard is on while the menu has focus (Tab walks the items, then leaves);
    // -1 without focus.
    int focusedIndex() const { return holdsFocus() ? m_focusIndex : -1; }
    QRect itemRect(int index) const;
    QRect headingRect() const;
    // How an item is drawn right now: selected wins over hovered.
    Look look(int index) const;
    // The selected item's title weight in skin: medium, or bold where a hovered item would
    // otherwise outshine it.
    static int selectedWeight(const SkinItem& skin);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    int itemAt(const QPoint& pos) const;
    // The window's focus is here (hasFocus() also needs the window to be the active one).
    bool holdsFocus() const { return window()->focusWidget() == this; }
    void setHoveredIndex(int index);

    int m_selectedIndex = 0;
    int m_hoveredIndex = -1;
    int m_pressedIndex = -1;
    int m_focusIndex = 0;
    std::function<void(int)> m_onItemSelected;
};
