#include <cstdint>

extern "C" __attribute__((visibility("default"))) const char* decode_qr(const uint8_t*, int32_t, int32_t) {
    return nullptr;
}
