#include "pages/content/record_list_source.h"

#include "base/console.h"
#include "base/lockwren_error.h"
#include "core/category_provider.h"
#include "core/records/record_order.h"
#include "core/records/record_store.h"
#include "pages/content/record_list_model.h"

#include <QTimer>

namespace {
// Rows a page shows before a long list has landed: more than a window holds.
constexpr int kHeadRows = 200;
} // namespace

RecordListSource::RecordListSource(bool likedOnly, RecordListModel* model, QWidget* page)
    : QObject(page), m_likedOnly(likedOnly), m_model(model), m_page(page) {
    const CategoryProvider& state = CategoryProvider::instance();
    connect(&state, &CategoryProvider::filterChanged, this, &RecordListSource::onFilterChanged);
    connect(&state, &CategoryProvider::dataVersionChanged, this, &RecordListSource::onDataVersion);
    RecordStore& store = RecordStore::instance();
    connect(&store, &RecordStore::recordChanged, this, &RecordListSource::onRecordChanged);
    connect(&store, &RecordStore::recordAdded, this, &RecordListSource::onRecordChanged);
    connect(&store, &RecordStore::recordRemoved, this, &RecordListSource::onRecordRemoved);
    connect(&store, &RecordStore::recordsReplaced, this, &RecordListSource::onRecordsReplaced);
}

RecordListSource::~RecordListSource() = default;

bool RecordListSource::shown() const {
    return m_page && m_page->isVisible();
}

void RecordListSource::start() {
    m_started = true;
    m_stale = true;
    if (shown())
        pageShown();
}

void RecordListSource::pageShown() {
    if (!m_started || !m_stale)
        return;
    m_stale = false;
    scheduleLoad();
}

bool RecordListSource::isSettled() const {
    const CategoryProvider& state = CategoryProvider::instance();
    return m_started && !m_stale && !m_loadScheduled && m_patchesPending == 0 &&
           m_landed.generation == m_loadGeneration && m_landed.categoryId == state.selectedCategoryId() &&
           m_landed.query == state.searchQuery();
}

// ---- Loading -------------------------------------------------------------------------------

void RecordListSource::scheduleLoad() {
    if (!m_started)
        return;
    if (!shown()) {
        goStale();
        return;
    }
    // Whatever is in flight is covered by the load that follows.
    ++m_loadGeneration;
    if (m_loadScheduled)
        return;
    m_loadScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // A load of the current filter asked for meanwhile covered it.
        if (!m_loadScheduled)
            return;
        m_loadScheduled = false;
        loadCurrent();
    });
}

void RecordListSource::goStale() {
    if (!m_started)
        return;
    m_stale = true;
    m_rowsLetGo = true;
    m_headOnly = false;
    ++m_loadGeneration; // a load in flight lands nowhere
    if (m_model->rowCount() == 0 && m_model->selectedId().isNull())
        return;
    // Nothing of an older list stays for the next showing; the memory goes back meanwhile.
    if (!m_model->selectedId().isNull())
        m_keepSelection = m_model->selectedId();
    RecordLoader::releaseLater(m_model->setRows({}, QString()));
    Q_EMIT selectionChanged();
}

QCoro::Task<void> RecordListSource::loadCurrent() {
    m_loadScheduled = false; // this load covers one that was waiting for its turn
    const CategoryProvider& state = CategoryProvider::instance();
    co_await load(state.selectedCategoryId(), state.searchQuery());
}

