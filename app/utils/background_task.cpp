/*
 * Starts a task that nobody awaits and prints its std::exception, if any.
 */
#include "utils/background_task.h"

#include "base/console.h"
#include "base/lockwren_error.h"

namespace {
// Parameters are by value: the coroutine frame can outlive the caller's variables.
QCoro::Task<void> awaitReportingFailure(QCoro::Task<void> task, QString failurePrefix) {
    try {
        co_await task;
    } catch (const std::exception& e) {
        Console::line(failurePrefix + errorText(e));
    }
}
} // namespace

void runInBackground(QCoro::Task<void> task, const QString& failurePrefix) {
    awaitReportingFailure(std::move(task), failurePrefix);
}
