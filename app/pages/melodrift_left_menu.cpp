/*
 * Draws the left navigation column and turns mouse and keyboard input into a call of
 * m_onItemSelected with an item's index. itemRect() and headingRect() are the only source of
 * geometry: painting and hit testing both go through them, so the two can't drift apart. The
 * selected, hovered, pressed and keyboard indexes are kept apart. A click or Enter only reports
 * the index; the highlight moves when setSelectedIndex() is called from outside. look() combines
 * selection and hover for painting, while the keyboard ring is drawn on top of either.
 */
#include "pages/melodrift_left_menu.h"

#include "skin/app_theme.h"
#include "skin/contrast.h"
#include "skin/skin_provider.h"
#include "widgets/icon_font.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kTop = 12;
constexpr int kInset = 12;
constexpr int kItemHeight = 40;
constexpr int kItemGap = 2;
constexpr int kGroupGap = 16;
constexpr int kHeadingHeight = 28;
constexpr int kFirstGroupSize = 4;
} // namespace

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. The first kFirstGroupSize entries sit above the heading; moving an item across that
// border means changing the constant too.
const QList<MelodriftLeftMenu::Item>& MelodriftLeftMenu::items() {
    static const QList<Item> list{
        {QStringLiteral("密码管理"), MaterialIcon::home},
        {QStringLiteral("分类"), MaterialIcon::library_music},
        {QStringLiteral("密码生成器"), MaterialIcon::podcasts},
        {QStringLiteral("工具"), MaterialIcon::grid_view, IconStyle::Round},
        {QStringLiteral("我收藏的密码"), MaterialIcon::favorite},
        {QStringLiteral("最近添加"), MaterialIcon::access_time},
    };
    return list;
}

MelodriftLeftMenu::MelodriftLeftMenu(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MelodriftLeftMenu"));
    setFixedWidth(kWidth);
    // Without tracking, move events arrive only while a button is held, and hovering would not
    // show.
    setMouseTracking(true);
    // Tab can bring focus here, but a mouse click doesn't take it from another widget.
    setFocusPolicy(Qt::TabFocus);
    followSkin(this);
}

// Tab enters at the first item and Shift+Tab at the last, so the walk continues in the direction
// of travel. For other reasons, such as the window becoming active again, the old place is kept.
void MelodriftLeftMenu::focusInEvent(QFocusEvent* event) {
    if (event->reason() == Qt::TabFocusReason)
        m_focusIndex = 0;
    else if (event->reason() == Qt::BacktabFocusReason)
        m_focusIndex = int(items().size()) - 1;
    update();
    QWidget::focusInEvent(event);
}

void MelodriftLeftMenu::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

// Returning true keeps the focus here. With six items, Tab on index 5 gives 6 and Shift+Tab on
// index 0 gives -1; both are out of range, so the base class moves the focus on.
bool MelodriftLeftMenu::focusNextPrevChild(bool next) {
    // Tab walks the items one by one before it leaves the menu.
    const int to = m_focusIndex + (next ? 1 : -1);
    if (holdsFocus() && to >= 0 && to < items().size()) {
        m_focusIndex = to;
        update();
        return true;
    }
    // The next visit starts at the first item again (also where no focus-in event tells it so,
    // as in a window that is not the active one).
    m_focusIndex = 0;
    update();
    return QWidget::focusNextPrevChild(next);
}

void MelodriftLeftMenu::keyPressEvent(QKeyEvent* event) {
    const int last = int(items().size()) - 1;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Arrows stop at the ends instead of leaving the menu as Tab does: Down on index 5 stays
        // on 5.
        m_focusIndex = qBound(0, m_focusIndex + (event->key() == Qt::Key_Down ? 1 : -1), last);
        update();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (m_onItemSelected)
            m_onItemSelected(m_focusIndex);
        break;
    default:
        QWidget::keyPressEvent(event);
        // Returns before accept() so that an unhandled key can still reach the parent.
        return;
    }
    event->accept();
}

// The index is not checked against the list. One that no item has, such as 11, simply leaves every
// item unselected.
void MelodriftLeftMenu::setSelectedIndex(int index) {
    if (index == m_selectedIndex)
        return;
    m_selectedIndex = index;
    update();
}

QRect MelodriftLeftMenu::headingRect() const {
    // Below the whole first group: 12 + 4 * (40 + 2) + 16 = 196.
    const int y = kTop + kFirstGroupSize * (kItemHeight + kItemGap) + kGroupGap;
    return {kInset + 12, y, kWidth - 2 * kInset - 12, kHeadingHeight};
}

QRect MelodriftLeftMenu::itemRect(int index) const {
    if (index < 0 || index >= items().size())
        return {};
    int y = kTop + index * (kItemHeight + kItemGap);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. The heading covers 196
    // to 223, so item 4 starts at 224 + 4 = 228 and item 5 at 270.
    if (index >= kFirstGroupSize)
        y = headingRect().bottom() + 1 + 4 + (index - kFirstGroupSize) * (kItemHeight + kItemGap);
    return {kInset, y, kWidth - 2 * kInset, kItemHeight};
}

