#include "utils/totp.h"

#include "core/new_dll/scanwick.h"
#include "utils/console.h"
#include "utils/lockwren_error.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QtConcurrent>

#include <QCoroFuture>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>

std::unique_ptr<Scanwick> TotpUtil::_zxing;

namespace {
const QString kZeroCode = QStringLiteral("000000");
const QLatin1StringView kAlphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567");
constexpr qint64 kStepSeconds = 30;

qint64 floorDiv(qint64 value, qint64 divisor) {
    qint64 quotient = value / divisor;
    if (value % divisor != 0 && value < 0)
        --quotient;
    return quotient;
}

struct FileRead {
    QByteArray bytes;
    QString error;
};

FileRead readWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, file.errorString()};
    FileRead read{file.readAll(), {}};
    if (file.error() != QFileDevice::NoError)
        read.error = file.errorString();
    return read;
}

// The first frame of the image in the bytes, recognised by content; none when it is no image.
std::optional<QImage> firstFrame(QByteArray bytes) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    QImage image;
    if (!reader.canRead() || !reader.read(&image) || image.isNull())
        return std::nullopt;
    return image;
}
} // namespace

QString TotpUtil::calculateTotp(const QString& secret) {
    return _calculateTotpAt(secret, QDateTime::currentMSecsSinceEpoch());
}

QString TotpUtil::_calculateTotpAt(const QString& secret, qint64 unixMilliseconds) {
    try {
        const QByteArray key = _base32Decode(secret);
        if (key.isEmpty())
            return kZeroCode;

        const qint64 counter = floorDiv(floorDiv(unixMilliseconds, 1000), kStepSeconds);
        std::array<unsigned char, 8> message{};
        for (int i = 7, shift = 0; i >= 0; --i, shift += 8)
            message[size_t(i)] = static_cast<unsigned char>(quint64(counter) >> shift);

        std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
        unsigned int digestLength = 0;
        if (!HMAC(EVP_sha1(), key.constData(), int(key.size()), message.data(), message.size(), digest.data(),
                  &digestLength) ||
            digestLength != 20)
            throw LockwrenError(QStringLiteral("HMAC-SHA1 failed"));

        const unsigned offset = digest[19] & 0x0F;
        const quint32 value = (quint32(digest[offset] & 0x7F) << 24) | (quint32(digest[offset + 1]) << 16) |
                              (quint32(digest[offset + 2]) << 8) | quint32(digest[offset + 3]);
        return QStringLiteral("%1").arg(value % 1000000, 6, 10, QLatin1Char('0'));
    } catch (const std::exception& e) {
        Console::line(QStringLiteral("TOTP 计算失败: ") + errorText(e));
    } catch (...) {
        Console::line(QStringLiteral("TOTP 计算失败: unknown error"));
    }
    return kZeroCode;
}

QByteArray TotpUtil::_base32Decode(const QString& text) {
    QString cleaned = text;
    cleaned.remove(QLatin1Char('='));
    cleaned = cleaned.toUpper().trimmed();

    QByteArray bytes;
    quint32 bits = 0;
    int bitCount = 0;
    for (const QChar c : std::as_const(cleaned)) {
        const qsizetype value = kAlphabet.indexOf(c);
        if (value < 0)
            continue;
        bits = (bits << 5) | quint32(value);
        bitCount += 5;
        if (bitCount >= 8) {
            bitCount -= 8;
            bytes.append(char((bits >> bitCount) & 0xFF));
        }
    }
    return bytes;
}

QByteArray TotpUtil::_greyBuffer(const QImage& source) {
    // A non-premultiplied format: fully transparent pixels keep the colour they store.
    const QImage image =
        source.format() == QImage::Format_ARGB32 ? source : source.convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        throw LockwrenError(QStringLiteral("Image could not be converted"));

    const int width = image.width();
    const int height = image.height();
    QByteArray grey(qsizetype(width) * qsizetype(height), Qt::Uninitialized);
    auto* out = reinterpret_cast<uchar*>(grey.data());
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            *out++ = uchar((qRed(line[x]) + qGreen(line[x]) + qBlue(line[x])) / 3);
    }
    return grey;
}

void TotpUtil::_resetZxingForTests() {
    _zxing.reset();
}

Scanwick& TotpUtil::zxing() {
    // Created at the first decode; a failed load is tried again at the next one.
    if (!_zxing)
        _zxing = std::make_unique<Scanwick>();
    return *_zxing;
}

QCoro::Task<std::optional<QString>> TotpUtil::decodeQr(QString path) {
    try {
        const FileRead read = co_await QtConcurrent::run(readWholeFile, path);
        if (!read.error.isEmpty())
            throw LockwrenError(read.error);
        const std::optional<QImage> image = firstFrame(read.bytes);
        if (!image)
            co_return std::nullopt;
        const QByteArray grey = _greyBuffer(*image);
        co_return zxing().decode(grey, image->width(), image->height());
    } catch (const std::exception& e) {
        Console::line(QStringLiteral("TOTP 二维码解码失败: ") + errorText(e));
    } catch (...) {
        Console::line(QStringLiteral("TOTP 二维码解码失败: unknown error"));
    }
    co_return std::nullopt;
}
