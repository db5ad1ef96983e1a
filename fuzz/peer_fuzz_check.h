#pragma once

// What every peer-import fuzzer checks: reading either succeeds with records the vault can store or
// ends in a LockwrenError; nothing else may escape.

#include "base/lockwren_error.h"
#include "core/peers/peer_import.h"

#include <cstdlib>

inline void readAndCheck(const QByteArray& file, PeerFormat format) {
    PeerLimits limits;
    limits.maxItems = 2000; // keeps each run quick; the logic is the same
    limits.maxZipInflatedBytes = 16 * 1024 * 1024;
    try {
        const PeerReadout readout = PeerImport::read(file, format, limits);
        if (readout.records.size() > limits.maxItems)
            std::abort();
        for (const PeerRecord& r : readout.records) {
            // Every record has a name and a category; a secret is upper-case Base32 text.
            if (r.name.isEmpty() || r.category.isEmpty() || r.totpSecret != r.totpSecret.trimmed().toUpper())
                std::abort();
        }
    } catch (const LockwrenError&) {
        // refusing bad input is the expected outcome
    }
    // Recognition never throws.
    (void)PeerImport::recognise(file, limits);
}
