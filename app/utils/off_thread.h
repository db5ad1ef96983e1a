#pragma once

#include "base/lockwren_error.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTask>
#include <QMetaObject>
#include <QtConcurrent>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace OffThread {
// Runs a copy of fn() on the global thread pool and resumes the caller with its result; an error
// comes back as LockwrenError with the same text. fn must be a named object: GCC 12 destroys a
// lambda temporary inside a co_await expression twice.
template <typename Fn> auto run(Fn& fn) -> QCoro::Task<std::invoke_result_t<Fn&>> {
    using T = std::invoke_result_t<Fn&>;
    struct Outcome {
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
        QString error;
    };
    // The outcome travels in a box that is emptied here: awaiting a future leaves a copy of its
    // result with the future until a later turn of the event loop, where a large result would be
    // freed on this thread.
    auto job = [fn]() mutable -> std::shared_ptr<Outcome> {
        auto out = std::make_shared<Outcome>();
        try {
            if constexpr (std::is_void_v<T>) {
                fn();
                out->value = true;
            } else {
                out->value = fn();
            }
        } catch (const std::exception& e) {
            out->error = errorText(e);
        }
        return out;
    };
    const std::shared_ptr<Outcome> box = co_await QtConcurrent::run(std::move(job));
    Outcome out = std::move(*box);
    if (!out.value)
        throw LockwrenError(out.error);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*out.value);
}

// Lets this reference of data go on a worker thread: when it is the last one, a large list is freed
// there (freeing a hundred thousand records costs more than a frame).
template <typename T> void release(std::shared_ptr<T>&& data) {
    if (data)
        (void)QtConcurrent::run([held = std::move(data)]() mutable { held.reset(); });
}

// Runs fn on the user-interface thread at its next turn (progress reports from a worker).
inline void toUiThread(std::function<void()> fn) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}
} // namespace OffThread
