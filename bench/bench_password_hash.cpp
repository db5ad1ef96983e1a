// Master password hashing at the stored iteration count, side by side with OpenSSL's own PBKDF2 at
// the same parameters. The ratio is the figure to watch (goal: at most 1.05).
#include "utils/main_password_hash.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
constexpr int kRounds = 7;

// Fastest of several runs, in milliseconds: the least disturbed by other work on the machine.
double fastest(const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < kRounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return *std::min_element(times.begin(), times.end());
}

void opensslPbkdf2(const QByteArray& password, const QByteArray& salt) {
    unsigned char key[PasswordHash::kKeyLength];
    PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                      reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                      PasswordHash::kIterations, EVP_sha256(), sizeof key, key);
}
} // namespace

int main() {
    const QString password = QStringLiteral("correct horse battery staple 密码");
    const QByteArray utf8 = password.toUtf8();
    const QByteArray salt = PasswordHash::_randomBytes();
    const QString stored = PasswordHash::hash(password);

    volatile bool sink = false;
    const double reference = fastest([&] { opensslPbkdf2(utf8, salt); });
    const double hashMs = fastest([&] { sink = !PasswordHash::hash(password).isEmpty(); });
    const double verifyMs = fastest([&] { sink = PasswordHash::verify(password, stored); });
    (void)sink;

    std::printf("PBKDF2-HMAC-SHA256, %d iterations, 32-byte key, fastest of %d runs\n",
                PasswordHash::kIterations, kRounds);
    std::printf("  OpenSSL PKCS5_PBKDF2_HMAC  %8.1f ms\n", reference);
    std::printf("  PasswordHash::hash         %8.1f ms   ratio %.3f\n", hashMs, hashMs / reference);
    std::printf("  PasswordHash::verify       %8.1f ms   ratio %.3f\n", verifyMs, verifyMs / reference);
    std::printf("  goal: ratio <= 1.05\n");
    return 0;
}
