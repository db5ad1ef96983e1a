#pragma once

#include <QByteArray>
#include <QCoroTask>

#include <memory>

// The device key read once for a bulk operation (export, import) and used for all its rows: each read
// of the secret store costs milliseconds, so a field-by-field read would make large vaults slow. The
// bytes are wiped when the last holder lets go. Single-record paths keep reading the key per call.
class BulkKey {
public:
    // Fails with the store's error, or "Device key missing" when there is no key.
    static QCoro::Task<std::shared_ptr<const BulkKey>> read();

    explicit BulkKey(QByteArray&& bytes) : m_bytes(std::move(bytes)) {}
    ~BulkKey();
    BulkKey(const BulkKey&) = delete;
    BulkKey& operator=(const BulkKey&) = delete;

    const QByteArray& bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};
