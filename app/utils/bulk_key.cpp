#include "utils/bulk_key.h"

#include "base/lockwren_error.h"
#include "utils/device_key.h"

#include <openssl/crypto.h>

QCoro::Task<std::shared_ptr<const BulkKey>> BulkKey::read() {
    std::optional<QByteArray> key = co_await DeviceKeyManager::getKey();
    if (!key)
        throw LockwrenError(QStringLiteral("Device key missing"));
    auto held = std::make_shared<const BulkKey>(std::move(*key));
    key.reset();
    co_return held;
}

BulkKey::~BulkKey() {
    // In place, without detaching: a copy still shared by a cipher helper is wiped as well.
    if (!m_bytes.isEmpty())
        OPENSSL_cleanse(const_cast<char*>(m_bytes.constData()), size_t(m_bytes.size()));
}
