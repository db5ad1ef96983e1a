#include "core/xlsx/xlsx_reader.h"

#include "core/xlsx/cell_text.h"
#include "core/xlsx/xml_part.h"
#include "utils/lockwren_error.h"

#include <QFile>
#include <QHash>
#include <QList>

#include <algorithm>

namespace {
constexpr int kMaxColumns = 16384; // XFD
constexpr int kMaxRows = 1048576;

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
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return folderOf(part) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

QHash<QString, Relationship> readRelationships(ZipArchive& zip, const QString& sourcePart) {
    QHash<QString, Relationship> out;
    const QString relsPart = sourcePart.isEmpty() ? QStringLiteral("_rels/.rels") : relsPartOf(sourcePart);
    if (!zip.contains(relsPart))
        return out;
    XmlPart xml(zip.read(relsPart), relsPart);
    const QString folder = folderOf(sourcePart);
    while (xml.next()) {
        if (!xml.isStart(QLatin1StringView("Relationship")))
            continue;
        if (xml.attribute(QLatin1StringView("TargetMode")) == QLatin1String("External"))
            continue;
        out.insert(xml.attribute(QLatin1StringView("Id")).toString(),
                   {xml.attribute(QLatin1StringView("Type")).toString(),
                    resolvePart(folder, xml.attribute(QLatin1StringView("Target")).toString())});
    }
    return out;
}

bool typeIs(const Relationship& r, QLatin1StringView kind) {
    return r.type.endsWith(QLatin1Char('/') + QString(kind));
}

// Text of the <t> elements inside the current element (<si> or <is>), phonetic runs left out.
QString stringItemText(XmlPart& xml, QLatin1StringView element) {
    QString text;
    bool inText = false;
    while (xml.next()) {
        if (xml.isEnd(element))
            return CellText::unescapeOoxml(text);
        if (xml.isStart(QLatin1StringView("rPh")) || xml.isStart(QLatin1StringView("phoneticPr"))) {
            xml.skipElement();
        } else if (xml.isStart(QLatin1StringView("t"))) {
            inText = true;
        } else if (xml.isEnd(QLatin1StringView("t"))) {
            inText = false;
        } else if (inText && xml.token() == QXmlStreamReader::Characters) {
            text += xml.text();
        }
    }
    xml.fail(QStringLiteral("unexpected end of document"));
}

// Characters up to the end of the current element.
QString elementText(XmlPart& xml, QLatin1StringView element) {
    QString text;
    while (xml.next()) {
        if (xml.isEnd(element))
            return text;
        if (xml.token() == QXmlStreamReader::Characters)
            text += xml.text();
    }
    xml.fail(QStringLiteral("unexpected end of document"));
}

QList<QString> readSharedStrings(ZipArchive& zip, const QString& part) {
    QList<QString> strings;
    XmlPart xml(zip.read(part), part);
    while (xml.next()) {
        if (xml.isStart(QLatin1StringView("si")))
            strings << stringItemText(xml, QLatin1StringView("si"));
    }
    return strings;
}

// The date kind of each cell format (cellXfs), by index.
QList<CellText::DateKind> readCellFormats(ZipArchive& zip, const QString& part) {
    QHash<int, QString> customCodes;
    QList<CellText::DateKind> kinds;
    XmlPart xml(zip.read(part), part);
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
            kinds << CellText::kindOfFormat(id, customCodes.value(id));
        }
    }
    return kinds;
}

struct Styles {
    QList<QString> sharedStrings;
    bool hasSharedStrings = false;
    QList<CellText::DateKind> formats;
    bool date1904 = false;
};

QString cellName(int column, int row) {
    QString letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QLatin1Char(char('A' + (c - 1) % 26)));
    return letters + QString::number(row + 1);
}

struct Cell {
    int column = -1;
    int row = -1;
    bool hasValue = false;
    QString text;
};

