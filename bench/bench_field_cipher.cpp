// encrypt and decrypt of one field, each including its read of the device key from the keychain,
// compared with the cipher alone. Needs a Secret Service; on a machine without a desktop session run
//   tests/harness/run_isolated.sh offscreen build/bin/bench_field_cipher [fields]
#include "utils/crypto_util.h"
#include "utils/device_key.h"
#include "utils/secure_random.h"

#include "support/await.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

namespace {
// Four series of timings are gathered, one sample per field, in microseconds. The first two go
// through the calls that fetch the device key themselves, and decryption works on the texts the
// encryption loop stored. The last two use a key fetched once beforehand, so the gap between the
// pairs is the cost of the key reads. The function here sorts its own copy of a series and needs
// at least one sample.
void report(const char* what, QList<double> micros) {
    std::sort(micros.begin(), micros.end());
    double sum = 0;
    for (double m : micros)
        sum += m;
    // With 200 samples the median is index 100 and p95 is index 190, the 191st smallest.
    std::printf("%-28s mean %9.1f us  median %9.1f us  p95 %9.1f us  (%lld fields)\n", what,
                sum / micros.size(), micros[micros.size() / 2], micros[int(micros.size() * 0.95)],
                static_cast<long long>(micros.size()));
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int fields = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;
    const QString plain = QStringLiteral("correct horse battery staple 密码");
    try {
        // Creating the key up front keeps that cost out of the first encrypt sample, and turns a
        // missing keychain into an early exit.
        await(DeviceKeyManager::getOrCreateKey());
    } catch (const std::exception& e) {
        std::printf("no keychain: %s\n", e.what());
        return 1;
    }

    QList<double> encryptTimes, decryptTimes, sealTimes, openTimes;
    QStringList stored;
    for (int i = 0; i < fields; ++i) {
        QElapsedTimer timer;
        timer.start();
        stored << await(CryptoUtil::encrypt(plain));
        encryptTimes << timer.nsecsElapsed() / 1e3;
    }
    for (const QString& text : stored) {
        QElapsedTimer timer;
        timer.start();
        await(CryptoUtil::decrypt(text));
        decryptTimes << timer.nsecsElapsed() / 1e3;
    }
    const QByteArray key = *await(DeviceKeyManager::getKey());
    for (int i = 0; i < fields; ++i) {
        QElapsedTimer timer;
        timer.start();
        // Drawing the nonce is inside the timed part, so this sample is slightly more than the
        // cipher.
        const QString text =
            CryptoUtil::encryptWithKey(plain, key, SecureRandom::bytes(CryptoUtil::kNonceLength));
        sealTimes << timer.nsecsElapsed() / 1e3;
        timer.restart();
        CryptoUtil::decryptWithKey(text, key);
        openTimes << timer.nsecsElapsed() / 1e3;
    }
    report("encrypt (with keychain)", encryptTimes);
    report("decrypt (with keychain)", decryptTimes);
    report("cipher only, encrypt", sealTimes);
    report("cipher only, decrypt", openTimes);
    return 0;
}