MelodriftLeftMenu::Look MelodriftLeftMenu::look(int index) const {
    if (index == m_selectedIndex)
        return Look::Selected;
    if (index == m_hoveredIndex)
        return Look::Hovered;
    return Look::Normal;
}

// Gives -1 for the heading, the margins and the two-pixel gaps between items.
int MelodriftLeftMenu::itemAt(const QPoint& pos) const {
    for (int i = 0; i < items().size(); ++i) {
        if (itemRect(i).contains(pos))
            return i;
    }
    return -1;
}

void MelodriftLeftMenu::setHoveredIndex(int index) {
    // Mouse moves within one item end here, without a repaint.
    if (index == m_hoveredIndex)
        return;
    m_hoveredIndex = index;
    setCursor(index >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void MelodriftLeftMenu::mouseMoveEvent(QMouseEvent* event) {
    setHoveredIndex(itemAt(event->position().toPoint()));
}

void MelodriftLeftMenu::leaveEvent(QEvent*) {
    setHoveredIndex(-1);
}

void MelodriftLeftMenu::mousePressEvent(QMouseEvent* event) {
    // Another button stores -1, which no release can match.
    m_pressedIndex = event->button() == Qt::LeftButton ? itemAt(event->position().toPoint()) : -1;
}

void MelodriftLeftMenu::mouseReleaseEvent(QMouseEvent* event) {
    const int index = itemAt(event->position().toPoint());
    // A click counts only if press and release hit the same item; sliding off before letting go
    // cancels it.
    const bool clicked = event->button() == Qt::LeftButton && index >= 0 && index == m_pressedIndex;
    m_pressedIndex = -1;
    if (clicked && m_onItemSelected)
        m_onItemSelected(index);
}

int MelodriftLeftMenu::selectedWeight(const SkinItem& skin) {
    // Where the hover fill stands out more from the panel than the selected fill ("经典红"), the
    // selected title turns bold so that it still reads as the current one.
    const double selected = Contrast::ratio(skin.selectedColor, skin.panelColor);
    const double hovered = Contrast::ratio(skin.hoverColor, skin.panelColor);
    return hovered > selected ? QFont::Bold : QFont::Medium;
}

void MelodriftLeftMenu::paintEvent(QPaintEvent*) {
    const SkinItem& skin = currentSkin();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), skin.panelColor);

    painter.setFont(AppTheme::font(12));
    painter.setPen(Contrast::fixedOrReadable(colorAt(skin.textColor, 60), skin.panelColor));
    painter.drawText(headingRect(), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("我的"));

    for (int i = 0; i < items().size(); ++i) {
        const QRect r = itemRect(i);
        QColor fill = Qt::transparent, title = skin.textColor, icon = colorAt(skin.textColor, 80);
        int weight = QFont::Normal;
        switch (look(i)) {
        case Look::Selected:
            fill = skin.selectedColor;
            title = icon = skin.onSelectedColor;
            weight = selectedWeight(skin);
            break;
        case Look::Hovered:
            fill = skin.hoverColor;
            break;
        case Look::Normal:
            break;
        }
        // The skin's own colours, where they read on the item's fill (not all do in every skin).
        const QColor surface = Contrast::over(fill, skin.panelColor);
        title = Contrast::fixedOrReadable(title, surface);
        icon = Contrast::fixedOrReadable(icon, surface);
        if (fill.alpha() > 0) {
            // The previous item's title or ring left its pen set, which would outline this fill.
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(QRectF(r), 8, 8);
        }
        const QRectF iconRect(r.left() + 12, r.center().y() - 10 + 0.5, 20, 20);
        IconFont::draw(painter, iconRect, items().at(i).icon, icon, items().at(i).style);
        painter.setFont(AppTheme::font(14, weight));
        painter.setPen(title);
        // The title starts after 12 of padding, the 20 wide icon and another 12; the width leaves
        // 8 free on the right.
        painter.drawText(QRect(r.left() + 44, r.top(), r.width() - 52, r.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, items().at(i).title);
        if (i == focusedIndex()) {
            // The keyboard's place: a ring in the title's colour, readable on the item's fill.
            painter.setPen(QPen(title, 2));
            // Without this the ring would be filled with the last brush and cover the title just
            // drawn.
            painter.setBrush(Qt::NoBrush);
            // A pen 2 wide straddles its path, so the path is inset by 1 to keep the ring inside
            // the item; the radius shrinks from 8 to 7 to match.
            painter.drawRoundedRect(QRectF(r).adjusted(1, 1, -1, -1), 7, 7);
        }
    }
}
