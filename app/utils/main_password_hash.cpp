#include "utils/main_password_hash.h"

#include "base/lockwren_error.h"
#include "utils/secure_random.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtConcurrent>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>

namespace {
const QString kScheme = QStringLiteral("pbkdf2");
constexpr int kDigestLength = 32; // HMAC-SHA256

// Asked between iterations; true makes the derivation give up.
using Cancelled = std::function<bool()>;

// Raised inside a job that was told to give up; never leaves this file.
struct HashCancelled {};

// Bumped by cancelRunning(): a job whose generation is older gives up.
std::atomic<quint64> cancelGeneration{0};

// The hashing jobs' own threads. At exit, running jobs are told to give up and awaited before the
// crypto library tears itself down (it is initialised first, so its exit handler runs after ours).
class HashThreads {
public:
    HashThreads() {
        OPENSSL_init_crypto(0, nullptr);
        m_pool.setMaxThreadCount(2);
        m_pool.setObjectName(QStringLiteral("PasswordHash"));
    }
    ~HashThreads() {
        PasswordHash::cancelRunning();
        m_pool.waitForDone();
    }
    QThreadPool& pool() { return m_pool; }

private:
    QThreadPool m_pool;
};

QThreadPool& hashPool() {
    static HashThreads threads;
    static const bool hooked = [] {
        // Quitting cancels running hashes, so ending the program never waits for one.
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, [] { PasswordHash::cancelRunning(); });
        return true;
    }();
    Q_UNUSED(hooked);
    return threads.pool();
}

// A cancellation check for a job queued now.
Cancelled cancelledSinceNow() {
    const quint64 generation = cancelGeneration.load();
    return [generation] { return cancelGeneration.load(std::memory_order_relaxed) != generation; };
}

struct MacDeleter {
    void operator()(EVP_MAC* mac) const { EVP_MAC_free(mac); }
    void operator()(EVP_MAC_CTX* ctx) const { EVP_MAC_CTX_free(ctx); }
};

// PBKDF2 (RFC 8018) with HMAC-SHA256: T_i = U_1 ^ ... ^ U_c, U_1 = HMAC(salt || INT(i)),
// U_j = HMAC(U_j-1). The keyed HMAC state is set up once and restarted for every U.
QByteArray derive(const QByteArray& secret, const QByteArray& salt, int iterations, int length,
                  const Cancelled& cancelled) {
    const std::unique_ptr<EVP_MAC, MacDeleter> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    const std::unique_ptr<EVP_MAC_CTX, MacDeleter> ctx(mac ? EVP_MAC_CTX_new(mac.get()) : nullptr);
    char digestName[] = "SHA256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
                                 OSSL_PARAM_construct_end()};
    static const unsigned char emptyKey = 0;
    const auto* key =
        secret.isEmpty() ? &emptyKey : reinterpret_cast<const unsigned char*>(secret.constData());
    if (!ctx || EVP_MAC_init(ctx.get(), key, size_t(secret.size()), params) != 1)
        throw LockwrenError(QStringLiteral("PBKDF2 failed"));

    unsigned char u[kDigestLength];
    unsigned char t[kDigestLength];
    size_t written = 0;
    auto mac1 = [&](const unsigned char* first, size_t firstSize, const unsigned char* second,
                    size_t secondSize) {
        if (EVP_MAC_init(ctx.get(), nullptr, 0, nullptr) != 1 ||
            EVP_MAC_update(ctx.get(), first, firstSize) != 1 ||
            (second && EVP_MAC_update(ctx.get(), second, secondSize) != 1) ||
            EVP_MAC_final(ctx.get(), u, &written, sizeof u) != 1 || written != sizeof u)
            throw LockwrenError(QStringLiteral("PBKDF2 failed"));
    };
    QByteArray out(length, Qt::Uninitialized);
    int offset = 0;
    try {
        for (quint32 block = 1; offset < length; ++block) {
            const QByteArray index = PasswordHash::_int32be(block);
            mac1(reinterpret_cast<const unsigned char*>(salt.constData()), size_t(salt.size()),
                 reinterpret_cast<const unsigned char*>(index.constData()), size_t(index.size()));
            std::memcpy(t, u, sizeof t);
            for (int i = 1; i < iterations; ++i) {
                if ((i & 1023) == 0 && cancelled && cancelled())
                    throw HashCancelled{};
                mac1(u, sizeof u, nullptr, 0);
                for (int k = 0; k < kDigestLength; ++k)
                    t[k] ^= u[k];
            }
            const int take = std::min(kDigestLength, length - offset);
            std::memcpy(out.data() + offset, t, size_t(take));
            offset += take;
        }
    } catch (...) {
        OPENSSL_cleanse(u, sizeof u);
        OPENSSL_cleanse(t, sizeof t);
        throw;
    }
    OPENSSL_cleanse(u, sizeof u);
    OPENSSL_cleanse(t, sizeof t);
    return out;
}

