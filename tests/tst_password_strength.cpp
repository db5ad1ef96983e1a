// The strength estimate: zxcvbn with the words and structures Chinese-speaking users pick often.
#include "core/health/common_passwords.h"
#include "core/health/password_strength.h"
#include "utils/password_generator.h"

#include <QTest>

// The rows fix the verdict as well as the reason text shown for it, so rewording a reason or
// changing which reason wins breaks these tests.
class TestPasswordStrength : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void knownCases_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("weak");
        QTest::addColumn<QString>("reason");
        // Whole passwords on the list, however they are cased.
        QTest::newRow("password") << "password" << true << "常见密码";
        // A whole password on the list gets a different reason from one that merely contains a
        // listed piece, as the row "1qaz2wsx3edc" does.
        QTest::newRow("woaini1314") << "woaini1314" << true << "常见密码";
        QTest::newRow("upper case common") << "WoAiNi1314" << true << "常见密码";
        QTest::newRow("5201314") << "5201314" << true << "常见密码";
        // Structures zxcvbn alone rates better than they are.
        QTest::newRow("love numbers around pinyin") << "520xiaobao1314" << true << "含常见拼音";
        QTest::newRow("surname and birthday") << "Zhang19900512" << true << "含日期";
        // Digits alone give the digits-only reason even where they form a phone number. With
        // letters in front, as in "Lw15927384610", the phone number becomes the reason.
        QTest::newRow("phone number") << "13912345678" << true << "仅数字";
        QTest::newRow("random mobile number") << "15927384610" << true << "仅数字";
        QTest::newRow("mobile number with initials") << "Lw15927384610" << true << "含手机号";
        QTest::newRow("keyboard rows") << "hjkl;yuiop" << true << "键盘连续键";
        QTest::newRow("keyboard columns") << "1qaz2wsx3edc" << true << "含常见密码";
        // Reads as a date too, but digits-only comes before the date reason.
        QTest::newRow("digits only") << "20240817" << true << "仅数字";
        // These six characters also begin the strong 16-character row below, so length makes the
        // difference.
        QTest::newRow("too short") << "k#8Lp2" << true << "过短";
        QTest::newRow("chinese word") << "密码密码1234" << true << "含常见词语";
        // Strong ones carry no reason.
        QTest::newRow("random 16") << "k#8Lp2!qZr9@vX4m" << false << "";
        QTest::newRow("long passphrase") << "correct-horse-battery-staple-violet" << false << "";
    }
    void knownCases() {
        QFETCH(QString, password);
        QFETCH(bool, weak);
        QFETCH(QString, reason);
        const PasswordStrength::Estimate e = PasswordStrength::estimate(password);
        QCOMPARE(e.isWeak(), weak);
        QCOMPARE(e.reason, reason);
        // The score has to stay within 0 and kMaxScore, whichever rule set it.
        QVERIFY(e.score >= 0 && e.score <= PasswordStrength::kMaxScore);
    }

    // The generator's own passwords, from its default options, rate strong every time.
    void generatedPasswordsAreStrong() {
        const PasswordGenerator::Options options; // 16 characters, all four classes
        // Passwords are random, so one round would prove little; fifty make a rare low rating
        // likelier to show.
        for (int i = 0; i < 50; ++i) {
            const QString password = PasswordGenerator::generate(options);
            const PasswordStrength::Estimate e = PasswordStrength::estimate(password);
            // On failure the password is printed, since a random one could not be found again. A
            // score of 3 starts at 50 bits.
            QVERIFY2(e.score >= 3, qPrintable(password));
            QVERIFY(e.reason.isEmpty());
        }
    }

    // Without the list, zxcvbn would rate this one fair or better.
    void pinyinPiecesLowerTheEstimate() {
        const PasswordStrength::Estimate e = PasswordStrength::estimate(QStringLiteral("woaixiaobao520"));
        QVERIFY(e.isWeak());
    }

    void emptyPassword() {
        const PasswordStrength::Estimate e = PasswordStrength::estimate(QString());
        // No password scores 0 like a very weak one, but with a reason of its own.
        QCOMPARE(e.score, 0);
        QCOMPARE(e.reason, QStringLiteral("未设置"));
    }

    void bands_data() {
        QTest::addColumn<double>("bits");
        QTest::addColumn<int>("score");
        // Lower limits belong to the higher band: 19.9 bits still score 0 and 20 bits score 1. The
        // next steps are at 35, 50 and 70.
        QTest::newRow("0") << 0.0 << 0;
        QTest::newRow("19.9") << 19.9 << 0;
        QTest::newRow("20") << 20.0 << 1;
        QTest::newRow("35") << 35.0 << 2;
        QTest::newRow("50") << 50.0 << 3;
        QTest::newRow("70") << 70.0 << 4;
    }
    void bands() {
        QFETCH(double, bits);
        QFETCH(int, score);
        QCOMPARE(PasswordStrength::scoreForBits(bits), score);
    }

    void listFormat() {
        // A line in brackets sets the kind of the entries after it. The '#' line and the blank
        // line add no entry, and "Abc" is stored in lower case.
        const CommonPasswords list("# note\n[common]\nAbc\n\n[numbers]\n520\n[pinyin]\nwoai\n");
        QVERIFY(list.isCommon("abc"));
        // Being on the list is not enough: an entry under numbers is no common password by itself.
        QVERIFY(!list.isCommon("520"));
        QCOMPARE(list.kindOf("520"), CommonPasswords::Kind::Numbers);
        QCOMPARE(list.kindOf("woai"), CommonPasswords::Kind::Pinyin);
        // The dictionary is an array of C strings closed by a null pointer, the form zxcvbn takes.
        // Three entries put the null at index 3.
        QCOMPARE(QByteArray(list.dictionary()[0]), QByteArray("abc"));
        QCOMPARE(list.dictionary()[3], nullptr);
    }

    // The compiled-in list is there and holds the entries the rules rely on.
    void builtInList() {
        const CommonPasswords& list = CommonPasswords::instance();
        QVERIFY(list.isCommon("123456"));
        // Rules for number and pinyin pieces depend on these kinds, not just on the entries being
        // present.
        QCOMPARE(list.kindOf("1314"), CommonPasswords::Kind::Numbers);
        QCOMPARE(list.kindOf("zhang"), CommonPasswords::Kind::Pinyin);
    }
};

QTEST_GUILESS_MAIN(TestPasswordStrength)
#include "tst_password_strength.moc"
