/*
 * Checks the one-time codes of TotpUtil in three ways: against the published RFC table, against
 * the oathtool program as an independent calculator, and against each other for spellings of one
 * secret that must give the same key. Most tests pass a fixed time to _calculateTotpAt and so do
 * not depend on the clock; only the last two call calculateTotp, which reads the current time. The
 * Base32 decoder is also tested alone, since it decides which characters of a secret count. The
 * tests that use oathtool need that program to be installed.
 */
#include "utils/totp.h"

#include "support/console_capture.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>

namespace {
// The key of the SHA-1 table of RFC 6238, Appendix B ("12345678901234567890"), as Base32.
const QString kRfcSecret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
// 64 bits wide, so that the products with it are too: 20000000000 seconds become 20000000000000
// ms.
constexpr qint64 kSecond = 1000;

QString codeAtSeconds(const QString& secret, qint64 seconds) {
    return TotpUtil::_calculateTotpAt(secret, seconds * kSecond);
}

// The code from OATH Toolkit's oathtool for the same secret and time.
QString oathtoolCode(const QString& secret, qint64 seconds) {
    QProcess process;
    // "-b" makes oathtool read the secret as Base32, and "--now=@" pins its clock to the given
    // Unix time, so both sides work out the same step.
    process.start(QStringLiteral("oathtool"), {QStringLiteral("--totp"), QStringLiteral("-b"),
                                               QStringLiteral("--now=@%1").arg(seconds), secret});
    // A program that is missing, runs longer than 10 seconds or exits with an error yields a text
    // that no six-digit code can equal. The caller's comparison then fails and prints the reason.
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return QStringLiteral("oathtool failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
    return QString::fromLatin1(process.readAllStandardOutput()).trimmed();
}

// The global generator gives other secrets in each run. Eight characters carry exactly 5 bytes, so
// a length divisible by 8 leaves no bits over: 16 characters make a 10-byte key.
QString randomBase32(int length) {
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567");
    QString text;
    for (int i = 0; i < length; ++i)
        text += alphabet.at(QRandomGenerator::global()->bounded(32));
    return text;
}
} // namespace

class TestTotp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rfc6238Table_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("code");
        // The last six digits of the eight-digit SHA-1 values; two keep leading zeros.
        QTest::newRow("59") << qint64(59) << "287082";
        // This row and the next are 2 seconds apart but lie on either side of 1111111110, a
        // multiple of 30, so they belong to steps 37037036 and 37037037 and have different codes.
        QTest::newRow("1111111109") << qint64(1111111109) << "081804";
        QTest::newRow("1111111111") << qint64(1111111111) << "050471";
        QTest::newRow("1234567890") << qint64(1234567890) << "005924";
        QTest::newRow("2000000000") << qint64(2000000000) << "279037";
        // Here the seconds alone no longer fit in 32 bits, which is why the column is qint64.
        QTest::newRow("20000000000") << qint64(20000000000) << "353130";
    }
    void rfc6238Table() {
        QFETCH(qint64, seconds);
        QFETCH(QString, code);
        QCOMPARE(codeAtSeconds(kRfcSecret, seconds), code);
    }

    void secretSpellings_data() {
        QTest::addColumn<QString>("secret");
        QTest::newRow("lower case") << kRfcSecret.toLower();
        QTest::newRow("groups with spaces") << QStringLiteral("  gezd gnbv gy3t qojq gezd gnbv gy3t qojq  ");
        QTest::newRow("trailing padding") << kRfcSecret + QStringLiteral("======");
        QTest::newRow("padding and space inside") << QStringLiteral("GEZDGNBV=GY3TQOJQ GEZDGNBV-GY3TQOJQ=");
        QTest::newRow("tabs and newline") << QStringLiteral("\tGEZDGNBVGY3TQOJQ\nGEZDGNBVGY3TQOJQ\n");
    }
    void secretSpellings() {
        QFETCH(QString, secret);
        // Three times instead of one, so that two different keys cannot pass by sharing a single
        // code.
        for (const qint64 seconds : {qint64(59), qint64(1111111109), qint64(1234567890)})
            QCOMPARE(codeAtSeconds(secret, seconds), codeAtSeconds(kRfcSecret, seconds));
    }

    void base32Decode_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QString() << QByteArray();
        QTest::newRow("only padding and space") << QStringLiteral(" == = ") << QByteArray();
        // One character carries 5 bits, too few for a byte, and bits left over at the end are
        // dropped without an error.
        QTest::newRow("one character") << QStringLiteral("A") << QByteArray();
        // A is 00000 and E is 00100; the first 8 of these 10 bits are 00000001, and the last two
        // are dropped.
        QTest::newRow("two characters give one byte") << QStringLiteral("AE") << QByteArray("\x01", 1);
        QTest::newRow("foobar") << QStringLiteral("MZXW6YTBOI") << QByteArray("foobar");
        QTest::newRow("foobar, lower case, padded")
            << QStringLiteral("mzxw6ytboi======") << QByteArray("foobar");
        // The digits 0, 1, 8 and 9 are outside the alphabet and are skipped like punctuation, not
        // read as similar letters. What remains is MZXW6YTBOI.
        QTest::newRow("skipped characters") << QStringLiteral("MZ0X-W1 6Y8T.BO9I!") << QByteArray("foobar");
        // 7 stands for 31, five set bits, so 16 of them are 80 set bits or 10 bytes of 0xff.
        QTest::newRow("sixteen characters") << QStringLiteral("7777777777777777") << QByteArray(10, '\xff');
        QTest::newRow("no alphabet character") << QStringLiteral("0189-!?") << QByteArray();
    }
    void base32Decode() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(TotpUtil::_base32Decode(text), bytes);
    }

    void stepBoundaries() {
        // Also a multiple of 30, so it is the first moment of step 37037036.
        const qint64 minute = 1111111080 * kSecond; // a whole minute
        const QString atStart = TotpUtil::_calculateTotpAt(kRfcSecret, minute);
        QCOMPARE(TotpUtil::_calculateTotpAt(kRfcSecret, minute + 29 * kSecond), atStart);
        // The last millisecond of the step still gives its code: the time is rounded down to the
        // step, not to the nearest one.
        QCOMPARE(TotpUtil::_calculateTotpAt(kRfcSecret, minute + 29999), atStart);
        const QString nextStep = TotpUtil::_calculateTotpAt(kRfcSecret, minute + 30000);
        QVERIFY(nextStep != atStart);
        QCOMPARE(nextStep, TotpUtil::_calculateTotpAt(kRfcSecret, minute + 59999));
        QCOMPARE(atStart, oathtoolCode(kRfcSecret, 1111111080 + 29));
        QCOMPARE(nextStep, oathtoolCode(kRfcSecret, 1111111080 + 30));
    }

    void wholeAddressAsSecret() {
        const QString address =
            QStringLiteral("otpauth://totp/ACME:alice?secret=JBFHX9CSUMMI2IFV&issuer=ACME");
        // Only the alphabet characters of the upper-cased text count, in order.
        const QString letters = QStringLiteral("OTPAUTHTOTPACMEALICESECRETJBFHX9CSUMMI2IFVISSUERACME");
        const qint64 seconds = 1700000000;
        const QString code = codeAtSeconds(address, seconds);
        QVERIFY(code != QStringLiteral("000000"));
        QCOMPARE(code, codeAtSeconds(letters, seconds));
        QCOMPARE(code, oathtoolCode(letters, seconds));
        // The address is not taken apart at this level: the secret inside it, used alone, gives
        // another code.
        QVERIFY(code != codeAtSeconds(QStringLiteral("JBFHX9CSUMMI2IFV"), seconds));
    }

    void matchesOathtool_data() {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("10-byte key") << randomBase32(16) << qint64(1000000007);
        QTest::newRow("20-byte key") << randomBase32(32) << qint64(1699999999);
        QTest::newRow("35-byte key") << randomBase32(56) << qint64(1700000031);
        // HMAC-SHA1 works on blocks of 64 bytes and replaces a longer key by its hash, a path that
        // the shorter keys above do not take.
        QTest::newRow("70-byte key, hashed first") << randomBase32(112) << qint64(2100000000);
        QTest::newRow("before the epoch's first step") << randomBase32(32) << qint64(0);
    }
    void matchesOathtool() {
        QFETCH(QString, secret);
        QFETCH(qint64, seconds);
        QCOMPARE(codeAtSeconds(secret, seconds), oathtoolCode(secret, seconds));
    }

    void emptyKeysGiveZerosSilently_data() {
        QTest::addColumn<QString>("secret");
        QTest::newRow("empty") << QString();
        QTest::newRow("padding and white space") << QStringLiteral(" ==\t= ");
        QTest::newRow("no alphabet character") << QStringLiteral("0189 -!");
        QTest::newRow("one character") << QStringLiteral("A");
    }
    void emptyKeysGiveZerosSilently() {
        QFETCH(QString, secret);
        ConsoleCapture console;
        // An empty key gives zeros whatever the time is, so reading the real clock does no harm
        // here.
        QCOMPARE(TotpUtil::calculateTotp(secret), QStringLiteral("000000"));
        QVERIFY(console.lines().isEmpty());
    }

    void currentTimeIsUsed() {
        // Read the clock around the call; a step change in between is retried once.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const qint64 before = QDateTime::currentMSecsSinceEpoch();
            const QString code = TotpUtil::calculateTotp(kRfcSecret);
            const qint64 after = QDateTime::currentMSecsSinceEpoch();
            // Different step numbers mean that the code may belong to either step, so this attempt
            // proves nothing.
            if (before / 30000 != after / 30000)
                continue;
            QCOMPARE(code, TotpUtil::_calculateTotpAt(kRfcSecret, before));
            QCOMPARE(code.size(), 6);
            return;
        }
        QFAIL("clock kept crossing a step");
    }
};

// Runs on a QCoreApplication, so no display is needed; a test that creates widgets could not be
// added here.
QTEST_GUILESS_MAIN(TestTotp)
#include "tst_totp.moc"
