#pragma once

#include "core/records/record_row.h"

#include <QAbstractListModel>
#include <QHash>

class SiteIconCache;

// The rows of one record page. Swapping the whole list resets the model; a change of one row
// (pin, favourite, icon ready, selection) reports that row only.
class RecordListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        AccountRole,
        UrlRole,
        PinnedRole,
        LikedRole,
        SelectedRole,
        IconRole, // QImage, null while loading or without an icon
    };

    explicit RecordListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const RecordRows& rows() const { return m_rows; }
    // Replaces the list and the selected id together (selectedRow: where that id is, when the caller
    // knows); returns the previous list so the caller can free it elsewhere.
    RecordRows setRows(RecordRows rows, const QString& selectedId, int selectedRow = -1);
    // Replaces one row in place.
    void setRow(int row, const RecordRow& value);
    void removeRowAt(int row);
    void insertRowAt(int row, const RecordRow& value);
    // Moves the row at from so that it ends up at to (counted without it) and replaces it with
    // value; the view's current row follows it.
    void moveRowTo(int from, int to, const RecordRow& value);
    // Raised by every change of the list; work done on a copy elsewhere checks it before landing.
    quint64 revision() const { return m_revision; }

    // The row holding id, or -1 (the selection is found without a scan).
    int indexOfId(const QString& id) const;
    const RecordRow* rowById(const QString& id) const;

    QString selectedId() const { return m_selectedId; }
    void setSelectedId(const QString& id);
    int selectedRow() const;

    // Follow the icon cache (nullptr: rows show the globe only).
    void setIconCache(SiteIconCache* cache);

private:
    void onIconReady(const QString& host);

    RecordRows m_rows;
    QString m_selectedId;
    QByteArray m_selectedIdUtf8; // compared with the rows' own UTF-8 ids
    // Where the selected id was last found: the row lookups by id that follow every action are
    // mostly for the selection, and a scan of 100,000 ids each time adds up.
    mutable int m_selectedRowHint = -1;
    quint64 m_revision = 0;
    SiteIconCache* m_icons = nullptr;
    // Rows that asked for an icon still loading, by host.
    mutable QHash<QString, QList<int>> m_waitingForIcon;
};