Cell readCell(XmlPart& xml, int rowIndex, int nextColumn, const Styles& styles) {
    Cell cell;
    const QStringView ref = xml.attribute(QLatin1StringView("r"));
    if (ref.isEmpty()) {
        cell.column = nextColumn;
        cell.row = rowIndex;
        if (cell.column >= kMaxColumns)
            xml.fail(QStringLiteral("a row has more than %1 columns").arg(kMaxColumns));
    } else if (!XlsxReader::parseCellReference(ref, &cell.column, &cell.row)) {
        xml.fail(QStringLiteral("cell reference %1 is not within A1:XFD1048576").arg(ref.left(32)));
    }
    const QString type = xml.attribute(QLatin1StringView("t")).toString();
    bool styleOk = false;
    const int style = xml.attribute(QLatin1StringView("s")).toInt(&styleOk);
    QString value;
    bool hasV = false;
    bool hasInline = false;
    while (xml.next()) {
        if (xml.isEnd(QLatin1StringView("c")))
            break;
        if (xml.isStart(QLatin1StringView("v"))) {
            value = elementText(xml, QLatin1StringView("v"));
            hasV = true;
        } else if (xml.isStart(QLatin1StringView("is"))) {
            cell.text = stringItemText(xml, QLatin1StringView("is"));
            hasInline = true;
        } else if (xml.token() == QXmlStreamReader::StartElement) {
            xml.skipElement(); // formula, extensions
        }
    }
    if (type == QLatin1String("inlineStr")) {
        cell.hasValue = hasInline;
        return cell;
    }
    if (!hasV)
        return cell;
    cell.hasValue = true;
    if (type == QLatin1String("s")) {
        bool ok = false;
        const int index = value.trimmed().toInt(&ok);
        if (!ok || index < 0 || index >= styles.sharedStrings.size()) {
            if (!styles.hasSharedStrings)
                xml.fail(QStringLiteral("cell %1 refers to a shared string, but the workbook has none")
                             .arg(cellName(cell.column, cell.row)));
            xml.fail(QStringLiteral("cell %1 refers to shared string %2, which does not exist")
                         .arg(cellName(cell.column, cell.row), value.left(32)));
        }
        cell.text = styles.sharedStrings.at(index);
    } else if (type == QLatin1String("b")) {
        const QString v = value.trimmed();
        cell.text = v == QLatin1String("1")   ? QStringLiteral("true")
                    : v == QLatin1String("0") ? QStringLiteral("false")
                                              : value;
    } else if (type == QLatin1String("str") || type == QLatin1String("e")) {
        cell.text = CellText::unescapeOoxml(value);
    } else if (type == QLatin1String("d")) {
        cell.text = value.trimmed();
    } else {
        bool ok = false;
        const double number = value.trimmed().toDouble(&ok);
        if (!ok) {
            cell.text = value;
        } else {
            const CellText::DateKind kind = styleOk && style >= 0 && style < styles.formats.size()
                                                ? styles.formats.at(style)
                                                : CellText::DateKind::None;
            cell.text = kind == CellText::DateKind::None
                            ? CellText::number(number)
                            : CellText::dateSerial(number, kind, styles.date1904);
        }
    }
    return cell;
}

// Puts rows in ascending order and merges rows a file lists twice (later cells win).
void normaliseRows(QList<XlsxRow>& rows) {
    std::stable_sort(rows.begin(), rows.end(),
                     [](const XlsxRow& a, const XlsxRow& b) { return a.index < b.index; });
    QList<XlsxRow> merged;
    merged.reserve(rows.size());
    for (XlsxRow& row : rows) {
        if (!merged.isEmpty() && merged.last().index == row.index) {
            XlsxRow& into = merged.last();
            for (int c = 0; c < row.cells.size(); ++c) {
                if (row.cells.at(c).isEmpty())
                    continue;
                while (into.cells.size() <= c)
                    into.cells << QString();
                into.cells[c] = row.cells.at(c);
            }
        } else {
            merged << std::move(row);
        }
    }
    rows = std::move(merged);
}

