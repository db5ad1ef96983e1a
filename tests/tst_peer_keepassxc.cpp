// KeePassXC's own command-line program as the peer: its CSV and XML exports of a database it made
// come in with every field, and our KeePass XML goes into a database it reads back; through the vault
// too, from its export to our stored records and from the page's export back into KeePassXC.
#include "core/category_provider.h"
#include "core/database/db_helper.h"
#include "core/peers/peer_export.h"
#include "core/peers/peer_import.h"
#include "core/records/record_store.h"
#include "desktop/file_dialogs.h"
#include "pages/content/music_split_page.h"
#include "pages/content/page_toast.h"
#include "pages/content/peer_export_dialog.h"
#include "utils/crypto_util.h"
#include "utils/device_key.h"

#include "support/await.h"
#include "support/fresh_vault.h"
#include "support/test_files.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Unlocks every database these tests create. It is also the default input of cli(), which suits
// commands that open one existing database and ask nothing else.
const QString kDbPassword = QStringLiteral("pw");

// An empty result means the tool is not on the PATH. initTestCase turns that into a skip of the
// whole class.
QString program() {
    return QStandardPaths::findExecutable(QStringLiteral("keepassxc-cli"));
}

// Runs keepassxc-cli with the given lines on its standard input (its password prompts); the
// standard output, or an empty array and a warning when it fails.
QByteArray cli(const QStringList& args, const QStringList& input = {kDbPassword}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Keeps the tool from needing a display, so the tests also run on a machine without one.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(program(), args);
    // The last line needs its newline too, as each prompt reads up to one: {"pw", "x"} is sent as
    // "pw\nx\n".
    p.write((input.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    // With the input closed, a prompt that was not planned for meets the end of the input instead
    // of waiting until the time limit.
    p.closeWriteChannel();
    // waitForFinished also returns false when the program never started. The exit status is
    // checked before the exit code because the code means nothing after a crash.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("keepassxc-cli %s failed: %s", qPrintable(args.join(QLatin1Char(' '))),
                 p.readAllStandardError().constData());
        return {};
    }
    // A command that succeeds without printing also gives an empty array, so callers of such
    // commands check the effect instead, for example that the database file exists.
    return p.readAllStandardOutput();
}

// "Key: value" lines of keepassxc-cli show, with multi-line notes joined back.
QMap<QString, QString> shown(const QByteArray& output) {
    // Goes line by line and remembers the last key seen; a line that does not start a new field
    // belongs to that key's value.
    QMap<QString, QString> fields;
    QString last;
    for (const QString& line : QString::fromUtf8(output).split(QLatin1Char('\n'))) {
        const qsizetype colon = line.indexOf(QLatin1String(": "));
        const QString key = colon > 0 ? line.left(colon) : QString();
        // A key never has a space here, so a notes line such as "see also: x" continues the notes.
        // A notes line like "word: x" would be read as a new field, so test notes must not contain
        // one.
        if (colon > 0 && !key.contains(QLatin1Char(' '))) {
            last = key;
            fields[key] = line.mid(colon + 2);
        } else if (!last.isEmpty() && !line.isEmpty()) {
            // Gives back the newline that split() removed. Empty lines are dropped, so the end of
            // the output adds nothing to the last field, but a blank line inside notes would be
            // lost as well.
            fields[last] += QLatin1Char('\n') + line;
        }
    }
    return fields;
}

// The first record with the name wins. The pointer leads into readout.records, so the readout must
// stay alive and unchanged while it is used; callers therefore keep it in a local variable.
const PeerRecord* find(const PeerReadout& readout, const QString& name) {
    for (const PeerRecord& r : readout.records) {
        if (r.name == name)
            return &r;
    }
    return nullptr;
}
} // namespace

// initTestCase builds one database that exports() and throughTheVault() export from without
// changing it. ourXmlImported() makes its own, so the tests do not depend on each other's order.
// The files go away with m_dir.
class TestPeerKeePassXc : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Set once in initTestCase. The temporary folder has to be valid before the path is formed.
    QString m_database;

