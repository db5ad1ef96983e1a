/*
 * Reads the device key from the secret store and makes one when there is none yet. Each store
 * access runs a QKeychain job and suspends the caller until it finishes. A missing entry is
 * reported as none and other failures are thrown, a difference on which creating a key depends.
 */
#include "utils/device_key.h"

#include "base/lockwren_error.h"
#include "utils/secure_random.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace {
// Starts the job once the caller is already waiting for it to finish.
QCoro::Task<void> runJob(QKeychain::Job& job) {
    // The callers keep the job in their own coroutine frame, so it must not delete itself when
    // done.
    job.setAutoDelete(false);
    QMetaObject::invokeMethod(&job, &QKeychain::Job::start, Qt::QueuedConnection);
    co_await qCoro(&job, &QKeychain::Job::finished);
}
} // namespace

QCoro::Task<std::optional<QByteArray>> DeviceKeyManager::getKey() {
    QKeychain::ReadPasswordJob job(kService);
    job.setKey(kEntry);
    co_await runJob(job);
    if (job.error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job.error() != QKeychain::NoError)
        throw LockwrenError(job.errorString());
    const auto decoded =
        QByteArray::fromBase64Encoding(job.textData().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw LockwrenError(QStringLiteral("Invalid Base64 in the stored device key"));
    // An empty or short entry would fail every field later; say so now and leave it alone.
    if ((*decoded).size() != kKeyLength)
        throw LockwrenError(QStringLiteral("Stored device key has %1 bytes instead of %2")
                                .arg((*decoded).size())
                                .arg(kKeyLength));
    co_return *decoded;
}

// Only a missing entry leads to a new key. An error from getKey passes through, so a locked store
// or a damaged entry is not overwritten here, which would make everything encrypted under the old
// key unreadable.
QCoro::Task<QByteArray> DeviceKeyManager::getOrCreateKey() {
    const std::optional<QByteArray> existing = co_await getKey();
    if (existing)
        co_return *existing;
    co_return co_await createKey();
}

QCoro::Task<QByteArray> DeviceKeyManager::createKey() {
    const QByteArray key = _generateRandomBytes();
    QKeychain::WritePasswordJob job(kService);
    job.setKey(kEntry);
    job.setTextData(QString::fromLatin1(key.toBase64()));
    co_await runJob(job);
    // The key is handed out only after the store has accepted it, so nothing gets encrypted under
    // a key that was never saved.
    if (job.error() != QKeychain::NoError)
        throw LockwrenError(job.errorString());
    co_return key;
}

QByteArray DeviceKeyManager::_generateRandomBytes() {
    return SecureRandom::bytes(kKeyLength);
}
