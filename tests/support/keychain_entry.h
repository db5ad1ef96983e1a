#pragma once

#include <QString>

#include <optional>

// Direct access to the device key's entry in the secret store, as another program (or damage)
// could change it. Each call waits for the store; a failing store fails the current test.
namespace KeychainEntry {
void write(const QString& value);
// The stored text, or none when the entry does not exist.
std::optional<QString> read();
void remove();
} // namespace KeychainEntry
