/*
 * Writes records as KeePass 2 XML or as a browser password CSV, and saves the resulting bytes
 * through a temporary file. keePassXml() sorts the records into groups by category and builds the
 * document with startGroup(), writeEntry() and writeString(); browserCsv() joins fields quoted by
 * csvField(). Both return the whole export in memory, with passwords in plain text, and
 * writePrivately() puts such bytes on disk.
 */
#include "core/peers/peer_export.h"

#include "base/lockwren_error.h"
#include "core/peers/peer_times.h"
#include "utils/replacing_file.h"

#include <QFile>
#include <QHash>
#include <QUrl>
#include <QUuid>
#include <QXmlStreamWriter>

namespace {
bool allowedInXml(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The text without the characters XML 1.0 cannot carry (control characters, lone surrogates).
QString xmlSafe(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A valid surrogate pair encodes a character above 0xFFFF, which XML allows, so both
        // halves are copied and i moves past the second. A surrogate without its partner falls
        // through and is dropped.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
        } else if (!c.isSurrogate() && allowedInXml(c.unicode())) {
            out += c;
        }
    }
    return out;
}

// The 16 raw bytes in Base64, the form KeePass XML uses. Each call makes a new one, so exporting
// the same record twice gives different UUIDs.
QString newUuid() {
    return QString::fromLatin1(QUuid::createUuid().toRfc4122().toBase64());
}

// protect only adds the ProtectInMemory hint; the value is still written as plain text.
// KeePassXmlReader refuses Protected, a different attribute, so it can read these files back.
void writeString(QXmlStreamWriter& xml, const QString& key, const QString& value, bool protect = false) {
    xml.writeStartElement(QStringLiteral("String"));
    xml.writeTextElement(QStringLiteral("Key"), key);
    xml.writeStartElement(QStringLiteral("Value"));
    if (protect)
        xml.writeAttribute(QStringLiteral("ProtectInMemory"), QStringLiteral("True"));
    xml.writeCharacters(xmlSafe(value));
    xml.writeEndElement();
    xml.writeEndElement();
}

void writeEntry(QXmlStreamWriter& xml, const PeerRecord& r, const QString& now) {
    xml.writeStartElement(QStringLiteral("Entry"));
    xml.writeTextElement(QStringLiteral("UUID"), newUuid());
    xml.writeStartElement(QStringLiteral("Times"));
    // A record without a creation time gets the time of the export, and one without a modification
    // time takes whatever was chosen for creation.
    const QString created = r.created.isValid() ? PeerTimes::toKeePass(r.created) : now;
    xml.writeTextElement(QStringLiteral("CreationTime"), created);
    xml.writeTextElement(QStringLiteral("LastModificationTime"),
                         r.updated.isValid() ? PeerTimes::toKeePass(r.updated) : created);
    xml.writeEndElement();
    writeString(xml, QStringLiteral("Title"), r.name);
    writeString(xml, QStringLiteral("UserName"), r.account);
    writeString(xml, QStringLiteral("Password"), r.password, true);
    writeString(xml, QStringLiteral("URL"), r.url);
    writeString(xml, QStringLiteral("Notes"), r.notes);
    if (!r.totpSecret.trimmed().isEmpty())
        writeString(xml, QStringLiteral("otp"), PeerExport::otpauthAddress(r.name, r.totpSecret), true);
    xml.writeEndElement();
}

// Leaves the Group element open for its entries and subgroups; the caller has to write the end
// element. UUID and Name come first because KeePassXmlReader needs them before the entries.
void startGroup(QXmlStreamWriter& xml, const QString& name) {
    xml.writeStartElement(QStringLiteral("Group"));
    xml.writeTextElement(QStringLiteral("UUID"), newUuid());
    xml.writeTextElement(QStringLiteral("Name"), xmlSafe(name));
}

