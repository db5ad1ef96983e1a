// The field cipher: AES-256-GCM known answers, the "v1:" text form, its errors, and agreement with an
// independent implementation (Python's cryptography package).
#include "base/lockwren_error.h"
#include "core/database/db_helper.h"
#include "utils/crypto_util.h"
#include "utils/device_key.h"

#include "support/await.h"
#include "support/fresh_vault.h"
#include "support/keychain_entry.h"
#include "support/thrown_message.h"

#include <QProcess>
#include <QTest>

namespace {
QString decryptError(const QString& stored) {
    return thrownMessage([&] { await(CryptoUtil::decrypt(stored)); });
}

QString encryptError(const QString& plain) {
    return thrownMessage([&] { await(CryptoUtil::encrypt(plain)); });
}

// Replaces the last character with another Base64 character.
QString withLastCharChanged(const QString& text) {
    QString out = text;
    out[out.size() - 1] = out.back() == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    return out;
}

const char* kPythonAesGcm = R"(
import base64, os, sys
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
mode, key, arg = sys.argv[1:4]
gcm = AESGCM(base64.b64decode(key))
if mode == "open":
    version, nonce, sealed = arg.split(":")
    assert version == "v1"
    print(gcm.decrypt(base64.b64decode(nonce), base64.b64decode(sealed), None).hex())
else:
    nonce = os.urandom(12)
    sealed = gcm.encrypt(nonce, bytes.fromhex(arg), None)
    print("v1:" + base64.b64encode(nonce).decode() + ":" + base64.b64encode(sealed).decode())
)";

QString runPython(const QStringList& args) {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{"-c", QString::fromLatin1(kPythonAesGcm)} + args);
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return QStringLiteral("python failed: ") + QString::fromUtf8(python.readAllStandardError());
    return QString::fromLatin1(python.readAllStandardOutput()).trimmed();
}
} // namespace

