#pragma once

#include "pages/content/record_row.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

// The record page's rules that need no widgets.
namespace RecordLogic {

// The index of the record to select after a load: the one with keepId, else the first; -1 when empty.
int selectionAfterLoad(const RecordRows& rows, const QString& keepId);
int indexOfId(const RecordRows& rows, const QString& id);

// A stored timestamp for display: "yyyy-MM-dd HH:mm:ss" local time; "未知时间" when empty; any text
// that is not an ISO-8601 date-time unchanged.
QString formatTime(const QString& stored);

// The text "复制详情信息" puts on the clipboard.
QString detailsText(const QVariantMap& record, const QString& decryptedPassword);

// Seconds left in the 30-second step of a local time (30 at :00 and :30, 1 at :29 and :59).
int totpSecondsLeft(const QDateTime& now);
// The 30-second step since the epoch; the code changes exactly when it does.
qint64 totpStep(qint64 msSinceEpoch);

// Whether a record's address may be opened: after normalising, http or https with a host.
bool isOpenableAddress(const QString& url);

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

// Pinned first, then sort_order ascending; stable.
void sortByPinned(RecordRows& rows);

} // namespace RecordLogic
