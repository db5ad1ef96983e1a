#pragma once

#include <QString>

// Reading a one-time secret out of what an authenticator QR code holds. Authenticator codes carry
// an "otpauth://totp/label?secret=...&..." address; only its secret belongs in the secret field.
// Codes we cannot compute (counter based, other algorithms, digits or periods, or the batch
// "otpauth-migration://" export) are refused instead of giving wrong codes.
namespace OtpauthUri {

struct Extraction {
    enum class Kind {
        Unchanged, // not an authenticator address: use the text as it is
        Secret,    // an address we can use: text is its secret, percent-decoded
        Refused,   // an address we cannot use: text is the message to show
    };
    Kind kind = Kind::Unchanged;
    QString text;
};

// Looks at text with its surrounding white space removed; any other text comes back unchanged.
Extraction extract(const QString& text);

} // namespace OtpauthUri
