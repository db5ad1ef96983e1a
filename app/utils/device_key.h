#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

// The random 256-bit device key, kept in the operating system's per-user secret store as Base64.
// Nothing is cached: every read asks the store again.
class DeviceKeyManager {
public:
    static inline const QString kService = QStringLiteral("lockwren");
    static inline const QString kEntry = QStringLiteral("vozakt_nsq_boe_u3");
    static constexpr int kKeyLength = 32;

    // The key bytes, or none when the entry does not exist. Fails with the store's error, or when
    // the stored value is not Base64 (the entry is then left alone).
    static QCoro::Task<std::optional<QByteArray>> getKey();
    static QCoro::Task<QByteArray> getOrCreateKey();
    // Draws a new key and stores it, replacing any value there.
    static QCoro::Task<QByteArray> createKey();
    static QByteArray _generateRandomBytes();
};
