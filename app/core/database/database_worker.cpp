#include "core/database/database_worker.h"

DatabaseWorker::DatabaseWorker(Opener opener) : m_opener(std::move(opener)) {
    // One thread that never expires: statements run strictly one after another, in issue order.
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(-1);
}

DatabaseWorker::~DatabaseWorker() {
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
