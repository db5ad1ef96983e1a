#include "utils/totp.h"

#include "base/console.h"
#include "base/lockwren_error.h"
#include "core/new_dll/scanwick.h"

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
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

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

// What the worker thread makes of an image file: its grey buffer, or why there is none.
struct GreyPicture {
    QByteArray grey;
    int width = 0;
    int height = 0;
    bool isImage = false;
    QString error; // the file could not be read, or the image not reduced to grey
};

// (red + green + blue) / 3, rounded down, of count pixels; alpha is ignored.
void greyRow(const QRgb* in, uchar* out, int count) {
    int x = 0;
#if defined(__SSE2__) || defined(_M_X64)
    // Sixteen pixels a step: the sum of the three channels in 32-bit lanes, packed to 16 bits, then
    // divided by 3 as (sum * 0xAAAB) >> 17, which is exact for every sum up to 765.
    const __m128i low = _mm_set1_epi32(0xFF);
    const __m128i third = _mm_set1_epi16(short(0xAAAB));
    auto sums = [low](const QRgb* pixels) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
        return _mm_add_epi32(_mm_add_epi32(_mm_and_si128(p, low), _mm_and_si128(_mm_srli_epi32(p, 8), low)),
                             _mm_and_si128(_mm_srli_epi32(p, 16), low));
    };
    for (; x + 16 <= count; x += 16) {
        const __m128i first = _mm_packs_epi32(sums(in + x), sums(in + x + 4));
        const __m128i second = _mm_packs_epi32(sums(in + x + 8), sums(in + x + 12));
        const __m128i greyFirst = _mm_srli_epi16(_mm_mulhi_epu16(first, third), 1);
        const __m128i greySecond = _mm_srli_epi16(_mm_mulhi_epu16(second, third), 1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(greyFirst, greySecond));
    }
#endif
    for (; x < count; ++x)
        out[x] = uchar((qRed(in[x]) + qGreen(in[x]) + qBlue(in[x])) / 3);
}

// The common picture types by their leading bytes. Naming the type lets the reader load just that
// plug-in; asking every installed plug-in whether it can read the bytes costs more than greying.
QByteArray formatBySignature(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return "jpeg";
    if (bytes.startsWith("\x89PNG\r\n\x1A\n"))
        return "png";
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return "gif";
    if (bytes.startsWith("BM"))
        return "bmp";
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return "webp";
    return {};
}

// The first frame of the image in the bytes, recognised by content; none when it is no image.
std::optional<QImage> firstFrame(QByteArray bytes) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    auto read = [&buffer](const QByteArray& format) -> std::optional<QImage> {
        buffer.seek(0);
        QImageReader reader(&buffer, format);
        // Without a known signature every plug-in is asked, whatever the bytes claim to be.
        reader.setDecideFormatFromContent(format.isEmpty());
        QImage image;
        if (!reader.canRead() || !reader.read(&image) || image.isNull())
            return std::nullopt;
        return image;
    };
    const QByteArray format = formatBySignature(bytes);
    if (!format.isEmpty()) {
        if (std::optional<QImage> image = read(format))
            return image;
    }
    return read(QByteArray());
}

// Reads, decodes and greys the file in one go; each step's input is released before the next
// step's output grows, so at most the decoded picture and its grey buffer exist at once.
GreyPicture readGreyPicture(const QString& path) {
    GreyPicture picture;
    QByteArray bytes;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            picture.error = file.errorString();
            return picture;
        }
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            picture.error = file.errorString();
            return picture;
        }
    }
    std::optional<QImage> image = firstFrame(std::move(bytes));
    if (!image)
        return picture;
    picture.isImage = true;
    picture.width = image->width();
    picture.height = image->height();
    try {
        picture.grey = TotpUtil::_greyBuffer(*image);
    } catch (const std::exception& e) {
        picture.error = errorText(e);
    }
    return picture;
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

QString TotpUtil::secretProblem(const QString& secret) {
    if (secret.isEmpty())
        return {};
    QString compact;
    for (const QChar c : secret) {
        if (!c.isSpace())
            compact.append(c);
    }
    qsizetype end = compact.size();
    while (end > 0 && compact.at(end - 1) == QLatin1Char('='))
        --end;
    compact.truncate(end);
    for (const QChar c : std::as_const(compact)) {
        if (!kAlphabet.contains(c))
            return QStringLiteral("密钥不是有效的 Base32 格式，只能包含字母 A-Z 和数字 2-7");
    }
    if (compact.size() * 5 / 8 < kMinimumSecretBytes)
        return QStringLiteral("密钥太短，至少需要 16 个 Base32 字符");
    return {};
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

QByteArray TotpUtil::_greyBuffer(const QImage& image) {
    if (image.isNull())
        throw LockwrenError(QStringLiteral("Image could not be converted"));
    const int width = image.width();
    const int height = image.height();
    QByteArray grey(qsizetype(width) * qsizetype(height), Qt::Uninitialized);
    auto* out = reinterpret_cast<uchar*>(grey.data());
    auto average = [](QRgb pixel) { return uchar((qRed(pixel) + qGreen(pixel) + qBlue(pixel)) / 3); };

    // The formats decoders give are read as they are, without a converted copy of the picture.
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32: // not premultiplied: transparent pixels keep their stored colour
        for (int y = 0; y < height; ++y) {
            greyRow(reinterpret_cast<const QRgb*>(image.constScanLine(y)), out, width);
            out += width;
        }
        return grey;
    case QImage::Format_Grayscale8: // r = g = b
        for (int y = 0; y < height; ++y) {
            std::memcpy(out, image.constScanLine(y), size_t(width));
            out += width;
        }
        return grey;
    case QImage::Format_Indexed8: {
        const QList<QRgb> table = image.colorTable();
        for (int y = 0; y < height; ++y) {
            const uchar* line = image.constScanLine(y);
            for (int x = 0; x < width; ++x)
                *out++ = line[x] < table.size() ? average(table.at(line[x])) : 0;
        }
        return grey;
    }
    default:
        break;
    }
    // Anything else (16 bits per channel, premultiplied, packed formats) is converted a band of
    // rows at a time, so no second full-size copy exists.
    constexpr int kBand = 64;
    for (int top = 0; top < height; top += kBand) {
        const int rows = qMin(kBand, height - top);
        const QImage band = image.copy(0, top, width, rows).convertToFormat(QImage::Format_ARGB32);
        if (band.isNull())
            throw LockwrenError(QStringLiteral("Image could not be converted"));
        for (int y = 0; y < rows; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(band.constScanLine(y));
            for (int x = 0; x < width; ++x)
                *out++ = average(line[x]);
        }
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
        // Reading, decoding and greying run on a worker thread; the native call stays on this one.
        const GreyPicture picture = co_await QtConcurrent::run(readGreyPicture, path);
        if (!picture.error.isEmpty())
            throw LockwrenError(picture.error);
        if (!picture.isImage)
            co_return std::nullopt;
        co_return zxing().decode(picture.grey, picture.width, picture.height);
    } catch (const std::exception& e) {
        Console::line(QStringLiteral("TOTP 二维码解码失败: ") + errorText(e));
    } catch (...) {
        Console::line(QStringLiteral("TOTP 二维码解码失败: unknown error"));
    }
    co_return std::nullopt;
}
