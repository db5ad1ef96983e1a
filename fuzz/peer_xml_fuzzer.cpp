// libFuzzer entry for the KeePass 2 XML reader.
#include "peer_fuzz_check.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    readAndCheck(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), PeerFormat::KeePassXml);
    return 0;
}
