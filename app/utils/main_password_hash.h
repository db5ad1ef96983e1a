#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

// Master password hash text: "pbkdf2$<iterations>$<salt>$<key>", salt and key in padded Base64url,
// PBKDF2-HMAC-SHA256 over the password's UTF-8 bytes. The password itself is never stored.
class PasswordHash {
public:
    static constexpr int kIterations = 210000;
    static constexpr int kSaltLength = 24;
    static constexpr int kKeyLength = 32;
    // Stored texts beyond these limits verify as false without being computed: a tampered count or
    // key piece must not keep a thread busy for hours.
    static constexpr int kMaxStoredIterations = 10'000'000;
    static constexpr int kMaxStoredKeyLength = 64;

    // A new hash text with a fresh salt. Throws LockwrenError only if the random source fails.
    static QString hash(const QString& password);
    // True when password matches stored; every malformed stored text gives false. Never throws.
    static bool verify(const QString& password, const QString& stored);

    // The same two operations on threads of their own (not the shared pool, which painting and file
    // work need), so the user interface keeps running while the iterations are computed.
    static QCoro::Task<QString> hashAsync(QString password);
    static QCoro::Task<bool> verifyAsync(QString password, QString stored);
    // Makes every running or queued asynchronous hash give up at once (verify gives false, hash
    // throws); later ones run normally. Runs by itself when the application quits, so the program
    // can end while a hash is being computed.
    static void cancelRunning();

    // PBKDF2 (RFC 8018) with HMAC-SHA256 keyed by the password's UTF-8 bytes. Throws LockwrenError
    // for an iteration count below 1, a negative length, or a failure of the crypto library.
    static QByteArray _pbkdf2(const QString& password, const QByteArray& salt, int iterations, int length);
    // The block number as four bytes, most significant first.
    static QByteArray _int32be(quint32 block);
    static QByteArray _randomBytes();
    // pieces: the stored text split at "$" (the scheme piece already checked).
    static bool _verifyPBKDF2(const QString& password, const QStringList& pieces);
};
