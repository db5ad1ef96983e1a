#pragma once

#include <QListView>

// The record list's view. A new or changed list is laid out a few thousand rows per pass of the
// event loop (laying out 100,000 rows at once holds the user-interface thread past a frame), while
// the scroll bar already spans every row: all rows have one height, so the full extent is known
// before the layout reaches the end, and the scroll position never shrinks back to the part laid
// out so far.
class RecordListView : public QListView {
    Q_OBJECT
public:
    static constexpr int kLayoutBatch = 4000;

    explicit RecordListView(QWidget* parent = nullptr);

    // Whether every row has its place (a row past the laid-out part has no visual rect yet).
    bool isLaidOut() const;

Q_SIGNALS:
    // After the view updated its scroll range, also when a batched layout reached the end.
    void geometriesUpdated();

protected:
    void updateGeometries() override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
};
