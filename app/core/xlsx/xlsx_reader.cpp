/*
 * Reads a workbook package by following its relationships, from the package root to the workbook
 * part and from there to the worksheets, shared strings and styles. The workbook part gives the
 * order of the sheets and the date system. Shared strings and cell formats are loaded before any
 * sheet, because cells refer to them by index. The sheets are then read one after another, and an
 * exception from any of them ends the whole read, so no partial workbook is returned.
 */
#include "core/xlsx/xlsx_reader.h"

#include "core/xlsx/cell_text.h"
#include "core/xlsx/item_text.h"
#include "core/xlsx/sheet_reader.h"
#include "core/xlsx/xml_part.h"
#include "utils/lockwren_error.h"

#include <QFile>
#include <QHash>
#include <QList>

using SheetReader::kMaxColumns;
using SheetReader::kMaxRows;

namespace {
struct Relationship {
    QString type;
    QString target; // resolved part name
};

// "xl/workbook.xml" -> "xl/"
QString folderOf(const QString& part) {
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash + 1);
}

// A relationship target relative to the folder of its source part, or absolute from the package root.
QString resolvePart(const QString& sourceFolder, const QString& target) {
    // From "xl/", the targets "worksheets/sheet1.xml" and "/xl/worksheets/sheet1.xml" give the
    // same part name, and "../a.xml" gives "a.xml". A ".." at the root is ignored, so the result
    // never points above the package.
    QString path = target.startsWith(QLatin1Char('/')) ? target.mid(1) : sourceFolder + target;
    QStringList kept;
    for (const QString& piece : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (piece == QLatin1String("."))
            continue;
        if (piece == QLatin1String("..")) {
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept << piece;
    }
    return kept.join(QLatin1Char('/'));
}

QString relsPartOf(const QString& part) {
    // "xl/workbook.xml" becomes "xl/_rels/workbook.xml.rels". Without a slash the position is -1,
    // so mid(0) takes the whole name.
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return folderOf(part) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

QHash<QString, Relationship> readRelationships(ZipArchive& zip, const QString& sourcePart) {
    QHash<QString, Relationship> out;
    // An empty source part stands for the package itself. A package without the relationship part
    // yields an empty table, not an error; the callers decide what that means.
    const QString relsPart = sourcePart.isEmpty() ? QStringLiteral("_rels/.rels") : relsPartOf(sourcePart);
    if (!zip.contains(relsPart))
        return out;
    XmlPart xml(zip.read(relsPart), relsPart);
    const QString folder = folderOf(sourcePart);
    while (xml.next()) {
        if (!xml.isStart(QLatin1StringView("Relationship")))
            continue;
        // External targets are addresses outside the package and must not be resolved to part
        // names.
        if (xml.attribute(QLatin1StringView("TargetMode")) == QLatin1String("External"))
            continue;
        // When an Id occurs twice, the later relationship replaces the earlier one.
        out.insert(xml.attribute(QLatin1StringView("Id")).toString(),
                   {xml.attribute(QLatin1StringView("Type")).toString(),
                    resolvePart(folder, xml.attribute(QLatin1StringView("Target")).toString())});
    }
    return out;
}

// Compares only the last segment of the type URI, so the transitional and strict forms of the
// standard both match. The added slash makes the whole segment count, not just its ending.
bool typeIs(const Relationship& r, QLatin1StringView kind) {
    return r.type.endsWith(QLatin1Char('/') + QString(kind));
}

QList<QString> readSharedStrings(ZipArchive& zip, const QString& part, const XlsxReader::Options& options) {
    QList<QString> strings;
    qsizetype chars = 0;
    XmlPart xml(zip.read(part), part);
    while (xml.next()) {
        if (!xml.isStart(QLatin1StringView("si")))
            continue;
        if (strings.size() >= options.maxSharedStrings)
            xml.failLimit(QStringLiteral("more than %1 shared strings").arg(options.maxSharedStrings));
        strings << ItemText::ofStringItem(xml, QLatin1StringView("si"), options.sheets.maxTextChars);
        // Each string is bounded on its own already; this sum bounds many long ones together. It
        // is tested after each item, so it can overshoot by one string at most.
        chars += strings.last().size();
        if (chars > options.maxSharedChars)
            xml.failLimit(QStringLiteral("the shared strings are longer than %1 characters together")
                              .arg(options.maxSharedChars));
    }
    return strings;
}

// The date kind of each cell format (cellXfs), by index.
QList<CellText::DateKind> readCellFormats(ZipArchive& zip, const QString& part) {
    QHash<int, QString> customCodes;
    QList<CellText::DateKind> kinds;
    XmlPart xml(zip.read(part), part);
    // Named cell styles (cellStyleXfs) hold <xf> elements too. Counting those would shift the
    // indexes that the cells' s attribute relies on.
    bool inCellXfs = false;
    while (xml.next()) {
        if (xml.isStart(QLatin1StringView("numFmt"))) {
            customCodes.insert(xml.attribute(QLatin1StringView("numFmtId")).toInt(),
                               xml.attribute(QLatin1StringView("formatCode")).toString());
        } else if (xml.isStart(QLatin1StringView("cellXfs"))) {
            inCellXfs = true;
        } else if (xml.isEnd(QLatin1StringView("cellXfs"))) {
            inCellXfs = false;
        } else if (inCellXfs && xml.isStart(QLatin1StringView("xf"))) {
            const int id = xml.attribute(QLatin1StringView("numFmtId")).toInt();
            // Each <xf> adds one entry, even when it shows no date, so list position stays equal
            // to format index. The custom codes are known by now because numFmts comes before
            // cellXfs in a styles part.
            kinds << CellText::kindOfFormat(id, customCodes.value(id));
        }
    }
    return kinds;
}

QString officeDocumentPart(ZipArchive& zip) {
    const QHash<QString, Relationship> root = readRelationships(zip, QString());
    for (const Relationship& r : root) {
        if (typeIs(r, QLatin1StringView("officeDocument")))
            return r.target;
    }
    // The conventional name serves when the root names no workbook; read then checks that the part
    // exists.
    return QStringLiteral("xl/workbook.xml");
}
} // namespace

// Reads the letters as a base-26 number with A = 1: for "AB12" col goes 1, then 1 * 26 + 2 = 28,
// and the results are column 27 and row 11, both zero-based. The outputs are written only on
// success.
bool XlsxReader::parseCellReference(QStringView ref, int* column, int* row) {
    qsizetype i = 0;
    int col = 0;
    // Up to four letters are taken so that a fourth one can be noticed and refused below.
    while (i < ref.size() && i < 4 && ref.at(i).isLetter() && ref.at(i).unicode() < 128) {
        col = col * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
        ++i;
    }
    if (i == 0 || i > 3 || col > kMaxColumns)
        return false;
    const QStringView digits = ref.mid(i);
    // Seven digits are enough for 1048576 and keep the sum well inside an int. Refusing a leading
    // zero also rules out row 0.
    if (digits.isEmpty() || digits.size() > 7 || digits.at(0) == QLatin1Char('0'))
        return false;
    int number = 0;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        number = number * 10 + (c.unicode() - '0');
    }
    if (number > kMaxRows)
        return false;
    *column = col - 1;
    *row = number - 1;
    return true;
}

