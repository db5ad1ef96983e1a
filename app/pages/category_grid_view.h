#pragma once

#include <QListView>
#include <QStyledItemDelegate>

// The categories page's grid: square cards in 5, 4 or 3 columns by the window's width, dragged
// within the grid to reorder them (Qt's own drag and drop; the model turns a drop into a request).
class CategoryGridView : public QListView {
    Q_OBJECT
public:
    static constexpr int kCardGap = 16; // between two cards
    static constexpr int kScrollBarSpace = 10;

    // 5 columns when the window is wider than 900 pixels, 4 when wider than 600, else 3.
    static int columnsForWindowWidth(int windowWidth);

    explicit CategoryGridView(QWidget* parent = nullptr);

    int columnCount() const { return columnsForWindowWidth(window()->width()); }
    // The card of a cell: the cell without half the gap on each side.
    static QRect cardRect(const QRect& cell);

    // Recomputes the cell size from the current widths.
    void updateGrid();

Q_SIGNALS:
    // A click on a card (not on its buttons), or Enter on the current card.
    void cardOpened(const QModelIndex& index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// Paints one card: the glyph in the category's colour, the name and the count line, on the
// skin's card colour; places the card's buttons (an index widget) at its top right.
class CategoryCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
};
