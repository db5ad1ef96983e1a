// Master password hashing at the stored iteration count, three ways on the same password and salt,
// in alternated rounds:
// - Python's hashlib.pbkdf2_hmac, the independent anchor: a separate program, timed inside it;
// - OpenSSL's PKCS5_PBKDF2_HMAC called directly, the library our code calls;
// - PasswordHash::_pbkdf2, hash and verify: ours.
// Ours against direct OpenSSL is the wrapper's overhead (goal: at most 1.05); ours against
// Python tells how the whole compares with a common independent implementation.
#include "utils/main_password_hash.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
// Every round runs the five measurements once, one after another, so a slow spell of the machine
// touches all series and not just one. A single Python child serves all rounds and times itself,
// while the C++ work is timed around a callback. The three plain derivations share password, salt
// and iteration count, and their keys are compared each round, which shows that the same work was
// timed.
constexpr int kRounds = 7;

// Runs in python3: for every line "go" computes the key once and answers "<ms> <key hex>".
const char* const kPythonAnchor = R"(
import hashlib, sys, time
password = bytes.fromhex(sys.argv[1]); salt = bytes.fromhex(sys.argv[2]); n = int(sys.argv[3])
for line in sys.stdin:
    start = time.perf_counter()
    key = hashlib.pbkdf2_hmac("sha256", password, salt, n, 32)
    ms = (time.perf_counter() - start) * 1000
    print("%.3f %s" % (ms, key.hex()), flush=True)
)";

double timeMs(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

QByteArray opensslPbkdf2(const QByteArray& password, const QByteArray& salt) {
    // The Python script asks for 32 bytes outright, so the keys can match only while kKeyLength is
    // 32.
    unsigned char key[PasswordHash::kKeyLength];
    PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                      reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                      PasswordHash::kIterations, EVP_sha256(), sizeof key, key);
    return QByteArray(reinterpret_cast<const char*>(key), sizeof key);
}

// One output row, with one time per round in ms. Both figures need at least one entry.
struct Series {
    const char* label;
    std::vector<double> ms;
    double fastest() const { return *std::min_element(ms.begin(), ms.end()); }
    // Sorts a copy, so the times stay in round order. With 7 rounds it takes index 3, the fourth
    // smallest.
    double median() const {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
};
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QString password = QStringLiteral("correct horse battery staple 密码");
    const QByteArray utf8 = password.toUtf8();
    const QByteArray salt = PasswordHash::_randomBytes();
    // Made before the rounds, so the verify timing holds no hashing of its own setup.
    const QString stored = PasswordHash::hash(password);

    QProcess python;
    // Password and salt travel as hex, so non-ASCII text and raw bytes survive the command line.
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(kPythonAnchor), QString::fromLatin1(utf8.toHex()),
                  QString::fromLatin1(salt.toHex()), QString::number(PasswordHash::kIterations)});
    if (!python.waitForStarted(10000)) {
        std::fprintf(stderr, "python3 could not be started\n");
        return 1;
    }
    // One request and its answer. The time comes from inside the script, without pipe traffic or
    // interpreter start. A malformed answer gives -1 and leaves the key empty, which then shows up
    // as differing keys.
    auto pythonOnce = [&python](QByteArray* key) -> double {
        python.write("go\n");
        // Output may arrive in pieces, so this waits until a whole line is there or a wait fails.
        // The wait also sends the request, as no event loop is running.
        while (!python.canReadLine() && python.waitForReadyRead(60000)) {
        }
        const QList<QByteArray> answer = python.readLine().trimmed().split(' ');
        if (answer.size() != 2)
            return -1;
        *key = QByteArray::fromHex(answer.at(1));
        return answer.at(0).toDouble();
    };

    Series anchor{"Python hashlib.pbkdf2_hmac (anchor)", {}};
    Series direct{"OpenSSL PKCS5_PBKDF2_HMAC, direct", {}};
    Series derive{"PasswordHash::_pbkdf2", {}};
    Series hash{"PasswordHash::hash (new salt)", {}};
    Series verify{"PasswordHash::verify", {}};
    bool sameKeys = true;
    // Writes to a volatile must happen, so the hash and verify results count as used.
    volatile bool sink = false;
    for (int round = 0; round < kRounds; ++round) {
        QByteArray pythonKey, opensslKey, ourKey;
        anchor.ms.push_back(pythonOnce(&pythonKey));
        direct.ms.push_back(timeMs([&] { opensslKey = opensslPbkdf2(utf8, salt); }));
        derive.ms.push_back(timeMs([&] {
            ourKey =
                PasswordHash::_pbkdf2(password, salt, PasswordHash::kIterations, PasswordHash::kKeyLength);
        }));
        hash.ms.push_back(timeMs([&] { sink = !PasswordHash::hash(password).isEmpty(); }));
        verify.ms.push_back(timeMs([&] { sink = PasswordHash::verify(password, stored); }));
        // Once false it stays false, so one mismatch in any round is reported at the end.
        sameKeys = sameKeys && pythonKey == opensslKey && opensslKey == ourKey;
    }
    (void)sink;
    // End of input ends the script's loop over stdin, and the child exits by itself.
    python.closeWriteChannel();
    python.waitForFinished(10000);

    std::printf(
        "PBKDF2-HMAC-SHA256, %d iterations, 32-byte key, one password and salt, %d alternated rounds\n",
        PasswordHash::kIterations, kRounds);
    std::printf("  keys of the three implementations %s\n", sameKeys ? "equal" : "DIFFER");
    std::printf("  %-38s %9s %9s %14s %14s\n", "", "fastest", "median", "vs OpenSSL", "vs Python");
    for (const Series* s : {&anchor, &direct, &derive, &hash, &verify}) {
        // Ratios use medians: 105 ms against 100 ms prints 1.050. The direct row shows 1.000
        // against OpenSSL, being its own base.
        std::printf("  %-38s %6.1f ms %6.1f ms %14.3f %14.3f\n", s->label, s->fastest(), s->median(),
                    s->median() / direct.median(), s->median() / anchor.median());
    }
    std::printf("  wrapper overhead (_pbkdf2 / direct OpenSSL, medians): %.3f   goal <= 1.05\n",
                derive.median() / direct.median());
    return 0;
}
