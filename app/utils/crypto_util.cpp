/*
 * Seals text with AES-256-GCM into "v1:nonce:sealed", both parts in Base64, and opens it again.
 * Sealing runs from UTF-8 bytes through the cipher to joinStored; opening runs from splitStored
 * through the cipher to UTF-8 decoding. The coroutines fetch the device key on each call, while
 * FieldOpener and FieldSealer take a key once and keep a keyed context for many fields. Both
 * routes use the same stored form, and cipher and format failures are thrown as LockwrenError.
 */
#include "utils/crypto_util.h"

#include "base/lockwren_error.h"
#include "utils/device_key.h"
#include "utils/secure_random.h"
#include "utils/utf8_text.h"

#include <openssl/evp.h>

#include <memory>

namespace {
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The unique_ptr frees the context on every path, including the throws of its users.
CipherContext newContext() {
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx)
        throw LockwrenError(QStringLiteral("Cipher context could not be created"));
    return ctx;
}

const auto* bytesOf(const QByteArray& data) {
    return reinterpret_cast<const unsigned char*>(data.constData());
}

// A context set up for AES-256-GCM with key and nonce, to seal (encrypt) or to open (decrypt).
CipherContext gcmContext(const QByteArray& key, const QByteArray& nonce, bool seal) {
    // OpenSSL takes the key as a bare pointer and reads 32 bytes from it, so a shorter array would
    // be read past its end.
    if (key.size() != 32)
        throw LockwrenError(QStringLiteral("Device key has the wrong length"));
    if (nonce.isEmpty())
        throw LockwrenError(QStringLiteral("Invalid format"));
    CipherContext ctx = newContext();
    const int enc = seal ? 1 : 0;
    // The order matters: the cipher is chosen first, then the nonce length, and only then are key
    // and nonce loaded, because the nonce is read with the length set before.
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, enc) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr) != 1 ||
        EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, bytesOf(key), bytesOf(nonce), enc) != 1)
        throw LockwrenError(seal ? QStringLiteral("Encryption failed") : QStringLiteral("Decryption failed"));
    return ctx;
}

// Without the abort option Qt would skip characters outside the alphabet and decode the rest, so
// damaged text would go unnoticed here.
QByteArray strictBase64(QByteArrayView text) {
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw LockwrenError(QStringLiteral("Invalid Base64 data"));
    return *decoded;
}

QCoro::Task<QByteArray> requireKey() {
    const std::optional<QByteArray> key = co_await DeviceKeyManager::getKey();
    if (!key)
        throw LockwrenError(QStringLiteral("Device key missing"));
    co_return *key;
}

// sealed is the ciphertext with the authentication tag appended, the layout that aesGcmSeal
// returns.
struct Pieces {
    QByteArray nonce;
    QByteArray sealed;
};

// The stored text as bytes: in UTF-8, or in Latin-1 with other characters as '?'. Either way every
// character that is not plain ASCII becomes bytes the strict Base64 decoder rejects.
Pieces splitStored(QByteArrayView stored) {
    // Exactly "v1:" nonce ":" sealed, with no further colon.
    const qsizetype second = stored.size() > 3 ? stored.indexOf(':', 3) : -1;
    // In "v1:AAAA:BBBB" the second colon is at 7, so the nonce text is the 4 characters from 3 and
    // the sealed text starts at 8.
    if (!stored.startsWith("v1:") || second < 0 || stored.indexOf(':', second + 1) >= 0)
        throw LockwrenError(QStringLiteral("Invalid format"));
    return {strictBase64(stored.sliced(3, second - 3)), strictBase64(stored.sliced(second + 1))};
}

Pieces splitStored(const QString& stored) {
    // The Latin-1 temporary lives until the call returns, and Pieces owns its decoded bytes, so
    // the view does not outlive its data.
    return splitStored(QByteArrayView(stored.toLatin1()));
}

// Malformed UTF-8 becomes U+FFFD rather than an error. A leading U+FEFF belongs to the secret: it is
// kept, not taken for a byte-order mark.
QString openPieces(const Pieces& pieces, const QByteArray& key) {
    return Utf8Text::decode(CryptoUtil::aesGcmOpen(key, pieces.nonce, pieces.sealed));
}

// Base64 contains no colon, so splitStored can find the two parts again without escaping.
QString joinStored(const QByteArray& nonce, const QByteArray& sealed) {
    return QStringLiteral("v1:") + QString::fromLatin1(nonce.toBase64()) + QLatin1Char(':') +
           QString::fromLatin1(sealed.toBase64());
}
} // namespace

