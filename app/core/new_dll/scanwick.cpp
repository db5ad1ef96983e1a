/*
 * Loads a native QR decoding library at run time and wraps its single C function behind a
 * Qt-friendly call. Construction settles the binding: it tries two file names, resolves the
 * function and throws unless both steps succeed, so decode can call the pointer without checking
 * it again. decode validates the buffer, hands over a copy and turns the returned C string into a
 * QString. The candidate override is process-wide state and matters only to objects built by the
 * default constructor after it is set.
 */
#include "core/new_dll/scanwick.h"

#include "base/lockwren_error.h"

#include <QLibrary>
#include <QStringDecoder>

#include <cstring>
#include <vector>

namespace {
std::optional<Platform::LibraryCandidates>& candidatesOverride() {
    static std::optional<Platform::LibraryCandidates> value;
    return value;
}
} // namespace

Platform::LibraryCandidates Scanwick::libraryCandidates() {
    if (candidatesOverride())
        return *candidatesOverride();
    const QString fileName = Platform::sharedLibraryFileName(QStringLiteral("scanwick"));
    return Platform::libraryCandidates(QStringLiteral("scanwick"), fileName);
}

void Scanwick::_setLibraryCandidatesForTests(std::optional<Platform::LibraryCandidates> candidates) {
    candidatesOverride() = std::move(candidates);
}

Scanwick::Scanwick() : Scanwick(libraryCandidates()) {}

Scanwick::Scanwick(const Platform::LibraryCandidates& candidates) {
    // Kept loaded until the process ends: the result text lives inside the library.
    auto* library = new QLibrary(candidates.besideProgram);
    if (!library->load()) {
        // Read now, because the second load attempt replaces the library object's error text; the
        // exception then reports both failures.
        const QString besideError = library->errorString();
        library->setFileName(candidates.plainName);
        if (!library->load()) {
            const QString error = besideError + QStringLiteral("; ") + library->errorString();
            delete library;
            throw LockwrenError(error);
        }
    }
    auto function = reinterpret_cast<DecodeQrFunction>(library->resolve("decode_qr"));
    if (!function) {
        const QString error = library->errorString();
        // Deleting a QLibrary does not unload it, so the failure path does both, after taking the
        // error text.
        library->unload();
        delete library;
        throw LockwrenError(error);
    }
    _zxing = library;
    _decodeQR = function;
}

std::optional<QString> Scanwick::decode(const QByteArray& grey, int width, int height) const {
    // The product is formed in qsizetype because int could overflow: 50000 x 50000 is
    // 2,500,000,000, above the 32-bit limit.
    if (width < 1 || height < 1 || grey.size() != qsizetype(width) * qsizetype(height))
        throw LockwrenError(QStringLiteral("Invalid grey-scale buffer size"));

    // The library gets its own zero-initialised copy, released right after the call.
    std::vector<uint8_t> native(size_t(grey.size()));
    std::memcpy(native.data(), grey.constData(), native.size());
    const char* result = _decodeQR(native.data(), width, height);
    native = {};
    if (!result)
        return std::nullopt;

    // Copied at once: the library replaces its text at the next successful call.
    const QByteArray utf8(result);
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // decode() returns a lazy proxy, and converting it to QString does the work. With auto here,
    // hasError() would be asked before anything was decoded. The Stateless flag makes a sequence
    // cut off at the end count as an error.
    QString text = decoder.decode(utf8);
    if (decoder.hasError())
        throw LockwrenError(QStringLiteral("QR text is not valid UTF-8"));
    return text;
}
