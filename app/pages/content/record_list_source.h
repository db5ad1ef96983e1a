#pragma once

#include "core/records/record_loader.h"
#include "core/records/record_row.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class RecordListModel;

// Fills one page's list model: the rows of the shared category and search text (liked ones only
// on the liked page). A filter change or an outside data change loads the list again; the store's
// changes are applied as changes, row by row, where the list's filter admits them. Only the latest
// load lands. A page that is not shown does not follow: it lets its rows go at the first change and
// loads when it is shown again, so it never shows an older list.
class RecordListSource : public QObject {
    Q_OBJECT
public:
    RecordListSource(bool likedOnly, RecordListModel* model, QWidget* page);
    ~RecordListSource() override;

    // Loads the list for a category ("all": every one) and search text; completes once it landed
    // or was replaced.
    QCoro::Task<void> load(QString categoryId, QString query);
    QCoro::Task<void> loadCurrent();
    // The first list asked for after this call selects id when it holds it (an import's first new
    // record), so the import needs no load of its own.
    void selectOnNextLoad(const QString& id);
    // Starts following the shared state (after the page was built).
    void start();
    // The page was shown: a list that went stale while hidden loads now.
    void pageShown();

    int loadsLanded() const { return m_loadsLanded; }
    // No list has landed yet, or the rows were let go while hidden and the next list has not
    // landed: an empty model says nothing about the vault yet.
    bool awaitingRows() const { return m_loadsLanded == 0 || m_rowsLetGo; }
    // The list shows only the first rows of a long list whose whole has not landed yet: nothing
    // may be worked out from it for the rows beyond (a reorder renumbers the whole view).
    bool showsHeadOnly() const { return m_headOnly; }
    // The list holds the current filter's rows with every change applied.
    bool isSettled() const;

    // A change this page made and knows the outcome of, shown before the store's change comes back.
    void showChanged(const RecordRow& row) { applyPatch(row.id(), row); }
    // The page shows a move at once; loads and changes that land while it is written wait for it.
    void showRows(RecordRows rows);
    void setReorderBusy(bool busy);
    bool reorderBusy() const { return m_reorderBusy; }
    // Whether something was held back while a move was written (cleared by asking).
    bool takeHeldBack() { return std::exchange(m_heldBack, false); }

Q_SIGNALS:
    // The selection moved or its record may have changed: the page opens it again.
    void selectionChanged();
    // A change of one record reached the list (its row was inserted, moved, updated or removed).
    void rowPatched(const QString& id);

private:
    bool shown() const;
    void onFilterChanged();
    void onDataVersion(int version);
    void onRecordChanged(const QString& id);
    void onRecordRemoved(const QString& id);
    void onRecordsReplaced();
    void scheduleLoad();
    void goStale();
    void applyRows(RecordRows rows, quint64 generation);
    void applyHead(RecordRows head);
    QCoro::Task<void> showHead(RecordQuery query, quint64 generation);
    QCoro::Task<void> patch(QString id);
    void applyPatch(const QString& id, const std::optional<RecordRow>& row);
    void deferPatch(const QString& id);
    void removeId(const QString& id);
    void removeAt(int at);
    void repairSelection(const QString& touchedId);

    const bool m_likedOnly;
    RecordListModel* m_model;
    QPointer<QWidget> m_page;
    RecordLoader m_loader;

    bool m_started = false;
    bool m_stale = false;
    bool m_rowsLetGo = false;
    bool m_headOnly = false;
    QString m_keepSelection; // the selection of rows let go while hidden
    QString m_selectOnLoad;
    quint64 m_selectOnLoadAfter = 0; // the generation asked before it
    bool m_loadScheduled = false;
    quint64 m_loadGeneration = 0;
    int m_loadsLanded = 0;
    int m_patchesPending = 0;
    struct Landed {
        QString categoryId;
        QString query;
        quint64 generation = 0;
    } m_landed;
    bool m_reorderBusy = false;
    bool m_heldBack = false;       // a load landed while a move was being written
    QStringList m_deferredPatches; // changes announced while a move was being written
};
