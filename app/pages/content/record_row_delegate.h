#pragma once

#include <QStyledItemDelegate>

// Paints one record row: site icon, pin mark, name and account; the selected row on cardColor.
// Every row has the same height, so the view lays out any number of rows without asking each.
class RecordRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 64;
    // Room kept free at the right of the selected row for its buttons.
    static constexpr int kActionsWidth = 104;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
