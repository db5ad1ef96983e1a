#include "utils/main_password_hash.h"

#include "utils/lockwren_error.h"
#include "utils/secure_random.h"

#include <QCoroFuture>
#include <QRegularExpression>
#include <QtConcurrent>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace {
const QString kScheme = QStringLiteral("pbkdf2");
const QLatin1Char kSeparator('$');

QString base64Url(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
}

// Padded Base64url only: a length that is a multiple of four, the URL-safe alphabet, and at most two
// "=" at the end. Qt's decoder alone would also take unpadded text.
std::optional<QByteArray> decodeBase64Url(const QString& text) {
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-]*={0,2}$"));
    if (text.size() % 4 != 0 || !shape.match(text).hasMatch())
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

std::optional<int> decimalCount(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}
} // namespace

QString PasswordHash::hash(const QString& password) {
    const QByteArray salt = _randomBytes();
    const QByteArray key = _pbkdf2(password, salt, kIterations, kKeyLength);
    return kScheme + kSeparator + QString::number(kIterations) + kSeparator + base64Url(salt) + kSeparator +
           base64Url(key);
}

bool PasswordHash::verify(const QString& password, const QString& stored) {
    try {
        const QStringList pieces = stored.split(kSeparator);
        if (pieces.first() != kScheme)
            return false;
        return _verifyPBKDF2(password, pieces);
    } catch (...) {
        return false;
    }
}

QCoro::Task<QString> PasswordHash::hashAsync(QString password) {
    struct Outcome {
        QString hash;
        std::optional<QString> error;
    };
    // The error travels back as text so it is rethrown here as our own error type. (The job is a
    // local: GCC 12 destroys a capturing lambda written inside a co_await expression twice.)
    auto job = [password]() -> Outcome {
        try {
            return {hash(password), std::nullopt};
        } catch (const std::exception& e) {
            return {QString(), errorText(e)};
        }
    };
    const Outcome out = co_await QtConcurrent::run(std::move(job));
    if (out.error)
        throw LockwrenError(*out.error);
    co_return out.hash;
}

QCoro::Task<bool> PasswordHash::verifyAsync(QString password, QString stored) {
    auto job = [password, stored] { return verify(password, stored); };
    co_return co_await QtConcurrent::run(std::move(job));
}

QByteArray PasswordHash::_pbkdf2(const QString& password, const QByteArray& salt, int iterations,
                                 int length) {
    if (iterations < 1)
        throw LockwrenError(QStringLiteral("PBKDF2 iteration count must be at least 1"));
    if (length < 0)
        throw LockwrenError(QStringLiteral("PBKDF2 key length must not be negative"));
    QByteArray secret = password.toUtf8();
    QByteArray key(length, Qt::Uninitialized);
    // OpenSSL's PBKDF2 runs exactly the block loop of RFC 8018 (U1 = HMAC(salt || INT(i)), then
    // Uj = HMAC(Uj-1) xor-ed into T); the tests hold it against the test vectors and a plain loop.
    const int ok = length == 0 || PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
                                                    reinterpret_cast<const unsigned char*>(salt.constData()),
                                                    int(salt.size()), iterations, EVP_sha256(), length,
                                                    reinterpret_cast<unsigned char*>(key.data()));
    OPENSSL_cleanse(secret.data(), size_t(secret.size()));
    if (ok != 1)
        throw LockwrenError(QStringLiteral("PBKDF2 failed"));
    return key;
}

QByteArray PasswordHash::_int32be(quint32 block) {
    QByteArray bytes(4, '\0');
    bytes[0] = char((block >> 24) & 0xFF);
    bytes[1] = char((block >> 16) & 0xFF);
    bytes[2] = char((block >> 8) & 0xFF);
    bytes[3] = char(block & 0xFF);
    return bytes;
}

QByteArray PasswordHash::_randomBytes() {
    return SecureRandom::bytes(kSaltLength);
}

bool PasswordHash::_verifyPBKDF2(const QString& password, const QStringList& pieces) {
    if (pieces.size() != 4)
        return false;
    const std::optional<int> iterations = decimalCount(pieces.at(1));
    const std::optional<QByteArray> salt = decodeBase64Url(pieces.at(2));
    const std::optional<QByteArray> expected = decodeBase64Url(pieces.at(3));
    if (!iterations || !salt || !expected || expected->isEmpty())
        return false;
    // The stored count is used, so hashes written with another count still verify.
    const QByteArray derived = _pbkdf2(password, *salt, *iterations, int(expected->size()));
    if (derived.size() != expected->size())
        return false;
    // No early exit: the time taken does not depend on where the first differing byte is.
    unsigned char difference = 0;
    for (qsizetype k = 0; k < expected->size(); ++k)
        difference |= static_cast<unsigned char>(expected->at(k) ^ derived.at(k));
    return difference == 0;
}