QCoro::Task<void> RecordListSource::load(QString categoryId, QString query) {
    QPointer<RecordListSource> self(this);
    const quint64 generation = ++m_loadGeneration;
    const int dataVersion = CategoryProvider::instance().dataVersion();
    const RecordQuery recordQuery = buildRecordQuery(m_likedOnly, categoryId, query);
    // A page with nothing on screen yet shows the top of a long list while the whole is read (a
    // list another page holds lands at once). The whole is asked for once the top landed: the
    // selected record's read, which its landing asks for, then comes before it on the database
    // thread.
    if (m_model->rowCount() == 0 && awaitingRows() && !RecordLoader::isHeld(recordQuery, dataVersion)) {
        co_await showHead(recordQuery, generation);
        if (!self || generation != self->m_loadGeneration)
            co_return;
    }
    const QFuture<std::optional<RecordLoader::Outcome>> future = m_loader.load(recordQuery, dataVersion);
    std::optional<RecordLoader::Outcome> outcome = co_await future;
    // Only the latest load of the page lands.
    if (!self || generation != self->m_loadGeneration || !outcome)
        co_return;
    if (!outcome->error.isEmpty()) {
        Console::line(QStringLiteral("Error loading passwords: ") + outcome->error);
        co_return;
    }
    // A list read while a move is being written would show the order without it for a moment;
    // the write's end loads again.
    if (self->m_reorderBusy) {
        self->m_heldBack = true;
        co_return;
    }
    self->m_stale = false;
    self->m_landed = {categoryId, query, generation};
    self->applyRows(std::move(outcome->rows), generation);
}

QCoro::Task<void> RecordListSource::showHead(RecordQuery query, quint64 generation) {
    QPointer<RecordListSource> self(this);
    RecordRows head;
    try {
        head = co_await RecordLoader::readHead(std::move(query), kHeadRows);
    } catch (const std::exception&) {
        co_return; // the whole list's load says what went wrong
    }
    // Only while its load is the latest, on an empty list; a shorter head is the whole list, which
    // lands with the load.
    if (!self || generation != self->m_loadGeneration || self->m_reorderBusy ||
        self->m_model->rowCount() > 0 || head.size() < kHeadRows || !self->m_selectOnLoad.isNull())
        co_return;
    self->applyHead(std::move(head));
}

void RecordListSource::applyHead(RecordRows head) {
    const QString keep = m_model->selectedId().isNull() ? m_keepSelection : m_model->selectedId();
    const int at = RecordLogic::selectionAfterLoad(head, keep);
    // A record to keep selected that lies beyond the head waits for the whole list.
    if (!keep.isNull() && (at < 0 || head.at(at).id() != keep))
        return;
    const QString selected = at >= 0 ? head.at(at).id() : QString();
    m_headOnly = true;
    RecordLoader::releaseLater(m_model->setRows(std::move(head), selected, at));
    Q_EMIT selectionChanged();
}

void RecordListSource::selectOnNextLoad(const QString& id) {
    m_selectOnLoad = id;
    m_selectOnLoadAfter = m_loadGeneration;
}

void RecordListSource::applyRows(RecordRows rows, quint64 generation) {
    int at = -1;
    if (!m_selectOnLoad.isNull() && generation > m_selectOnLoadAfter)
        at = RecordLogic::indexOfId(rows, std::exchange(m_selectOnLoad, QString()));
    QString keep = m_model->selectedId();
    if (keep.isNull())
        keep = std::exchange(m_keepSelection, QString());
    m_keepSelection.clear();
    if (at < 0)
        at = RecordLogic::selectionAfterLoad(rows, keep);
    const QString selected = at >= 0 ? rows.at(at).id() : QString();
    m_headOnly = false;
    RecordLoader::releaseLater(m_model->setRows(std::move(rows), selected, at));
    ++m_loadsLanded;
    m_rowsLetGo = false;
    Q_EMIT selectionChanged();
}

void RecordListSource::showRows(RecordRows rows) {
    RecordLoader::releaseLater(m_model->setRows(std::move(rows), m_model->selectedId()));
}

void RecordListSource::setReorderBusy(bool busy) {
    m_reorderBusy = busy;
    if (busy)
        return;
    // Read again now that the move is stored: a row read before or during the write could
    // carry the order without it.
    for (const QString& id : std::exchange(m_deferredPatches, {}))
        patch(id);
}

void RecordListSource::deferPatch(const QString& id) {
    if (!m_deferredPatches.contains(id))
        m_deferredPatches.append(id);
}

// ---- Following the shared state ------------------------------------------------------------

