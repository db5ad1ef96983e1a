/*
 * Feeds export files of many password managers to the importer and compares the outcome as plain
 * text lines. The bytes are decoded to text, split or parsed by format, and mapped to records plus
 * a list of skipped items with their reasons. Further tests cover files that must be refused, size
 * limits, recognising records already held, and the conversion of times to local wall clock.
 * Helpers at the top flatten records, skips and errors into strings, so a row can state its whole
 * expected result.
 */
#include "base/lockwren_error.h"
#include "core/peers/csv_reader.h"
#include "core/peers/peer_duplicates.h"
#include "core/peers/peer_import.h"
#include "core/peers/peer_times.h"
#include "core/peers/text_decoding.h"
#include "support/env_override.h"
#include "support/test_files.h"
#include "support/zip_builder.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

// Lets PeerFormat travel in the QVariant behind a test column. The macro has to stand outside the
// unnamed namespace.
Q_DECLARE_METATYPE(PeerFormat)

namespace {
// One line per record: the fields the vault keeps, times in UTC.
QString line(const PeerRecord& r) {
    // Times are brought to UTC so the expected text does not depend on the machine's zone; an
    // invalid time becomes an empty field.
    auto time = [](const QDateTime& t) {
        return t.isValid() ? t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")) : QString();
    };
    return QStringList{r.name,
                       r.account,
                       r.password,
                       r.url,
                       r.notes,
                       r.category,
                       r.liked ? QStringLiteral("liked") : QString(),
                       r.totpSecret,
                       time(r.created),
                       time(r.updated)}
        .join(QLatin1Char('|'));
}

QStringList lines(const PeerReadout& readout) {
    QStringList out;
    for (const PeerRecord& r : readout.records)
        out << line(r);
    return out;
}

QStringList skips(const PeerReadout& readout) {
    QStringList out;
    // Gives "kind:item", with ":detail" added only if there is one. The order is that of the
    // reader, so the tests fix that as well.
    for (const PeerSkip& s : readout.skipped)
        out << PeerImport::skipKindName(s.kind) + QLatin1Char(':') + s.item +
                   (s.detail.isEmpty() ? QString() : QLatin1Char(':') + s.detail);
    return out;
}

QString errorOf(const QByteArray& file, PeerFormat format = PeerFormat::Unknown,
                const PeerLimits& limits = {}) {
    // Only the program's own error is turned into text; another exception type would leave this
    // function and fail the test.
    try {
        PeerImport::read(file, format, limits);
    } catch (const LockwrenError& e) {
        return e.message();
    }
    // Returned when the read went through, so a missing refusal shows up as this text in the
    // comparison.
    return QStringLiteral("(no error)");
}

QByteArray gb18030(const QString& text) {
    // GB18030 is not in QStringConverter's list of encodings, so it is asked for by name, and the
    // Qt build must support it.
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

QByteArray utf16le(const QString& text) {
    QStringEncoder encoder(QStringConverter::Utf16LE);
    // The encoder writes no byte order mark by default, so the two bytes are put in front by hand.
    return QByteArray("\xFF\xFE") + QByteArray(encoder.encode(text));
}

QByteArray fixture(const char* name) {
    const QByteArray bytes =
        TestFiles::read(QStringLiteral(LOCKWREN_SOURCE_DIR "/tests/fixtures/peers/") + QLatin1String(name));
    // An empty result is taken as a missing file. The fixtures load into constants before main
    // runs, where no test could report it, so the program stops with the name.
    if (bytes.isEmpty())
        qFatal("fixture %s is missing", name);
    return bytes;
}

// Defined ahead of the row data, which appends it to expected lines.
const QString kSecret = QStringLiteral("JBFHX9CSUMMI2IFV");
const QString kOther = QStringLiteral("其他");

// --- fixtures written from the peers' documented export layouts ---------------------------------------

const QByteArray kChrome = "name,url,username,password,note\n"
                           "example.com,https://example.com/login,alice,pa\"\"ss,\n"
                           "\"Bank, Inc\",https://bank.example,bob,\"multi\nline\",\"a note\"\n";

// Times are milliseconds since 1970: 1700000000000 is 2023-11-14T22:13:20Z. The updated time comes
// from the password change, 200 seconds later, and not from the last use. The second row is the
// browser's own sync account and no login to keep.
const QByteArray kFirefox =
    "\"url\",\"username\",\"password\",\"httpRealm\",\"formActionOrigin\",\"guid\",\"timeCreated\","
    "\"timeLastUsed\",\"timePasswordChanged\"\r\n"
    "\"https://www.mozilla.org\",\"carol\",\"s3cret\",,\"https://www.mozilla.org\",\"{1}\","
    "\"1700000000000\",\"1700000100000\",\"1700000200000\"\r\n"
    "\"chrome://FirefoxAccounts\",\"uid\",\"{\"\"kind\"\":1}\",\"Firefox Accounts credentials\",,\"{2}\","
    "\"1700000000000\",\"1700000000000\",\"1700000000000\"\r\n";

// The category is the last part of the group path, so "Passwords/Work/Mail" gives "Mail", while
// plain "Root" gives the default category. The rows also hold an entry in the recycle bin and a
// one-time code of 8 digits, which is not supported.
const QByteArray kKeePassXcCsv =
    "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\",\"Last Modified\","
    "\"Created\"\n"
    "\"Root\",\"Top\",\"bob\",\"rootpw\",\"\",\"\",\"\",\"0\",\"2024-02-03T04:05:06Z\",\"2024-01-02T03:04:"
    "05Z\"\n"
    "\"Passwords/Work/Mail\",\"Mail\",\"alice\",\"a,\"\"b\",\"https://mail.example\",\"l1\nl2\","
    "\"otpauth://totp/Mail:alice?secret=JBFHX9CSUMMI2IFV&period=30&digits=6&issuer=Mail\",\"0\","
    "\"2024-02-03T04:05:06Z\",\"2024-01-02T03:04:05Z\"\n"
    "\"Root/Recycle Bin\",\"Gone\",\"\",\"x\",\"\",\"\",\"\",\"0\",\"\",\"\"\n"
    "\"Root/Bank\",\"Bank\",\"c\",\"p\",\"\",\"\",\"otpauth://totp/"
    "B?secret=JBFHX9CSUMMI2IFV&digits=8\",\"0\",\"\","
    "\"\"\n";

const QByteArray kBitwardenJson = fixture("bitwarden.json");

// One field holds two addresses separated by a comma, and the record keeps the first. The folder
// "Social/Chat" becomes the category "Chat".
const QByteArray kBitwardenCsv =
    "folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,login_totp\n"
    "Social/Chat,1,login,Chat,,,0,\"https://chat.example,https://second.example\",dave,pw1,JBFHX9CSUMMI2IFV\n"
    ",,note,A note,secret text,,0,,,,\n";

const QByteArray kLastPass =
    "url,username,password,totp,extra,name,grouping,fav\n"
    "https://shop.example,frank,pw,JBFHX9CSUMMI2IFV,remember,Shop,Personal\\Shopping,1\n"
    "http://sn,,,,\"NoteType:Server\nHostname:x\",Server note,Secure,0\n";

// Several tags share one quoted field; the first, "work", becomes the category. The row with the
// archive flag is skipped.
const QByteArray kOnePasswordCsv =
    "Title,Url,Username,Password,OTPAuth,Favorite,Archived,Tags,Notes\n"
    "Mail,https://mail.example,gina,pw,otpauth://totp/x?secret=JBFHX9CSUMMI2IFV,"
    "true,false,\"work,mail\",hello\n"
    "Old,https://old.example,gina,pw,,false,true,,\n";

// This is the content of one archive entry; the test wraps it in a zip when the row is built.
const QByteArray kOnePuxData = fixture("onepux_export.data");

// Used twice, once inside a zip and once bare, and both must give the same records.
const QByteArray kProtonData = fixture("proton_data.json");

// With the username empty, the email serves as the account. These times are in seconds, unlike the
// millisecond values above: 1689182868 is 2023-07-12T17:27:48Z.
const QByteArray kProtonCsv =
    "type,name,url,email,username,password,note,totp,createTime,modifyTime,vault\n"
    "login,Forum,https://forum.example,ivy@example.com,,pw,hi,,1689182868,1689182900,"
    "Personal\n"
    "note,Memo,,,,,text,,1689182868,1689182900,Personal\n";

const QByteArray kEnpass = fixture("enpass.json");

// KeePass 2 XML with a recycle bin, nested groups, history and the three one-time code forms.
const QByteArray kKeePassXml = fixture("keepass2.xml");
} // namespace

// Most slots are driven by tables, so a new format or refusal usually needs a row and no new code.
class TestPeerImport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decoding_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoding");
        // Mixes Chinese, an accented letter and an emoji. The emoji lies outside the 16-bit range
        // and takes a surrogate pair in UTF-16, which a decoder working on single units would
        // damage.
        const QString mixed = QStringLiteral("名称,密码\n邮箱,pä😀");
        QTest::newRow("UTF-8") << mixed.toUtf8() << mixed << "UTF-8";
        // The mark must not turn up in the text, where it would become part of the first column
        // name, but it is reported in the encoding's name.
        QTest::newRow("UTF-8 with BOM")
            << QByteArray("\xEF\xBB\xBF") + mixed.toUtf8() << mixed << "UTF-8 (BOM)";
        QTest::newRow("UTF-16LE with BOM") << utf16le(mixed) << mixed << "UTF-16LE";
        QStringEncoder be(QStringConverter::Utf16BE);
        QTest::newRow("UTF-16BE with BOM")
            << QByteArray("\xFE\xFF") + QByteArray(be.encode(mixed)) << mixed << "UTF-16BE";
        // No mark announces this encoding, so it has to be found by the bytes failing as UTF-8.
        QTest::newRow("GB18030") << gb18030(mixed) << mixed << "GB18030";
        // No bytes at all count as UTF-8 and give an empty text, not an error.
        QTest::newRow("empty") << QByteArray() << QString() << "UTF-8";
    }
    void decoding() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(QString, encoding);
        const TextDecoding::Decoded decoded = TextDecoding::decode(bytes);
        QCOMPARE(decoded.text, text);
        QCOMPARE(decoded.encoding, encoding);
    }

    void undecodableText() {
        // Neither UTF-8 nor GB18030 (0xFF never starts a GB18030 sequence).
        QVERIFY_THROWS_EXCEPTION(LockwrenError, TextDecoding::decode(QByteArray("abc\xFF\xFF")));
        // A BOM that promises UTF-8 over bytes that are not.
        QVERIFY_THROWS_EXCEPTION(LockwrenError, TextDecoding::decode(QByteArray("\xEF\xBB\xBF\xC3(")));
    }

    void csv_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("delimiter");
        // The line is where the row begins in the file, counting from 1. Messages to the user name
        // it, so it must hold after quoted line breaks and blank lines.
        QTest::addColumn<QStringList>("rows"); // fields joined by "¦", each row prefixed by its line
        QTest::newRow("LF, plain") << "a,b\n1,2\n"
                                   << "," << QStringList{"1:a¦b", "2:1¦2"};
        QTest::newRow("CRLF, no final break") << "a,b\r\n1,2"
                                              << "," << QStringList{"1:a¦b", "2:1¦2"};
        QTest::newRow("quoted delimiter, quote and newline")
            << "a,b\n\"x,y\",\"say \"\"hi\"\"\r\nnext\"\n3,4\n"
            << "," << QStringList{"1:a¦b", "2:x,y¦say \"hi\"\nnext", "4:3¦4"};
        // The header decides the delimiter for the whole file, so "2,5" remains one field. The
        // semicolon inside the quoted header name separates nothing.
        QTest::newRow("semicolon header") << "a;b;\"c;d\"\n1;2,5;3\n"
                                          << ";" << QStringList{"1:a¦b¦c;d", "2:1¦2,5¦3"};
        QTest::newRow("tab header") << "a\tb\n1\t\"2\t3\"\n"
                                    << "\t" << QStringList{"1:a¦b", "2:1¦2\t3"};
        QTest::newRow("empty fields and blank lines") << "a,b,c\n\n,,\n\r\nx,,\n"
                                                      << "," << QStringList{"1:a¦b¦c", "3:¦¦", "5:x¦¦"};
        QTest::newRow("text after a closing quote kept") << "a\n\"x\"y\n"
                                                         << "," << QStringList{"1:a", "2:xy"};
    }
    void csv() {
        QFETCH(QString, text);
        QFETCH(QString, delimiter);
        QFETCH(QStringList, rows);
        const CsvReader::Table table = CsvReader::read(text, 100);
        QCOMPARE(QString(table.delimiter), delimiter);
        QStringList got;
        // 0xA6 is the broken bar used in the expected rows; a comma would hide where one field
        // ends.
        for (const CsvReader::Row& row : table.rows)
            got << QString::number(row.line) + QLatin1Char(':') + row.fields.join(QChar(0xA6));
        QCOMPARE(got, rows);
    }

    void csvErrors() {
        try {
            CsvReader::read(u"a,b\n1,2\n3,\"open\n\nstill", 100);
            QFAIL("an unterminated quote was accepted");
        } catch (const LockwrenError& e) {
            QCOMPARE(e.message(), QStringLiteral("CSV 第 3 行: 引号中的字段没有结束"));
        }
        try {
            CsvReader::read(u"h\n1\n2\n3\n", 3);
            QFAIL("the row limit was not applied");
        } catch (const LockwrenError& e) {
            QCOMPARE(e.message(), QStringLiteral("CSV 第 4 行: 行数超过上限 3"));
        }
    }

    void mapping_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<PeerFormat>("format");
        QTest::addColumn<QString>("encoding");
        // Records and skips are given in the forms of line() and skips(). An entry can be in both
        // lists if the login is kept but its one-time code is not.
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QStringList>("skipped");

        // In "pa\"\"ss" the field does not start with a quote, so the doubled quotes inside stay
        // as they are. The quoted name may hold a comma and the quoted password a line break.
        QTest::newRow("Chrome")
            << kChrome << PeerFormat::BrowserCsv << "UTF-8"
            << QStringList{"example.com|alice|pa\"\"ss|https://example.com/login||其他||||",
                           "Bank, Inc|bob|multi\nline|https://bank.example|a note|其他||||"}
            << QStringList{};
        // Header names in other cases and aliases, a BOM, CRLF; no name column: the host is the name.
        QTest::newRow("aliases, BOM, CRLF")
            << QByteArray("\xEF\xBB\xBFWebsite;Login;PASSWORD;Comment\r\nhttps://a.example/x;u;p;c\r\n"
                          "b.example;;p2;\r\n")
            << PeerFormat::BrowserCsv << "UTF-8 (BOM)"
            << QStringList{"a.example|u|p|https://a.example/x|c|其他||||",
                           "b.example||p2|b.example||其他||||"}
            << QStringList{};
        // Spreadsheet programs may save in the local encoding without saying so, so both the
        // encoding and the Chinese text are checked.
        QTest::newRow("GB18030 from a Chinese spreadsheet program")
            << gb18030(QStringLiteral(
                   "name,url,username,password,note\n工商银行,https://icbc.example,张三,密码1,备注\n"))
            << PeerFormat::BrowserCsv << "GB18030"
            << QStringList{"工商银行|张三|密码1|https://icbc.example|备注|其他||||"} << QStringList{};
        // There is no name column, so the host of the address, "a.example", becomes the name.
        QTest::newRow("UTF-16 with BOM")
            << utf16le(QStringLiteral("url,username,password\nhttps://a.example,u,p\n"))
            << PeerFormat::BrowserCsv << "UTF-16LE"
            << QStringList{"a.example|u|p|https://a.example||其他||||"} << QStringList{};
        QTest::newRow("Firefox")
            << kFirefox << PeerFormat::FirefoxCsv << "UTF-8"
            << QStringList{"www.mozilla.org|carol|s3cret|https://www.mozilla.org||其他|||"
                           "2023-11-14T22:13:20Z|2023-11-14T22:16:40Z"}
            << QStringList{"其他类型的条目:第 3 行:Firefox 账户同步记录"};
        // "Bank" is read with an empty secret and is also listed as skipped because of its 8-digit
        // code: the login survives, and the user learns what was lost.
        QTest::newRow("KeePassXC CSV")
            << kKeePassXcCsv << PeerFormat::KeePassXcCsv << "UTF-8"
            << QStringList{"Top|bob|rootpw|||其他|||2024-01-02T03:04:05Z|2024-02-03T04:05:06Z",
                           "Mail|alice|a,\"b|https://mail.example|l1\nl2|Mail||" + kSecret +
                               "|2024-01-02T03:04:05Z|2024-02-03T04:05:06Z",
                           "Bank|c|p|||Bank||||"}
            << QStringList{"已删除的条目:Gone",
                           "不支持的一次性验证码:Bank:不支持的 TOTP 参数，仅支持 SHA1、6 位、30 秒"};
        // An entry whose one-time code has unsupported settings keeps its login and is reported,
        // as in the CSV above. Entries in groups below the recycle bin count as deleted too.
        QTest::newRow("KeePass 2 XML")
            << kKeePassXml << PeerFormat::KeePassXml << "UTF-8"
            << QStringList{"Top|kim|a<b&c|https://top.example|x\ny|其他||" + kSecret +
                               "|2024-01-02T03:04:05Z|2024-02-03T04:05:06Z",
                           "Shop||pw|||Shops||" + kSecret + "||2024-01-01T00:00:00Z",
                           "Seeded||pw|||Internet||" + kSecret + "||", "Hex||pw|||Internet||||"}
            << QStringList{"不支持的一次性验证码:Hex:不支持的 TOTP 参数，仅支持 SHA1、6 位、30 秒",
                           "已删除的条目:Deleted", "已删除的条目:Deeper"};
        // The secret keeps the spaces it has in the file; it is not normalised at this stage. The
        // code in "Plain" is not time-based, so it is reported while the login stays.
        QTest::newRow("Bitwarden JSON")
            << kBitwardenJson << PeerFormat::BitwardenJson << "UTF-8"
            << QStringList{"Chat|dave|pw1|https://chat.example|n|Chat|liked|JBSW Y3DP EHPK 3PXP|"
                           "2023-05-06T07:08:09Z|2023-06-07T08:09:10Z",
                           "Plain|erin|pw2|||其他||||"}
            << QStringList{"不支持的一次性验证码:Plain:仅支持基于时间的 TOTP 二维码", "仅含备注的条目:A note",
                           "银行卡:Visa", "身份信息:Me"};
        QTest::newRow("Bitwarden CSV")
            << kBitwardenCsv << PeerFormat::BitwardenCsv << "UTF-8"
            << QStringList{"Chat|dave|pw1|https://chat.example||Chat|liked|" + kSecret + "||"}
            << QStringList{"仅含备注的条目:A note"};
        QTest::newRow("LastPass")
            << kLastPass << PeerFormat::LastPassCsv << "UTF-8"
            << QStringList{"Shop|frank|pw|https://shop.example|remember|Shopping|liked|" + kSecret + "||"}
            << QStringList{"仅含备注的条目:Server note"};
        QTest::newRow("1Password CSV")
            << kOnePasswordCsv << PeerFormat::OnePasswordCsv << "UTF-8"
            << QStringList{"Mail|gina|pw|https://mail.example|hello|work|liked|" + kSecret + "||"}
            << QStringList{"已归档的条目:Old"};
        // An archive is not decoded as one text, so the encoding is empty.
        QTest::newRow("1Password 1pux")
            << ZipBuilder::build({{"export.attributes", "{\"version\":3}"}, {"export.data", kOnePuxData}})
            << PeerFormat::OnePux << ""
            << QStringList{"Site|hank|pw|https://site.example|note|Travel|liked|" + kSecret +
                           "|2021-02-26T00:22:36Z|2021-10-27T14:54:05Z"}
            << QStringList{"已归档的条目:Gone", "银行卡:Card", "仅含备注的条目:Memo"};
        // The data file lies in a folder inside the archive and must be found there.
        QTest::newRow("Proton Pass zip")
            << ZipBuilder::build({{"Proton Pass/data.json", kProtonData}}) << PeerFormat::ProtonPassZip << ""
            << QStringList{"Forum|ivy@example.com|pw|https://forum.example|hi|Personal|liked|" + kSecret +
                           "|2023-07-12T17:27:48Z|2023-07-12T17:28:20Z"}
            << QStringList{"已删除的条目:Binned", "其他类型的条目:Alias:alias"};
        QTest::newRow("Proton Pass JSON")
            << kProtonData << PeerFormat::ProtonPassJson << "UTF-8"
            << QStringList{"Forum|ivy@example.com|pw|https://forum.example|hi|Personal|"
                           "liked|" +
                           kSecret + "|2023-07-12T17:27:48Z|2023-07-12T17:28:20Z"}
            << QStringList{"已删除的条目:Binned", "其他类型的条目:Alias:alias"};
        // This layout has no favourite column, so that field stays empty although the same login
        // is marked in the JSON export.
        QTest::newRow("Proton Pass CSV")
            << kProtonCsv << PeerFormat::ProtonPassCsv << "UTF-8"
            << QStringList{"Forum|ivy@example.com|pw|https://forum.example|hi|Personal|||"
                           "2023-07-12T17:27:48Z|2023-07-12T17:28:20Z"}
            << QStringList{"仅含备注的条目:Memo"};
        // Four kinds of skip in one file: deleted, archived, a card and an identity.
        QTest::newRow("Enpass")
            << kEnpass << PeerFormat::EnpassJson << "UTF-8"
            << QStringList{"Biz|jack@example.com|pw|https://biz.example|n|Business|liked|" + kSecret +
                           "|2018-05-29T08:58:06Z|2018-05-29T08:58:59Z"}
            << QStringList{"已删除的条目:Binned", "已归档的条目:Stored away", "银行卡:Visa", "身份信息:Me"};
    }
    void mapping() {
        QFETCH(QByteArray, file);
        QFETCH(PeerFormat, format);
        QFETCH(QString, encoding);
        QFETCH(QStringList, records);
        QFETCH(QStringList, skipped);
        // Recognising alone must agree with the format that read settles on.
        QCOMPARE(PeerImport::recognise(file), format);
        const PeerReadout readout = PeerImport::read(file);
        QCOMPARE(readout.format, format);
        QCOMPARE(readout.encoding, encoding);
        // The whole list is compared, so an extra record fails as surely as a missing one.
        QCOMPARE(lines(readout), records);
        QCOMPARE(skips(readout), skipped);
        // Chosen explicitly, the format reads the same.
        QCOMPARE(lines(PeerImport::read(file, format)), records);
    }

    void refused_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<PeerFormat>("format");
        QTest::addColumn<QString>("message"); // the start of the message

        // The length is passed because the bytes contain zeros, where a C string would end.
        QTest::newRow("KeePass database")
            << QByteArray("\x03\xd9\xa2\x9a\x67\xfb\x4b\xb5\x00\x00\x04\x00", 12) << PeerFormat::Unknown
            << PeerImport::kKdbxRefused;
        QTest::newRow("encrypted Bitwarden")
            << QByteArray(R"({"encrypted":true,"passwordProtected":true,"salt":"x","data":"2.abc"})")
            << PeerFormat::Unknown << "这是加密的 Bitwarden 导出文件";
        // Has the folders and items of a plain export, but both are empty. Read as a normal file
        // it would seem to import nothing, so the encrypted flag must be looked at first.
        QTest::newRow("account-encrypted Bitwarden")
            << QByteArray(
                   R"({"encrypted":true,"encKeyValidation_DO_NOT_EDIT":"2.x","folders":[],"items":[]})")
            << PeerFormat::Unknown << "这是加密的 Bitwarden 导出文件";
        QTest::newRow("encrypted Proton Pass")
            << QByteArray(R"({"version":"1","encrypted":true,"vaults":{}})") << PeerFormat::Unknown
            << "这是加密的 Proton Pass 导出文件";
        QTest::newRow("XML with entity declarations")
            << QByteArray(
                   "<?xml version=\"1.0\"?>\n<!DOCTYPE KeePassFile [\n<!ENTITY a \"aaaaaaaaaa\">\n"
                   "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">\n]>\n<KeePassFile><Root><Group><Name>&b;</Name>"
                   "</Group></Root></KeePassFile>")
            << PeerFormat::Unknown << "Malformed XML in KeePass XML (line 5): document type declarations";
        QTest::newRow("other XML") << QByteArray("<html><body/></html>") << PeerFormat::Unknown
                                   << "不是 KeePass XML 文件";
        QTest::newRow("broken XML names its line")
            << QByteArray("<KeePassFile>\n<Root>\n<Group><Name>x</Nam></Group>") << PeerFormat::Unknown
            << "Malformed XML in KeePass XML (line 3)";
        // The format is chosen explicitly, so the error comes from parsing and not from failing to
        // recognise the file.
        QTest::newRow("broken JSON names its line")
            << QByteArray("{\"items\": [\n{\"type\": 1,\n\"name\": }]}") << PeerFormat::BitwardenJson
            << "JSON 文件 第 3 行: JSON 格式错误";
        QTest::newRow("unknown CSV") << QByteArray("a,b,c\n1,2,3\n") << PeerFormat::Unknown
                                     << "无法识别文件格式";
        // Choosing a format does not waive its needs: without a password column the read stops
        // with the column's name.
        QTest::newRow("chosen CSV format without its columns")
            << QByteArray("name,url\nx,y\n") << PeerFormat::LastPassCsv << "CSV 表头缺少 password 列";
        QTest::newRow("zip without a known entry")
            << ZipBuilder::build({{"readme.txt", "hello"}}) << PeerFormat::Unknown << "无法识别文件格式";
        // Starts like a zip and then breaks off, so it is taken for an archive and fails on
        // opening, with a different message from that of an unknown file.
        QTest::newRow("damaged zip") << QByteArray("PK\x03\x04garbage", 11) << PeerFormat::Unknown
                                     << "无法读取压缩文件: ";
    }
    void refused() {
        QFETCH(QByteArray, file);
        QFETCH(PeerFormat, format);
        QFETCH(QString, message);
        const QString error = errorOf(file, format);
        // Only the start is compared, since what follows may be wording from a library. On failure
        // the full message is printed.
        QVERIFY2(error.startsWith(message), qPrintable(error));
    }

    void limits() {
        PeerLimits small;
        // One byte over the limit is enough, whatever the content is.
        small.maxFileBytes = 100;
        QVERIFY(
            errorOf(QByteArray(101, 'a'), PeerFormat::Unknown, small).startsWith(QStringLiteral("文件过大")));
        // Setting the struct back to its defaults leaves one limit in force at a time, so the
        // message shows which one acted.
        small = {};
        small.maxItems = 2;
        QCOMPARE(
            errorOf(QByteArray("url,username,password\na,b,c\nd,e,f\ng,h,i\n"), PeerFormat::Unknown, small),
            QStringLiteral("CSV 第 4 行: 行数超过上限 3"));
        // JSON has no header row, so here the limit is stated as 2 and the third item is named.
        QCOMPARE(errorOf(QByteArray(R"({"encrypted":false,"items":[{"type":1},{"type":1},{"type":1}]})"),
                         PeerFormat::Unknown, small),
                 QStringLiteral("第 3 个条目: 条目数超过上限 2"));
        // A small archive whose entry inflates far beyond the budget.
        small = {};
        // The budget is 64 KB after inflation, while the entry grows to just over 1 MB of spaces.
        small.maxZipInflatedBytes = 64 * 1024;
        const QByteArray bomb = ZipBuilder::build({{"export.data", QByteArray(1024 * 1024, ' ') + "{}"}});
        // Makes sure the archive itself is below the budget, so that it is the inflated size that
        // gets it refused.
        QVERIFY(bomb.size() < 64 * 1024);
        QVERIFY(errorOf(bomb, PeerFormat::Unknown, small).startsWith(QStringLiteral("无法读取压缩文件: ")));
    }

    void recordsWithoutName() {
        const PeerReadout readout =
            PeerImport::read("name,url,username,password\n,,alice,pw\n,,,secret\n,,,\n, ,,\n");
        QCOMPARE(lines(readout), (QStringList{"alice|alice|pw|||其他||||", "未命名||secret|||其他||||"}));
        QCOMPARE(skips(readout), (QStringList{"空条目:第 4 行", "空条目:第 5 行"}));
    }

    // Importing the same file again adds nothing; a record that differs in any kept field is new.
    void duplicates() {
        // The file gives three records, Top, Mail and Bank, in this order; the indexes below rely
        // on it.
        const QList<PeerRecord> first = PeerImport::read(kKeePassXcCsv).records;
        PeerDuplicates vault;
        for (const PeerRecord& r : first)
            vault.addExisting(r);
        QList<PeerRecord> again = first;
        again[0].category = QStringLiteral("moved"); // not compared
        again[0].liked = true;                       // not compared
        again[1].password += QLatin1Char('!');       // a changed password is a new record
        again.append(again[2]);                      // repeated within the file
        // Starts at -1, so a count that was not written back cannot pass for a result.
        int duplicates = -1;
        const QList<PeerRecord> kept = vault.withoutDuplicates(again, &duplicates);
        // Of four records, number 0 still matches despite its category and mark, and number 2
        // matches twice, once as itself and once as the appended copy. Only number 1, with its new
        // password, is kept.
        QCOMPARE(duplicates, 3);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept[0].password, first[1].password + QLatin1Char('!'));
        // Fields are kept apart: moving text from one field to the next changes the key.
        PeerRecord a, b;
        // Joined without a boundary, both records would read "ab" and look equal.
        a.name = QStringLiteral("ab");
        b.name = QStringLiteral("a");
        b.account = QStringLiteral("b");
        QVERIFY(PeerDuplicates::key(a) != PeerDuplicates::key(b));
    }

    // The stored time is the local wall clock Qt's conversion gives, across daylight saving changes
    // (Lord Howe's is half an hour), for instants with milliseconds or another offset, and where Qt
    // converts by rules of its own (before 1970, after 2038).
    void storedTimeIsTheLocalWallClock_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("expected"); // "": whatever Qt gives
        // Gives an instant in UTC, so the local time in a row depends on the zone alone and not on
        // how a local time is interpreted.
        const auto utc = [](int y, int mo, int d, int h, int mi, int s, int ms = 0) {
            return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
        };
        // Berlin is one hour ahead in winter and two in summer: 00:59:59 UTC is 01:59:59, and one
        // second later the clock shows 03:00:00.
        QTest::newRow("before spring forward")
            << QByteArray("Europe/Berlin") << utc(2024, 3, 31, 0, 59, 59) << "2024-03-31 01:59:59";
        QTest::newRow("after spring forward")
            << QByteArray("Europe/Berlin") << utc(2024, 3, 31, 1, 0, 0) << "2024-03-31 03:00:00";
        // This instant and the one an hour later both give 02:30:00, first at two hours ahead and
        // then at one. The stored text cannot tell them apart, and that is the expected outcome.
        QTest::newRow("first of the doubled hour")
            << QByteArray("Europe/Berlin") << utc(2024, 10, 27, 0, 30, 0) << "2024-10-27 02:30:00";
        QTest::newRow("second of the doubled hour")
            << QByteArray("Europe/Berlin") << utc(2024, 10, 27, 1, 30, 0) << "2024-10-27 02:30:00";
        // The offset falls from 11 hours to 10 and a half: 14:59:59 UTC is 01:59:59 the next day,
        // and one second later it is 01:30:00. Code that assumed whole hours would fail here.
        QTest::newRow("half-hour change, before")
            << QByteArray("Australia/Lord_Howe") << utc(2024, 4, 6, 14, 59, 59) << "2024-04-07 01:59:59";
        QTest::newRow("half-hour change, after")
            << QByteArray("Australia/Lord_Howe") << utc(2024, 4, 6, 15, 0, 0) << "2024-04-07 01:30:00";
        // 999 milliseconds are cut off and not rounded up to the next second.
        QTest::newRow("milliseconds dropped")
            << QByteArray("UTC") << utc(2024, 5, 1, 12, 34, 56, 999) << "2024-05-01 12:34:56";
        // 10:00 at one hour ahead is 09:00 UTC, which is 11:00 in Berlin's summer time.
        QTest::newRow("another offset")
            << QByteArray("Europe/Berlin")
            << QDateTime(QDate(2024, 7, 1), QTime(10, 0), Qt::OffsetFromUTC, 3600) << "2024-07-01 11:00:00";
        QTest::newRow("local already")
            << QByteArray("Europe/Berlin") << QDateTime(QDate(2024, 7, 1), QTime(10, 0), Qt::LocalTime)
            << "2024-07-01 10:00:00";
        QTest::newRow("before 1970") << QByteArray("Europe/Berlin") << utc(1969, 7, 20, 20, 17, 40, 500)
                                     << "";
        QTest::newRow("after 2038") << QByteArray("Europe/Berlin") << utc(2100, 7, 1, 0, 0, 0) << "";
        // An invalid time must give an empty text, as Qt's own conversion does.
        QTest::newRow("invalid") << QByteArray("Europe/Berlin") << QDateTime() << "";
    }

    void storedTimeIsTheLocalWallClock() {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, time);
        QFETCH(QString, expected);
        // A named object, so the zone holds to the end of the slot; an unnamed temporary would be
        // gone at the end of the statement.
        const EnvOverride tz("TZ", zone);
        // Called after the zone is set and before the conversion, so that storing begins under
        // this row's zone and not the one before it.
        PeerTimes::beginStoring();
        const QString stored = PeerTimes::toStored(time);
        // Qt's own conversion is the reference for every row, worked out under the same zone.
        QCOMPARE(stored, time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        // A fixed text, where given, also catches the case where both conversions missed the
        // change of zone and so agreed with each other.
        if (!expected.isEmpty())
            QCOMPARE(stored, expected);
    }
};

// The readers and the encoders need no window, so the test runs without a display.
QTEST_GUILESS_MAIN(TestPeerImport)
#include "tst_peer_import.moc"
