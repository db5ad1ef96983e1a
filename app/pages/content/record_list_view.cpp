#include "pages/content/record_list_view.h"

#include "pages/content/record_row_delegate.h"

#include <QScrollBar>

#include <algorithm>
#include <climits>

RecordListView::RecordListView(QWidget* parent) : QListView(parent) {
    setUniformItemSizes(true);
    setLayoutMode(QListView::Batched);
    setBatchSize(kLayoutBatch);
}

bool RecordListView::isLaidOut() const {
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    return rows == 0 || visualRect(model()->index(rows - 1, 0, rootIndex())).isValid();
}

void RecordListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                 const QList<int>& roles) {
    // A changed row keeps its height, so the places of the others stand: repaint it without the
    // list view's full layout again (a selection or heart click on a long list would relay it).
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void RecordListView::updateGeometries() {
    QScrollBar* bar = verticalScrollBar();
    const int value = bar->value();
    QListView::updateGeometries();
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    const qint64 extent = qint64(rows) * (RecordRowDelegate::kRowHeight + spacing()) + spacing();
    const int maximum = int(std::clamp<qint64>(extent - viewport()->height(), 0, INT_MAX));
    if (rows > 0 && bar->maximum() < maximum) {
        bar->setRange(0, maximum);
        bar->setValue(value);
    }
    Q_EMIT geometriesUpdated();
}
