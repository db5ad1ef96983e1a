#pragma once

#include <QByteArray>

// Bytes from the operating system's cryptographically secure source (OpenSSL RAND_bytes).
namespace SecureRandom {
// Throws LockwrenError if the source fails.
QByteArray bytes(int count);
// A uniform integer in [0, bound), without modulo bias.
quint32 below(quint32 bound);
} // namespace SecureRandom
