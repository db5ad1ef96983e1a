/*
 * Walks a KeePass 2 XML export once, front to back, and hands the entries it finds to a
 * PeerCollector as records or skipped items. The reading helpers start on an open element,
 * remember its depth and consume tokens until the depth falls below it, so the caller's loop goes
 * on right after that element. read() takes the recycle bin's UUID from Meta and passes it to
 * readRoot(), which keeps the stack of open groups and sends each entry through readEntry() and
 * addEntry(). Meta therefore has to come before Root, and a group's UUID and Name before its
 * entries and subgroups.
 */
#include "core/peers/keepass_xml_reader.h"

#include "base/lockwren_error.h"
#include "core/peers/one_time_secret.h"
#include "core/peers/peer_times.h"
#include "core/xlsx/xml_part.h"

#include <QHash>

#include <algorithm>

namespace {
const QString kPart = QStringLiteral("KeePass XML");

// An open group on the path from the root group down to the current token. trashed is set for the
// recycle bin and for groups nested at any level below it.
struct Group {
    QString name;
    QString uuid;
    bool trashed = false;
    int entriesSeen = 0;
};

// An entry's fields by key before they are mapped, custom ones included. line is where the entry
// starts and names it in messages.
struct Entry {
    QHash<QString, QString> strings;
    QDateTime created;
    QDateTime modified;
    int line = 0;
};

// The text inside the current element, nested elements skipped.
QString readText(XmlPart& xml) {
    QString text;
    // On the start tag depth() already counts this element. Its end tag brings the depth to level
    // - 1, which ends the loop with that tag consumed.
    const int level = xml.depth();
    while (xml.next()) {
        if (xml.depth() < level)
            return text;
        if (xml.token() == QXmlStreamReader::Characters && xml.depth() == level)
            text += xml.text();
        else if (xml.token() == QXmlStreamReader::StartElement)
            xml.skipElement();
    }
    xml.fail(QStringLiteral("unexpected end of document"));
}

// Reads one Key/Value pair into the entry. A repeated key replaces the earlier value, and a pair
// with an empty key is dropped.
void readString(XmlPart& xml, Entry& entry) {
    QString key;
    QString value;
    const int level = xml.depth();
    while (xml.next() && xml.depth() >= level) {
        if (xml.isStart(QLatin1String("Key"))) {
            key = readText(xml);
        } else if (xml.isStart(QLatin1String("Value"))) {
            // Values protected by a KDBX inner stream cannot be read outside the database.
            if (xml.attribute(QLatin1String("Protected"))
                    .compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                xml.fail(QStringLiteral("字段 %1 仍处于加密保护状态，请从 KeePass 重新导出为 XML").arg(key));
            value = readText(xml);
        } else if (xml.token() == QXmlStreamReader::StartElement) {
            xml.skipElement();
        }
    }
    if (!key.isEmpty())
        entry.strings.insert(key, value);
}

void readTimes(XmlPart& xml, QDateTime& created, QDateTime& modified) {
    const int level = xml.depth();
    while (xml.next() && xml.depth() >= level) {
        if (xml.isStart(QLatin1String("CreationTime")))
            created = PeerTimes::parseKeePass(readText(xml));
        else if (xml.isStart(QLatin1String("LastModificationTime")))
            modified = PeerTimes::parseKeePass(readText(xml));
        else if (xml.token() == QXmlStreamReader::StartElement)
            xml.skipElement();
    }
}

Entry readEntry(XmlPart& xml, int line) {
    Entry entry;
    entry.line = line;
    const int level = xml.depth();
    while (xml.next() && xml.depth() >= level) {
        if (xml.isStart(QLatin1String("String")))
            readString(xml, entry);
        else if (xml.isStart(QLatin1String("Times")))
            readTimes(xml, entry.created, entry.modified);
        else if (xml.token() == QXmlStreamReader::StartElement)
            xml.skipElement(); // History, AutoType, Binary...
    }
    return entry;
}

// KeePass 2.47+ keeps TOTP in TimeOtp-* fields: the key in one of four forms and its parameters.
OneTimeSecret::Reading timeOtp(const QHash<QString, QString>& s) {
    using Kind = OneTimeSecret::Reading::Kind;
    const QString algorithm = s.value(QStringLiteral("TimeOtp-Algorithm")).trimmed();
    const QString length = s.value(QStringLiteral("TimeOtp-Length")).trimmed();
    const QString period = s.value(QStringLiteral("TimeOtp-Period")).trimmed();
    // Missing parameters count as the defaults. Length and period are compared as text, so a
    // length of "06" is refused just as "8" is.
    if ((!algorithm.isEmpty() && algorithm.compare(QLatin1String("HMAC-SHA-1"), Qt::CaseInsensitive) != 0) ||
        (!length.isEmpty() && length != QLatin1String("6")) ||
        (!period.isEmpty() && period != QLatin1String("30")))
        return {Kind::Unsupported, QStringLiteral("不支持的 TOTP 参数，仅支持 SHA1、6 位、30 秒")};
    // With several forms present the order is Base32, Hex, Base64, plain text. Base32 is only
    // checked by fromField(); the others become raw bytes first and are encoded below.
    if (s.contains(QStringLiteral("TimeOtp-Secret-Base32")))
        return OneTimeSecret::fromField(s.value(QStringLiteral("TimeOtp-Secret-Base32")));
    QByteArray key;
    if (s.contains(QStringLiteral("TimeOtp-Secret-Hex"))) {
        QString hex = s.value(QStringLiteral("TimeOtp-Secret-Hex"));
        hex.remove(QLatin1Char(' '));
        // For example "48 65" becomes "4865", then the two bytes 0x48 0x65, and finally the secret
        // "JBSQ".
        key = QByteArray::fromHex(hex.toLatin1());
    } else if (s.contains(QStringLiteral("TimeOtp-Secret-Base64"))) {
        key = QByteArray::fromBase64(s.value(QStringLiteral("TimeOtp-Secret-Base64")).trimmed().toLatin1());
    } else {
        key = s.value(QStringLiteral("TimeOtp-Secret")).toUtf8();
    }
    // Without key bytes the result is None: the entry is imported without a code and nothing is
    // listed as skipped.
    if (key.isEmpty())
        return {};
    return {Kind::Secret, OneTimeSecret::base32(key)};
}

// Older KeePassXC (and the TrayTOTP plug-in): "TOTP Seed" with "TOTP Settings" as "period;digits".
OneTimeSecret::Reading totpSeed(const QHash<QString, QString>& s) {
    const QString settings = s.value(QStringLiteral("TOTP Settings")).trimmed();
    // Absent settings count as "30;6". "60;6" and "30;8" are refused, and "30;S" gets the Steam
    // message.
    if (!settings.isEmpty() && settings != QLatin1String("30;6"))
        return {OneTimeSecret::Reading::Kind::Unsupported,
                settings.endsWith(QLatin1String(";S"))
                    ? QStringLiteral("不支持 Steam 验证码")
                    : QStringLiteral("不支持的 TOTP 参数，仅支持 SHA1、6 位、30 秒")};
    return OneTimeSecret::fromField(s.value(QStringLiteral("TOTP Seed")));
}

void addEntry(Entry entry, const QList<Group>& groups, PeerCollector& out) {
    const QString where = QStringLiteral("第 %1 行的条目").arg(entry.line);
    // Counted before the recycle bin check, so trashed entries use up the item limit too.
    out.countItem(where);
    QHash<QString, QString>& s = entry.strings;
    const QString title = s.value(QStringLiteral("Title"));
    const QString label = title.isEmpty() ? where : title;
    // last() needs a non-empty list. readRoot() reads entries only inside an open group, so at
    // least the root group is there.
    if (groups.last().trashed) {
        out.skip(PeerSkipKind::Trashed, label);
        return;
    }
    PeerRecord r;
    r.name = title;
    r.account = s.value(QStringLiteral("UserName"));
    r.password = s.value(QStringLiteral("Password"));
    r.url = s.value(QStringLiteral("URL"));
    r.notes = s.value(QStringLiteral("Notes"));
    r.created = entry.created;
    r.updated = entry.modified;
    // groups[0] is the root group; entries there take the default category.
    if (groups.size() > 1)
        r.category = groups.last().name;
    // The first source present wins, in the order otp, TimeOtp-*, TOTP Seed; the later ones are
    // then not looked at.
    OneTimeSecret::Reading code;
    if (s.contains(QStringLiteral("otp")))
        code = OneTimeSecret::fromField(s.value(QStringLiteral("otp")));
    else if (std::any_of(s.keyBegin(), s.keyEnd(),
                         [](const QString& k) { return k.startsWith(QLatin1String("TimeOtp-")); }))
        code = timeOtp(s);
    else if (s.contains(QStringLiteral("TOTP Seed")))
        code = totpSeed(s);
    // An unusable code costs the entry only its code: the reason is listed under the entry's label
    // and the record is still added.
    if (code.kind == OneTimeSecret::Reading::Kind::Secret)
        r.totpSecret = code.text;
    else if (code.kind == OneTimeSecret::Reading::Kind::Unsupported)
        out.skip(PeerSkipKind::UnsupportedOneTimeCode, label, code.text);
    out.add(std::move(r), where);
}

// Reads Meta for the recycle bin's UUID ("" when the bin is off).
QString readRecycleBin(XmlPart& xml) {
    QString uuid;
    // The bin counts as on when RecycleBinEnabled is missing; only the text "False", in any case,
    // turns it off.
    bool enabled = true;
    const int level = xml.depth();
    while (xml.next() && xml.depth() >= level) {
        if (xml.isStart(QLatin1String("RecycleBinEnabled")))
            enabled = readText(xml).trimmed().compare(QLatin1String("False"), Qt::CaseInsensitive) != 0;
        else if (xml.isStart(QLatin1String("RecycleBinUUID")))
            uuid = readText(xml).trimmed();
        else if (xml.token() == QXmlStreamReader::StartElement)
            xml.skipElement();
    }
    // An all-zero UUID means there is no bin.
    if (!enabled || QByteArray::fromBase64(uuid.toLatin1()).count('\0') == 16)
        return {};
    // Stays in its Base64 form, because readRoot() compares it as text with the UUID elements of
    // the groups.
    return uuid;
}

void readRoot(XmlPart& xml, const QString& recycleBin, PeerCollector& out) {
    QList<Group> groups;
    const int level = xml.depth();
    while (xml.next() && xml.depth() >= level) {
        // True for a direct child of the innermost open group. With Root at depth 2 and one group
        // open, that group's children start at 2 + 1 + 1 = 4; with two open, at 5. The end tag of
        // the second group leaves depth 3 = 2 + 2 - 1, which is what the Group end test below
        // expects.
        const bool inGroup = !groups.isEmpty() && xml.depth() == level + int(groups.size()) + 1;
        if (xml.isStart(QLatin1String("Group")) && (inGroup || groups.isEmpty())) {
            Group g;
            // Inherited at the start tag, so everything under the recycle bin is trashed although
            // only the bin's own UUID matches.
            g.trashed = !groups.isEmpty() && groups.last().trashed;
            groups.append(g);
        } else if (xml.isEnd(QLatin1String("Group")) && !groups.isEmpty() &&
                   xml.depth() == level + int(groups.size()) - 1) {
            groups.removeLast();
        } else if (inGroup && xml.isStart(QLatin1String("Name"))) {
            groups.last().name = readText(xml).trimmed();
        } else if (inGroup && xml.isStart(QLatin1String("UUID"))) {
            groups.last().uuid = readText(xml).trimmed();
            if (!recycleBin.isEmpty() && groups.last().uuid == recycleBin)
                groups.last().trashed = true;
        } else if (inGroup && xml.isStart(QLatin1String("Entry"))) {
            // Taken before readEntry() moves the reader on to the entry's end tag.
            const int line = int(xml.lineNumber());
            addEntry(readEntry(xml, line), groups, out);
        } else if (xml.token() == QXmlStreamReader::StartElement) {
            xml.skipElement(); // Times, DeletedObjects, group settings...
        }
    }
}
} // namespace

void KeePassXmlReader::read(const QByteArray& data, PeerCollector& out) {
    XmlPart xml(data, kPart);
    if (!xml.next() || !xml.isStart(QLatin1String("KeePassFile")))
        throw LockwrenError(QStringLiteral("不是 KeePass XML 文件 (根元素不是 KeePassFile)"));
    QString recycleBin;
    bool sawRoot = false;
    // KeePassFile itself is at depth 1, so the loop ends at its end tag.
    while (xml.next() && xml.depth() >= 1) {
        if (xml.isStart(QLatin1String("Meta"))) {
            recycleBin = readRecycleBin(xml);
        } else if (xml.isStart(QLatin1String("Root"))) {
            // Tells a document without Root, which is refused, from one whose Root holds no
            // entries, which is a valid empty import.
            sawRoot = true;
            readRoot(xml, recycleBin, out);
        } else if (xml.token() == QXmlStreamReader::StartElement) {
            xml.skipElement();
        }
    }
    if (!sawRoot)
        throw LockwrenError(QStringLiteral("KeePass XML 文件中没有 Root 元素"));
}