XlsxWorkbook XlsxReader::read(const QByteArray& file, const Options& options) {
    ZipArchive zip(file, options.zip);
    const QString workbookPart = officeDocumentPart(zip);
    if (!zip.contains(workbookPart))
        throw LockwrenError(QStringLiteral("Not an Excel workbook (it has no workbook part)."));
    const QHash<QString, Relationship> rels = readRelationships(zip, workbookPart);

    struct SheetEntry {
        QString name;
        QString part;
    };
    QList<SheetEntry> entries;
    WorkbookStyles styles;
    {
        XmlPart xml(zip.read(workbookPart), workbookPart);
        while (xml.next()) {
            if (xml.isStart(QLatin1StringView("workbookPr"))) {
                const QStringView d = xml.attribute(QLatin1StringView("date1904"));
                styles.date1904 = d == QLatin1String("1") || d == QLatin1String("true");
            } else if (xml.isStart(QLatin1StringView("sheet"))) {
                const auto rel = rels.constFind(xml.relationshipId());
                // Entries with an unknown relationship, or one that is not a worksheet, such as a
                // chart sheet, are passed over.
                if (rel != rels.cend() && typeIs(*rel, QLatin1StringView("worksheet")))
                    entries << SheetEntry{xml.attribute(QLatin1StringView("name")).toString(), rel->target};
            }
        }
    }
    if (entries.isEmpty())
        throw LockwrenError(kNoWorksheets);

    // The hash gives the relationships in no fixed order, which does no harm because neither table
    // needs the other. Without a styles part the format list stays empty and numbers are read as
    // plain numbers.
    for (const Relationship& r : rels) {
        if (typeIs(r, QLatin1StringView("sharedStrings"))) {
            styles.sharedStrings = readSharedStrings(zip, r.target, options);
            styles.hasSharedStrings = true;
        } else if (typeIs(r, QLatin1StringView("styles"))) {
            styles.formats = readCellFormats(zip, r.target);
        }
    }

    XlsxWorkbook workbook;
    for (const SheetEntry& entry : entries) {
        XlsxSheet sheet = SheetReader::read(zip.read(entry.part), entry.part, styles, options.sheets);
        sheet.name = entry.name;
        workbook.sheets << std::move(sheet);
    }
    return workbook;
}

XlsxWorkbook XlsxReader::readFile(const QString& path, const Options& options) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw LockwrenError(QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
    // Tested before readAll, so that an oversized file is refused without being loaded into
    // memory.
    if (file.size() > options.maxFileBytes)
        throw LockwrenError(
            QStringLiteral("The file is larger than %1 MB.").arg(options.maxFileBytes / (1024 * 1024)));
    const QByteArray data = file.readAll();
    // readAll has no failure result of its own and may return only part of the data, so the error
    // state must be asked for.
    if (file.error() != QFileDevice::NoError)
        throw LockwrenError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    return read(data, options);
}
