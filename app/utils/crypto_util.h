#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

struct evp_cipher_ctx_st;

// Field cipher: "v1:" + Base64(12-byte nonce) + ":" + Base64(ciphertext + 16-byte tag), AES-256-GCM
// under the device key, no associated data. Every call reads the key from the secret store.
class CryptoUtil {
public:
    static QCoro::Task<QString> encrypt(QString plain);
    static QCoro::Task<QString> decrypt(QString stored);
    // The plain text when decrypt succeeds, otherwise the input unchanged. Never fails.
    static QCoro::Task<QString> safeDecrypt(QString stored);

    // The pure cipher steps, with an explicit key and nonce (benchmarks, tests, known answers).
    static QString encryptWithKey(const QString& plain, const QByteArray& key, const QByteArray& nonce);
    static QString decryptWithKey(const QString& stored, const QByteArray& key);

    // Raw AES-256-GCM: returns ciphertext with the tag appended / the plaintext. Throws LockwrenError.
    static QByteArray aesGcmSeal(const QByteArray& key, const QByteArray& nonce, const QByteArray& plain);
    static QByteArray aesGcmOpen(const QByteArray& key, const QByteArray& nonce, const QByteArray& sealed);

    static constexpr int kNonceLength = 12;
    static constexpr int kTagLength = 16;
};

// Decrypts many field texts under one key, as CryptoUtil::decryptWithKey does, with one cipher
// context whose key schedule is set up once (a bulk export opens every password of the vault).
class FieldOpener {
public:
    explicit FieldOpener(const QByteArray& key);
    ~FieldOpener();
    FieldOpener(const FieldOpener&) = delete;
    FieldOpener& operator=(const FieldOpener&) = delete;

    QString decrypt(const QString& stored);
    // The same for a stored text in UTF-8, giving the plain text in (well-formed) UTF-8.
    QByteArray decryptUtf8(QByteArrayView stored);

private:
    QByteArray open(QByteArrayView stored);

    QByteArray m_key;
    evp_cipher_ctx_st* m_context = nullptr;
};

// Encrypts many field texts under one key, as CryptoUtil::encryptWithKey does, with one cipher
// context whose key schedule is set up once (a bulk import seals every password it reads).
class FieldSealer {
public:
    explicit FieldSealer(const QByteArray& key);
    ~FieldSealer();
    FieldSealer(const FieldSealer&) = delete;
    FieldSealer& operator=(const FieldSealer&) = delete;

    QString encrypt(const QString& plain, const QByteArray& nonce);

private:
    QByteArray m_key;
    evp_cipher_ctx_st* m_context = nullptr;
};
