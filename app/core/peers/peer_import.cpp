/*
 * Sorts an export by its content and routes it to the matching reader. Database and zip signatures
 * are tested on the raw bytes; other input is decoded to text first and judged by its first
 * visible character or its CSV header. recognise stops at the format and turns a LockwrenError
 * into Unknown, while read lets the error through to its caller. read passes one PeerCollector to
 * the chosen reader, and the collector's finish builds the result. readFile bounds what is taken
 * from disk, then hands the bytes to read.
 */
#include "core/peers/peer_import.h"

#include "base/lockwren_error.h"
#include "core/peers/csv_formats.h"
#include "core/peers/csv_reader.h"
#include "core/peers/json_formats.h"
#include "core/peers/keepass_xml_reader.h"
#include "core/peers/peer_collector.h"
#include "core/peers/text_decoding.h"
#include "core/xlsx/zip_archive.h"

#include <QFile>

namespace {
// Entry names as full paths inside the archive. They serve both to recognise an archive and to
// pick the entry to read, so the two steps cannot disagree.
const QString kOnePuxData = QStringLiteral("export.data");
const QString kProtonData = QStringLiteral("Proton Pass/data.json");

enum class Family { Csv, Xml, Json, Zip, Kdbx };

// The signature match guarantees four bytes only, so the size test has to stay ahead of at(4). A
// file of 7 bytes that begins with the signature is not taken for a database.
bool isKdbx(const QByteArray& file) {
    // KeePass 1 and 2 databases share the first signature; the second tells their versions apart.
    return file.startsWith(QByteArrayView("\x03\xd9\xa2\x9a", 4)) && file.size() >= 8 &&
           (quint8(file.at(4)) == 0x65 || quint8(file.at(4)) == 0x66 || quint8(file.at(4)) == 0x67);
}

bool isZip(const QByteArray& file) {
    // The second signature is the end record, which comes first in an archive without entries.
    return file.startsWith("PK\x03\x04") || file.startsWith("PK\x05\x06");
}

// CSV is the default, and Unknown lands there too, so callers test for Unknown themselves. A new
// format that is not CSV needs a case here, or it would be handed to the CSV reader.
Family familyOf(PeerFormat format) {
    switch (format) {
    case PeerFormat::KeePassXml:
        return Family::Xml;
    case PeerFormat::BitwardenJson:
    case PeerFormat::ProtonPassJson:
    case PeerFormat::EnpassJson:
        return Family::Json;
    case PeerFormat::OnePux:
    case PeerFormat::ProtonPassZip:
        return Family::Zip;
    case PeerFormat::Kdbx:
        return Family::Kdbx;
    default:
        return Family::Csv;
    }
}

ZipArchive::Limits zipLimits(const PeerLimits& limits) {
    ZipArchive::Limits zip;
    // Only the inflated size follows the import's limits; the other zip limits keep the defaults
    // of ZipArchive.
    zip.maxInflatedBytes = limits.maxZipInflatedBytes;
    return zip;
}

// The archive, or a message that does not mention workbooks.
std::unique_ptr<ZipArchive> openZip(const QByteArray& file, const PeerLimits& limits) {
    try {
        return std::make_unique<ZipArchive>(file, zipLimits(limits));
    } catch (const LockwrenError& e) {
        throw LockwrenError(QStringLiteral("无法读取压缩文件: ") + e.message());
    }
}

PeerFormat zipFormat(const ZipArchive& zip) {
    // The order decides for an archive that holds both entries: it counts as OnePux.
    if (zip.contains(kOnePuxData))
        return PeerFormat::OnePux;
    if (zip.contains(kProtonData))
        return PeerFormat::ProtonPassZip;
    return PeerFormat::Unknown;
}

// Skips leading white space without copying. The result points into text, so it must not outlive
// that string.
QStringView firstCharacters(const QString& text) {
    QStringView view(text);
    while (!view.isEmpty() && view.front().isSpace())
        view = view.sliced(1);
    return view;
}

// The format of decoded text.
PeerFormat textFormat(const QString& text) {
    const QStringView start = firstCharacters(text);
    if (start.startsWith(QLatin1Char('<')))
        return PeerFormat::KeePassXml; // the one XML format; other documents are refused when read
    if (start.startsWith(QLatin1Char('{'))) {
        try {
            // This parses the whole document, not just its start, so malformed JSON ends as
            // Unknown here, whereas read reports the parser's error when the user chose a JSON
            // format.
            return JsonFormats::recognise(JsonFormats::parse(text.toUtf8(), QStringLiteral("JSON 文件")));
        } catch (const LockwrenError&) {
            return PeerFormat::Unknown;
        }
    }
    // Only the header line is needed.
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    try {
        const CsvReader::Table header =
            CsvReader::read(QStringView(text).left(end < 0 ? text.size() : end), 1);
        return header.rows.isEmpty() ? PeerFormat::Unknown
                                     : CsvFormats::recognise(header.rows.first().fields);
    } catch (const LockwrenError&) {
        return PeerFormat::Unknown;
    }
}

// The limit itself is still allowed: with the default of 200 MB, 209715200 bytes pass and one more
// byte is refused.
void checkSize(const QByteArray& file, const PeerLimits& limits) {
    if (file.size() > limits.maxFileBytes)
        throw LockwrenError(
            QStringLiteral("文件过大 (超过 %1 MB)，无法导入").arg(limits.maxFileBytes / (1024 * 1024)));
}

const QString kUnknown = QStringLiteral(
    "无法识别文件格式。支持浏览器、KeePass/KeePassXC、Bitwarden、LastPass、1Password、Proton Pass 和 Enpass "
    "导出的 CSV、XML、JSON 文件以及 .1pux 和 Proton Pass 的 zip 文件");
} // namespace

