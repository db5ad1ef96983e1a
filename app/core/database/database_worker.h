#pragma once

#include "base/lockwren_error.h"
#include "core/database/sqlite_connection.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QThreadPool>
#include <QtConcurrent>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

// Owns the one connection and runs every statement on one thread, in the order the calls were issued.
// The connection is opened by the first job that needs it; after a failed open the slot stays empty,
// so the next job tries again.
class DatabaseWorker {
public:
    using Opener = std::function<std::unique_ptr<SqliteConnection>()>;

    explicit DatabaseWorker(Opener opener);
    ~DatabaseWorker();

    // Runs a copy of fn(connection) on the database thread and resumes the caller with its result.
    // Errors come back to the caller as LockwrenError.
    // fn must be a named object: GCC 12 destroys a lambda temporary inside a co_await expression
    // twice, so binding only to lvalues turns that mistake into a compile error.
    template <typename Fn> auto run(Fn& fn) -> QCoro::Task<std::invoke_result_t<Fn&, SqliteConnection&>> {
        using T = std::invoke_result_t<Fn&, SqliteConnection&>;
        // The outcome travels in a box that is emptied here: awaiting a future leaves a copy of its
        // result with the future until a later turn of the event loop, where a large list would be
        // freed on the user-interface thread.
        auto job = [this, fn]() mutable -> std::shared_ptr<Outcome<T>> {
            auto out = std::make_shared<Outcome<T>>();
            try {
                SqliteConnection& connection = connectionOnWorker();
                if constexpr (std::is_void_v<T>) {
                    fn(connection);
                    out->value = true;
                } else {
                    out->value = fn(connection);
                }
            } catch (const std::exception& e) {
                out->error = errorText(e);
            }
            return out;
        };
        QFuture<std::shared_ptr<Outcome<T>>> future = QtConcurrent::run(&m_pool, std::move(job));
        const std::shared_ptr<Outcome<T>> box = co_await future;
        Outcome<T> out = std::move(*box);
        if (!out.value)
            throw LockwrenError(out.error);
        if constexpr (!std::is_void_v<T>)
            co_return std::move(*out.value);
    }

    // Drops the connection (on the database thread); the next job opens the file again.
    QCoro::Task<void> close();

    // Runs fn on the database thread with the connection closed, so the file may be replaced, then
    // opens it again before any later job runs. A failure of fn or of the new open reaches the caller;
    // after one the connection stays closed and the next job tries to open the file again.
    QCoro::Task<void> runWithConnectionClosed(std::function<void()> fn);

private:
    template <typename T> struct Outcome {
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
        QString error;
    };

    SqliteConnection& connectionOnWorker();

    Opener m_opener;
    std::unique_ptr<SqliteConnection> m_connection; // touched only on the database thread
    QThreadPool m_pool;
};
