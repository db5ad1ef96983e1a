// libFuzzer entry for the zip formats (.1pux, Proton Pass). An input starting with "PK" is read as a
// whole archive; any other input is packed as the entry of one of the two formats (picked by its first
// byte), so the JSON inside gets most of the mutations.
#include "memory_zip.h"
#include "peer_fuzz_check.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    if (input.startsWith("PK")) {
        readAndCheck(input, PeerFormat::Unknown);
        return 0;
    }
    if (input.isEmpty())
        return 0;
    const bool onePux = (quint8(input.at(0)) & 1) != 0;
    const QByteArray archive = packZip({{onePux ? "export.data" : "Proton Pass/data.json", input.mid(1)}});
    readAndCheck(archive, PeerFormat::Unknown);
    return 0;
}