// Returns ciphertext followed by tag. A nonce must not be used twice with the same key: in GCM
// that exposes relations between the texts and allows forged tags.
QByteArray CryptoUtil::aesGcmSeal(const QByteArray& key, const QByteArray& nonce, const QByteArray& plain) {
    CipherContext ctx = gcmContext(key, nonce, true);
    // GCM adds no padding, so the ciphertext is as long as the plain text and only the tag needs
    // extra room.
    QByteArray out(plain.size() + kTagLength, Qt::Uninitialized);
    auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
    int len = 0;
    int total = 0;
    bool ok = true;
    // Empty input skips the update but still gets a tag, so the result is the tag alone.
    if (!plain.isEmpty()) {
        ok = EVP_EncryptUpdate(ctx.get(), outBytes, &len, bytesOf(plain), int(plain.size())) == 1;
        total = len;
    }
    ok = ok && EVP_EncryptFinal_ex(ctx.get(), outBytes + total, &len) == 1;
    total += len;
    // The tag exists only after the final call, so it is fetched last and written right behind the
    // ciphertext.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagLength, outBytes + total) == 1;
    if (!ok)
        throw LockwrenError(QStringLiteral("Encryption failed"));
    out.resize(total + kTagLength);
    return out;
}

QByteArray CryptoUtil::aesGcmOpen(const QByteArray& key, const QByteArray& nonce, const QByteArray& sealed) {
    CipherContext ctx = gcmContext(key, nonce, false);
    // Not even a whole tag is present; this is reported like a failed tag check.
    if (sealed.size() < kTagLength)
        throw LockwrenError(QStringLiteral("Message authentication failed"));
    const int cipherLength = int(sealed.size()) - kTagLength;
    QByteArray tag = sealed.right(kTagLength);
    QByteArray out(cipherLength, Qt::Uninitialized);
    auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
    int len = 0;
    int total = 0;
    bool ok = true;
    if (cipherLength > 0) {
        ok = EVP_DecryptUpdate(ctx.get(), outBytes, &len, bytesOf(sealed), cipherLength) == 1;
        total = len;
    }
    // The expected tag has to be set before the final call, which does the comparison.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagLength, tag.data()) == 1;
    if (!ok)
        throw LockwrenError(QStringLiteral("Decryption failed"));
    // The update has already written plain text into out, but it is unverified until this call
    // succeeds; on failure the throw keeps it from the caller.
    if (EVP_DecryptFinal_ex(ctx.get(), outBytes + total, &len) != 1)
        throw LockwrenError(QStringLiteral("Message authentication failed"));
    out.resize(total + len);
    return out;
}

QString CryptoUtil::encryptWithKey(const QString& plain, const QByteArray& key, const QByteArray& nonce) {
    return joinStored(nonce, aesGcmSeal(key, nonce, plain.toUtf8()));
}

QString CryptoUtil::decryptWithKey(const QString& stored, const QByteArray& key) {
    return openPieces(splitStored(stored), key);
}

QCoro::Task<QString> CryptoUtil::encrypt(QString plain) {
    // An empty text is stored as empty, without reading the key. decrypt rejects an empty text as
    // a bad format, whereas safeDecrypt gives it back as empty.
    if (plain.isEmpty())
        co_return QString();
    const QByteArray key = co_await requireKey();
    // A new nonce is drawn for each call, so one nonce is not carried over to another text.
    co_return encryptWithKey(plain, key, SecureRandom::bytes(kNonceLength));
}

QCoro::Task<QString> CryptoUtil::decrypt(QString stored) {
    const Pieces pieces = splitStored(stored); // format errors come before the key is read
    const QByteArray key = co_await requireKey();
    co_return openPieces(pieces, key);
}

QCoro::Task<QString> CryptoUtil::safeDecrypt(QString stored) {
    if (stored.isEmpty())
        co_return QString();
    try {
        // Awaited inside the try block, so that failures raised in decrypt arrive here and not at
        // the caller.
        co_return co_await decrypt(stored);
    } catch (const std::exception&) {
        // Any std::exception, a missing key as well as a bad format, yields the stored text
        // unchanged.
        co_return stored;
    }
}

FieldOpener::FieldOpener(const QByteArray& key) : m_key(key) {
    if (key.size() != 32)
        return; // every decrypt fails as decryptWithKey does
    m_context = EVP_CIPHER_CTX_new();
    // Sets cipher and key but no nonce, so the key setup is done once for all fields. No nonce
    // length is set either: this context relies on the cipher's default. If setup fails the
    // context stays null and open() uses the general path.
    if (m_context && EVP_DecryptInit_ex(m_context, EVP_aes_256_gcm(), nullptr, bytesOf(key), nullptr) != 1) {
        EVP_CIPHER_CTX_free(m_context);
        m_context = nullptr;
    }
}