PeerFormat PeerImport::recognise(const QByteArray& file, const PeerLimits& limits) {
    // The size is checked before any decoding or unpacking. Input that is too large gives Unknown
    // here, but an error with the limit in read.
    if (file.isEmpty() || file.size() > limits.maxFileBytes)
        return PeerFormat::Unknown;
    // Both signature tests come before the text path, so a database or an archive is never decoded
    // as text.
    if (isKdbx(file))
        return PeerFormat::Kdbx;
    if (isZip(file)) {
        try {
            return zipFormat(*openZip(file, limits));
        } catch (const LockwrenError&) {
            return PeerFormat::Unknown;
        }
    }
    try {
        return textFormat(TextDecoding::decode(file).text);
    } catch (const LockwrenError&) {
        return PeerFormat::Unknown;
    }
}

PeerReadout PeerImport::read(const QByteArray& file, PeerFormat format, const PeerLimits& limits) {
    checkSize(file, limits);
    // The signature overrides the user's choice, so a database is refused even when a CSV format
    // was selected. Choosing Kdbx is refused as well, whatever the file holds.
    if (isKdbx(file) || format == PeerFormat::Kdbx)
        throw LockwrenError(kKdbxRefused);
    PeerCollector collector(limits.maxItems);
    if (isZip(file)) {
        std::unique_ptr<ZipArchive> zip = openZip(file, limits);
        // Only an open choice is settled by the content; a format the user picked stays as it is
        // and is checked against the archive below.
        if (format == PeerFormat::Unknown)
            format = zipFormat(*zip);
        // familyOf puts Unknown in the CSV family, so an unrecognised archive also fails this test
        // and then gets the message about supported formats.
        if (familyOf(format) != Family::Zip)
            throw LockwrenError(format == PeerFormat::Unknown
                                    ? kUnknown
                                    : QStringLiteral("这是一个压缩文件，不是所选的格式"));
        // Past the family check only OnePux and ProtonPassZip remain, so two branches are enough.
        const QString entry = format == PeerFormat::OnePux ? kOnePuxData : kProtonData;
        // A recognised format has its entry by definition; this catches a chosen format that does
        // not match the archive, such as OnePux for a Proton Pass zip.
        if (!zip->contains(entry))
            throw LockwrenError(QStringLiteral("压缩文件中没有 %1").arg(entry));
        QByteArray data;
        // Opening the archive succeeded, but taking out the entry can still fail, so that error
        // gets the same prefix as in openZip.
        try {
            data = zip->read(entry);
        } catch (const LockwrenError& e) {
            throw LockwrenError(QStringLiteral("无法读取压缩文件: ") + e.message());
        }
        // The entry goes through the same decoding as a plain text file, so a byte-order mark is
        // removed before the JSON parser sees it.
        const TextDecoding::Decoded decoded = TextDecoding::decode(data);
        JsonFormats::read(format, JsonFormats::parse(decoded.text.toUtf8(), entry), collector);
        return collector.finish(format, {});
    }
    // Unlike in recognise, a decoding error is not caught, so the user learns why the text could
    // not be read.
    const TextDecoding::Decoded decoded = TextDecoding::decode(file);
    if (format == PeerFormat::Unknown)
        format = textFormat(decoded.text);
    // format may still be Unknown at this point; the default branch deals with it.
    switch (familyOf(format)) {
    case Family::Xml:
        // Read from UTF-8 bytes: the declaration's encoding (if any) no longer applies to them.
        KeePassXmlReader::read(decoded.text.toUtf8(), collector);
        break;
    case Family::Json:
    case Family::Zip: // a .1pux's export.data or Proton Pass's data.json taken out of the archive
        JsonFormats::read(format, JsonFormats::parse(decoded.text.toUtf8(), QStringLiteral("JSON 文件")),
                          collector);
        break;
    default:
        if (format == PeerFormat::Unknown)
            throw LockwrenError(kUnknown);
        // The first row is the header, so one row more than maxItems is allowed: with the default
        // of 1000000 items that is 1000001 rows.
        CsvFormats::read(format, CsvReader::read(decoded.text, limits.maxItems + 1), collector);
        break;
    }
    return collector.finish(format, decoded.encoding);
}

