#include "core/xlsx/xlsx_writer.h"

#include "utils/lockwren_error.h"
#include "utils/replacing_file.h"

#include <QFile>
#include <QStringEncoder>

#include <zip.h>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kMaxColumns = 16384;
constexpr int kMaxRows = 1048576;
constexpr int kMaxTextLength = 32767;
// Fast deflate: the parts are plain markup, and a stronger level costs more time than it saves space.
constexpr zip_uint32_t kDeflateLevel = 1;

const char* const kMainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const kRelationshipNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char* const kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

void appendColumnName(QByteArray& out, int column) {
    char letters[4];
    int n = 0;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters[n++] = char('A' + (c - 1) % 26);
    while (n > 0)
        out += letters[--n];
}

// UTF-8 text for an XML text node: markup characters as references, and the control characters XML
// cannot carry (carriage return included, which a reader would fold) as _xHHHH_ escapes.
void appendEscaped(QByteArray& out, QByteArrayView utf8) {
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (byte < 0x20 && c != '\t' && c != '\n') {
            static const char hex[] = "0123456789ABCDEF";
            out += "_x00";
            out += hex[byte >> 4];
            out += hex[byte & 15];
            out += '_';
        } else {
            out += c;
        }
    }
}

QByteArray escapedAttribute(const QString& text) {
    QByteArray out;
    appendEscaped(out, text.toUtf8());
    return out.replace("\"", "&quot;");
}

// Column width as spreadsheet programs store it: characters of the default font plus cell padding,
// in steps of 1/256.
double storedWidth(double width) {
    constexpr double kDigitWidth = 7; // pixels of a digit in the default font
    constexpr double kPadding = 5;
    if (width <= 0)
        return 0;
    const double pixels = width < 1 ? std::floor(width * (kDigitWidth + kPadding) + 0.5)
                                    : std::floor(width * kDigitWidth + 0.5) + kPadding;
    return std::floor(pixels / kDigitWidth * 256) / 256;
}

QByteArray packed(const QList<QPair<const char*, QByteArray>>& parts) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer) {
        const QString text = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw LockwrenError(QStringLiteral("Cannot write the workbook: ") + text);
    }
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    auto failure = [&](const QString& text) {
        if (archive)
            zip_discard(archive);
        zip_source_free(buffer);
        zip_error_fini(&error);
        return LockwrenError(QStringLiteral("Cannot write the workbook: ") + text);
    };
    if (!archive)
        throw failure(QString::fromUtf8(zip_error_strerror(&error)));
    for (const auto& [name, data] : parts) {
        zip_source_t* source = zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        const zip_int64_t index = source ? zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (source)
                zip_source_free(source);
            throw failure(QString::fromUtf8(zip_strerror(archive)));
        }
        if (zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, kDeflateLevel) != 0)
            throw failure(QString::fromUtf8(zip_strerror(archive)));
    }
    if (zip_close(archive) != 0)
        throw failure(QString::fromUtf8(zip_strerror(archive)));
    archive = nullptr;
    QByteArray out;
    if (zip_source_open(buffer) != 0)
        throw failure(QString::fromUtf8(zip_error_strerror(zip_source_error(buffer))));
    char chunk[64 * 1024];
    zip_int64_t got;
    while ((got = zip_source_read(buffer, chunk, sizeof chunk)) > 0)
        out.append(chunk, qsizetype(got));
    zip_source_close(buffer);
    if (got < 0)
        throw failure(QStringLiteral("the packed workbook cannot be read back"));
    zip_source_free(buffer);
    zip_error_fini(&error);
    return out;
}
} // namespace

bool XlsxWriter::Sheet::isTextColumn(int c) const {
    for (const Columns& range : columns) {
        if (range.text && c >= range.first && c <= range.last)
            return true;
    }
    return false;
}

XlsxWriter::XlsxWriter(const QString& path) : m_file(std::make_unique<ReplacingFile>(path)) {}

XlsxWriter::~XlsxWriter() = default;

XlsxWriter::Sheet& XlsxWriter::sheetAt(int sheet) {
    if (sheet < 0 || sheet >= m_sheets.size())
        throw LockwrenError(QStringLiteral("No worksheet %1").arg(sheet));
    return m_sheets[sheet];
}

