#pragma once

#include "desktop/platform.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

class QLibrary;

// The binding to the scanwick library and its one export, decode_qr.
class Scanwick {
public:
    using DecodeQrFunction = const char* (*)(const uint8_t* pixels, int32_t width, int32_t height);

    // Loads the library beside the program first, then by plain name, and looks up decode_qr.
    // Throws LockwrenError when either step fails. The library is never unloaded.
    Scanwick();
    explicit Scanwick(const Platform::LibraryCandidates& candidates);
    // Binds a function that is already at hand instead of loading the library (tests).
    explicit Scanwick(DecodeQrFunction decodeQr) : _decodeQR(decodeQr) {}

    // The text of the QR code in the width x height grey buffer, or none. Throws LockwrenError on a
    // buffer of the wrong size or a result that is not valid UTF-8.
    std::optional<QString> decode(const QByteArray& grey, int width, int height) const;

    // Where the library is looked for; tests may point this elsewhere (an empty value restores it).
    static Platform::LibraryCandidates libraryCandidates();
    static void _setLibraryCandidatesForTests(std::optional<Platform::LibraryCandidates> candidates);

private:
    QLibrary* _zxing = nullptr;
    DecodeQrFunction _decodeQR = nullptr;
};