QByteArray csvField(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // Quotes are added for separators, quotes, line breaks and spaces at either end, which some
    // readers would trim. Inner quotes are doubled: a"b becomes "a""b".
    const bool quote = utf8.contains(',') || utf8.contains('"') || utf8.contains('\n') ||
                       utf8.contains('\r') ||
                       (!utf8.isEmpty() && (utf8.front() == ' ' || utf8.back() == ' '));
    if (!quote)
        return utf8;
    QByteArray out = "\"";
    out += QByteArray(utf8).replace('"', "\"\"");
    out += '"';
    return out;
}
} // namespace

QString PeerExport::otpauthAddress(const QString& name, const QString& secret) {
    // Removes the separators a stored secret may still carry: "abcd-ef gh" becomes "ABCDEFGH".
    QString compact = secret.toUpper();
    compact.remove(QLatin1Char(' '));
    compact.remove(QLatin1Char('-'));
    const QString label =
        QString::fromLatin1(QUrl::toPercentEncoding(name.isEmpty() ? QStringLiteral("Lockwren") : name));
    // Both values go into a single arg() call, so a percent sequence in the encoded label is not
    // mistaken for a placeholder.
    return QStringLiteral("otpauth://totp/%1?secret=%2&period=30&digits=6&algorithm=SHA1")
        .arg(label, QString::fromLatin1(QUrl::toPercentEncoding(compact)));
}

QByteArray PeerExport::keePassXml(const QList<PeerRecord>& records) {
    // Groups in the order their first record comes.
    QList<QString> order;
    // Holds pointers into records, which stays unchanged while this function runs. order is kept
    // beside it because a QHash has no stable order.
    QHash<QString, QList<const PeerRecord*>> groups;
    for (const PeerRecord& r : records) {
        auto it = groups.find(r.category);
        if (it == groups.end()) {
            order.append(r.category);
            it = groups.insert(r.category, {});
        }
        it->append(&r);
    }
    // Read once, so all undated entries of one export share the same time.
    const QString now = PeerTimes::toKeePass(QDateTime::currentDateTimeUtc());
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    xml.writeStartElement(QStringLiteral("KeePassFile"));
    xml.writeStartElement(QStringLiteral("Meta"));
    xml.writeTextElement(QStringLiteral("Generator"), QStringLiteral("Lockwren"));
    xml.writeTextElement(QStringLiteral("DatabaseName"), kRootGroup);
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("Root"));
    startGroup(xml, kRootGroup);
    // Records without a category go straight into the root group, where KeePassXmlReader gives an
    // entry no group name. Categories "Work", "", "Home", "Work" give the second record first,
    // then Work with two entries, then Home.
    for (const PeerRecord* r : groups.value(QString()))
        writeEntry(xml, *r, now);
    for (const QString& category : order) {
        // The empty category is in order as well, but its records are already written above.
        if (category.isEmpty())
            continue;
        startGroup(xml, category);
        for (const PeerRecord* r : groups.value(category))
            writeEntry(xml, *r, now);
        xml.writeEndElement();
    }
    xml.writeEndElement(); // root group
    xml.writeEndElement(); // Root
    xml.writeEndElement(); // KeePassFile
    xml.writeEndDocument();
    return out;
}

QByteArray PeerExport::browserCsv(const QList<PeerRecord>& records) {
    // The column order has to match the fields joined below. Category, times and one-time secret
    // have no column and are left out.
    QByteArray out = "name,url,username,password,note\r\n";
    for (const PeerRecord& r : records) {
        out += csvField(r.name) + ',' + csvField(r.url) + ',' + csvField(r.account) + ',' +
               csvField(r.password) + ',' + csvField(r.notes) + "\r\n";
    }
    return out;
}

void PeerExport::writePrivately(const QString& path, const QByteArray& bytes) {
    ReplacingFile replacing(path);
    QFile file(replacing.temporaryPath());
    // A short write or a failed flush throws before commit() is reached. flush() matters because
    // write() may only have filled the buffer.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
        !file.flush())
        throw LockwrenError(QStringLiteral("无法写入 %1: %2").arg(path, file.errorString()));
    // Closed first, so this handle no longer holds the temporary file when commit() runs.
    file.close();
    replacing.commit();
}
