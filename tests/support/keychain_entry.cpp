/*
 * Each operation builds a keychain job on the stack, runs it to its end in a local event loop, and
 * then reports an error as a test failure unless it only means a missing entry.
 */
#include "support/keychain_entry.h"

#include "utils/device_key.h"

#include <QEventLoop>
#include <QTest>
#include <qt6keychain/keychain.h>

namespace {
void runJob(QKeychain::Job& job) {
    // The job belongs to the caller's stack frame, so it must not delete itself when it finishes.
    job.setAutoDelete(false);
    job.setKey(DeviceKeyManager::kEntry);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    // Queued so that the job starts inside loop.exec(). If it finished before the loop ran, quit()
    // would have no effect and exec() would wait forever.
    QMetaObject::invokeMethod(&job, &QKeychain::Job::start, Qt::QueuedConnection);
    loop.exec();
}

void requireSuccess(const QKeychain::Job& job) {
    if (job.error() != QKeychain::NoError)
        QTest::qFail(qPrintable(QStringLiteral("keychain: ") + job.errorString()), __FILE__, __LINE__);
}
} // namespace

void KeychainEntry::write(const QString& value) {
    QKeychain::WritePasswordJob job(DeviceKeyManager::kService);
    job.setTextData(value);
    runJob(job);
    requireSuccess(job);
}

std::optional<QString> KeychainEntry::read() {
    QKeychain::ReadPasswordJob job(DeviceKeyManager::kService);
    runJob(job);
    if (job.error() == QKeychain::EntryNotFound)
        return std::nullopt;
    requireSuccess(job);
    return job.textData();
}

void KeychainEntry::remove() {
    QKeychain::DeletePasswordJob job(DeviceKeyManager::kService);
    runJob(job);
    // Removing an entry that is already absent counts as success.
    if (job.error() != QKeychain::EntryNotFound)
        requireSuccess(job);
}