class TestFieldCipher : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { KeychainEntry::remove(); }

    // Test cases 13 to 15 of the GCM specification (McGrew and Viega): 256-bit key, 96-bit IV, no AAD.
    void knownAnswers_data() {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("iv");
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("cipherAndTag");
        QTest::newRow("case 13") << QByteArray(32, 0) << QByteArray(12, 0) << QByteArray()
                                 << QByteArray::fromHex("530f8afbc74536b9a963b4f1c4cb738b");
        QTest::newRow("case 14") << QByteArray(32, 0) << QByteArray(12, 0) << QByteArray(16, 0)
                                 << QByteArray::fromHex("cea7403d4d606b6e074ec5d3baf39d18"
                                                        "d0d1c8a799996bf0265b98b5d48ab919");
        QTest::newRow("case 15") << QByteArray::fromHex("feffe9928665731c6d6a8f9467308308"
                                                        "feffe9928665731c6d6a8f9467308308")
                                 << QByteArray::fromHex("cafebabefacedbaddecaf888")
                                 << QByteArray::fromHex("d9313225f88406e5a55909c5aff5269a"
                                                        "86a7a9531534f7da2e4c303d8a318a72"
                                                        "1c3c0c95956809532fcf0e2449a6b525"
                                                        "b16aedf5aa0de657ba637b391aafd255")
                                 << QByteArray::fromHex("522dc1f099567d07f47f37a32a84427d"
                                                        "643a8cdcbfe5c0c97598a2bd2555d1aa"
                                                        "8cb08e48590dbb3da7b08b1056828838"
                                                        "c5f61e6393ba7a0abcc9f662898015ad"
                                                        "b094dac5d93471bdec1a502270e3cc6c");
    }

    void knownAnswers() {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, iv);
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, cipherAndTag);
        QCOMPARE(CryptoUtil::aesGcmSeal(key, iv, plain).toHex(), cipherAndTag.toHex());
        QCOMPARE(CryptoUtil::aesGcmOpen(key, iv, cipherAndTag), plain);

        QByteArray badTag = cipherAndTag;
        badTag[badTag.size() - 1] = char(badTag.back() ^ 1);
        QVERIFY_THROWS_EXCEPTION(LockwrenError, CryptoUtil::aesGcmOpen(key, iv, badTag));
        if (!plain.isEmpty()) {
            QByteArray badCipher = cipherAndTag;
            badCipher[0] = char(badCipher[0] ^ 0x80);
            QVERIFY_THROWS_EXCEPTION(LockwrenError, CryptoUtil::aesGcmOpen(key, iv, badCipher));
        }
    }

    void roundTrip_data() {
        QTest::addColumn<QString>("plain");
        QTest::newRow("ascii") << "hunter2";
        QTest::newRow("cjk") << QStringLiteral("密码");
        QTest::newRow("emoji and colon") << QStringLiteral("🔑 key: value");
        QTest::newRow("long") << QString(5000, QLatin1Char('x'));
        // U+FEFF at the start is part of the secret, not a byte-order mark to drop.
        QTest::newRow("leading U+FEFF") << QStringLiteral("\uFEFFsecret");
        QTest::newRow("only U+FEFF") << QStringLiteral("\uFEFF");
        QTest::newRow("two U+FEFF") << QStringLiteral("\uFEFF\uFEFFx");
    }

    void roundTrip() {
        QFETCH(QString, plain);
        await(DeviceKeyManager::getOrCreateKey());
        const QString stored = await(CryptoUtil::encrypt(plain));
        const QStringList pieces = stored.split(QLatin1Char(':'));
        QCOMPARE(pieces.size(), 3);
        QCOMPARE(pieces[0], QStringLiteral("v1"));
        QCOMPARE(pieces[1].size(), 16);
        QCOMPARE(QByteArray::fromBase64(pieces[1].toLatin1()).size(), 12);
        QCOMPARE(QByteArray::fromBase64(pieces[2].toLatin1()).size(), plain.toUtf8().size() + 16);
        QCOMPARE(await(CryptoUtil::decrypt(stored)), plain);
        QCOMPARE(await(CryptoUtil::safeDecrypt(stored)), plain);
    }

    void encryptionsDiffer() {
        await(DeviceKeyManager::getOrCreateKey());
        const QString a = await(CryptoUtil::encrypt("same"));
        const QString b = await(CryptoUtil::encrypt("same"));
        QVERIFY(a != b);
        QVERIFY(a.startsWith("v1:") && b.startsWith("v1:"));
        QCOMPARE(a.split(':')[1].size(), 16);
        QCOMPARE(b.split(':')[1].size(), 16);
        QVERIFY(a.split(':')[1] != b.split(':')[1]);
    }

    void invalidFormat_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("no colon") << "my old plain password";
        QTest::newRow("other version") << "v2:AAAAAAAAAAAAAAAA:AAAAAAAAAAAAAAAAAAAAAA==";
        QTest::newRow("four pieces") << "v1:AAAAAAAAAAAAAAAA:AAAA:AAAA";
        QTest::newRow("two pieces") << "v1:AAAAAAAAAAAAAAAA";
        QTest::newRow("upper-case version") << "V1:AAAAAAAAAAAAAAAA:AAAAAAAAAAAAAAAAAAAAAA==";
    }

    void invalidFormat() {
        QFETCH(QString, stored);
        // A broken key store shows that the format is checked before the key is read.
        KeychainEntry::write(QStringLiteral("not*base64"));
        QCOMPARE(decryptError(stored), QStringLiteral("Invalid format"));
        QCOMPARE(await(CryptoUtil::safeDecrypt(stored)), stored);
    }

    void badBase64IsAnError() {
        await(DeviceKeyManager::getOrCreateKey());
        const QString stored = QStringLiteral("v1:@@@@@@@@@@@@@@@@:AAAAAAAAAAAAAAAAAAAAAA==");
        const QString error = decryptError(stored);
        QVERIFY(error != kNoError && error != QStringLiteral("Invalid format"));
        QCOMPARE(await(CryptoUtil::safeDecrypt(stored)), stored);
    }

    void tamperedTextFailsAuthentication() {
        await(DeviceKeyManager::getOrCreateKey());
        // 8 bytes + 16-byte tag = 24 bytes: Base64 without padding, so the last character is data.
        const QString stored = await(CryptoUtil::encrypt("secret12"));
        QVERIFY(!stored.endsWith('='));
        const QString tampered = withLastCharChanged(stored);
        QCOMPARE(decryptError(tampered), QStringLiteral("Message authentication failed"));
        QCOMPARE(await(CryptoUtil::safeDecrypt(tampered)), tampered);

        QString otherNonce = stored;
        otherNonce[3] = otherNonce[3] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        QCOMPARE(decryptError(otherNonce), QStringLiteral("Message authentication failed"));
    }

    void missingKey() {
        await(DeviceKeyManager::getOrCreateKey());
        const QString stored = await(CryptoUtil::encrypt("x"));
        KeychainEntry::remove();
        QCOMPARE(encryptError("x"), QStringLiteral("Device key missing"));
        QCOMPARE(decryptError(stored), QStringLiteral("Device key missing"));
        QCOMPARE(await(CryptoUtil::safeDecrypt(stored)), stored);
        QVERIFY(!KeychainEntry::read().has_value()); // the cipher never creates a key
    }

    void otherKeyShowsStoredText() {
        await(DeviceKeyManager::getOrCreateKey());
        const QString stored = await(CryptoUtil::encrypt("written under the old key"));
        await(DeviceKeyManager::createKey());
        QCOMPARE(decryptError(stored), QStringLiteral("Message authentication failed"));
        QCOMPARE(await(CryptoUtil::safeDecrypt(stored)), stored);
    }

    void emptyTextNeverReadsKey() {
        KeychainEntry::write(QStringLiteral("not*base64"));
        QCOMPARE(await(CryptoUtil::encrypt(QString())), QString());
        QCOMPARE(await(CryptoUtil::safeDecrypt(QString())), QString());
        QVERIFY(encryptError("x") != kNoError); // the store really is broken
    }

    void storeErrorReachesCaller() {
        KeychainEntry::write(QStringLiteral("not*base64"));
        QCOMPARE(encryptError("x"), QStringLiteral("Invalid Base64 in the stored device key"));
    }

    void malformedUtf8BecomesReplacementCharacters() {
        const QByteArray key(32, 7);
        const QByteArray nonce(12, 9);
        const QString stored = QStringLiteral("v1:") + QString::fromLatin1(nonce.toBase64()) + ':' +
                               QString::fromLatin1(CryptoUtil::aesGcmSeal(key, nonce,
                                                                          "a\xff"
                                                                          "b")
                                                       .toBase64());
        QCOMPARE(CryptoUtil::decryptWithKey(stored, key), QStringLiteral("a\uFFFDb"));
    }

    // The bulk opener keeps one cipher context from text to text: every outcome, including those
    // after a failed text, must equal the single decryption's.
    void bulkOpenerAgreesWithSingleDecryption() {
        const QByteArray key(32, 3);
        auto sealed = [&key](const QByteArray& plain, const QByteArray& nonce) {
            return QStringLiteral("v1:") + QString::fromLatin1(nonce.toBase64()) + ':' +
                   QString::fromLatin1(CryptoUtil::aesGcmSeal(key, nonce, plain).toBase64());
        };
        const QString good =
            CryptoUtil::encryptWithKey(QStringLiteral("第一 pass:word"), key, QByteArray(12, 1));
        const QStringList texts{
            good,
            withLastCharChanged(good), // fails authentication
            CryptoUtil::encryptWithKey(QStringLiteral("after a failure"), key, QByteArray(12, 2)),
            CryptoUtil::encryptWithKey(QStringLiteral("other key"), QByteArray(32, 4), QByteArray(12, 3)),
            CryptoUtil::encryptWithKey(QString(), key, QByteArray(12, 5)), // empty plain text
            sealed("ï»¿"
                   "bom kept",
                   QByteArray(12, 6)),
            sealed("aÿ"
                   "b",
                   QByteArray(12, 7)),
            sealed("\xef\xbb\xbf"
                   "real byte-order mark",
                   QByteArray(12, 10)),
            sealed("malformed \xff\xfe UTF-8 \xc3", QByteArray(12, 11)),
            sealed("eight-byte nonce", QByteArray(8, 8)),
            sealed("sixteen-byte nonce", QByteArray(16, 9)),
            QStringLiteral("v1:AAAA:AAAA"), // shorter than a tag
            QStringLiteral("v1:@@@@@@@@@@@@@@@@:AAAAAAAAAAAAAAAAAAAAAA=="),
            QStringLiteral("v1:AAAAAAAAAAAAAAAA:AAAA:AAAA"),
            QStringLiteral("v1::AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"),
            QStringLiteral("plain old text"),
            good};
        FieldOpener opener(key);
        for (const QString& text : texts) {
            QString single, bulk;
            const QString singleError =
                thrownMessage([&] { single = CryptoUtil::decryptWithKey(text, key); });
            const QString bulkError = thrownMessage([&] { bulk = opener.decrypt(text); });
            QCOMPARE(bulkError, singleError);
            QCOMPARE(bulk, single);
            // Straight from UTF-8 to UTF-8 (the export): the same text, malformed bytes mended alike.
            QByteArray utf8;
            QCOMPARE(thrownMessage([&] { utf8 = opener.decryptUtf8(text.toUtf8()); }), singleError);
            QCOMPARE(utf8, single.toUtf8());
        }
        QCOMPARE(opener.decrypt(good), QStringLiteral("第一 pass:word"));

        // The bulk sealer gives the single encryption's text for the same nonce, text after text.
        FieldSealer sealer(key);
        const QStringList plains{QStringLiteral("第一 pass:word"), QString(), QString(3000, 'x'),
                                 QStringLiteral("\uFEFFbom"), QStringLiteral("last")};
        for (int i = 0; i < plains.size(); ++i) {
            const QByteArray nonce(i == 3 ? 8 : 12, char(20 + i)); // one unusual nonce length
            QCOMPARE(sealer.encrypt(plains[i], nonce), CryptoUtil::encryptWithKey(plains[i], key, nonce));
        }

        FieldOpener wrongLength(QByteArray(16, 1));
        QCOMPARE(thrownMessage([&] { wrongLength.decrypt(good); }),
                 thrownMessage([&] { CryptoUtil::decryptWithKey(good, QByteArray(16, 1)); }));
    }

    // A field as the vault stores it, read back from the file, opens with Python's AESGCM given the
    // key entry's text; and a field sealed by Python opens here.
    void agreesWithIndependentImplementation() {
        // python3-cryptography is one of the test dependencies (scripts/install-deps.sh).
        QCOMPARE(QProcess::execute(QStringLiteral("/usr/bin/python3"),
                                   {"-c", "import cryptography.hazmat.primitives.ciphers.aead"}),
                 0);
        FreshVault vault;
        await(DeviceKeyManager::getOrCreateKey());
        const QString keyText = KeychainEntry::read().value_or(QString());
        const QString plain = QStringLiteral("密码 and pass:word 🔑");

        QVariantMap record{{"id", "r1"}, {"name", "n"}, {"account", "a"}};
        record.insert(QStringLiteral("password"), await(CryptoUtil::encrypt(plain)));
        await(DBHelper::insertPassword(record));
        const QString stored = RawDb::query(vault.databasePath(), "SELECT password FROM password")
                                   .value(0)
                                   .value(QStringLiteral("password"))
                                   .toString();
        QVERIFY2(stored.startsWith("v1:"), qPrintable(stored));
        QCOMPARE(runPython({"open", keyText, stored}), QString::fromLatin1(plain.toUtf8().toHex()));

        const QString theirs = runPython({"seal", keyText, QString::fromLatin1(plain.toUtf8().toHex())});
        QVERIFY2(theirs.startsWith("v1:"), qPrintable(theirs));
        QCOMPARE(await(CryptoUtil::decrypt(theirs)), plain);
    }
};

QTEST_GUILESS_MAIN(TestFieldCipher)
#include "tst_field_cipher.moc"