XlsxSheet readSheet(ZipArchive& zip, const QString& name, const QString& part, const Styles& styles,
                    int columnLimit) {
    XlsxSheet sheet;
    sheet.name = name;
    XmlPart xml(zip.read(part), part);
    int rowIndex = -1; // the current <row>, or the last one
    int nextColumn = 0;
    bool ordered = true;
    while (xml.next()) {
        if (xml.isStart(QLatin1StringView("row"))) {
            const QStringView r = xml.attribute(QLatin1StringView("r"));
            if (r.isEmpty()) {
                ++rowIndex;
            } else {
                bool ok = false;
                const int number = r.toInt(&ok);
                if (!ok || number < 1 || number > kMaxRows)
                    xml.fail(
                        QStringLiteral("row number %1 is not within 1 to %2").arg(r.left(32)).arg(kMaxRows));
                rowIndex = number - 1;
            }
            if (rowIndex >= kMaxRows)
                xml.fail(QStringLiteral("more than %1 rows").arg(kMaxRows));
            nextColumn = 0;
        } else if (xml.isStart(QLatin1StringView("c"))) {
            Cell cell = readCell(xml, qMax(rowIndex, 0), nextColumn, styles);
            nextColumn = cell.column + 1;
            if (!cell.hasValue)
                continue;
            sheet.rowCount = qMax(sheet.rowCount, cell.row + 1);
            if (sheet.rows.isEmpty() || sheet.rows.last().index != cell.row) {
                if (!sheet.rows.isEmpty() && sheet.rows.last().index > cell.row)
                    ordered = false;
                // Rows of a sheet tend to be as wide as the one before: one allocation per row.
                const qsizetype width = sheet.rows.isEmpty() ? 0 : sheet.rows.last().cells.size();
                sheet.rows.append(XlsxRow{cell.row, {}});
                sheet.rows.last().cells.reserve(width);
            }
            if (cell.column < columnLimit) {
                QStringList& cells = sheet.rows.last().cells;
                while (cells.size() <= cell.column)
                    cells << QString();
                cells[cell.column] = std::move(cell.text);
            }
        }
    }
    if (!ordered || std::adjacent_find(sheet.rows.cbegin(), sheet.rows.cend(), [](auto& a, auto& b) {
                        return a.index == b.index;
                    }) != sheet.rows.cend())
        normaliseRows(sheet.rows);
    return sheet;
}

QString officeDocumentPart(ZipArchive& zip) {
    const QHash<QString, Relationship> root = readRelationships(zip, QString());
    for (const Relationship& r : root) {
        if (typeIs(r, QLatin1StringView("officeDocument")))
            return r.target;
    }
    return QStringLiteral("xl/workbook.xml");
}
} // namespace

bool XlsxReader::parseCellReference(QStringView ref, int* column, int* row) {
    qsizetype i = 0;
    int col = 0;
    while (i < ref.size() && i < 4 && ref.at(i).isLetter() && ref.at(i).unicode() < 128) {
        col = col * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
        ++i;
    }
    if (i == 0 || i > 3 || col > kMaxColumns)
        return false;
    const QStringView digits = ref.mid(i);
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
    Styles styles;
    {
        XmlPart xml(zip.read(workbookPart), workbookPart);
        while (xml.next()) {
            if (xml.isStart(QLatin1StringView("workbookPr"))) {
                const QStringView d = xml.attribute(QLatin1StringView("date1904"));
                styles.date1904 = d == QLatin1String("1") || d == QLatin1String("true");
            } else if (xml.isStart(QLatin1StringView("sheet"))) {
                const auto rel = rels.constFind(xml.relationshipId());
                if (rel != rels.cend() && typeIs(*rel, QLatin1StringView("worksheet")))
                    entries << SheetEntry{xml.attribute(QLatin1StringView("name")).toString(), rel->target};
            }
        }
    }
    if (entries.isEmpty())
        throw LockwrenError(kNoWorksheets);

    for (const Relationship& r : rels) {
        if (typeIs(r, QLatin1StringView("sharedStrings"))) {
            styles.sharedStrings = readSharedStrings(zip, r.target);
            styles.hasSharedStrings = true;
        } else if (typeIs(r, QLatin1StringView("styles"))) {
            styles.formats = readCellFormats(zip, r.target);
        }
    }

    XlsxWorkbook workbook;
    for (const SheetEntry& entry : entries)
        workbook.sheets << readSheet(zip, entry.name, entry.part, styles,
                                     qBound(0, options.columnLimit, kMaxColumns));
    return workbook;
}

XlsxWorkbook XlsxReader::readFile(const QString& path, const Options& options) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw LockwrenError(QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
    if (file.size() > options.maxFileBytes)
        throw LockwrenError(
            QStringLiteral("The file is larger than %1 MB.").arg(options.maxFileBytes / (1024 * 1024)));
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw LockwrenError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    return read(data, options);
}
