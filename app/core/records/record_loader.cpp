#include "core/records/record_loader.h"

#include "base/lockwren_error.h"
#include "core/database/db_helper.h"
#include "desktop/memory_trim.h"

#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent>

#include <atomic>

struct RecordLoader::Shared {
    RecordQuery query;
    int dataVersion = 0;
    std::atomic<int> interested{0};
    QFuture<std::optional<Outcome>> future;
};

namespace {
std::atomic<int> g_run{0};
std::atomic<int> g_skipped{0};
std::atomic<int> g_stopped{0};

// Loads some page still holds (running or ended), for sharing: every write is followed by a raised
// data version, so an ended load at the current version is as good as a new one. Touched on the UI
// thread only.
QList<std::weak_ptr<RecordLoader::Shared>>& pending() {
    static QList<std::weak_ptr<RecordLoader::Shared>> list;
    return list;
}

std::shared_ptr<RecordLoader::Shared> findPending(const RecordQuery& query, int dataVersion) {
    auto& list = pending();
    for (auto it = list.begin(); it != list.end();) {
        auto shared = it->lock();
        if (!shared) {
            it = list.erase(it);
            continue;
        }
        if (shared->dataVersion == dataVersion && shared->query == query)
            return shared;
        ++it;
    }
    return nullptr;
}

QCoro::Task<void> runShared(std::shared_ptr<RecordLoader::Shared> shared,
                            std::shared_ptr<QPromise<std::optional<RecordLoader::Outcome>>> promise) {
    std::optional<RecordLoader::Outcome> result;
    try {
        Database* db = co_await DBHelper::database();
        // The job holds only what it needs: whether anyone still wants the rows is read when it
        // starts and, while it runs, every few hundred rows (typing replaces a load every keystroke).
        const RecordQuery query = shared->query;
        std::shared_ptr<RecordLoader::Shared> interest = shared;
        auto job = [query, interest](SqliteConnection& connection) -> std::optional<RecordRows> {
            const std::function<bool()> unwanted = [interest] { return interest->interested.load() <= 0; };
            if (unwanted()) {
                ++g_skipped;
                return std::nullopt;
            }
            ++g_run;
            std::optional<RecordRows> rows = readRecordRows(connection, query, unwanted);
            if (!rows)
                ++g_stopped;
            return rows;
        };
        std::optional<RecordRows> rows = co_await db->run(job);
        if (rows)
            result = RecordLoader::Outcome{std::move(*rows), QString()};
    } catch (const std::exception& e) {
        result = RecordLoader::Outcome{RecordRows(), errorText(e)};
    }
    promise->addResult(std::move(result));
    promise->finish();
}

// A list this long leaves enough freed heap behind to be worth handing back.
constexpr qsizetype kTrimAfterRows = 2000;

QThreadPool& releasePool() {
    static QThreadPool pool;
    pool.setMaxThreadCount(1);
    return pool;
}
} // namespace

RecordLoader::RecordLoader() = default;

RecordLoader::~RecordLoader() {
    letGo();
}

void RecordLoader::letGo() {
    if (!m_current)
        return;
    --m_current->interested;
    // An ended load's rows may be held by it alone now (the page's list moved on to a copy): its
    // last holder lets go on a worker, as a large list takes a while to free.
    if (m_current.use_count() == 1 && m_current->future.isFinished()) {
        (void)QtConcurrent::run(&releasePool(), [shared = std::move(m_current)]() mutable {
            const bool large = shared->future.resultCount() > 0 && shared->future.result() &&
                               shared->future.result()->rows.size() >= kTrimAfterRows;
            shared.reset();
            if (large)
                MemoryTrim::giveBack();
        });
    }
    m_current.reset();
}

QFuture<std::optional<RecordLoader::Outcome>> RecordLoader::load(const RecordQuery& query, int dataVersion) {
    letGo();
    std::shared_ptr<Shared> shared = findPending(query, dataVersion);
    // A load nobody wants any more may already be skipped on the database thread: never join it.
    if (shared && shared->interested.load() <= 0)
        shared.reset();
    if (!shared) {
        shared = std::make_shared<Shared>();
        shared->query = query;
        shared->dataVersion = dataVersion;
        auto promise = std::make_shared<QPromise<std::optional<Outcome>>>();
        promise->start();
        shared->future = promise->future();
        pending().append(shared);
        ++shared->interested;
        m_current = shared;
        runShared(shared, promise);
    } else {
        ++shared->interested;
        m_current = shared;
    }
    return shared->future;
}

void RecordLoader::releaseLater(RecordRows rows) {
    if (rows.isEmpty())
        return;
    (void)QtConcurrent::run(&releasePool(), [rows = std::move(rows)]() mutable {
        const bool large = rows.size() >= kTrimAfterRows;
        rows = RecordRows();
        if (large)
            MemoryTrim::giveBack();
    });
}

bool RecordLoader::isHeld(const RecordQuery& query, int dataVersion) {
    const std::shared_ptr<Shared> shared = findPending(query, dataVersion);
    return shared && shared->interested.load() > 0;
}

QCoro::Task<RecordRows> RecordLoader::readHead(RecordQuery query, int count) {
    Database* db = co_await DBHelper::database();
    query.sql += QStringLiteral(" LIMIT ?");
    query.args << count;
    auto job = [query](SqliteConnection& connection) { return readRecordRows(connection, query); };
    co_return co_await db->run(job);
}

int RecordLoader::queriesRun() {
    return g_run.load();
}

int RecordLoader::queriesSkipped() {
    return g_skipped.load();
}

int RecordLoader::queriesStopped() {
    return g_stopped.load();
}
