/*
 * Wraps OpenSSL's generator, turning a failure into an exception, and builds unbiased bounded
 * integers from four-byte draws.
 */
#include "utils/secure_random.h"

#include "base/lockwren_error.h"

#include <openssl/rand.h>

#include <cstring>

QByteArray SecureRandom::bytes(int count) {
    QByteArray out(count, Qt::Uninitialized);
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count) != 1)
        throw LockwrenError(QStringLiteral("Secure random source failed"));
    return out;
}

quint32 SecureRandom::below(quint32 bound) {
    if (bound <= 1)
        return 0;
    // Reject the top slice of the range that would make some results more likely.
    const quint32 limit = quint32(0x100000000ULL - (0x100000000ULL % bound));
    for (;;) {
        const QByteArray raw = bytes(4);
        quint32 value;
        std::memcpy(&value, raw.constData(), 4);
        // For bound 10 the limit is 4294967290, so the six values above are redrawn. A power of
        // two divides the range evenly; its limit wraps to 0, meaning accept everything.
        if (limit == 0 || value < limit)
            return value % bound;
    }
}
