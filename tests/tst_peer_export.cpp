/*
 * Exports sample records and reads them back with the importer, so writer and reader are held to
 * each other. The samples carry the characters that tend to break formats: separators, quotes,
 * line breaks, outer spaces and control characters. Some loss is expected and spelled out, such as
 * CRLF coming back as LF. The rest covers the one-time code address and writing the file so that
 * other users cannot read it.
 */
#include "base/lockwren_error.h"
#include "core/peers/peer_export.h"
#include "core/peers/peer_import.h"
#include "support/test_files.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Two records share a category and the third has none, which decides the order in the XML test.
// Both tests address the records by index.
QList<PeerRecord> sample() {
    QList<PeerRecord> records(3);
    records[0].name = QStringLiteral("Bank, \"Main\"");
    // The outer spaces must survive, so an export that trims or a reader that strips would be
    // caught.
    records[0].account = QStringLiteral(" alice ");
    records[0].password = QStringLiteral("p,\"w\"\nx");
    records[0].url = QStringLiteral("https://bank.example");
    records[0].notes = QStringLiteral("第一行\r\n第二行");
    records[0].category = QStringLiteral("金融");
    records[0].totpSecret = QStringLiteral("JBFHX9CSUMMI2IFV");
    // Whole seconds in UTC, so the times compare equal after a format that stores no fractions.
    records[0].created = QDateTime(QDate(2022, 1, 2), QTime(3, 4, 5), Qt::UTC);
    records[0].updated = QDateTime(QDate(2022, 2, 3), QTime(4, 5, 6), Qt::UTC);
    records[1].name = QStringLiteral("Plain");
    records[1].account = QStringLiteral("bob");
    records[1].password = QStringLiteral("pw");
    records[1].url = QStringLiteral("https://plain.example");
    records[1].category = QStringLiteral("金融");
    records[2].name = QStringLiteral("Control\x01 char");
    // The literal is split because 'b' is a hex digit: written in one piece, the escape would run
    // on and take it in.
    records[2].password = QStringLiteral("a\x02"
                                         "b");
    return records;
}
} // namespace

class TestPeerExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void browserCsv() {
        // The third record is left out here; its control characters are the subject of the XML
        // test.
        const QByteArray csv = PeerExport::browserCsv(sample().mid(0, 2));
        // Fields with a comma, a quote, a line break or outer spaces are quoted and inner quotes
        // doubled; "Plain" stays bare. Category, one-time code and times have no column in this
        // format and are lost.
        QCOMPARE(csv, QByteArray("name,url,username,password,note\r\n"
                                 "\"Bank, \"\"Main\"\"\",https://bank.example,\" alice \",\"p,\"\"w\"\"\nx\","
                                 "\"第一行\r\n第二行\"\r\n"
                                 "Plain,https://plain.example,bob,pw,\r\n"));
        // Read back as a browser export, every field is as written.
        const PeerReadout back = PeerImport::read(csv);
        // No format was passed to read, so the header line alone must identify it.
        QCOMPARE(back.format, PeerFormat::BrowserCsv);
        QCOMPARE(back.records.size(), 2);
        QCOMPARE(back.records[0].name, sample()[0].name);
        QCOMPARE(back.records[0].account, sample()[0].account);
        QCOMPARE(back.records[0].password, sample()[0].password);
        QCOMPARE(back.records[0].notes,
                 QStringLiteral("第一行\n第二行")); // CRLF in a field reads as a line break
    }

    void keePassXmlRoundTrip() {
        const QList<PeerRecord> records = sample();
        const PeerReadout back = PeerImport::read(PeerExport::keePassXml(records));
        QCOMPARE(back.format, PeerFormat::KeePassXml);
        QCOMPARE(back.records.size(), 3);
        // Entries of the root group come first, then each category's group.
        for (int i = 0; i < 2; ++i) {
            // The record without a category comes back first, at index 0, which moves samples 0
            // and 1 to places 1 and 2.
            const PeerRecord& got = back.records[i + 1];
            QCOMPARE(got.name, records[i].name);
            QCOMPARE(got.account, records[i].account);
            QCOMPARE(got.password, records[i].password);
            QCOMPARE(got.url, records[i].url);
            QCOMPARE(got.category, records[i].category);
            QCOMPARE(got.totpSecret, records[i].totpSecret);
        }
        QCOMPARE(back.records[1].notes, QStringLiteral("第一行\n第二行")); // XML reads CRLF as a line break
        QCOMPARE(back.records[1].created, records[0].created);
        QCOMPARE(back.records[1].updated, records[0].updated);
        // XML 1.0 cannot carry control characters: they are left out, the rest stays.
        QCOMPARE(back.records[0].name, QStringLiteral("Control char"));
        // "a", a control character and "b" become "ab": the character goes without a substitute.
        QCOMPARE(back.records[0].password, QStringLiteral("ab"));
        QCOMPARE(back.records[0].category, QStringLiteral("其他")); // no category: the root group
        QVERIFY(back.skipped.isEmpty());
    }

    void otpauthAddress() {
        // The label is percent-encoded, with the slash as %2F so that it does not split the path.
        // The secret loses spaces and hyphens and goes to upper case. Period, digits and algorithm
        // are written out even though they are the usual defaults.
        QCOMPARE(
            PeerExport::otpauthAddress(QStringLiteral("a b/c"), QStringLiteral("jbsw y3dp-ehpk")),
            QStringLiteral("otpauth://totp/a%20b%2Fc?secret=JBSWY3DPEHPK&period=30&digits=6&algorithm=SHA1"));
    }

    void writtenPrivately() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("export.csv"));
        // The file exists beforehand, so the call has to replace its content, not just create it.
        QVERIFY(TestFiles::write(path, "old"));
        PeerExport::writePrivately(path, "new content");
        QCOMPARE(TestFiles::read(path), QByteArray("new content"));
#ifndef Q_OS_WIN
        // Masking leaves the group and other bits, which must all be clear. Windows is left out
        // because these bits do not describe its access rules.
        QCOMPARE(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                                  QFileDevice::WriteGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
#endif
        // Nothing but the file itself is left in the folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("export.csv")});
        // A folder that cannot take the file: an error, and no file.
        const QString missing = dir.filePath(QStringLiteral("no/such/folder/x.csv"));
        // The parent folders are not created on the way; the error has to be the program's own
        // type.
        QVERIFY_THROWS_EXCEPTION(LockwrenError, PeerExport::writePrivately(missing, "x"));
        QVERIFY(!QFileInfo::exists(missing));
    }
};

// Runs without a display; the generated moc code is included below because the class is declared
// in this source file.
QTEST_GUILESS_MAIN(TestPeerExport)
#include "tst_peer_export.moc"
