/*
 * Serves one page of records to a list view as a flat model and keeps the selected record by id,
 * not by row number. Changes to the list pass between Qt's begin and end calls and raise the
 * revision, and those that shift rows also drop the lists of rows waiting for icons. Asking for an
 * icon notes the row under its host, and the cache's ready signal later repaints the noted rows.
 * The selected id is set before a reset ends, so listeners already find the new selection.
 */
#include "pages/content/record_list_model.h"

#include "core/records/record_order.h"
#include "core/records/record_text.h"
#include "core/records/record_totp_clock.h"
#include "pages/content/site_icon_cache.h"

#include <QImage>

#include <algorithm>

RecordListModel::RecordListModel(QObject* parent) : QAbstractListModel(parent) {}

int RecordListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

Qt::ItemFlags RecordListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Neither editable nor drag flags are given, so Qt's own item dragging stays off.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const RecordRow& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
        const QString account = row.account();
        return account.isEmpty() ? row.name() : row.name() + QLatin1Char(' ') + account;
    }
    case Qt::ToolTipRole:
        return QVariant();
    case IdRole:
        return row.id();
    case NameRole:
        return row.name();
    case AccountRole:
        return row.account();
    case UrlRole:
        return row.url();
    case PinnedRole:
        return row.pinned;
    case LikedRole:
        return row.liked;
    case SelectedRole:
        // Compares UTF-8 bytes, which spares a string conversion per row. A null selection becomes
        // empty bytes and would match a row with an empty id, hence the null test.
        return !m_selectedId.isNull() && row.idUtf8() == m_selectedIdUtf8;
    case IconRole: {
        if (!m_icons)
            return QImage();
        const QString host = SiteIconCache::hostOf(row.url());
        if (host.isEmpty())
            return QImage();
        const QImage image = m_icons->icon(host);
        // An unsettled host may still deliver its icon, so the row is noted, once however often it
        // is painted.
        if (!m_icons->isSettled(host)) {
            QList<int>& waiting = m_waitingForIcon[host];
            if (!waiting.contains(index.row()))
                waiting.append(index.row());
        }
        return image;
    }
    default:
        return QVariant();
    }
}

RecordRows RecordListModel::setRows(RecordRows rows, const QString& selectedId, int selectedRow) {
    beginResetModel();
    std::swap(m_rows, rows);
    m_selectedId = selectedId;
    m_selectedIdUtf8 = selectedId.toUtf8();
    m_selectedRowHint = selectedRow;
    ++m_revision;
    // The waiting lists hold row numbers, which mean nothing in the new list; rows are noted again
    // when next asked for their icon.
    m_waitingForIcon.clear();
    endResetModel();
    return rows;
}

void RecordListModel::setRow(int row, const RecordRow& value) {
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row] = value;
    ++m_revision;
    const QModelIndex at = index(row);
    Q_EMIT dataChanged(at, at);
}

void RecordListModel::removeRowAt(int row) {
    if (row < 0 || row >= m_rows.size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.removeAt(row);
    ++m_revision;
    m_waitingForIcon.clear();
    endRemoveRows();
}

void RecordListModel::insertRowAt(int row, const RecordRow& value) {
    // A position equal to the size appends.
    row = std::clamp(row, 0, int(m_rows.size()));
    beginInsertRows(QModelIndex(), row, row);
    m_rows.insert(row, value);
    ++m_revision;
    m_waitingForIcon.clear();
    endInsertRows();
}

void RecordListModel::moveRowTo(int from, int to, const RecordRow& value) {
    if (from < 0 || from >= m_rows.size())
        return;
    to = std::clamp(to, 0, int(m_rows.size()) - 1);
    if (to == from) {
        setRow(from, value);
        return;
    }
    // Qt counts the destination before the row is taken out: from 2 to 5 passes 6, from 5 to 2
    // passes 2. It refuses a move onto the same place, so that case went to setRow.
    beginMoveRows(QModelIndex(), from, from, QModelIndex(), to < from ? to : to + 1);
    m_rows.move(from, to);
    m_rows[to] = value;
    ++m_revision;
    m_waitingForIcon.clear();
    endMoveRows();
    const QModelIndex at = index(to);
    Q_EMIT dataChanged(at, at);
}

int RecordListModel::indexOfId(const QString& id) const {
    if (id.isNull())
        return -1;
    if (id == m_selectedId)
        return selectedRow();
    return RecordLogic::indexOfId(m_rows, id);
}

const RecordRow* RecordListModel::rowById(const QString& id) const {
    // The pointer leads into m_rows, so use it before the list changes.
    const int i = indexOfId(id);
    return i >= 0 ? &m_rows.at(i) : nullptr;
}

int RecordListModel::selectedRow() const {
    if (m_selectedId.isNull())
        return -1;
    const int hint = m_selectedRowHint;
    // The hint isn't adjusted when rows shift; it counts only if its row still has the id. With
    // hint 5 and an insert at 2, the test fails and the scan finds 6.
    if (hint >= 0 && hint < m_rows.size() && m_rows.at(hint).idUtf8() == m_selectedIdUtf8)
        return hint;
    m_selectedRowHint = RecordLogic::indexOfId(m_rows, m_selectedId);
    return m_selectedRowHint;
}

void RecordListModel::setSelectedId(const QString& id) {
    // A null and an empty QString compare equal, so nullness is compared too.
    if (id == m_selectedId && id.isNull() == m_selectedId.isNull())
        return;
    // Must be looked up before the id changes, or the old row would keep its selected look.
    const int before = selectedRow();
    m_selectedId = id;
    m_selectedIdUtf8 = id.toUtf8();
    const int after = selectedRow();
    for (int row : {before, after}) {
        if (row >= 0)
            Q_EMIT dataChanged(index(row), index(row), {SelectedRole});
    }
}

void RecordListModel::setIconCache(SiteIconCache* cache) {
    if (m_icons)
        disconnect(m_icons, nullptr, this, nullptr);
    m_icons = cache;
    if (m_icons)
        connect(m_icons, &SiteIconCache::ready, this, &RecordListModel::onIconReady);
}

void RecordListModel::onIconReady(const QString& host) {
    // Taken out before the signals go, so a row asking again meanwhile starts a new list.
    const QList<int> rows = m_waitingForIcon.take(host);
    for (int row : rows) {
        if (row < m_rows.size())
            Q_EMIT dataChanged(index(row), index(row), {IconRole});
    }
}
