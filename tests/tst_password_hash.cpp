/*
 * Checks a password hash from the key derivation up to the stored text "scheme$count$salt$key".
 * The derivation is held against fixed vectors and a second implementation written here, and the
 * text is exchanged with Python's hashlib in both directions. Altered texts must give false, not
 * an exception, and so must costs above the bounds. The last tests run slow hashes through the
 * coroutine forms to see that the shared thread pool stays free, that cancelling ends them, and
 * that a program can quit meanwhile. Small iteration counts are used where the cost itself is not
 * the subject.
 */
#include "utils/main_password_hash.h"

#include "support/await.h"

#include <QCoroFuture>
#include <QMessageAuthenticationCode>
#include <QProcess>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent>

#include <vector>

namespace {
// PBKDF2-HMAC-SHA256 written out block by block, with Qt's own HMAC, to hold the library version against.
QByteArray plainPbkdf2(const QByteArray& password, const QByteArray& salt, int iterations, int length) {
    // Blocks are numbered from 1 and add 32 bytes each until length is reached; the surplus is cut
    // at the end. A length of 70 takes three blocks, 96 bytes, of which 70 stay. A length of 0
    // skips the loop and gives an empty array.
    QByteArray out;
    for (quint32 block = 1; out.size() < length; ++block) {
        // QMessageAuthenticationCode::hash takes the message first and the key second, so the
        // password goes last. The block number is part of the first message only; without it every
        // block would come out the same.
        QByteArray u = QMessageAuthenticationCode::hash(salt + PasswordHash::_int32be(block), password,
                                                        QCryptographicHash::Sha256);
        // The first round is already in t, so the loop starts at 1: three iterations mean two more
        // HMACs.
        QByteArray t = u;
        for (int j = 1; j < iterations; ++j) {
            u = QMessageAuthenticationCode::hash(u, password, QCryptographicHash::Sha256);
            // The rounds are folded together with XOR byte by byte, while u itself goes unchanged
            // into the next HMAC.
            for (qsizetype k = 0; k < t.size(); ++k)
                t[k] = char(t.at(k) ^ u.at(k));
        }
        out += t;
    }
    return out.left(length);
}

// Base64UrlEncoding alone keeps the padding: 24 salt bytes give 32 characters with no '=', and 32
// key bytes give 44 characters ending in one '='.
QString b64url(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
}

// A well-formed stored text with a small count, so the malformed variants stay fast.
QString smallHash(const QString& password, int iterations = 1000) {
    // A fixed salt of 24 bytes makes the text repeatable, so two calls with the same arguments
    // give the same string.
    const QByteArray salt = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f1011121314151617");
    // The two-string arg fills %2 and %3 in one pass, after the count has taken %1.
    return QStringLiteral("pbkdf2$%1$%2$%3")
        .arg(iterations)
        .arg(b64url(salt), b64url(PasswordHash::_pbkdf2(password, salt, iterations, 32)));
}

// PBKDF2-HMAC-SHA256 of "pw" with the salt "0123456789abcdef01234567" and 10,000,001 iterations.
const QString kKeyFor10000001 = QStringLiteral("SpQNhdYXrLWXpi4RBm12eqUlC2zK-DYXk60P15Hh9E0=");

// Verifies "pw" against stored and counts the outcome.
QCoro::Task<void> verifyCounting(QString stored, int* finished, int* matched) {
    // The text is taken by value because a coroutine's parameters are kept in its frame, while a
    // reference could dangle once the caller moves on. The same holds for this local, which
    // outlives the suspension below. The two counters stay with the caller and must outlive the
    // coroutine.
    const QString password = QStringLiteral("pw");
    auto pending = PasswordHash::verifyAsync(password, stored);
    const bool ok = co_await std::move(pending);
    if (ok)
        ++*matched;
    // Counted for a false result too, so a cancelled verify still shows up here. matched is raised
    // first, which makes it final once finished has reached the number of started verifies.
    ++*finished;
}

QCoro::Task<int> runOnSharedPool() {
    // QtConcurrent::run without a pool argument uses the global thread pool, so this job can
    // complete only when a thread there is free.
    auto job = [] { return 42; };
    co_return co_await QtConcurrent::run(job);
}

// An absolute path, so PATH has no say. Where this interpreter is missing, the two tests that
// start it fail in waitForFinished; they are not skipped.
QString python() {
    return QStringLiteral("/usr/bin/python3");
}
} // namespace