void RecordListSource::onFilterChanged() {
    scheduleLoad();
}

void RecordListSource::onDataVersion(int version) {
    // A change the store announced arrives (or arrived) as a change; any other raise reloads.
    if (!RecordStore::instance().announced(version))
        scheduleLoad();
}

void RecordListSource::onRecordsReplaced() {
    scheduleLoad();
}

void RecordListSource::onRecordChanged(const QString& id) {
    if (!m_started)
        return;
    if (!shown()) {
        goStale();
        return;
    }
    if (m_stale)
        return;
    patch(id);
}

void RecordListSource::onRecordRemoved(const QString& id) {
    if (!m_started)
        return;
    if (!shown()) {
        goStale();
        return;
    }
    if (m_reorderBusy) {
        deferPatch(id);
        return;
    }
    removeId(id);
}

// ---- Changes as changes --------------------------------------------------------------------

QCoro::Task<void> RecordListSource::patch(QString id) {
    QPointer<RecordListSource> self(this);
    const quint64 generation = m_loadGeneration;
    const CategoryProvider& state = CategoryProvider::instance();
    ++m_patchesPending;
    std::optional<RecordRow> row;
    bool failed = false;
    try {
        row = co_await RecordStore::instance().readListRow(m_likedOnly, state.selectedCategoryId(),
                                                           state.searchQuery(), id);
    } catch (const std::exception& e) {
        Console::line(QStringLiteral("Error loading passwords: ") + errorText(e));
        failed = true;
    }
    if (!self)
        co_return;
    --m_patchesPending;
    if (failed) {
        scheduleLoad();
        co_return;
    }
    // A load asked for after this read started already holds the change.
    if (generation != m_loadGeneration || m_stale)
        co_return;
    if (m_reorderBusy) {
        deferPatch(id);
        co_return;
    }
    applyPatch(id, row);
}

void RecordListSource::applyPatch(const QString& id, const std::optional<RecordRow>& row) {
    const int at = m_model->indexOfId(id);
    if (!row) {
        // It left the filter (or the vault).
        if (at >= 0)
            removeAt(at);
    } else if (at >= 0) {
        const RecordRows& rows = m_model->rows();
        const bool fits = (at == 0 || listOrderLess(rows.at(at - 1), *row)) &&
                          (at == rows.size() - 1 || listOrderLess(*row, rows.at(at + 1)));
        if (fits) {
            m_model->setRow(at, *row);
        } else {
            RecordRows others = rows;
            others.removeAt(at);
            const int to = RecordLogic::insertPosition(others, *row);
            others = {};
            m_model->moveRowTo(at, to, *row);
        }
    } else {
        m_model->insertRowAt(RecordLogic::insertPosition(m_model->rows(), *row), *row);
    }
    repairSelection(id);
    Q_EMIT rowPatched(id);
}

void RecordListSource::removeId(const QString& id) {
    const int at = m_model->indexOfId(id);
    if (at < 0)
        return;
    removeAt(at);
    repairSelection(id);
}

void RecordListSource::removeAt(int at) {
    if (at == m_model->selectedRow()) {
        // The selection moves first, as a load would move it, so the view never picks a
        // neighbour of the row that goes.
        const RecordRows& rows = m_model->rows();
        const int next = at == 0 ? 1 : 0;
        m_model->setSelectedId(next < rows.size() ? rows.at(next).id() : QString());
        Q_EMIT selectionChanged();
    }
    m_model->removeRowAt(at);
}

void RecordListSource::repairSelection(const QString& touchedId) {
    const QString selected = m_model->selectedId();
    const bool lost = selected.isNull() || m_model->indexOfId(selected) < 0;
    if (lost) {
        // As a load would: the first row, none when the list is empty.
        const QString first = m_model->rows().isEmpty() ? QString() : m_model->rows().first().id();
        if (first == selected && first.isNull() == selected.isNull())
            return;
        m_model->setSelectedId(first);
        Q_EMIT selectionChanged();
    } else if (selected == touchedId) {
        Q_EMIT selectionChanged();
    }
}