private Q_SLOTS:
    // Leaves four entries behind: Mail in a nested group, Top in the root group, Gone in the
    // recycle bin, and Codes merged in from a fixture. The counts in the tests below rest on
    // these.
    void initTestCase() {
        if (program().isEmpty())
            QSKIP("keepassxc-cli is not installed (scripts/install-deps.sh installs it)");
        QVERIFY(m_dir.isValid());
        // The smallest key derivation time it accepts (100 ms): the database only has to exist.
        m_database = m_dir.filePath(QStringLiteral("peer.kdbx"));
        // Setting a password asks for it twice, hence two input lines. The result of cli() is
        // ignored, and the check for the file catches a failure.
        cli({QStringLiteral("db-create"), QStringLiteral("-q"), QStringLiteral("-p"), QStringLiteral("-t"),
             QStringLiteral("100"), m_database},
            {kDbPassword, kDbPassword});
        QVERIFY(QFileInfo::exists(m_database));
        // The parent comes first because mkdir makes one level at a time.
        for (const char* group : {"工作", "工作/邮件"})
            cli({QStringLiteral("mkdir"), QStringLiteral("-q"), m_database, QString::fromUtf8(group)});
        // The first input line unlocks the database, the second answers -p with the password of
        // the entry. Password and notes carry a comma, quotes, a line break and Chinese text,
        // which the CSV export must quote and the reader must undo.
        cli({QStringLiteral("add"), QStringLiteral("-q"), QStringLiteral("-u"), QStringLiteral("alice"),
             QStringLiteral("--url"), QStringLiteral("https://mail.example.com"), QStringLiteral("--notes"),
             QStringLiteral("第一行\n\"second\", line"), QStringLiteral("-p"), m_database,
             QStringLiteral("工作/邮件/Mail")},
            {kDbPassword, QStringLiteral("se,cr\"et 密码")});
        // No group in the path puts this entry in the root group, the case where the reader has no
        // group name to use as the category.
        cli({QStringLiteral("add"), QStringLiteral("-q"), QStringLiteral("-u"), QStringLiteral("bob"),
             QStringLiteral("-p"), m_database, QStringLiteral("Top")},
            {kDbPassword, QStringLiteral("rootpw")});
        // Added just to be removed again, so that the exports hold a trashed entry.
        cli({QStringLiteral("add"), QStringLiteral("-q"), QStringLiteral("-p"), m_database,
             QStringLiteral("Gone")},
            {kDbPassword, QStringLiteral("x")});
        cli({QStringLiteral("rm"), QStringLiteral("-q"), m_database,
             QStringLiteral("Gone")}); // to the recycle bin
        // The command-line program cannot set a one-time code: an entry holding one is imported into
        // a second database from XML and merged in.
        const QString codes = m_dir.filePath(QStringLiteral("codes.kdbx"));
        // The two input lines are the new database's password and its repetition; the XML needs
        // none.
        cli({QStringLiteral("import"), QStringLiteral("-q"), QStringLiteral("-p"), QStringLiteral("-t"),
             QStringLiteral("100"),
             QStringLiteral(LOCKWREN_SOURCE_DIR "/tests/fixtures/peers/keepassxc_otp_entry.xml"), codes},
            {kDbPassword, kDbPassword});
        // Changes m_database in place. Here the two lines unlock two different databases, the
        // target and the source, which share one password.
        cli({QStringLiteral("merge"), QStringLiteral("-q"), m_database, codes}, {kDbPassword, kDbPassword});
    }

    // Both formats must give the same records, so the rows differ just in the -f argument and the
    // format the reader should report.
    void exports_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<PeerFormat>("expected");
        QTest::newRow("csv") << "csv" << PeerFormat::KeePassXcCsv;
        QTest::newRow("xml") << "xml" << PeerFormat::KeePassXml;
    }
    void exports() {
        QFETCH(QString, format);
        QFETCH(PeerFormat, expected);
        const QByteArray file =
            cli({QStringLiteral("export"), QStringLiteral("-q"), QStringLiteral("-f"), format, m_database});
        QVERIFY(!file.isEmpty());
        // The reader gets bytes without a file name or a hint, so it has to recognise the format
        // from the content.
        const PeerReadout readout = PeerImport::read(file);
        QCOMPARE(readout.format, expected);
        // Mail, Top and Codes. Gone is the fourth entry and must turn up among the skipped ones
        // instead.
        QCOMPARE(readout.records.size(), 3);

        const PeerRecord* mail = find(readout, QStringLiteral("Mail"));
        QVERIFY(mail);
        QCOMPARE(mail->account, QStringLiteral("alice"));
        QCOMPARE(mail->password, QStringLiteral("se,cr\"et 密码"));
        QCOMPARE(mail->url, QStringLiteral("https://mail.example.com"));
        QCOMPARE(mail->notes, QStringLiteral("第一行\n\"second\", line"));
        // The innermost group becomes the category: 工作/邮件/Mail gives 邮件, and 工作 is dropped.
        QCOMPARE(mail->category, QStringLiteral("邮件"));
        QVERIFY(mail->created.isValid() && mail->updated.isValid());
        // Mail was made moments ago, so an hour is ample. It is also tight enough to show a local
        // time read as UTC wherever the two differ by an hour or more.
        QVERIFY(qAbs(mail->created.secsTo(QDateTime::currentDateTimeUtc())) < 3600);

        const PeerRecord* top = find(readout, QStringLiteral("Top"));
        QVERIFY(top);
        QCOMPARE(top->account, QStringLiteral("bob"));
        QCOMPARE(top->password, QStringLiteral("rootpw"));
        QCOMPARE(top->category, QStringLiteral("其他")); // an entry of the root group

        const PeerRecord* codes = find(readout, QStringLiteral("Codes"));
        QVERIFY(codes);
        QCOMPARE(codes->account, QStringLiteral("carol"));
        QCOMPARE(codes->password, QStringLiteral("p&w"));
        QCOMPARE(codes->category, QStringLiteral("社交"));
        QCOMPARE(codes->totpSecret, QStringLiteral("JBFHX9CSUMMI2IFV"));
        // Fixed times from the fixture, compared to the second: they must survive the import, the
        // merge and the export, unlike Mail's, which depend on when the test ran.
        QCOMPARE(codes->created, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC));
        QCOMPARE(codes->updated, QDateTime(QDate(2024, 2, 3), QTime(4, 5, 6), Qt::UTC));

        // A trashed entry is reported by name with its reason, so it is neither imported nor
        // silently lost.
        QCOMPARE(readout.skipped.size(), 1);
        QCOMPARE(readout.skipped.first().kind, PeerSkipKind::Trashed);
        QCOMPARE(readout.skipped.first().item, QStringLiteral("Gone"));
    }

    // Our KeePass XML, imported by KeePassXC, gives back every field of every entry.
    void ourXmlImported() {
        // Fields not set below keep their defaults, so the second and third records also show that
        // missing accounts, passwords, addresses and notes come back empty.
        QList<PeerRecord> records(3);
        // The name, the password and the address hold characters that XML must escape.
        records[0].name = QStringLiteral("邮箱 <main>");
        records[0].account = QStringLiteral("a@example.com");
        records[0].password = QStringLiteral("p&<>\"' 密");
        records[0].url = QStringLiteral("https://mail.example.com/?a=1&b=2");
        records[0].notes = QStringLiteral("line 1\nline 2");
        records[0].category = QStringLiteral("邮箱");
        // Written in groups of four with spaces; the checks below expect the secret back without
        // them.
        records[0].totpSecret = QStringLiteral("JBSW Y3DP EHPK 3PXP");
        records[0].created = QDateTime(QDate(2023, 3, 4), QTime(5, 6, 7), Qt::UTC);
        records[0].updated = QDateTime(QDate(2023, 4, 5), QTime(6, 7, 8), Qt::UTC);
        records[1].name = QStringLiteral("Shop");
        records[1].password = QStringLiteral("x");
        records[1].category = QStringLiteral("购物");
        records[2].name = QStringLiteral("Loose");
        records[2].account = QStringLiteral("l");

        const QString xml = m_dir.filePath(QStringLiteral("ours.xml"));
        PeerExport::writePrivately(xml, PeerExport::keePassXml(records));
        const QString database = m_dir.filePath(QStringLiteral("ours.kdbx"));
        cli({QStringLiteral("import"), QStringLiteral("-q"), QStringLiteral("-p"), QStringLiteral("-t"),
             QStringLiteral("100"), xml, database},
            {kDbPassword, kDbPassword});
        QVERIFY(QFileInfo::exists(database));

        // Same order as records, since the loop pairs them by index. A category becomes a group in
        // the path; Loose has none and sits in the root group.
        const QStringList paths{QStringLiteral("邮箱/邮箱 <main>"), QStringLiteral("购物/Shop"),
                                QStringLiteral("Loose")};
        for (qsizetype i = 0; i < records.size(); ++i) {
            // Without -s the tool hides the password, and the comparison would fail.
            const QMap<QString, QString> fields = shown(cli(
                {QStringLiteral("show"), QStringLiteral("-q"), QStringLiteral("-s"), database, paths.at(i)}));
            // value() gives a null string for an absent key, which compares equal to an empty one.
            // An unset field therefore passes whether the tool prints it empty or leaves it out.
            QCOMPARE(fields.value(QStringLiteral("Title")), records.at(i).name);
            QCOMPARE(fields.value(QStringLiteral("UserName")), records.at(i).account);
            QCOMPARE(fields.value(QStringLiteral("Password")), records.at(i).password);
            QCOMPARE(fields.value(QStringLiteral("URL")), records.at(i).url);
            QCOMPARE(fields.value(QStringLiteral("Notes")), records.at(i).notes);
        }
        // Asking for one attribute prints its bare value without a key, so the output is searched
        // directly instead of going through shown().
        const QByteArray otp = cli({QStringLiteral("show"), QStringLiteral("-q"), QStringLiteral("-s"),
                                    QStringLiteral("-a"), QStringLiteral("otp"), database, paths.at(0)});
        QVERIFY2(otp.contains("secret=JBFHX9CSUMMI2IFV"), otp.constData());
        // Its own export gives the secret, the times and the groups back.
        const PeerReadout back =
            PeerImport::read(cli({QStringLiteral("export"), QStringLiteral("-q"), QStringLiteral("-f"),
                                  QStringLiteral("xml"), database}));
        QCOMPARE(back.records.size(), 3);
        const PeerRecord* mail = find(back, records[0].name);
        QVERIFY(mail);
        QCOMPARE(mail->totpSecret, QStringLiteral("JBFHX9CSUMMI2IFV"));
        QCOMPARE(mail->created, records[0].created);
        QCOMPARE(mail->updated, records[0].updated);
        QCOMPARE(mail->category, records[0].category);
        // An empty category does not come back empty: the entry went to the root group, and the
        // reader names that 其他.
        QCOMPARE(find(back, QStringLiteral("Loose"))->category, QStringLiteral("其他"));
    }

    // KeePassXC's XML export stored in the vault, then the page's export of the vault read by it.
    void throughTheVault() {
        FreshVault vault;
        // Database, device key and categories are each awaited to the end before the next begins,
        // and all before a record is stored.
        await(DBHelper::database());
        await(DeviceKeyManager::getOrCreateKey());
        await(CategoryProvider::instance().loadCategories());
        const QString theirs = m_dir.filePath(QStringLiteral("theirs.xml"));
        QVERIFY(TestFiles::write(theirs, cli({QStringLiteral("export"), QStringLiteral("-q"),
                                              QStringLiteral("-f"), QStringLiteral("xml"), m_database})));
        const PeerReadout readout = PeerImport::readFile(theirs);
        const RecordStore::PeerImportResult result =
            await(RecordStore::instance().importPeerRecords(readout.records, true));
        // Gone is not counted, because just readout.records is handed over and the skipped list
        // stays behind.
        QCOMPARE(result.imported, 3);
        QVERIFY(!result.failure && !result.cancelled);
        // Reads the table directly, so the check does not rest on the store's own reading code.
        // The inner join gives no row if the record points to a category that does not exist.
        const QList<QVariantMap> codes = RawDb::query(
            vault.databasePath(), "SELECT p.*, c.name AS category FROM password p JOIN category c ON "
                                  "c.id = p.category_id WHERE p.name = 'Codes'");
        QCOMPARE(codes.size(), 1);
        QCOMPARE(codes[0].value("category").toString(), QStringLiteral("社交"));
        // The password and the one-time code secret are stored encrypted, so they are decrypted
        // before comparing.
        QCOMPARE(await(CryptoUtil::decrypt(codes[0].value("password").toString())), QStringLiteral("p&w"));
        QCOMPARE(await(CryptoUtil::decrypt(codes[0].value("totp_secret").toString())),
                 QStringLiteral("JBFHX9CSUMMI2IFV"));

        MusicSplitPage page;
        const QString ours = m_dir.filePath(QStringLiteral("vault.xml"));
        // Must be set before the export starts, as it stands in for the user's choice of file.
        FileDialogs::setNextFileName(ours);
        await(PeerExportDialog::exportVault(&page, PeerExportDialog::Kind::KeePassXml));
        QVERIFY2(PageToast::current(&page)->message().startsWith(QStringLiteral("导出成功")),
                 qPrintable(PageToast::current(&page)->message()));
        // The export holds readable passwords, so no one but the owner may read or write it.
        // Masking with these four bits must leave nothing, whatever the owner's own bits are.
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ReadOther | QFileDevice::WriteOther;
        QCOMPARE(QFileInfo(ours).permissions() & others, QFileDevice::Permissions());
        const QString database = m_dir.filePath(QStringLiteral("vault.kdbx"));
        cli({QStringLiteral("import"), QStringLiteral("-q"), QStringLiteral("-p"), QStringLiteral("-t"),
             QStringLiteral("100"), ours, database},
            {kDbPassword, kDbPassword});
        // The vault keeps one category per record, so the nested 工作/邮件/Mail comes back one level
        // deep as 邮件/Mail.
        const QMap<QString, QString> mail =
            shown(cli({QStringLiteral("show"), QStringLiteral("-q"), QStringLiteral("-s"), database,
                       QStringLiteral("邮件/Mail")}));
        QCOMPARE(mail.value(QStringLiteral("UserName")), QStringLiteral("alice"));
        QCOMPARE(mail.value(QStringLiteral("Password")), QStringLiteral("se,cr\"et 密码"));
        QCOMPARE(mail.value(QStringLiteral("Notes")), QStringLiteral("第一行\n\"second\", line"));
        const QByteArray otp =
            cli({QStringLiteral("show"), QStringLiteral("-q"), QStringLiteral("-s"), QStringLiteral("-a"),
                 QStringLiteral("otp"), database, QStringLiteral("社交/Codes")});
        QVERIFY2(otp.contains("secret=JBFHX9CSUMMI2IFV"), otp.constData());
    }
};

// The .moc include has to follow because the Q_OBJECT class is defined in this .cpp and not in a
// header.
QTEST_MAIN(TestPeerKeePassXc)
#include "tst_peer_keepassxc.moc"