FieldOpener::~FieldOpener() {
    EVP_CIPHER_CTX_free(m_context);
}

// Gives the same result as aesGcmOpen on the split text. Calls share one context, so they must not
// overlap.
QByteArray FieldOpener::open(QByteArrayView stored) {
    const Pieces pieces = splitStored(stored);
    // Only the usual nonce length reuses the context; anything else takes the general path.
    if (!m_context || pieces.nonce.size() != CryptoUtil::kNonceLength)
        return CryptoUtil::aesGcmOpen(m_key, pieces.nonce, pieces.sealed);
    const QByteArray& sealed = pieces.sealed;
    if (sealed.size() < CryptoUtil::kTagLength)
        throw LockwrenError(QStringLiteral("Message authentication failed"));
    const int cipherLength = int(sealed.size()) - CryptoUtil::kTagLength;
    QByteArray tag = sealed.right(CryptoUtil::kTagLength);
    QByteArray out(cipherLength, Qt::Uninitialized);
    auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
    int len = 0;
    int total = 0;
    // A new nonce restarts the context with the key already set.
    bool ok = EVP_DecryptInit_ex(m_context, nullptr, nullptr, nullptr, bytesOf(pieces.nonce)) == 1;
    if (ok && cipherLength > 0) {
        ok = EVP_DecryptUpdate(m_context, outBytes, &len, bytesOf(sealed), cipherLength) == 1;
        total = len;
    }
    // As in aesGcmOpen, the tag goes in before the final call that checks it.
    ok = ok && EVP_CIPHER_CTX_ctrl(m_context, EVP_CTRL_GCM_SET_TAG, CryptoUtil::kTagLength, tag.data()) == 1;
    if (!ok)
        throw LockwrenError(QStringLiteral("Decryption failed"));
    if (EVP_DecryptFinal_ex(m_context, outBytes + total, &len) != 1)
        throw LockwrenError(QStringLiteral("Message authentication failed"));
    out.resize(total + len);
    return out;
}

QString FieldOpener::decrypt(const QString& stored) {
    return Utf8Text::decode(open(QByteArrayView(stored.toLatin1())));
}

// Works on bytes from end to end, sparing the conversions to and from QString that decrypt needs.
QByteArray FieldOpener::decryptUtf8(QByteArrayView stored) {
    return Utf8Text::valid(open(stored));
}

FieldSealer::FieldSealer(const QByteArray& key) : m_key(key) {
    if (key.size() != 32)
        return; // every encrypt fails as encryptWithKey does
    m_context = EVP_CIPHER_CTX_new();
    // Keyed once without a nonce, as in FieldOpener; a null context sends encrypt() to
    // encryptWithKey.
    if (m_context && EVP_EncryptInit_ex(m_context, EVP_aes_256_gcm(), nullptr, bytesOf(key), nullptr) != 1) {
        EVP_CIPHER_CTX_free(m_context);
        m_context = nullptr;
    }
}

FieldSealer::~FieldSealer() {
    EVP_CIPHER_CTX_free(m_context);
}

// The caller supplies the nonce and must use a different one for each text under this key. Calls
// share one context, so they must not overlap.
QString FieldSealer::encrypt(const QString& plain, const QByteArray& nonce) {
    // Only the usual nonce length reuses the context; anything else takes the general path.
    if (!m_context || nonce.size() != CryptoUtil::kNonceLength)
        return CryptoUtil::encryptWithKey(plain, m_key, nonce);
    const QByteArray bytes = plain.toUtf8();
    QByteArray out(bytes.size() + CryptoUtil::kTagLength, Qt::Uninitialized);
    auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
    int len = 0;
    int total = 0;
    // A new nonce restarts the context with the key already set.
    bool ok = EVP_EncryptInit_ex(m_context, nullptr, nullptr, nullptr, bytesOf(nonce)) == 1;
    if (ok && !bytes.isEmpty()) {
        ok = EVP_EncryptUpdate(m_context, outBytes, &len, bytesOf(bytes), int(bytes.size())) == 1;
        total = len;
    }
    ok = ok && EVP_EncryptFinal_ex(m_context, outBytes + total, &len) == 1;
    total += len;
    ok = ok &&
         EVP_CIPHER_CTX_ctrl(m_context, EVP_CTRL_GCM_GET_TAG, CryptoUtil::kTagLength, outBytes + total) == 1;
    if (!ok)
        throw LockwrenError(QStringLiteral("Encryption failed"));
    // The final call adds no bytes in GCM, so total is still the length of the text and the tag
    // ends the array.
    out.resize(total + CryptoUtil::kTagLength);
    return joinStored(nonce, out);
}