int XlsxWriter::addWorksheet(const QString& name) {
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    QString problem;
    if (name.isEmpty() || name.size() > 31)
        problem = QStringLiteral("a name has 1 to 31 characters");
    else if (std::any_of(name.cbegin(), name.cend(), [](QChar c) { return forbidden.contains(c); }))
        problem = QStringLiteral("a name cannot hold any of []:*?/\\");
    else if (name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\'')))
        problem = QStringLiteral("a name cannot start or end with an apostrophe");
    for (const Sheet& sheet : std::as_const(m_sheets)) {
        if (sheet.name.compare(name, Qt::CaseInsensitive) == 0)
            problem = QStringLiteral("the workbook already has a worksheet of that name");
    }
    if (!problem.isEmpty())
        throw LockwrenError(QStringLiteral("Invalid worksheet name %1: %2").arg(name, problem));
    Sheet sheet;
    sheet.name = name;
    m_sheets << sheet;
    return int(m_sheets.size()) - 1;
}

void XlsxWriter::setTextColumns(int sheet, int firstColumn, int lastColumn, double width) {
    if (firstColumn < 0 || lastColumn < firstColumn || lastColumn >= kMaxColumns)
        throw LockwrenError(QStringLiteral("Cannot format columns: no such columns"));
    sheetAt(sheet).columns << Columns{firstColumn, lastColumn, width, true};
}

void XlsxWriter::setColumnWidth(int sheet, int firstColumn, int lastColumn, double width) {
    if (firstColumn < 0 || lastColumn < firstColumn || lastColumn >= kMaxColumns)
        throw LockwrenError(QStringLiteral("Cannot format columns: no such columns"));
    sheetAt(sheet).columns << Columns{firstColumn, lastColumn, width, false};
}

void XlsxWriter::writeText(int sheetIndex, int row, int column, const QString& text) {
    Sheet& sheet = sheetAt(sheetIndex);
    if (row < 0 || row >= kMaxRows || column < 0 || column >= kMaxColumns)
        throw LockwrenError(QStringLiteral("Cannot write a cell: it is outside the worksheet"));
    if (row < sheet.row || (row == sheet.row && column <= sheet.column))
        throw LockwrenError(QStringLiteral("Cannot write a cell: cells are written row by row"));
    if (text.size() > kMaxTextLength)
        throw LockwrenError(
            QStringLiteral("Cannot write a cell: a text is longer than %1 characters").arg(kMaxTextLength));
    const bool textFormat = sheet.isTextColumn(column);
    if (text.isEmpty() && !textFormat)
        return; // nothing to show and no format to keep: no cell at all
    QByteArray& out = sheet.rows;
    if (row != sheet.row) {
        if (sheet.row >= 0)
            out += "</row>";
        out += "<row r=\"";
        out += QByteArray::number(row + 1);
        out += "\">";
        sheet.row = row;
    }
    sheet.column = column;
    sheet.lastColumn = std::max(sheet.lastColumn, column);
    out += "<c r=\"";
    appendColumnName(out, column);
    out += QByteArray::number(row + 1);
    out += textFormat ? "\" s=\"1\"" : "\"";
    if (text.isEmpty()) {
        out += "/>";
        return;
    }
    const bool edgeSpace = text.front().isSpace() || text.back().isSpace();
    out += edgeSpace ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">" : " t=\"inlineStr\"><is><t>";
    QStringEncoder encoder(QStringEncoder::Utf8);
    m_utf8.resize(encoder.requiredSpace(text.size()));
    const char* end = encoder.appendToBuffer(m_utf8.data(), text);
    appendEscaped(out, QByteArrayView(m_utf8.constData(), end - m_utf8.constData()));
    out += "</t></is></c>";
}