QByteArray checkedDerive(const QString& password, const QByteArray& salt, int iterations, int length,
                         const Cancelled& cancelled) {
    if (iterations < 1)
        throw LockwrenError(QStringLiteral("PBKDF2 iteration count must be at least 1"));
    if (length < 0)
        throw LockwrenError(QStringLiteral("PBKDF2 key length must not be negative"));
    QByteArray secret = password.toUtf8();
    try {
        QByteArray key = derive(secret, salt, iterations, length, cancelled);
        OPENSSL_cleanse(secret.data(), size_t(secret.size()));
        return key;
    } catch (...) {
        OPENSSL_cleanse(secret.data(), size_t(secret.size()));
        throw;
    }
}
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

namespace {
QString hashWith(const QString& password, const Cancelled& cancelled) {
    const QByteArray salt = PasswordHash::_randomBytes();
    const QByteArray key =
        checkedDerive(password, salt, PasswordHash::kIterations, PasswordHash::kKeyLength, cancelled);
    return kScheme + kSeparator + QString::number(PasswordHash::kIterations) + kSeparator + base64Url(salt) +
           kSeparator + base64Url(key);
}

bool verifyPiecesWith(const QString& password, const QStringList& pieces, const Cancelled& cancelled) {
    if (pieces.size() != 4)
        return false;
    const std::optional<int> iterations = decimalCount(pieces.at(1));
    const std::optional<QByteArray> salt = decodeBase64Url(pieces.at(2));
    const std::optional<QByteArray> expected = decodeBase64Url(pieces.at(3));
    if (!iterations || !salt || !expected || expected->isEmpty())
        return false;
    if (*iterations > PasswordHash::kMaxStoredIterations ||
        expected->size() > PasswordHash::kMaxStoredKeyLength)
        return false;
    // The stored count is used, so hashes written with another count still verify.
    const QByteArray derived = checkedDerive(password, *salt, *iterations, int(expected->size()), cancelled);
    if (derived.size() != expected->size())
        return false;
    // No early exit: the time taken does not depend on where the first differing byte is.
    unsigned char difference = 0;
    for (qsizetype k = 0; k < expected->size(); ++k)
        difference |= static_cast<unsigned char>(expected->at(k) ^ derived.at(k));
    return difference == 0;
}

bool verifyWith(const QString& password, const QString& stored, const Cancelled& cancelled) {
    try {
        const QStringList pieces = stored.split(kSeparator);
        if (pieces.first() != kScheme)
            return false;
        return verifyPiecesWith(password, pieces, cancelled);
    } catch (...) {
        return false;
    }
}
} // namespace

QString PasswordHash::hash(const QString& password) {
    return hashWith(password, {});
}

bool PasswordHash::verify(const QString& password, const QString& stored) {
    return verifyWith(password, stored, {});
}

void PasswordHash::cancelRunning() {
    cancelGeneration.fetch_add(1);
}

QCoro::Task<QString> PasswordHash::hashAsync(QString password) {
    struct Outcome {
        QString hash;
        std::optional<QString> error;
    };
    // The error travels back as text so it is rethrown here as our own error type. (The job is a
    // local: GCC 12 destroys a capturing lambda written inside a co_await expression twice.)
    auto job = [password, cancelled = cancelledSinceNow()]() -> Outcome {
        try {
            return {hashWith(password, cancelled), std::nullopt};
        } catch (const std::exception& e) {
            return {QString(), errorText(e)};
        } catch (const HashCancelled&) {
            return {QString(), QStringLiteral("PBKDF2 cancelled")};
        }
    };
    const Outcome out = co_await QtConcurrent::run(&hashPool(), std::move(job));
    if (out.error)
        throw LockwrenError(*out.error);
    co_return out.hash;
}

QCoro::Task<bool> PasswordHash::verifyAsync(QString password, QString stored) {
    auto job = [password, stored, cancelled = cancelledSinceNow()] {
        return verifyWith(password, stored, cancelled);
    };
    co_return co_await QtConcurrent::run(&hashPool(), std::move(job));
}

QByteArray PasswordHash::_pbkdf2(const QString& password, const QByteArray& salt, int iterations,
                                 int length) {
    return checkedDerive(password, salt, iterations, length, {});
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
    return verifyPiecesWith(password, pieces, {});
}
