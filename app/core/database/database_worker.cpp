/*
 * Jobs go to a pool with a single thread, and the first one to ask for the connection opens it
 * through the stored opener. Callers suspend on the job's future. In the replace-file path a
 * failure travels back as text and is thrown again in the awaiting coroutine.
 */
#include "core/database/database_worker.h"

DatabaseWorker::DatabaseWorker(Opener opener) : m_opener(std::move(opener)) {
    // One thread that never expires: statements run strictly one after another, in issue order.
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(-1);
}

DatabaseWorker::~DatabaseWorker() {
    // Queued jobs capture this, so they must finish before the members go.
    m_pool.waitForDone();
}

SqliteConnection& DatabaseWorker::connectionOnWorker() {
    if (!m_connection)
        m_connection = m_opener();
    return *m_connection;
}

QCoro::Task<void> DatabaseWorker::close() {
    QFuture<void> done = QtConcurrent::run(&m_pool, [this] { m_connection.reset(); });
    co_await done;
}

QCoro::Task<void> DatabaseWorker::runWithConnectionClosed(std::function<void()> fn) {
    auto job = [this, fn]() -> QString {
        try {
            m_connection.reset();
            fn();
            m_connection = m_opener();
            return QString();
        } catch (const std::exception& e) {
            m_connection.reset();
            return errorText(e);
        }
    };
    QFuture<QString> done = QtConcurrent::run(&m_pool, job);
    const QString error = co_await done;
    if (!error.isEmpty())
        throw LockwrenError(error);
}
