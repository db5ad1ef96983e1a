/*
 * Lays the categories out as square cards in a wrapping list view and paints each card through a
 * delegate. The view turns its own width and the window's into one cell size; the delegate derives
 * the card, its contents and the place of its buttons from that cell through the shared cardRect,
 * so painting and button placement agree. Resize and show both recompute the cell size before the
 * base class handles the event. A click and the Enter key leave the view as the same signal,
 * carrying the model index.
 */
#include "pages/category_grid_view.h"

#include "pages/category_grid_model.h"
#include "skin/app_theme.h"
#include "skin/contrast.h"
#include "skin/skin_look.h"
#include "skin/skin_provider.h"
#include "widgets/icon_font.h"
#include "widgets/skin_surface.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

int CategoryGridView::columnsForWindowWidth(int windowWidth) {
    if (windowWidth > 900)
        return 5;
    if (windowWidth > 600)
        return 4;
    return 3;
}

CategoryGridView::CategoryGridView(QWidget* parent) : QListView(parent) {
    setObjectName(QStringLiteral("categoryGrid"));
    // A wrapping left-to-right list lays the cards out as a grid and reorders the model on a drop;
    // the icon mode would instead place the dragged card freely.
    setViewMode(QListView::ListMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    // The gap between cards comes from cardRect, which shrinks each cell, so the list itself adds
    // none.
    setSpacing(0);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    // Hover events on the viewport let the view track the card under the mouse, which paint reads
    // as State_MouseOver.
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // The view must be the delegate's parent: sizeHint casts parent() back to a list view to read
    // the grid size.
    setItemDelegate(new CategoryCardDelegate(this));
    verticalScrollBar()->setFixedWidth(kScrollBarSpace - 2);
    followSkin(this, [this] {
        setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }") +
                      currentLook().scrollBarSheet(kScrollBarSpace - 2));
        viewport()->update();
    });
    connect(this, &QAbstractItemView::clicked, this, &CategoryGridView::cardOpened);
}

// A cell 160 wide gives a card 144 wide, so two neighbours stand 16 apart while an outer card is 8
// from the grid's edge.
QRect CategoryGridView::cardRect(const QRect& cell) {
    const int half = kCardGap / 2;
    return cell.adjusted(half, half, -half, -half);
}

void CategoryGridView::updateGrid() {
    // The scroll bar's room is kept free always, so the cards do not change size when it appears.
    const int available = qMax(0, width() - kScrollBarSpace);
    // Whole pixels only: a view 813 wide with 5 columns has 803 available and gets cells of 160,
    // leaving 3 unused. The lower bound of 56 keeps 40 pixels of card in a very narrow view, where
    // fewer cards then fit on a line.
    const int side = qMax(kCardGap + 40, available / columnCount());
    // Setting the grid size makes a visible view lay out its items again, so an unchanged size is
    // skipped.
    if (gridSize() != QSize(side, side))
        setGridSize(QSize(side, side));
}

void CategoryGridView::resizeEvent(QResizeEvent* event) {
    updateGrid();
    QListView::resizeEvent(event);
}

void CategoryGridView::showEvent(QShowEvent* event) {
    updateGrid();
    QListView::showEvent(event);
}

void CategoryGridView::keyPressEvent(QKeyEvent* event) {
    const bool opens = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (opens && currentIndex().isValid() && state() != EditingState) {
        Q_EMIT cardOpened(currentIndex());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void CategoryCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const SkinItem& skin = currentSkin();
    // The half pixel inset puts the 1 pixel border on pixel centres, so it is drawn sharp and
    // stays inside the card.
    const QRectF card = QRectF(CategoryGridView::cardRect(option.rect)).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(skin.borderColor, 1));
    painter->setBrush(skin.cardColor);
    painter->drawRoundedRect(card, 12, 12);
    if (option.state & QStyle::State_MouseOver) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(AppTheme::hoverTint());
        painter->drawRoundedRect(card, 12, 12);
    }
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(skin.accentColor, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(card.adjusted(1, 1, -1, -1), 11, 11);
    }

    const QFont nameFont = AppTheme::font(15, QFont::DemiBold);
    const QFont countFont = AppTheme::font(12);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics countMetrics(countFont);
    // A 160 pixel cell leaves 143 here, so the icon is about 37 wide; the bounds take over on very
    // small and very large cards.
    const qreal iconSide = qBound(24.0, card.width() * 0.26, 44.0);
    const qreal contentHeight = iconSide + 8 + nameMetrics.height() + 4 + countMetrics.height();
    qreal y = card.center().y() - contentHeight / 2;
    const qreal textWidth = card.width() - 16;

    // The skin's colours and the category's own, where they read on the card (not all do in every skin).
    const QColor surface = skinCardOnPage(skin);
    const auto codePoint = char16_t(index.data(CategoryGridModel::IconRole).toInt());
    IconFont::draw(
        *painter, QRectF(card.center().x() - iconSide / 2, y, iconSide, iconSide), codePoint,
        Contrast::fixedOrReadable(index.data(CategoryGridModel::ColorRole).value<QColor>(), surface));
    y += iconSide + 8;

    painter->setFont(nameFont);
    painter->setPen(Contrast::fixedOrReadable(skin.textColor, surface));
    const QString name =
        nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, int(textWidth));
    painter->drawText(QRectF(card.left() + 8, y, textWidth, nameMetrics.height()), Qt::AlignCenter, name);
    y += nameMetrics.height() + 4;

    painter->setFont(countFont);
    painter->setPen(Contrast::fixedOrReadable(colorAt(skin.textColor, 50), surface));
    painter->drawText(QRectF(card.left() + 8, y, textWidth, countMetrics.height()), Qt::AlignCenter,
                      index.data(CategoryGridModel::CountTextRole).toString());
    painter->restore();
}

QSize CategoryCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    const auto* view = qobject_cast<const QListView*>(parent());
    return view && view->gridSize().isValid() ? view->gridSize() : QSize(160, 160);
}

void CategoryCardDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                const QModelIndex&) const {
    // The card's buttons sit in its top right corner.
    const QRect card = CategoryGridView::cardRect(option.rect);
    const QSize size = editor->sizeHint();
    // QRect::right() is the last pixel inside, hence the + 1: a card from 8 to 151 puts a 54 wide
    // editor at 92 to 145, with 6 pixels free.
    editor->setGeometry(card.right() - 6 - size.width() + 1, card.top() + 6, size.width(), size.height());
}
