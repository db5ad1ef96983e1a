#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class QImage;
class Scanwick;

// Six-digit TOTP codes (HMAC-SHA1, 30-second steps from the Unix epoch) and reading a secret from
// a QR-code picture.
class TotpUtil {
public:
    // The code for the current time. Never fails: every failure gives "000000".
    static QString calculateTotp(const QString& secret);

    // The fewest key bytes a secret may give: shorter keys are guessable (RFC 4226 asks for 16).
    static constexpr int kMinimumSecretBytes = 10;
    // Why a secret as saved (trimmed, upper case) cannot give codes, or empty when it can: it must be
    // Base32 (A-Z and 2-7, white space between groups, "=" padding at its end) and decode to at
    // least kMinimumSecretBytes. An empty secret is no problem: it unbinds.
    static QString secretProblem(const QString& secret);

    // The text of the QR code in an image file, or none. Never fails.
    static QCoro::Task<std::optional<QString>> decodeQr(QString path);

    // The code at a given time, in milliseconds since the Unix epoch.
    static QString _calculateTotpAt(const QString& secret, qint64 unixMilliseconds);
    // Lenient Base32: characters outside the alphabet are skipped, a last partial byte is dropped.
    static QByteArray _base32Decode(const QString& text);
    // One byte per pixel, grey = (r + g + b) / 3 from the stored 8-bit channels; alpha is ignored.
    static QByteArray _greyBuffer(const QImage& image);
    // Forgets the loaded binding so that the next decode creates it again.
    static void _resetZxingForTests();

private:
    static Scanwick& zxing();
    static std::unique_ptr<Scanwick> _zxing;
};