PeerReadout PeerImport::readFile(const QString& path, PeerFormat format, const PeerLimits& limits) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw LockwrenError(QStringLiteral("无法打开文件 %1: %2").arg(path, file.errorString()));
    // Checked before reading, so that an oversized file is not loaded into memory first.
    if (file.size() > limits.maxFileBytes)
        throw LockwrenError(
            QStringLiteral("文件过大 (超过 %1 MB)，无法导入").arg(limits.maxFileBytes / (1024 * 1024)));
    // The size can change after the check above. Reading at most one byte past the limit bounds
    // the memory and still lets checkSize in read notice the excess; reading exactly the limit
    // would silently cut the file short.
    return read(file.read(limits.maxFileBytes + 1), format, limits);
}

QList<PeerFormat> PeerImport::choosableFormats() {
    // Unknown and Kdbx are left out: the first means automatic recognition in read, the second is
    // refused there.
    return {PeerFormat::BrowserCsv,    PeerFormat::FirefoxCsv,     PeerFormat::KeePassXcCsv,
            PeerFormat::KeePassXml,    PeerFormat::BitwardenJson,  PeerFormat::BitwardenCsv,
            PeerFormat::LastPassCsv,   PeerFormat::OnePasswordCsv, PeerFormat::OnePux,
            PeerFormat::ProtonPassZip, PeerFormat::ProtonPassJson, PeerFormat::ProtonPassCsv,
            PeerFormat::EnpassJson};
}

QString PeerImport::formatName(PeerFormat format) {
    switch (format) {
    case PeerFormat::BrowserCsv:
        return QStringLiteral("浏览器 CSV (Chrome、Edge)");
    case PeerFormat::FirefoxCsv:
        return QStringLiteral("Firefox CSV");
    case PeerFormat::KeePassXcCsv:
        return QStringLiteral("KeePassXC CSV");
    case PeerFormat::KeePassXml:
        return QStringLiteral("KeePass 2 XML");
    case PeerFormat::Kdbx:
        return QStringLiteral("KeePass 数据库 (.kdbx)");
    case PeerFormat::BitwardenJson:
        return QStringLiteral("Bitwarden JSON");
    case PeerFormat::BitwardenCsv:
        return QStringLiteral("Bitwarden CSV");
    case PeerFormat::LastPassCsv:
        return QStringLiteral("LastPass CSV");
    case PeerFormat::OnePasswordCsv:
        return QStringLiteral("1Password CSV");
    case PeerFormat::OnePux:
        return QStringLiteral("1Password (.1pux)");
    case PeerFormat::ProtonPassZip:
        return QStringLiteral("Proton Pass (zip)");
    case PeerFormat::ProtonPassJson:
        return QStringLiteral("Proton Pass JSON");
    case PeerFormat::ProtonPassCsv:
        return QStringLiteral("Proton Pass CSV");
    case PeerFormat::EnpassJson:
        return QStringLiteral("Enpass JSON");
    // Unknown is listed instead of a default, so a compiler that checks enum switches can point
    // out a new format without a name.
    case PeerFormat::Unknown:
        break;
    }
    return QStringLiteral("未知格式");
}

QString PeerImport::skipKindName(PeerSkipKind kind) {
    switch (kind) {
    case PeerSkipKind::NotesOnly:
        return QStringLiteral("仅含备注的条目");
    case PeerSkipKind::Card:
        return QStringLiteral("银行卡");
    case PeerSkipKind::Identity:
        return QStringLiteral("身份信息");
    case PeerSkipKind::Trashed:
        return QStringLiteral("已删除的条目");
    case PeerSkipKind::Archived:
        return QStringLiteral("已归档的条目");
    case PeerSkipKind::UnsupportedOneTimeCode:
        return QStringLiteral("不支持的一次性验证码");
    case PeerSkipKind::OtherKind:
        return QStringLiteral("其他类型的条目");
    case PeerSkipKind::Empty:
        return QStringLiteral("空条目");
    }
    // Reached only by a value outside the enum, since each kind above returns its own name.
    return {};
}
