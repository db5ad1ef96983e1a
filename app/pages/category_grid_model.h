#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QVariantMap>

// The categories of the categories page, one row per card, with the number of records in each.
// Rows can be dragged within the view; a drop does not move anything itself but asks for the
// move with reorderRequested, so the category state stays the one place the order lives.
class CategoryGridModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        IconRole,      // Material Icons code point
        ColorRole,     // QColor from the stored ARGB value
        CountRole,     // number of records in the category
        CountTextRole, // "3 个密码"
    };

    static inline const QString kRowMimeType = QStringLiteral("application/x-lockwren-category-row");

    explicit CategoryGridModel(QObject* parent = nullptr);

    void setCategories(const QList<QVariantMap>& categories, const QHash<QString, int>& counts);
    const QList<QVariantMap>& categories() const { return m_categories; }
    QVariantMap categoryAt(int row) const { return m_categories.value(row); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    // row is the gap the card was dropped into, counted before the move; -1 (or a drop on empty
    // space) means after the last card.
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

Q_SIGNALS:
    void reorderRequested(int from, int gap);

private:
    QList<QVariantMap> m_categories;
    QHash<QString, int> m_counts;
};
