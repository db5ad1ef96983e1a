#include "core/records/record_order.h"

#include <algorithm>

namespace RecordLogic {

int indexOfId(const RecordRows& rows, const QString& id) {
    if (id.isNull())
        return -1;
    const QByteArray wanted = id.toUtf8();
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).idUtf8() == wanted)
            return i;
    }
    return -1;
}

int selectionAfterLoad(const RecordRows& rows, const QString& keepId) {
    if (rows.isEmpty())
        return -1;
    if (!keepId.isNull()) {
        const int kept = indexOfId(rows, keepId);
        if (kept >= 0)
            return kept;
    }
    return 0;
}

namespace {
// Where the row at index i after a move from `from` to `to` (its new index) was before it: the rows
// between the two places shift by one.
int indexBeforeMove(int i, int from, int to) {
    if (i == to)
        return from;
    if (from < to && i >= from && i < to)
        return i + 1;
    if (from > to && i > to && i <= from)
        return i - 1;
    return i;
}
} // namespace

ReorderPlan moveRow(const RecordRows& rows, int from, int to) {
    ReorderPlan plan;
    const int n = int(rows.size());
    if (n == 0) {
        plan.rows = rows;
        return plan;
    }
    from = std::clamp(from, 0, n - 1);
    to = std::clamp(to, 0, n);
    const int k = from < to ? to - 1 : to;
    // Built in its new order and renumbered in one pass: a long list is copied once, not copied
    // and then shifted.
    plan.rows.reserve(n);
    for (int i = 0; i < n; ++i) {
        plan.rows.append(rows.at(indexBeforeMove(i, from, k)));
        RecordRow& placed = plan.rows.last();
        placed.sortOrder = i;
        // Every row of the view is written with both values (a NULL pinned as 0).
        placed.nulls &= quint8(~(RecordRow::PinnedNull | RecordRow::SortOrderNull));
    }
    RecordRow& row = plan.rows[k];
    qint64 pinned = row.pinned;
    if (k > 0 && k < n - 1) {
        const qint64 above = plan.rows.at(k - 1).pinned;
        const qint64 below = plan.rows.at(k + 1).pinned;
        if (above == 1 && below == 1)
            pinned = 1;
        else if (above == 0 && below == 0)
            pinned = 0;
    } else if (k == 0) {
        if (n >= 2 && plan.rows.at(1).pinned == 1)
            pinned = 1;
    } else if (k == n - 1 && plan.rows.at(k - 1).pinned == 0) {
        pinned = 0;
    }
    row.pinned = pinned;
    plan.newIndex = k;
    return plan;
}

QList<OrderChange> orderChanges(const RecordRows& before, const RecordRows& after, int from, int newIndex) {
    QList<OrderChange> changes;
    const int n = int(after.size());
    if (n == 0 || before.size() != after.size() || newIndex < 0)
        return changes;
    from = std::clamp(from, 0, n - 1);
    for (int i = 0; i < n; ++i) {
        const RecordRow& stored = before.at(indexBeforeMove(i, from, newIndex));
        const RecordRow& row = after.at(i);
        // A NULL is written too: left alone, a NULL pinned would sort after every unpinned row.
        const bool storedNull = stored.nulls & (RecordRow::PinnedNull | RecordRow::SortOrderNull);
        if (storedNull || stored.sortOrder != i || stored.pinned != row.pinned)
            changes.append({row.id(), i, row.pinned});
    }
    return changes;
}

ReorderPlan planReorder(const RecordRows& rows, int from, int to) {
    ReorderPlan plan = moveRow(rows, from, to);
    if (!rows.isEmpty())
        plan.changes =
            orderChanges(rows, plan.rows, std::clamp(from, 0, int(rows.size()) - 1), plan.newIndex);
    return plan;
}

int insertPosition(const RecordRows& rows, const RecordRow& row) {
    return int(std::upper_bound(rows.begin(), rows.end(), row, listOrderLess) - rows.begin());
}

void sortByPinned(RecordRows& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const RecordRow& a, const RecordRow& b) {
        if (a.pinned != b.pinned)
            return a.pinned > b.pinned;
        return a.sortOrder < b.sortOrder;
    });
}

} // namespace RecordLogic
