#pragma once

#include <QByteArray>
#include <QString>

// One-time code fields of peer exports, held to the rules of the vault's binding: only TOTP with
// SHA1, 6 digits and 30 seconds, and the secret stored trimmed and in upper case.
namespace OneTimeSecret {
struct Reading {
    enum class Kind { None, Secret, Unsupported };
    Kind kind = Kind::None;
    QString text; // the secret, or why it cannot be used
};

// An otpauth:// address or a bare Base32 secret; "" gives None.
Reading fromField(const QString& field);
// Raw key bytes (as KeePass's hex, Base64 or plain forms give them) as a Base32 secret.
QString base32(const QByteArray& key);
} // namespace OneTimeSecret