// Qt Test runs the private slots as tests, and a slot with the suffix _data fills the rows for the
// slot of the same name. Columns are fetched by name and type, so both must agree between the two.
class TestPasswordHash : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Both expected keys are 64 bytes long, two SHA-256 blocks, so a wrong block number would show
    // in the second half.
    void rfc7914Vectors_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<int>("iterations");
        QTest::addColumn<QByteArray>("expected");
        // With one iteration no XOR takes place, which tests the first HMAC and the block number
        // on their own.
        QTest::newRow("c=1") << "passwd" << QByteArray("salt") << 1
                             << QByteArray::fromHex(
                                    "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                                    "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
        QTest::newRow("c=80000") << "Password" << QByteArray("NaCl") << 80000
                                 << QByteArray::fromHex(
                                        "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
                                        "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
    }
    void rfc7914Vectors() {
        QFETCH(QString, password);
        QFETCH(QByteArray, salt);
        QFETCH(int, iterations);
        QFETCH(QByteArray, expected);
        // The length is fixed at 64 to fit the rows; a new row needs an expected key of that size.
        QCOMPARE(PasswordHash::_pbkdf2(password, salt, iterations, 64), expected);
    }

    void matchesPlainLoop_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<int>("iterations");
        QTest::addColumn<int>("length");
        // The lengths cover one full block (32), less than a block (7) and two blocks plus a rest
        // (70 = 32 + 32 + 6). The counts stay small because the plain loop makes one HMAC call per
        // iteration and block.
        QTest::newRow("one block") << "secret" << QByteArray("0123456789abcdef01234567") << 3 << 32;
        QTest::newRow("partial block") << "secret" << QByteArray("s") << 2 << 7;
        QTest::newRow("three blocks, cut") << "longer password text" << QByteArray("salty") << 5 << 70;
        // An empty password or salt is valid input for the derivation: these rows ask for a key,
        // not an error.
        QTest::newRow("empty password") << "" << QByteArray("salt") << 4 << 32;
        QTest::newRow("empty salt") << "pw" << QByteArray() << 4 << 32;
        // The salt begins with a zero byte, so its size is passed; measured as a C string it would
        // be empty.
        QTest::newRow("chinese") << QStringLiteral("主密码测试🔒") << QByteArray("\x00\xff\x10", 3) << 100
                                 << 32;
    }
    void matchesPlainLoop() {
        QFETCH(QString, password);
        QFETCH(QByteArray, salt);
        QFETCH(int, iterations);
        QFETCH(int, length);
        const QByteArray derived = PasswordHash::_pbkdf2(password, salt, iterations, length);
        // Compared first, so that a wrong length is reported as two numbers and not as two
        // differing keys.
        QCOMPARE(derived.size(), length);
        // The library takes the QString itself while the plain loop gets UTF-8 bytes, so agreement
        // also fixes the encoding.
        QCOMPARE(derived, plainPbkdf2(password.toUtf8(), salt, iterations, length));
    }

    void int32be() {
        QCOMPARE(PasswordHash::_int32be(1), QByteArray::fromHex("00000001"));
        // Four different bytes expose any wrong byte order, and the value below has its top bit
        // set, beyond the range of a signed int.
        QCOMPARE(PasswordHash::_int32be(0x01020304), QByteArray::fromHex("01020304"));
        QCOMPARE(PasswordHash::_int32be(0xFFFFFFFE), QByteArray::fromHex("fffffffe"));
    }

    void hashTextShape() {
        // Hashing the same password twice shows that the salt is drawn anew per call.
        const QString first = PasswordHash::hash(QStringLiteral("correct horse"));
        const QString second = PasswordHash::hash(QStringLiteral("correct horse"));
        // The length adds up as 6 for the scheme, 6 for the count, 32 for the salt, 44 for the key
        // and 3 separators: 91.
        QCOMPARE(first.size(), 91);
        const QStringList pieces = first.split(QLatin1Char('$'));
        QCOMPARE(pieces.size(), 4);
        QCOMPARE(pieces.at(0), QStringLiteral("pbkdf2"));
        QCOMPARE(pieces.at(1), QStringLiteral("210000"));
        QCOMPARE(pieces.at(2).size(), 32);
        QCOMPARE(pieces.at(3).size(), 44);
        QVERIFY(pieces.at(3).endsWith(QLatin1Char('=')));
        // '+' and '/' belong to the standard Base64 alphabet; the stored text uses '-' and '_' in
        // their place.
        QVERIFY(!first.contains(QLatin1Char('+')) && !first.contains(QLatin1Char('/')));

        const QStringList other = second.split(QLatin1Char('$'));
        QVERIFY(pieces.at(2) != other.at(2));
        QVERIFY(pieces.at(3) != other.at(3));
        QVERIFY(PasswordHash::verify(QStringLiteral("correct horse"), first));
        QVERIFY(PasswordHash::verify(QStringLiteral("correct horse"), second));
        // One letter in another case must already fail, and so must a null string, which must not
        // count as a match.
        QVERIFY(!PasswordHash::verify(QStringLiteral("correct horsE"), first));
        QVERIFY(!PasswordHash::verify(QString(), first));
    }

    void storedCountIsUsed() {
        const QString stored = smallHash(QStringLiteral("pw"), 1000);
        QVERIFY(PasswordHash::verify(QStringLiteral("pw"), stored));
        // Only the count changes, on a copy, while salt and key stay. A verify that used a
        // built-in count would treat both texts alike; one that reads the text derives another key
        // at 1001.
        QVERIFY(
            !PasswordHash::verify(QStringLiteral("pw"), QString(stored).replace(QStringLiteral("$1000$"),
                                                                                QStringLiteral("$1001$"))));
    }

    void malformedTextsAreFalse_data() {
        QTest::addColumn<QString>("stored");
        const QString good = smallHash(QStringLiteral("pw"));
        // The pieces are scheme, count, salt and key at 0 to 3. The rows below swap one piece and
        // join the text again.
        const QStringList p = good.split(QLatin1Char('$'));
        auto join = [](const QStringList& pieces) { return pieces.join(QLatin1Char('$')); };
        QTest::newRow("empty") << QString();
        QTest::newRow("scheme only") << QStringLiteral("pbkdf2");
        // The scheme name is matched with its case.
        QTest::newRow("other scheme") << join({QStringLiteral("PBKDF2"), p[1], p[2], p[3]});
        QTest::newRow("three pieces") << join({p[0], p[1], p[2]});
        QTest::newRow("five pieces") << good + QStringLiteral("$extra");
        // Splitting at the last '$' gives an empty fifth piece, which must not be dropped quietly.
        QTest::newRow("trailing separator") << good + QStringLiteral("$");
        QTest::newRow("count not a number") << join({p[0], QStringLiteral("lots"), p[2], p[3]});
        // A lenient number parser would read this and the next row as 1000, the right count for
        // the key. Both must be false, so plain digits are required.
        QTest::newRow("count with sign") << join({p[0], QStringLiteral("+1000"), p[2], p[3]});
        QTest::newRow("count with space") << join({p[0], QStringLiteral(" 1000"), p[2], p[3]});
        QTest::newRow("count zero") << join({p[0], QStringLiteral("0"), p[2], p[3]});
        // 99999999999 is above 2147483647, the largest int, and must not wrap round to some
        // smaller count.
        QTest::newRow("count too large for int") << join({p[0], QStringLiteral("99999999999"), p[2], p[3]});
        // Four characters are replaced by four, so the salt keeps its 32 characters and only the
        // alphabet is off.
        QTest::newRow("salt standard alphabet")
            << join({p[0], p[1], QStringLiteral("ab+/") + p[2].mid(4), p[3]});
        QTest::newRow("salt bad character") << join({p[0], p[1], QStringLiteral("ab*c") + p[2].mid(4), p[3]});
        // Without its '=' the key still stands for the same 32 bytes, yet the text is refused:
        // padding is required.
        QTest::newRow("key unpadded") << join({p[0], p[1], p[2], p[3].chopped(1)});
        QTest::newRow("key padding inside") << join({p[0], p[1], p[2], QStringLiteral("AA==") + p[3]});
        // There are still four pieces here. An empty key would equal a derived key of zero length,
        // so it has to be refused before any comparison.
        QTest::newRow("empty key piece") << join({p[0], p[1], p[2], QString()});
        // The first character becomes 'A', or 'B' if it was 'A' already, so the row really differs
        // whatever the key is.
        QTest::newRow("key one char changed")
            << join({p[0], p[1], p[2], (p[3].at(0) == QLatin1Char('A') ? u'B' : u'A') + p[3].mid(1)});
    }
    void malformedTextsAreFalse() {
        QFETCH(QString, stored);
        QVERIFY(!PasswordHash::verify(QStringLiteral("pw"), stored));
    }

    void wellFormedControlVerifies() {
        // The base of the malformed rows is itself valid, so each row fails for its own fault.
        QVERIFY(PasswordHash::verify(QStringLiteral("pw"), smallHash(QStringLiteral("pw"))));
    }

    void chinesePasswordUsesUtf8() {
        const QString password = QStringLiteral("我的主密码");
        const QString stored = PasswordHash::hash(password);
        QVERIFY(PasswordHash::verify(QStringLiteral("我的主密码"), stored));
        QVERIFY(!PasswordHash::verify(QStringLiteral("我的主密"), stored));
        // The key is over the UTF-8 bytes, so a plain loop over those bytes gives the same key.
        const QStringList pieces = stored.split(QLatin1Char('$'));
        // The salt comes from the real stored text, but both sides derive with 1000 iterations,
        // not the stored count, to keep the plain loop short.
        const QByteArray salt = QByteArray::fromBase64(pieces[2].toLatin1(), QByteArray::Base64UrlEncoding);
        QCOMPARE(PasswordHash::_pbkdf2(password, salt, 1000, 32),
                 plainPbkdf2(password.toUtf8(), salt, 1000, 32));
    }

    void pythonAgreesWithHash() {
        const QString password = QStringLiteral("Tr0ub4dor&3 密码");
        const QString stored = PasswordHash::hash(password);
        // The script takes count and salt from the text it is given, so it prints "match" only if
        // Python can read the format as well as reach the same key.
        const QString script = QStringLiteral(
            "import sys, hashlib, base64, hmac\n"
            "pw = bytes.fromhex(sys.argv[1])\n"
            "scheme, count, salt, key = sys.argv[2].split('$')\n"
            "derived = hashlib.pbkdf2_hmac('sha256', pw, base64.urlsafe_b64decode(salt), int(count), 32)\n"
            "print('match' if scheme == 'pbkdf2' and hmac.compare_digest(derived, "
            "base64.urlsafe_b64decode(key)) else 'differ')\n");
        QProcess process;
        // Arguments go to the process as a list with no shell between, so the '$' signs arrive
        // unchanged. The password travels as hex, which keeps the locale's encoding of arguments
        // out of the test.
        process.start(python(),
                      {QStringLiteral("-c"), script, QString::fromLatin1(password.toUtf8().toHex()), stored});
        QVERIFY(process.waitForFinished(60000));
        // A Python exception ends the script with a nonzero code, which separates a broken script
        // from a key that differs.
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(process.readAllStandardOutput().trimmed(), QByteArray("match"));
    }

    void verifiesPythonHash() {
        // The other direction: Python writes a text at the full count of 210000, and the C++ side
        // has to accept it.
        const QString script =
            QStringLiteral("import hashlib, base64\n"
                           "salt = bytes(range(24))\n"
                           "key = hashlib.pbkdf2_hmac('sha256', 'pässwörd'.encode(), salt, 210000, 32)\n"
                           "print('pbkdf2$210000$' + base64.urlsafe_b64encode(salt).decode() + '$' + "
                           "base64.urlsafe_b64encode(key).decode())\n");
        QProcess process;
        process.start(python(), {QStringLiteral("-c"), script});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        const QString stored = QString::fromUtf8(process.readAllStandardOutput().trimmed());
        // Stops here if the script printed anything but one full text, before verify gives a less
        // telling false.
        QCOMPARE(stored.size(), 91);
        QVERIFY(PasswordHash::verify(QStringLiteral("pässwörd"), stored));
        QVERIFY(!PasswordHash::verify(QStringLiteral("passwörd"), stored));
    }

    void asyncForms() {
        const QString stored = await(PasswordHash::hashAsync(QStringLiteral("async pw")));
        QCOMPARE(stored.size(), 91);
        QVERIFY(await(PasswordHash::verifyAsync(QStringLiteral("async pw"), stored)));
        QVERIFY(!await(PasswordHash::verifyAsync(QStringLiteral("async pX"), stored)));
        // A text with two pieces must come back as false through the coroutine too, not as an
        // exception.
        QVERIFY(!await(PasswordHash::verifyAsync(QStringLiteral("async pw"), QStringLiteral("pbkdf2$x"))));
    }

    // Tampered texts whose cost is out of bounds are refused before any work is done. Each row is
    // otherwise correct for "pw", so only the bound makes it false.
    void costBeyondTheBoundsIsRefused_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("matches");
        const QByteArray salt("0123456789abcdef01234567");
        // Builds a well-formed text around any key, so its length and the count can be chosen
        // freely.
        auto text = [&](int iterations, const QByteArray& key) {
            return QStringLiteral("pbkdf2$%1$%2$%3").arg(iterations).arg(b64url(salt), b64url(key));
        };
        // 64 bytes is still accepted and 65 is not, which pins the bound exactly.
        QTest::newRow("key of 64 bytes")
            << text(2, PasswordHash::_pbkdf2(QStringLiteral("pw"), salt, 2, 64)) << true;
        QTest::newRow("key of 65 bytes")
            << text(2, PasswordHash::_pbkdf2(QStringLiteral("pw"), salt, 2, 65)) << false;
        // 65536 bytes are 2048 blocks, each costing the full count, so key length multiplies the
        // work just as the count does.
        QTest::newRow("key of 64 KB")
            << text(1, PasswordHash::_pbkdf2(QStringLiteral("pw"), salt, 1, 65536)) << false;
        // Computed once outside (Python's hashlib): the right key for 10,000,001 iterations.
        QTest::newRow("count 10,000,001")
            << QStringLiteral("pbkdf2$10000001$") + b64url(salt) + QStringLiteral("$") + kKeyFor10000001
            << false;
        // The largest int passes the range check of the parser, so the bound alone has to stop it.
        // Worked through, it would cost about 214 times the row above.
        QTest::newRow("count 2147483647")
            << QStringLiteral("pbkdf2$2147483647$") + b64url(salt) + QStringLiteral("$") + kKeyFor10000001
            << false;
    }
    void costBeyondTheBoundsIsRefused() {
        QFETCH(QString, stored);
        QFETCH(bool, matches);
        QCOMPARE(PasswordHash::verify(QStringLiteral("pw"), stored), matches);
        // Both forms must apply the same bounds.
        QCOMPARE(await(PasswordHash::verifyAsync(QStringLiteral("pw"), stored)), matches);
    }

    // Hashes that fill every hashing thread leave the shared pool free, and can be called off.
    void hashingKeepsOffTheSharedPoolAndCanBeCancelled() {
        const QByteArray salt("0123456789abcdef01234567");
        // 10,000,000 is one below the refused count above, so these verifies really run. The key
        // is filler of the right length, 32 bytes.
        const QString slow = QStringLiteral("pbkdf2$10000000$") + b64url(salt) + QStringLiteral("$") +
                             b64url(QByteArray(32, 'k'));
        // Two more jobs than the shared pool has threads: were the hashes run there, they would
        // fill it and the small job below would have to wait.
        const int jobs = QThreadPool::globalInstance()->maxThreadCount() + 2;
        int finished = 0;
        int matched = 0;
        std::vector<QCoro::Task<void>> running;
        // A QCoro task starts when called and runs to its first suspension, so after this loop the
        // verifies are under way.
        for (int i = 0; i < jobs; ++i)
            running.push_back(verifyCounting(slow, &finished, &matched));
        QCOMPARE(await(runOnSharedPool()), 42);
        // None may have finished yet; otherwise the job above might just have waited for a free
        // thread.
        QCOMPARE(finished, 0);

        PasswordHash::cancelRunning();
        // Results come back through the event loop, which QTRY_COMPARE keeps running while it
        // waits. Waiting for the full number also matters because the coroutines write to locals
        // of this function.
        QTRY_COMPARE(finished, jobs);
        QCOMPARE(matched, 0);
        // Later hashes run normally.
        QVERIFY(await(PasswordHash::verifyAsync(QStringLiteral("pw"), smallHash(QStringLiteral("pw")))));
    }

    // Quitting does not wait for hashes that are still running.
    void programEndsWhileHashesRun() {
        QProcess helper;
        // The path is joined from string literals at compile time, and the helper has to be built
        // before this test runs.
        helper.start(QStringLiteral(LOCKWREN_BINARY_DIR "/bin/hash_at_quit"));
        QVERIFY(helper.waitForStarted());
        // Each of its hashes alone takes many seconds; ending must not wait for them.
        QVERIFY2(helper.waitForFinished(20000), "the program kept running after quit");
        // A crash also ends the process quickly, so a normal exit is asked for separately.
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.exitCode(), 0);
        QCOMPARE(helper.readAllStandardOutput(), QByteArray("quitting\n"));
    }

    void badParametersThrow() {
        // Zero iterations and a negative length must throw; an empty or short key returned instead
        // could pass for a result.
        QVERIFY_THROWS_EXCEPTION(std::exception, PasswordHash::_pbkdf2(QStringLiteral("pw"), "salt", 0, 32));
        QVERIFY_THROWS_EXCEPTION(std::exception, PasswordHash::_pbkdf2(QStringLiteral("pw"), "salt", 1, -1));
    }
};

// Creates a QCoreApplication without a display. The coroutine tests need its event loop.
QTEST_GUILESS_MAIN(TestPasswordHash)
#include "tst_password_hash.moc"
