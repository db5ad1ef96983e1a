/*
 * Shows the tools as square cards in a grid whose column count follows the width. tools() supplies
 * the entries, the page makes a card from each, and a click on a card runs its entry's onTap. The
 * grid computes columns and side length with the same two functions when it reports its height and
 * when it places the cards, so the space reserved matches the space used.
 */
#include "pages/tools_page.h"

#include "core/category_provider.h"
#include "skin/app_theme.h"
#include "skin/contrast.h"
#include "skin/skin_provider.h"
#include "widgets/icon_font.h"
#include "widgets/scroll_area.h"
#include "widgets/skin_label.h"
#include "widgets/skin_surface.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

ToolCard::ToolCard(const ToolEntry& entry, QWidget* parent) : HoverStateButton(parent), m_entry(entry) {
    setText(entry.title);
    setAccessibleName(entry.title);
    setAccessibleDescription(entry.desc);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // An entry may come without an action; calling an empty one would throw.
        if (m_entry.onTap)
            m_entry.onTap();
    });
    followSkin(this);
}

// Icon, title and description form one block that is measured first and then centred, so the gaps
// of 10 and 6 must be the same in the total and in the steps of y.
void ToolCard::paintEvent(QPaintEvent*) {
    const SkinItem& skin = currentSkin();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset of half a pixel puts the 1-pixel border exactly on whole pixels, which keeps it
    // sharp.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(colorAt(skin.borderColor, 50), 1));
    painter.setBrush(skin.cardColor);
    painter.drawRoundedRect(area, 16, 16);
    if (isHovered() || isDown() || hasFocus()) {
        // Focus and hover are independent: focus alone gives a ring with no fill, hover alone a
        // tint with no outline, and both together give both.
        painter.setPen(hasFocus() ? QPen(colorAt(skin.accentColor, 60), 1.5) : QPen(Qt::NoPen));
        painter.setBrush(isHovered() || isDown() ? AppTheme::hoverTint() : QColor(Qt::transparent));
        painter.drawRoundedRect(area.adjusted(1, 1, -1, -1), 15, 15);
    }

    const QFont titleFont = AppTheme::font(16, QFont::Bold);
    const QFont descFont = AppTheme::font(12);
    // A quarter of the width within limits: a card 160 wide gets 40, one 80 wide gets 24, one 240
    // wide gets 48.
    const int iconSize = qBound(24, width() / 4, 48);
    const int inner = width() - 24;
    const QFontMetrics descMetrics(descFont);
    // Measured with the width and flags used for drawing below, so the lines break at the same
    // places. The height of 1000 only leaves room to wrap.
    const QRect descBounds =
        descMetrics.boundingRect(QRect(0, 0, inner, 1000), Qt::AlignHCenter | Qt::TextWordWrap, m_entry.desc);
    const int titleHeight = QFontMetrics(titleFont).height();
    const int total = iconSize + 10 + titleHeight + 6 + descBounds.height();
    // With icon 40, title 20 and description 30 the total is 106, so in a card 160 high the block
    // starts at 27.
    int y = (height() - total) / 2;

    IconFont::draw(painter, QRectF((width() - iconSize) / 2.0, y, iconSize, iconSize), m_entry.icon,
                   Contrast::readable(skin.accentColor, skinCardOnPage(skin), Contrast::kGraphic),
                   m_entry.iconStyle);
    y += iconSize + 10;
    painter.setFont(titleFont);
    const QColor background = skinCardOnPage(skin);
    painter.setPen(Contrast::readable(skin.titleColor, background));
    painter.drawText(QRect(12, y, inner, titleHeight), Qt::AlignCenter, m_entry.title);
    y += titleHeight + 6;
    painter.setFont(descFont);
    painter.setPen(Contrast::readable(colorAt(skin.textColor, 60), background));
    painter.drawText(QRect(12, y, inner, descBounds.height()), Qt::AlignHCenter | Qt::TextWordWrap,
                     m_entry.desc);
}

ToolGrid::ToolGrid(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag the surrounding layout would not ask heightForWidth, and the grid would
    // not get the height its rows need.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ToolGrid::addCard(ToolCard* card) {
    // The grid takes ownership. setParent leaves a card hidden until the grid itself is shown, so
    // cards are added before that, as ToolsPage does.
    card->setParent(this);
    m_cards << card;
    placeCards();
    updateGeometry();
}

int ToolGrid::columnsFor(int width) {
    // Enough columns that none is wider than the limit.
    return qMax(1, int(std::ceil(double(width + kSpacing) / (kMaxCardWidth + kSpacing))));
}

int ToolGrid::cardSideFor(int width) {
    const int columns = columnsFor(width);
    // The division rounds down, so a few pixels may stay free at the right edge. The minimum of 1
    // covers widths too small for a card.
    return qMax(1, (width - (columns - 1) * kSpacing) / columns);
}

int ToolGrid::heightForWidth(int width) const {
    const int columns = columnsFor(width);
    // Rounds up: 7 cards in 3 columns give (7 + 2) / 3 = 3 rows. Without cards there are 0 rows,
    // and qMax keeps the gap count from becoming -1.
    const int rows = int((m_cards.size() + columns - 1) / columns);
    return rows * cardSideFor(width) + qMax(0, rows - 1) * kSpacing;
}

QSize ToolGrid::sizeHint() const {
    // At exactly the maximum card width there is one column, so the hint describes all cards in a
    // single stack.
    return {kMaxCardWidth, heightForWidth(kMaxCardWidth)};
}

void ToolGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeCards();
}

void ToolGrid::placeCards() {
    const int columns = columnsFor(width());
    const int side = cardSideFor(width());
    for (int i = 0; i < m_cards.size(); ++i) {
        // Fills row by row: with 3 columns, the card at index 4 goes to row 1, column 1.
        const int row = i / columns, column = i % columns;
        m_cards[i]->setGeometry(column * (side + kSpacing), row * (side + kSpacing), side, side);
    }
}

// Each call builds a new list. The actions capture nothing, so they stay valid after the list is
// gone. A further entry here is enough to get another card.
QList<ToolEntry> ToolsPage::tools() {
    return {
        {QStringLiteral("计算器"), MaterialIcon::calculate, IconStyle::Outlined,
         QStringLiteral("一个简单的计算器工具"),
         [] { CategoryProvider::instance().setTabIndex(kCalculatorPage); }},
        {QStringLiteral("密码体检"), MaterialIcon::shield, IconStyle::Outlined,
         QStringLiteral("找出弱密码、重复和过期的密码"),
         [] { CategoryProvider::instance().setTabIndex(kHealthPage); }},
    };
}

ToolsPage::ToolsPage(QWidget* parent) : QWidget(parent), m_grid(new ToolGrid()) {
    setObjectName(QStringLiteral("ToolsPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 0);
    layout->setSpacing(20);
    layout->addWidget(new SkinLabel(QStringLiteral("工具箱"), AppTheme::font(22, QFont::Bold), this,
                                    &SkinItem::titleColor));

    for (const ToolEntry& entry : tools())
        m_grid->addCard(new ToolCard(entry));
    auto* content = new QWidget();
    auto* contentLayout = new QVBoxLayout(content);
    // The bottom margin lies inside the scrolled content, so it appears below the last row of
    // cards and scrolls along with it.
    contentLayout->setContentsMargins(0, 0, 0, 24);
    contentLayout->addWidget(m_grid);
    // Takes the spare height, so the grid stays at the top of the page.
    contentLayout->addStretch(1);
    layout->addWidget(createTransparentScrollArea(content, this), 1);
}
