/*
 * Measures how the user interface responds, from inside its own thread, and tells whether the
 * shown pages have finished loading. BusyStretchProbe runs all the time and keeps maxima until
 * they are taken. ListChangeProbe serves one measurement: model signals mark a change, the next
 * paint of the viewport ends it, and a timeout ends it otherwise. Both rely on the event loop
 * running in the thread they measure.
 */
#include "control/control_probes.h"

#include "pages/content/music_split_page.h"
#include "pages/content/record_list_view.h"
#include "pages/health_page.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QTimer>

#if defined(Q_OS_UNIX)
#include <time.h>
#endif

namespace TestControl {
namespace {
// Processor time this thread has used, in nanoseconds (-1 where not known).
qint64 threadCpuNs() {
#if defined(Q_OS_UNIX)
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) == 0)
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
#endif
    return -1;
}
} // namespace

BusyStretchProbe::BusyStretchProbe(QObject* parent) : QObject(parent), m_tick(new QTimer(this)) {
    // A tick every millisecond: whatever keeps the thread from the next one is a busy stretch.
    // (The awake and about-to-block signals are not sent for every pass of a GLib event loop.)
    m_tick->setTimerType(Qt::PreciseTimer);
    m_tick->setInterval(1);
    connect(m_tick, &QTimer::timeout, this, [this] {
        // The timer's own millisecond is taken off, so only the delay counts: a tick 8 ms after
        // the last one records 7 ms.
        m_longestNs = std::max(m_longestNs, m_sinceTick.nsecsElapsed() - 1000000);
        m_sinceTick.start();
        const qint64 cpu = threadCpuNs();
        // Readings of -1 are left out, since a difference with one would be meaningless. The
        // interval is not taken off here.
        if (cpu >= 0 && m_cpuAtTick >= 0)
            m_longestCpuNs = std::max(m_longestCpuNs, cpu - m_cpuAtTick);
        m_cpuAtTick = cpu;
    });
    m_sinceTick.start();
    m_cpuAtTick = threadCpuNs();
    m_tick->start();
}

QString BusyStretchProbe::take() {
    const QString answer = QStringLiteral("%1 %2")
                               .arg(std::max<qint64>(0, m_longestNs) / 1e6, 0, 'f', 1)
                               .arg(m_longestCpuNs / 1e6, 0, 'f', 1);
    // Only the maxima are reset; the running tick goes on, so a stretch in progress counts in the
    // next answer.
    m_longestNs = 0;
    m_longestCpuNs = 0;
    return answer;
}

ListChangeProbe::ListChangeProbe(QAbstractItemView* list, int timeoutMs, std::function<void(double)> done)
    : QObject(list), m_list(list), m_done(std::move(done)) {
    m_clock.start();
    QAbstractItemModel* model = list->model();
    connect(model, &QAbstractItemModel::dataChanged, this, &ListChangeProbe::changed);
    connect(model, &QAbstractItemModel::rowsMoved, this, &ListChangeProbe::changed);
    connect(model, &QAbstractItemModel::rowsInserted, this, &ListChangeProbe::changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ListChangeProbe::changed);
    connect(model, &QAbstractItemModel::layoutChanged, this, &ListChangeProbe::changed);
    connect(model, &QAbstractItemModel::modelReset, this, &ListChangeProbe::changed);
    list->viewport()->installEventFilter(this);
    // With the probe as context, the timeout is dropped if the probe is deleted first.
    QTimer::singleShot(timeoutMs, this, [this] { finish(-1); });
}

void ListChangeProbe::changed() {
    m_changed = true;
}

bool ListChangeProbe::eventFilter(QObject* watched, QEvent* event) {
    // The change is seen once the list has painted after it.
    if (m_changed && event->type() == QEvent::Paint && m_list && watched == m_list->viewport()) {
        const bool handled = QObject::eventFilter(watched, event);
        const double ms = m_clock.nsecsElapsed() / 1e6;
        // Finishing waits for the next pass of the event loop, so the filter is not removed and
        // the callback not run while the paint event is still being delivered.
        QTimer::singleShot(0, this, [this, ms] { finish(ms); });
        m_changed = false;
        return handled;
    }
    return QObject::eventFilter(watched, event);
}

void ListChangeProbe::finish(double ms) {
    if (!m_done)
        return;
    // The callback is emptied before it is called, so whichever of paint and timeout comes second
    // returns at the check above.
    std::exchange(m_done, {})(ms);
    if (m_list)
        m_list->viewport()->removeEventFilter(this);
    deleteLater();
}

QAbstractItemView* shownRecordList(QWidget* window) {
    for (RecordListView* view : window->findChildren<RecordListView*>()) {
        if (view->isVisible())
            return view;
    }
    return nullptr;
}

bool shownPagesSettled(QWidget* window) {
    for (MusicSplitPage* page : window->findChildren<MusicSplitPage*>()) {
        if (page->isVisible() && !page->isSettled())
            return false;
    }
    for (HealthPage* page : window->findChildren<HealthPage*>()) {
        if (page->isVisible() && page->isChecking())
            return false;
    }
    return true;
}
} // namespace TestControl
