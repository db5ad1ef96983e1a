/*
 * Feeds texts to OtpauthUri::extract and checks both parts of its answer, the kind and the text.
 * The text means something different for each kind: the untouched input for Unchanged, the decoded
 * secret for Secret, and the message for the user for Refused. The rows are grouped in that order,
 * and a single test function compares them all.
 */
#include "utils/otpauth_uri.h"

#include <QTest>

using Kind = OtpauthUri::Extraction::Kind;
// Lets Kind travel in a QVariant, which addColumn and QFETCH use to store the row values.
Q_DECLARE_METATYPE(Kind)

namespace {
// Compared character by character with what extract() returns, so rewording a message there needs
// the same change here.
const QString kNoSecret = QStringLiteral("二维码中没有 TOTP 密钥");
const QString kParameters = QStringLiteral("不支持的 TOTP 参数，仅支持 SHA1、6 位、30 秒");
const QString kCounter = QStringLiteral("仅支持基于时间的 TOTP 二维码");
const QString kMigration = QStringLiteral("不支持批量迁移二维码，请在验证器中逐个导出账号的二维码");
} // namespace

class TestOtpauthUri : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void extraction_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("result");

        // Anything that is not an authenticator address comes back exactly as given.
        QTest::newRow("plain Base32") << "JBFHX9CSUMMI2IFV" << Kind::Unchanged << "JBFHX9CSUMMI2IFV";
        // Outer spaces survive here, while the "white space around" row shows them ignored for a
        // real address: trimming serves recognition and never alters an Unchanged text.
        QTest::newRow("lower case with spaces") << " jbsw y3dp " << Kind::Unchanged << " jbsw y3dp ";
        QTest::newRow("empty") << "" << Kind::Unchanged << "";
        QTest::newRow("web address with secret")
            << "https://example.com/?secret=ABC" << Kind::Unchanged << "https://example.com/?secret=ABC";
        QTest::newRow("address inside text")
            << "see otpauth://totp/x?secret=ABC" << Kind::Unchanged << "see otpauth://totp/x?secret=ABC";

        QTest::newRow("authenticator address")
            << "otpauth://totp/Example:alice@google.com?secret=JBFHX9CSUMMI2IFV&issuer=Example"
            << Kind::Secret << "JBFHX9CSUMMI2IFV";
        // %59 is Y, %33 is 3 and %20 is a space, so the secret decodes to "JBSWY3DP EHPK". The
        // space inside is kept, not removed.
        QTest::newRow("percent-encoded label and secret")
            << "otpauth://totp/ACME%20Co:john?secret=JBSW%59%33DP%20EHPK&issuer=ACME%20Co" << Kind::Secret
            << "JBSWY3DP EHPK";
        // Scheme, type and parameter names match in any case, but the value keeps its own: "abc"
        // is not raised to "ABC".
        QTest::newRow("upper-case scheme and keys") << "OTPAUTH://TOTP/x?SECRET=abc" << Kind::Secret << "abc";
        QTest::newRow("white space around") << "  otpauth://totp/x?secret=ABC \n" << Kind::Secret << "ABC";
        QTest::newRow("secret not first") << "otpauth://totp/x?issuer=A&secret=ABC" << Kind::Secret << "ABC";
        QTest::newRow("first secret wins")
            << "otpauth://totp/x?secret=AAA&secret=BBB" << Kind::Secret << "AAA";
        QTest::newRow("fragment dropped") << "otpauth://totp/x?secret=ABC#top" << Kind::Secret << "ABC";
        QTest::newRow("no label") << "otpauth://totp?secret=ABC" << Kind::Secret << "ABC";
        QTest::newRow("default parameters spelled out")
            << "otpauth://totp/x?secret=ABC&algorithm=SHA1&digits=6&period=30" << Kind::Secret << "ABC";
        QTest::newRow("algorithm in lower case")
            << "otpauth://totp/x?secret=ABC&algorithm=sha1" << Kind::Secret << "ABC";

        QTest::newRow("no secret") << "otpauth://totp/x?issuer=A" << Kind::Refused << kNoSecret;
        // An empty value counts as a missing one and gives the same message.
        QTest::newRow("empty secret") << "otpauth://totp/x?secret=&issuer=A" << Kind::Refused << kNoSecret;
        QTest::newRow("no parameters") << "otpauth://totp/x" << Kind::Refused << kNoSecret;
        QTest::newRow("SHA256") << "otpauth://totp/x?secret=ABC&algorithm=SHA256" << Kind::Refused
                                << kParameters;
        // The unsupported algorithm stands before the secret here and after it in the SHA256 row,
        // so parameter order does not matter.
        QTest::newRow("SHA512") << "otpauth://totp/x?algorithm=SHA512&secret=ABC" << Kind::Refused
                                << kParameters;
        QTest::newRow("eight digits")
            << "otpauth://totp/x?secret=ABC&digits=8" << Kind::Refused << kParameters;
        QTest::newRow("sixty seconds")
            << "otpauth://totp/x?secret=ABC&period=60" << Kind::Refused << kParameters;
        // Refused for its type although a secret is present.
        QTest::newRow("counter based")
            << "otpauth://hotp/x?secret=ABC&counter=0" << Kind::Refused << kCounter;
        // This scheme has no secret parameter either, yet it must get its own message and not
        // kNoSecret.
        QTest::newRow("migration export")
            << "otpauth-migration://offline?data=CjEKCkhlbGxvId6tvu8SGA" << Kind::Refused << kMigration;
        QTest::newRow("migration, upper case")
            << " OTPAUTH-MIGRATION://offline?data=x" << Kind::Refused << kMigration;
    }

    void extraction() {
        QFETCH(QString, text);
        QFETCH(Kind, kind);
        QFETCH(QString, result);
        const OtpauthUri::Extraction extraction = OtpauthUri::extract(text);
        QCOMPARE(extraction.kind, kind);
        QCOMPARE(extraction.text, result);
    }
};

// Nothing here needs a window, so the test runs on a QCoreApplication.
QTEST_GUILESS_MAIN(TestOtpauthUri)
#include "tst_otpauth_uri.moc"
