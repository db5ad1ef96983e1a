/*
 * Presents the categories as a flat list and turns a drag within the view into a request for a new
 * order. mimeData writes the dragged row as a number, and dropMimeData reads it back and emits
 * reorderRequested. The rows themselves change only through setCategories.
 */
#include "pages/category_grid_model.h"

#include <QColor>
#include <QMimeData>

CategoryGridModel::CategoryGridModel(QObject* parent) : QAbstractListModel(parent) {}

void CategoryGridModel::setCategories(const QList<QVariantMap>& categories,
                                      const QHash<QString, int>& counts) {
    // Both members change inside one reset, so a view cannot read new categories with old counts.
    // A reset also drops the view's selection.
    beginResetModel();
    m_categories = categories;
    m_counts = counts;
    endResetModel();
}

// A card has no children, so a valid parent has no rows.
int CategoryGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_categories.size());
}

QVariant CategoryGridModel::data(const QModelIndex& index, int role) const {
    // Rejects a row out of range or an index of another model, which at() below relies on.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QVariantMap& category = m_categories.at(index.row());
    const QString id = category.value(QStringLiteral("id")).toString();
    switch (role) {
    case Qt::DisplayRole:
        return category.value(QStringLiteral("name")).toString();
    case Qt::AccessibleDescriptionRole:
    case CountTextRole:
        // An id without an entry in the counts shows as 0.
        return QString::number(m_counts.value(id)) + QStringLiteral(" 个密码");
    case IdRole:
        return id;
    case IconRole:
        return category.value(QStringLiteral("icon")).toInt();
    case ColorRole:
        return QColor::fromRgba(QRgb(category.value(QStringLiteral("color")).toLongLong()));
    case CountRole:
        return m_counts.value(id);
    default:
        return {};
    }
}

Qt::ItemFlags CategoryGridModel::flags(const QModelIndex& index) const {
    // Cards take no drops onto themselves: a drop always lands in a gap between cards.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList CategoryGridModel::mimeTypes() const {
    return {kRowMimeType};
}

QMimeData* CategoryGridModel::mimeData(const QModelIndexList& indexes) const {
    if (indexes.isEmpty())
        return nullptr;
    auto* data = new QMimeData();
    // Only the first index travels, so one drag moves one card.
    data->setData(kRowMimeType, QByteArray::number(indexes.first().row()));
    return data;
}

bool CategoryGridModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                     const QModelIndex& parent) {
    if (action == Qt::IgnoreAction)
        return true;
    if (!data || !data->hasFormat(kRowMimeType))
        return false;
    bool ok = false;
    const int from = data->data(kRowMimeType).toInt(&ok);
    // The number is checked against the present rows, since the list may have been reset during
    // the drag.
    if (!ok || from < 0 || from >= rowCount())
        return false;
    // A drop reported on a card counts as the gap before it. With five cards, row -1 without a
    // parent becomes gap 5, the end.
    const int gap = parent.isValid() ? parent.row() : (row < 0 ? rowCount() : row);
    Q_EMIT reorderRequested(from, gap);
    // Nothing was moved here: the source row must not be removed by the view.
    return false;
}
