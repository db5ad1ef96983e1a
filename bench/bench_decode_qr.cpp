// Figures for QR decoding and TOTP codes:
// - TotpUtil::decodeQr on a 4000 x 3000 photo-like JPEG holding one small QR code, side by side
//   with zxing-cpp's own ZXingReader on the same file (same library, same try-harder search);
// - TotpUtil::calculateTotp calls per second.
#include "core/new_dll/scanwick.h"
#include "utils/totp.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <QCoroTask>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr int kRuns = 5;
const QString kSecretText = QStringLiteral("otpauth://totp/Bench:alice?secret=JBSWY3DPEHPK3PXP&issuer=Bench");

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A noisy, shaded 4000 x 3000 picture with a 6-pixel-per-module QR code somewhere off centre.
bool writePhoto(const QString& qrPath, const QString& photoPath) {
    QImage photo(4000, 3000, QImage::Format_RGB32);
    auto* random = QRandomGenerator::global();
    for (int y = 0; y < photo.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            const int base = 60 + (x * 120) / photo.width() + (y * 60) / photo.height();
            const int noise = int(random->bounded(40)) - 20;
            line[x] = qRgb(std::clamp(base + noise + 20, 0, 255), std::clamp(base + noise, 0, 255),
                           std::clamp(base + noise - 15, 0, 255));
        }
    }
    const QImage code(qrPath);
    if (code.isNull())
        return false;
    QPainter painter(&photo);
    painter.drawImage(2600, 1900, code);
    painter.end();
    return photo.save(photoPath, "JPEG", 90);
}

bool runZxingReader(const QString& path, QString* text) {
    QProcess process;
    process.start(QStringLiteral("ZXingReader"), {QStringLiteral("-format"), QStringLiteral("QRCode"), path});
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return false;
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    *text = output.section(QLatin1Char('\n'), 0, 0);
    return true;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString qrPath = dir.filePath(QStringLiteral("code.png"));
    const QString photoPath = dir.filePath(QStringLiteral("photo.jpg"));
    if (QProcess::execute(QStringLiteral("qrencode"), {QStringLiteral("-s"), QStringLiteral("6"),
                                                       QStringLiteral("-o"), qrPath, kSecretText}) != 0 ||
        !writePhoto(qrPath, photoPath)) {
        std::fprintf(stderr, "could not make the test picture (qrencode missing?)\n");
        return 1;
    }

    std::vector<double> ours;
    std::optional<QString> decoded;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        decoded = QCoro::waitFor(TotpUtil::decodeQr(photoPath));
        ours.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("decodeQr, 4000x3000 JPEG:     %8.1f ms (median of %d)%s\n", median(ours), kRuns,
                decoded == kSecretText ? "" : "  [WRONG RESULT]");

    // The native call alone, on the grey buffer of the same picture.
    const QImage photo(photoPath);
    const QByteArray grey = TotpUtil::_greyBuffer(photo);
    std::vector<double> native;
    const Scanwick scanwick;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        scanwick.decode(grey, photo.width(), photo.height());
        native.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("  of which Scanwick::decode:   %8.1f ms\n", median(native));

    std::vector<double> tool;
    QString toolText;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!runZxingReader(photoPath, &toolText)) {
            std::fprintf(stderr, "ZXingReader failed (zxing-cpp-tools missing?)\n");
            return 1;
        }
        tool.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("ZXingReader -format QRCode:    %8.1f ms (median of %d, whole process)%s\n", median(tool),
                kRuns, toolText.contains(kSecretText) ? "" : "  [WRONG RESULT]");
    std::printf("ratio decodeQr / ZXingReader:  %8.2f\n", median(ours) / median(tool));

    // TOTP codes per second.
    QElapsedTimer timer;
    timer.start();
    qint64 calls = 0;
    qint64 now = QDateTime::currentMSecsSinceEpoch();
    while (timer.elapsed() < 1000) {
        for (int i = 0; i < 1000; ++i)
            TotpUtil::_calculateTotpAt(QStringLiteral("JBSWY3DPEHPK3PXP"), now + calls++ * 30000);
    }
    std::printf("calculateTotp:                 %8.0f calls/s\n",
                double(calls) * 1e9 / double(timer.nsecsElapsed()));
    timer.restart();
    calls = 0;
    while (timer.elapsed() < 1000) {
        for (int i = 0; i < 1000; ++i, ++calls)
            TotpUtil::calculateTotp(QStringLiteral("JBSWY3DPEHPK3PXP"));
    }
    std::printf("calculateTotp (clock read):    %8.0f calls/s\n",
                double(calls) * 1e9 / double(timer.nsecsElapsed()));
    return 0;
}
