// QR decoding of a 4000 x 3000 photo-like JPEG holding one small QR code, whole process against
// whole process: this program in its --decode mode (TotpUtil::decodeQr: read, decode, grey on a
// worker thread, then the scanwick library) against zxing-cpp's own ZXingReader on the same file
// (same library, try-harder search for QR codes). The two run in turn, A B A B ..., each run a
// fresh process; wall time and peak resident memory come from the kernel's accounting of each
// finished process (wait4). Goal: at most 1.1 x the time and 1.3 x the memory of ZXingReader.
// Also: TotpUtil::calculateTotp calls per second.
#include "core/new_dll/scanwick.h"
#include "utils/totp.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QCoroTask>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr int kRuns = 7;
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

struct Run {
    double wallMs = 0;
    double peakMiB = 0;
    QString output;
    bool ok = false;
};

// Starts program with arguments as a process of its own, its output into a file, and takes the
// kernel's figures for it once it has ended.
Run runProcess(const QString& program, const QStringList& arguments, const QString& outputPath) {
    Run run;
    std::vector<QByteArray> storage{program.toLocal8Bit()};
    for (const QString& a : arguments)
        storage.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    const QByteArray out = outputPath.toLocal8Bit();

    QElapsedTimer clock;
    clock.start();
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            dup2(fd, STDOUT_FILENO);
            close(fd);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0)
        return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.wallMs = clock.nsecsElapsed() / 1e6;
    run.peakMiB = usage.ru_maxrss / 1024.0;
    QFile file(outputPath);
    if (file.open(QIODevice::ReadOnly))
        run.output = QString::fromUtf8(file.readAll());
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// The --decode mode: one decode of the file, its text on standard output.
int decodeOnce(const QString& path) {
    const std::optional<QString> text = QCoro::waitFor(TotpUtil::decodeQr(path));
    if (!text)
        return 1;
    std::printf("%s\n", text->toUtf8().constData());
    return 0;
}

void totpFigures() {
    QElapsedTimer timer;
    timer.start();
    qint64 calls = 0;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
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
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc > 2 && QByteArray(argv[1]) == "--decode")
        return decodeOnce(QString::fromLocal8Bit(argv[2]));

    QTemporaryDir dir;
    const QString qrPath = dir.filePath(QStringLiteral("code.png"));
    const QString photoPath = dir.filePath(QStringLiteral("photo.jpg"));
    if (QProcess::execute(QStringLiteral("qrencode"), {QStringLiteral("-s"), QStringLiteral("6"),
                                                       QStringLiteral("-o"), qrPath, kSecretText}) != 0 ||
        !writePhoto(qrPath, photoPath)) {
        std::fprintf(stderr, "could not make the test picture (qrencode missing?)\n");
        return 1;
    }
    const QString reader = QStandardPaths::findExecutable(QStringLiteral("ZXingReader"));
    if (reader.isEmpty()) {
        std::fprintf(stderr, "ZXingReader not found (zxing-cpp-tools missing?)\n");
        return 1;
    }
    const QString self = QCoreApplication::applicationFilePath();
    const QString output = dir.filePath(QStringLiteral("output.txt"));
    const QStringList oursArgs{QStringLiteral("--decode"), photoPath};
    const QStringList toolArgs{QStringLiteral("-format"), QStringLiteral("QRCode"), photoPath};

    // One warm-up of each (files in the page cache), then alternated runs, the order swapped
    // every round.
    runProcess(self, oursArgs, output);
    runProcess(reader, toolArgs, output);
    std::vector<double> oursMs, toolMs, oursMiB, toolMiB, timeRatios, memoryRatios;
    bool oursRight = true, toolRight = true;
    for (int i = 0; i < kRuns; ++i) {
        Run ours, tool;
        if (i % 2 == 0) {
            ours = runProcess(self, oursArgs, output);
            tool = runProcess(reader, toolArgs, output);
        } else {
            tool = runProcess(reader, toolArgs, output);
            ours = runProcess(self, oursArgs, output);
        }
        oursRight = oursRight && ours.ok && ours.output.trimmed() == kSecretText;
        toolRight = toolRight && tool.ok && tool.output.contains(kSecretText);
        oursMs.push_back(ours.wallMs);
        toolMs.push_back(tool.wallMs);
        oursMiB.push_back(ours.peakMiB);
        toolMiB.push_back(tool.peakMiB);
        timeRatios.push_back(ours.wallMs / tool.wallMs);
        memoryRatios.push_back(ours.peakMiB / tool.peakMiB);
    }
    std::printf("QR code in a 4000x3000 JPEG, whole process each, %d alternated runs of each, medians\n",
                kRuns);
    std::printf("                                   wall ms   peak MiB\n");
    std::printf("  lockwren decodeQr (--decode)    %8.1f   %8.1f%s\n", median(oursMs), median(oursMiB),
                oursRight ? "" : "  [WRONG RESULT]");
    std::printf("  ZXingReader -format QRCode      %8.1f   %8.1f%s\n", median(toolMs), median(toolMiB),
                toolRight ? "" : "  [WRONG RESULT]");
    std::printf("  ratio, median of run pairs      %8.2f   %8.2f   (goal <= 1.10 and <= 1.30)\n",
                median(timeRatios), median(memoryRatios));

    // The native call alone, on the grey buffer of the same picture, in this process.
    const QImage photo(photoPath);
    const QByteArray grey = TotpUtil::_greyBuffer(photo);
    std::vector<double> native, greying;
    const Scanwick scanwick;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        const QByteArray again = TotpUtil::_greyBuffer(photo);
        greying.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        scanwick.decode(grey, photo.width(), photo.height());
        native.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("in this process: greying %.1f ms, Scanwick::decode %.1f ms (medians)\n", median(greying),
                median(native));
    totpFigures();
    return 0;
}
