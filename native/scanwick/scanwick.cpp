// scanwick: reads one QR code from a grey-scale pixel buffer. The only export is decode_qr.
#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>
#include <ZXing/Result.h>

#include <cstdint>
#include <string>

#if defined(_WIN32)
#define SCANWICK_EXPORT extern "C" __declspec(dllexport)
#else
#define SCANWICK_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {
// The text of the last successful decode; the caller copies it before the next call.
std::string lastText;
} // namespace

// Returns the UTF-8 text of a QR code found in the width x height grey buffer (row stride = width),
// or null. The returned text stays valid until the next successful call.
SCANWICK_EXPORT const char* decode_qr(const uint8_t* pixels, int32_t width, int32_t height) {
    if (pixels == nullptr || width < 1 || height < 1)
        return nullptr;
    try {
        const ZXing::ImageView view(pixels, width, height, ZXing::ImageFormat::Lum, width, 1);
        ZXing::DecodeHints hints;
        hints.setTryHarder(true);
        hints.setFormats(ZXing::BarcodeFormat::QRCode);
        const ZXing::Result result = ZXing::ReadBarcode(view, hints);
        if (!result.isValid())
            return nullptr;
        std::string text = result.text();
        lastText = std::move(text);
        return lastText.c_str();
    } catch (...) {
        // Nothing may escape through the C boundary; a failed read is simply no result.
        return nullptr;
    }
}
