#pragma once

#include "core/records/record_row.h"

#include <QString>

// Where records stand in a list: selection after a load, and moves by drag or key.
namespace RecordLogic {

// The index of the record to select after a load: the one with keepId, else the first; -1 when empty.
int selectionAfterLoad(const RecordRows& rows, const QString& keepId);
int indexOfId(const RecordRows& rows, const QString& id);

// One row whose stored order or pinned state a reorder changes.
struct OrderChange {
    QString id;
    qint64 sortOrder = 0;
    qint64 pinned = 0;
    bool operator==(const OrderChange& other) const = default;
};
struct ReorderPlan {
    RecordRows rows;            // the view in its new order, renumbered 0..n-1
    int newIndex = -1;          // where the moved row landed; -1 when nothing moved
    QList<OrderChange> changes; // only rows whose stored sort_order or pinned differs
};
// Moves the row at from to the gap before index to (gaps counted before the move), applies the
// pinned-neighbour rules and renumbers the view. Indices are clamped.
ReorderPlan planReorder(const RecordRows& rows, int from, int to);
// The same without the changes: what the list shows at once.
ReorderPlan moveRow(const RecordRows& rows, int from, int to);
// The changes of a move from `before` (the row at from) to `after` (that row at newIndex), as
// planReorder gives them; made apart because a long view takes a while.
QList<OrderChange> orderChanges(const RecordRows& before, const RecordRows& after, int from, int newIndex);

// Where row belongs in rows that are in the list's order (listOrderLess): after its equals.
int insertPosition(const RecordRows& rows, const RecordRow& row);

// Pinned first, then sort_order ascending; stable.
void sortByPinned(RecordRows& rows);

} // namespace RecordLogic