QByteArray XlsxWriter::worksheetXml(const Sheet& sheet, bool selected) const {
    QByteArray xml = kXmlDeclaration;
    xml +=
        QByteArray("<worksheet xmlns=\"") + kMainNamespace + "\" xmlns:r=\"" + kRelationshipNamespace + "\">";
    xml += selected ? "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
                    : "<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>";
    xml += "<sheetFormatPr defaultRowHeight=\"15\"/>";
    if (!sheet.columns.isEmpty()) {
        QList<Columns> columns = sheet.columns;
        std::stable_sort(columns.begin(), columns.end(),
                         [](const Columns& a, const Columns& b) { return a.first < b.first; });
        xml += "<cols>";
        for (const Columns& range : columns) {
            xml += "<col min=\"" + QByteArray::number(range.first + 1) + "\" max=\"" +
                   QByteArray::number(range.last + 1) + "\" width=\"" +
                   QByteArray::number(storedWidth(range.width), 'g', 17) + "\"";
            if (range.text)
                xml += " style=\"1\"";
            xml += " customWidth=\"1\"/>";
        }
        xml += "</cols>";
    }
    xml.reserve(xml.size() + sheet.rows.size() + 256);
    xml += "<sheetData>";
    xml += sheet.rows;
    if (sheet.row >= 0)
        xml += "</row>";
    xml += "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
           "footer=\"0.3\"/></worksheet>";
    return xml;
}

void XlsxWriter::close() {
    if (m_closed)
        throw LockwrenError(QStringLiteral("Cannot write the workbook: it is closed"));
    m_closed = true;
    if (m_sheets.isEmpty())
        addWorksheet(QStringLiteral("Sheet1"));
    QByteArray types = kXmlDeclaration;
    types += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"rels\" "
             "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
             "<Override PartName=\"/xl/workbook.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
             "<Override PartName=\"/xl/styles.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
    QByteArray sheetList, workbookRels = kXmlDeclaration;
    workbookRels += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    QList<QPair<QByteArray, QByteArray>> sheetParts;
    for (int i = 0; i < m_sheets.size(); ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        const QByteArray part = "worksheets/sheet" + n + ".xml";
        types +=
            "<Override PartName=\"/xl/" + part +
            "\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        sheetList += "<sheet name=\"" + escapedAttribute(m_sheets[i].name) + "\" sheetId=\"" + n +
                     "\" r:id=\"rId" + n + "\"/>";
        workbookRels += "<Relationship Id=\"rId" + n + "\" Type=\"" + kRelationshipNamespace +
                        "/worksheet\" Target=\"" + part + "\"/>";
        sheetParts << qMakePair("xl/" + part, worksheetXml(m_sheets.at(i), i == 0));
    }
    types += "</Types>";
    workbookRels += "<Relationship Id=\"rIdStyles\" Type=\"" + QByteArray(kRelationshipNamespace) +
                    "/styles\" Target=\"styles.xml\"/></Relationships>";
    QByteArray rootRels = kXmlDeclaration;
    rootRels += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rId1\" Type=\"" +
                QByteArray(kRelationshipNamespace) +
                "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    QByteArray workbook = kXmlDeclaration;
    workbook += QByteArray("<workbook xmlns=\"") + kMainNamespace + "\" xmlns:r=\"" + kRelationshipNamespace +
                "\"><bookViews><workbookView/></bookViews><sheets>" + sheetList + "</sheets></workbook>";
    // Cell format 1 is the text format "@" (built-in number format 49).
    QByteArray styles = kXmlDeclaration;
    styles +=
        QByteArray("<styleSheet xmlns=\"") + kMainNamespace +
        "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/>"
        "<scheme val=\"minor\"/></font></fonts><fills count=\"2\"><fill><patternFill "
        "patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
        "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
        "</cellStyleXfs><cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" "
        "xfId=\"0\"/><xf numFmtId=\"49\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
        "applyNumberFormat=\"1\"/></cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" "
        "xfId=\"0\" builtinId=\"0\"/></cellStyles></styleSheet>";

    QList<QPair<const char*, QByteArray>> parts{{"[Content_Types].xml", types},
                                                {"_rels/.rels", rootRels},
                                                {"xl/workbook.xml", workbook},
                                                {"xl/_rels/workbook.xml.rels", workbookRels},
                                                {"xl/styles.xml", styles}};
    for (const auto& [name, xml] : std::as_const(sheetParts))
        parts << qMakePair(name.constData(), xml);
    const QByteArray zip = packed(parts);
    m_sheets.clear(); // the rows are in zip now

    QFile file(m_file->temporaryPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(zip) != zip.size() ||
        !file.flush())
        throw LockwrenError(QStringLiteral("Cannot write the workbook: ") + file.errorString());
    file.close();
    m_file->commit();
}
