// libFuzzer entry for the JSON mappings (Bitwarden, Proton Pass, Enpass, 1Password's export.data).
// The first byte picks the mapping (or recognition by content); the rest is the file.
#include "peer_fuzz_check.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    static const PeerFormat formats[] = {PeerFormat::Unknown, PeerFormat::BitwardenJson,
                                         PeerFormat::ProtonPassJson, PeerFormat::EnpassJson,
                                         PeerFormat::OnePux};
    const PeerFormat format = formats[data[0] % (sizeof formats / sizeof formats[0])];
    readAndCheck(QByteArray(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1)), format);
    return 0;
}
