// The workbook reader: cell text forms, workbook structure, workbooks written by other programs, and
// input built to break it.
#include "core/xlsx/sheet_reader.h"
#include "core/xlsx/sheet_slices.h"
#include "core/xlsx/xlsx_reader.h"

#include "support/peer_programs.h"
#include "support/thrown_message.h"
#include "support/zip_builder.h"

#include <QTemporaryDir>
#include <QTest>

namespace {
// Both fields are pasted into the XML as they stand. They are markup and not plain text, so an
// ampersand must come already escaped, and a test may put broken XML here on purpose.
struct SheetXml {
    QString name;
    QString sheetData; // the content of <sheetData>
};

// Several cases edit the result by searching for its exact text, such as the sheetData start tag,
// the worksheet end tag or the encoding name. A change to this template can turn those
// replacements into no-ops, and the cases would then test an intact part.
QByteArray wrapSheet(const QString& sheetData) {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
                          "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>%1"
                          "</sheetData></worksheet>")
        .arg(sheetData)
        .toUtf8();
}

// A workbook made of exactly the parts given: no shared strings or styles part unless passed.
QByteArray workbook(const QList<SheetXml>& sheets, const QString& sharedStrings = {},
                    const QString& styles = {}, const QString& workbookPr = {}) {
    // The defaults are null strings, and null is what leaves a part out. A string that is empty
    // but not null still adds the part, only with nothing in it.
    const QString main = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
    const QString rel = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
    QString sheetList, rels;
    QList<ZipBuilder::Entry> entries;
    for (int i = 0; i < sheets.size(); ++i) {
        // The second arg call fills both places marked %2, so one number links everything: the
        // first sheet gets sheetId 1 and rId1, and its relationship leads to
        // worksheets/sheet1.xml.
        sheetList += QStringLiteral("<sheet name=\"%1\" sheetId=\"%2\" r:id=\"rId%2\"/>")
                         .arg(sheets[i].name)
                         .arg(i + 1);
        rels += QStringLiteral(
                    "<Relationship Id=\"rId%1\" Type=\"%2/worksheet\" Target=\"worksheets/sheet%1.xml\"/>")
                    .arg(i + 1)
                    .arg(rel);
        // Entry names are full paths in the archive, while the relationship target above is
        // relative to the xl folder, where the workbook part lies. The two must keep naming the
        // same part.
        entries << ZipBuilder::Entry{QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1),
                                     wrapSheet(sheets[i].sheetData)};
    }
    if (!sharedStrings.isNull()) {
        rels += QStringLiteral(
                    "<Relationship Id=\"rIdS\" Type=\"%1/sharedStrings\" Target=\"sharedStrings.xml\"/>")
                    .arg(rel);
        // Passing both values in one arg call fills them in a single pass, so a percent sign
        // followed by a digit within the given markup is not taken for a place to fill.
        entries << ZipBuilder::Entry{
            QStringLiteral("xl/sharedStrings.xml"),
            QStringLiteral("<sst xmlns=\"%1\">%2</sst>").arg(main, sharedStrings).toUtf8()};
    }
    if (!styles.isNull()) {
        rels +=
            QStringLiteral("<Relationship Id=\"rIdT\" Type=\"%1/styles\" Target=\"styles.xml\"/>").arg(rel);
        entries << ZipBuilder::Entry{
            QStringLiteral("xl/styles.xml"),
            QStringLiteral("<styleSheet xmlns=\"%1\">%2</styleSheet>").arg(main, styles).toUtf8()};
    }
    // The package's own relationships lead from the archive root to the workbook part. The
    // hand-built archives further down do without this entry.
    entries << ZipBuilder::Entry{
        QStringLiteral("_rels/.rels"),
        QStringLiteral(
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"%1/officeDocument\" Target=\"xl/workbook.xml\"/>"
            "</Relationships>")
            .arg(rel)
            .toUtf8()};
    entries << ZipBuilder::Entry{
        QStringLiteral("xl/_rels/workbook.xml.rels"),
        QStringLiteral(
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">%1"
            "</Relationships>")
            .arg(rels)
            .toUtf8()};
    // Here the workbook part is the last entry, after the sheets it lists; in
    // workbookWithSheetPart it is the first. Parts therefore have to be found by name, whatever
    // their position in the archive.
    entries << ZipBuilder::Entry{
        QStringLiteral("xl/workbook.xml"),
        QStringLiteral("<workbook xmlns=\"%1\" xmlns:r=\"%2\">%3<sheets>%4</sheets></workbook>")
            .arg(main, rel, workbookPr, sheetList)
            .toUtf8()};
    return ZipBuilder::build(entries);
}

// Styles with one cell format per number format id; cell style s=N uses ids[N].
QString stylesWith(const QList<int>& ids, const QString& customFormats = {}) {
    // The formats are written in list order because a cell's s attribute is a position and not a
    // format id. With ids {0, 14, 22}, a cell with s=2 is shown with format 22.
    QString xfs;
    for (int id : ids)
        xfs += QStringLiteral("<xf numFmtId=\"%1\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>")
                   .arg(id);
    // cellStyleXfs come first and must not be taken for cell formats
    return QStringLiteral(
               "<numFmts>%1</numFmts><cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs>"
               "<cellXfs>%2</cellXfs>")
        .arg(customFormats, xfs);
}

// A workbook whose one worksheet part is exactly the bytes given.
QByteArray workbookWithSheetPart(const QByteArray& part) {
    // The part goes in byte for byte, with no wrapping or encoding, so byte-order marks, other
    // encodings and text outside the root element reach the reader. The workbook around it is kept
    // to what is needed to find that one sheet.
    const QString rel = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
    return ZipBuilder::build(
        {{"xl/workbook.xml",
          QStringLiteral(
              "<workbook xmlns:r=\"%1\"><sheets><sheet name=\"S\" r:id=\"a\"/></sheets></workbook>")
              .arg(rel)
              .toUtf8()},
         {"xl/_rels/workbook.xml.rels",
          QStringLiteral("<Relationships><Relationship Id=\"a\" Type=\"%1/worksheet\" "
                         "Target=\"worksheets/sheet1.xml\"/></Relationships>")
              .arg(rel)
              .toUtf8()},
         {"xl/worksheets/sheet1.xml", part}});
}

QByteArray utf16WithBom(const QString& text) {
    // These two bytes announce little-endian order, while the characters below are copied in the
    // machine's own order, so the two agree on a little-endian machine. The length is doubled
    // because each UTF-16 unit takes two bytes; a character such as the key sign has two units.
    QByteArray out("\xff\xfe");
    out.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return out;
}

// The row is looked up by its index and not by its place in the list, since rows without content
// may be left out. The marker text keeps "no such row" apart from an empty cell, and a sheet
// number out of range ends there too, because value() then gives an empty sheet.
QString textOf(const XlsxWorkbook& book, int sheet, int row, int column) {
    for (const XlsxRow& r : book.sheets.value(sheet).rows) {
        if (r.index == row)
            return r.text(column);
    }
    return QStringLiteral("<no row>");
}

// Every row of a sheet as "index:cell|cell|...".
QStringList rowsOf(const XlsxSheet& sheet) {
    // Indexes are zero-based: a sheet whose only text is in C5 gives "4:||c", with one bar for
    // each of the empty columns A and B.
    QStringList out;
    for (const XlsxRow& r : sheet.rows)
        out << QString::number(r.index) + QLatin1Char(':') + r.cells.join(QLatin1Char('|'));
    return out;
}

// A negative style leaves the s attribute out altogether, which is a different input from style 0:
// with 0 the cell names the first cell format.
QString numberCell(const QString& value, int style = -1) {
    const QString s = style >= 0 ? QStringLiteral(" s=\"%1\"").arg(style) : QString();
    return QStringLiteral("<row r=\"1\"><c r=\"A1\"%1><v>%2</v></c></row>").arg(s, value);
}

// The text is markup, so callers can pass entities or _xHHHH_ escapes and have them decoded by the
// reader.
QString inlineRow(const QString& text) {
    return QStringLiteral("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>%1</t></is></c></row>").arg(text);
}

// An empty reference still writes the r attribute, with nothing in it; the slicing case with
// unnumbered rows uses that form.
QString inlineCell(const QString& ref, const QString& text) {
    return QStringLiteral("<c r=\"%1\" t=\"inlineStr\"><is><t>%2</t></is></c>").arg(ref, text);
}

// Numbered rows 1..count with two inline-string cells each.
QString numberedRows(int first, int count) {
    // The rows run from first to first + count - 1: numberedRows(20, 20) gives rows 20 to 39.
    // Column B holds Chinese text, so byte and character positions differ and a cut placed by
    // counting characters would land in the wrong spot.
    QString rows;
    for (int r = first; r < first + count; ++r)
        rows += QStringLiteral("<row r=\"%1\">%2%3</row>")
                    .arg(r)
                    .arg(inlineCell(QStringLiteral("A%1").arg(r), QStringLiteral("name %1").arg(r)),
                         inlineCell(QStringLiteral("B%1").arg(r), QStringLiteral("账号 %1").arg(r)));
    return rows;
}

// A worksheet read in one go and in (up to) five slices on as many threads: the same rows, or the
// same error.
struct SlicedAndWhole {
    // Each string holds either the row count and rows or the message of the exception, so one
    // comparison covers good and malformed parts alike.
    QString whole;
    QString sliced;
};

SlicedAndWhole readBothWays(const QByteArray& part) {
    // The same call serves both ways of reading and only the slice size differs, so any difference
    // in the results comes from the slicing.
    auto read = [&part](qsizetype sliceBytes) {
        SheetReader::Options options;
        options.sliceBytes = sliceBytes;
        options.maxSlices = 5;
        QString out;
        const QString error = thrownMessage([&] {
            // No tables are passed between the part name and the options: the parts compared here
            // hold inline texts and plain numbers, with no shared strings or styles to look up.
            const XlsxSheet sheet = SheetReader::read(part, QStringLiteral("sheet1.xml"), {}, options);
            // The row count goes in front because the list of rows alone would not show a
            // difference in counted rows that hold no text.
            out = QString::number(sheet.rowCount) + QLatin1Char('/') + rowsOf(sheet).join(QLatin1Char(' '));
        });
        return error == kNoError ? out : error;
    };
    // Zero asks for one pass. The other size is a fifth of the part, held at 1 or more, because
    // the division gives 0 for a part under five bytes and both runs would then read in one go.
    return {read(0), read(qMax<qsizetype>(1, part.size() / 5))};
}
} // namespace

// Most tests are tables: a _data slot lists named inputs with their expected results, and the slot
// of the same name runs once for each. Workbooks are built in memory as XML text and zipped, so
// one case can control a single attribute or byte. Only the openpyxl test needs another program.
class TestXlsxReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The reading side looks at cell A1 only. Every entry must supply five values in the order of
    // these columns, since QTest matches them by position and type.
    void cellText_data() {
        QTest::addColumn<QString>("sheetData");
        QTest::addColumn<QString>("sharedStrings");
        QTest::addColumn<QString>("styles");
        QTest::addColumn<QString>("workbookPr");
        QTest::addColumn<QString>("expected");

        // Null and not merely empty, so workbook() leaves the shared-strings or styles part out of
        // the archive where this is passed.
        const QString none;
        // Shared string indexes start at 0, so index 1 means the second entry. The entry "zero" in
        // front of it would show up if the index were off by one.
        const QString ss = QStringLiteral("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c></row>");
        QTest::newRow("shared string")
            << ss << "<si><t>zero</t></si><si><t>账号 one</t></si>" << none << none << "账号 one";
        // The runs "ab" and " cd " join to "ab cd ", with the last space kept. The phonetic run is
        // a reading aid beside the text, and its t element must not be collected with the others.
        QTest::newRow("rich runs joined, phonetic runs left out")
            << ss
            << "<si><t>x</t></si><si><r><rPr><b/></rPr><t>ab</t></r><r><t xml:space=\"preserve\"> cd </t></r>"
               "<rPh sb=\"0\" eb=\"1\"><t>ふり</t></rPh><phoneticPr fontId=\"1\"/></si>"
            << none << none << "ab cd ";
        QTest::newRow("inline string")
            << "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>行 &amp; &lt;b&gt;</t></is></c></row>" << none
            << none << none << "行 & <b>";
        // The workbook format writes a carriage return as _x000D_ because an XML parser would turn
        // a raw one into a line feed.
        QTest::newRow("escaped control character")
            << "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a_x000D_b</t></is></c></row>" << none << none
            << none << "a\rb";
        // The stored result is what counts: the text comes from the v element, and the formula in
        // f is passed over even though the result itself starts with an equals sign.
        QTest::newRow("formula with a text result")
            << "<row r=\"1\"><c r=\"A1\" t=\"str\"><f>B1&amp;\"x\"</f><v>=yx</v></c></row>" << none << none
            << none << "=yx";
        QTest::newRow("formula with a number result")
            << "<row r=\"1\"><c r=\"A1\"><f>1+1</f><v>2</v></c></row>" << none << none << none << "2";
        QTest::newRow("whole number") << numberCell("123456") << none << none << none << "123456";
        // Whole numbers are written out in full without an exponent: a 1 with fifteen zeros.
        QTest::newRow("whole number with exponent")
            << numberCell("1E+15") << none << none << none << "1000000000000000";
        // A number cell goes through its value, so the zero disappears; a text cell holding 0123
        // would keep it.
        QTest::newRow("leading zeros in the file") << numberCell("0123") << none << none << none << "123";
        QTest::newRow("fraction") << numberCell("0.1") << none << none << none << "0.1";
        // The shortest digits that give back the same double are used. This value needs all 17 of
        // them, while the next case comes with 17 and drops to 16, because the shorter form
        // already names the same double.
        QTest::newRow("shortest round trip")
            << numberCell("0.30000000000000004") << none << none << none << "0.30000000000000004";
        QTest::newRow("third") << numberCell("0.33333333333333331") << none << none << none
                               << "0.3333333333333333";
        QTest::newRow("negative") << numberCell("-3.25") << none << none << none << "-3.25";
        // The sign of a negative zero is dropped, since the text would otherwise read -0.
        QTest::newRow("negative zero") << numberCell("-0") << none << none << none << "0";
        QTest::newRow("small") << numberCell("1E-7") << none << none << none << "0.0000001";
        QTest::newRow("not a number kept as written")
            << numberCell("12abc") << none << none << none << "12abc";
        QTest::newRow("true") << "<row r=\"1\"><c r=\"A1\" t=\"b\"><v>1</v></c></row>" << none << none << none
                              << "true";
        QTest::newRow("false") << "<row r=\"1\"><c r=\"A1\" t=\"b\"><v>0</v></c></row>" << none << none
                               << none << "false";
        QTest::newRow("error") << "<row r=\"1\"><c r=\"A1\" t=\"e\"><v>#DIV/0!</v></c></row>" << none << none
                               << none << "#DIV/0!";
        QTest::newRow("ISO date cell")
            << "<row r=\"1\"><c r=\"A1\" t=\"d\"><v>2024-05-01T12:34:56</v></c></row>" << none << none << none
            << "2024-05-01T12:34:56";

        // The position in this list is the style number used below: 0 is the general format, 1 the
        // date, 2 the date-time, 3 the time, 4 the elapsed hours and 5 the shorter time.
        const QString builtins = stylesWith({0, 14, 22, 21, 46, 20});
        QTest::newRow("general format") << numberCell("45413", 0) << none << builtins << none << "45413";
        // The date format alone turns the number into a date; under the general format the same
        // 45413 stays a number, as the case before shows.
        QTest::newRow("built-in date") << numberCell("45413", 1) << none << builtins << none << "2024-05-01";
        // The fraction is a part of a day: 0.52425925926 * 86400 is 45296 seconds, which is 12
        // hours, 34 minutes and 56 seconds.
        QTest::newRow("built-in date-time")
            << numberCell("45413.52425925926", 2) << none << builtins << none << "2024-05-01T12:34:56";
        // Here 0.50000142361 of a day is 43200.123 seconds. Milliseconds appear only when there
        // are some, as the case before has none.
        QTest::newRow("date-time with milliseconds")
            << numberCell("45413.50000142361", 2) << none << builtins << none << "2024-05-01T12:00:00.123";
        QTest::newRow("built-in time")
            << numberCell("0.5242592592592593", 3) << none << builtins << none << "12:34:56";
        // Cut to fifteen digits, the fraction falls a hair below 45296 seconds. Cutting off
        // instead of rounding would give 12:34:55.
        QTest::newRow("time written with fewer digits")
            << numberCell("0.524259259259259", 3) << none << builtins << none << "12:34:56";
        // Under an elapsed-time format the hours run on past a day: 1.5 days are 36 hours and not
        // 12.
        QTest::newRow("elapsed hours") << numberCell("1.5", 4) << none << builtins << none << "36:00:00";
        // A time format hides the day, so only the fraction counts: 0.75 * 24 is 18 hours.
        QTest::newRow("time of a date-time under a time format")
            << numberCell("45413.75", 5) << none << builtins << none << "18:00:00";
        QTest::newRow("first day of the 1900 system")
            << numberCell("1", 1) << none << builtins << none << "1900-01-01";
        // Serial 59 is the 31 days of January plus 28 of February. The 1900 system counts a 29
        // February 1900 that never was as serial 60, so later serials need one day less: 61 is 1
        // March. Treating both sides alike would put one of these two cases a day off.
        QTest::newRow("before the 1900 leap-year slip")
            << numberCell("59", 1) << none << builtins << none << "1900-02-28";
        QTest::newRow("after the 1900 leap-year slip")
            << numberCell("61", 1) << none << builtins << none << "1900-03-01";
        // The 1904 system starts at serial 0 and not 1, and it is switched on by the workbook
        // part, not by the cell or its style.
        QTest::newRow("1904 system") << numberCell("0", 1) << none << builtins
                                     << "<workbookPr date1904=\"1\"/>"
                                     << "1904-01-01";
        // The attribute may be spelled as a word as well as a digit. Serial 44000 in this system
        // equals 44000 + 1462 = 45462 in the other, 49 days after the 45413 used above.
        QTest::newRow("1904 system, spelled true")
            << numberCell("44000", 1) << none << builtins << "<workbookPr date1904=\"true\"/>"
            << "2024-06-19";
        // The last day with a four-digit year, 9999-12-31, is serial 2958465. A number beyond it
        // has no date to show and stays as it is, and so does a negative one.
        QTest::newRow("beyond the calendar")
            << numberCell("3000000", 1) << none << builtins << none << "3000000";
        QTest::newRow("negative serial") << numberCell("-1", 1) << none << builtins << none << "-1";

        // The code lands inside an attribute, so quotes in it have to be written as entities. The
        // list holds a single format, which makes it style 0 for the cells below.
        auto custom = [](const QString& code) {
            return stylesWith({164},
                              QStringLiteral("<numFmt numFmtId=\"164\" formatCode=\"%1\"/>").arg(code));
        };
        // The format only decides whether the number is a date; its own pattern is not imitated.
        // Slashes, Chinese units and AM/PM all lead to the same ISO form.
        QTest::newRow("custom date") << numberCell("45413", 0) << none << custom("yyyy/mm/dd") << none
                                     << "2024-05-01";
        QTest::newRow("custom date with escapes")
            << numberCell("45413.52425925926", 0) << none << custom("yyyy\\-mm\\-dd\\ hh:mm:ss") << none
            << "2024-05-01T12:34:56";
        QTest::newRow("custom CJK date")
            << numberCell("45413", 0) << none << custom("yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;")
            << none << "2024-05-01";
        QTest::newRow("custom time with AM/PM")
            << numberCell("0.5242592592592593", 0) << none << custom("h:mm:ss AM/PM") << none << "12:34:56";
        // 0.0015 of a day is 129.6 seconds, rounded to 130 and so 2 minutes 10. Next to seconds
        // the letters mm mean minutes, whereas the lone mmm in the next case means a month.
        QTest::newRow("minutes and seconds")
            << numberCell("0.0015", 0) << none << custom("mm:ss") << none << "00:02:10";
        QTest::newRow("month alone is a date")
            << numberCell("45413", 0) << none << custom("mmm") << none << "2024-05-01";
        // The d and y of the quoted word are literal text. What is left of the code is a plain 0,
        // a number format.
        QTest::newRow("letters in quotes are no date")
            << numberCell("45413", 0) << none << custom("&quot;day &quot;0") << none << "45413";
        // The d in Red would look like a day if the bracketed part were scanned with the rest.
        QTest::newRow("colour in brackets is no date")
            << numberCell("45413", 0) << none << custom("[Red]0.00;[Blue]-0.00") << none << "45413";
        QTest::newRow("General as a custom code")
            << numberCell("0.5", 0) << none << custom("General") << none << "0.5";
        QTest::newRow("scientific") << numberCell("45413", 0) << none << custom("0.00E+00") << none
                                    << "45413";
        QTest::newRow("text format") << numberCell("45413", 0) << none << custom("@") << none << "45413";
        // Six formats exist, numbered 0 to 5, so style 9 names none. The cell falls back to the
        // plain number and the workbook is still read.
        QTest::newRow("style index beyond the formats")
            << numberCell("45413", 9) << none << builtins << none << "45413";
    }

    // Runs once per entry of the table above, with the worksheet named S as the only sheet.
    void cellText() {
        QFETCH(QString, sheetData);
        QFETCH(QString, sharedStrings);
        QFETCH(QString, styles);
        QFETCH(QString, workbookPr);
        QFETCH(QString, expected);
        const XlsxWorkbook book =
            XlsxReader::read(workbook({{"S", sheetData}}, sharedStrings, styles, workbookPr));
        QCOMPARE(textOf(book, 0, 0, 0), expected);
    }

    void sheetsFollowTheWorkbookOrder() {
        // Parts are named in the opposite order; the workbook's list decides. A chart sheet is no worksheet.
        const QString rel =
            QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
        const QString main = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
        // The first sheet listed reaches sheet1.xml through a target with dot segments, the other
        // reaches sheet2.xml through one that starts at the archive root. The relationship
        // attribute uses the prefix rel, so it has to be recognised by its namespace and not by
        // the usual r.
        const QByteArray file = ZipBuilder::build(
            {{"xl/workbook.xml",
              QStringLiteral("<workbook xmlns=\"%1\" xmlns:rel=\"%2\"><sheets>"
                             "<sheet name=\"第二\" sheetId=\"2\" rel:id=\"b\"/><sheet name=\"Chart\" "
                             "sheetId=\"3\" rel:id=\"c\"/>"
                             "<sheet name=\"第一\" sheetId=\"1\" rel:id=\"a\"/></sheets></workbook>")
                  .arg(main, rel)
                  .toUtf8()},
             {"xl/_rels/workbook.xml.rels",
              QStringLiteral(
                  "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                  "<Relationship Id=\"a\" Type=\"%1/worksheet\" Target=\"/xl/worksheets/sheet2.xml\"/>"
                  "<Relationship Id=\"b\" Type=\"%1/worksheet\" "
                  "Target=\"./worksheets/../worksheets/sheet1.xml\"/>"
                  "<Relationship Id=\"c\" Type=\"%1/chartsheet\" Target=\"chartsheets/sheet1.xml\"/>"
                  "</Relationships>")
                  .arg(rel)
                  .toUtf8()},
             {"xl/worksheets/sheet1.xml",
              wrapSheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>one</t></is></c></row>")},
             {"xl/worksheets/sheet2.xml",
              wrapSheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>two</t></is></c></row>")}});
        const XlsxWorkbook book = XlsxReader::read(file);
        // Two and not three: the relationship type rules the chart sheet out. Its part is not even
        // in the archive, so an attempt to open it would end in an error.
        QCOMPARE(book.sheets.size(), 2);
        QCOMPARE(book.sheets[0].name, QStringLiteral("第二"));
        QCOMPARE(textOf(book, 0, 0, 0), QStringLiteral("one"));
        QCOMPARE(book.sheets[1].name, QStringLiteral("第一"));
        QCOMPARE(textOf(book, 1, 0, 0), QStringLiteral("two"));
    }

    // rowCount is the highest row number seen, while rows lists what the reader keeps. The two
    // differ on purpose in several cases.
    void rowsAndColumns_data() {
        QTest::addColumn<QString>("sheetData");
        QTest::addColumn<int>("columnLimit");
        QTest::addColumn<int>("rowCount");
        QTest::addColumn<QStringList>("rows");

        const QString is = QStringLiteral("<c r=\"%1\" t=\"inlineStr\"><is><t>%2</t></is></c>");
        // Rows 3 and 4 carry formatting only, so they raise the count but are not listed. Row 5
        // has index 4, and its text in column C comes after two empty cells.
        QTest::newRow("gaps, styled empty rows and cells without value")
            << "<row r=\"1\">" + is.arg("A1", "h") +
                   "</row><row r=\"3\" s=\"1\" customFormat=\"1\"/><row r=\"4\"><c r=\"A4\" s=\"1\"/></row>"
                   "<row r=\"5\">" +
                   is.arg("C5", "c") + "</row>"
            << 6 << 5 << QStringList{"0:h", "4:||c"};
        // A row without a number follows the one before, and a cell without a reference takes the
        // next column: after C2 comes D2, which holds the 4.
        QTest::newRow("cells and rows without references follow on")
            << "<row><c t=\"inlineStr\"><is><t>a</t></is></c><c t=\"inlineStr\"><is><t>b</t></is></c></row>"
               "<row><c r=\"C2\" t=\"inlineStr\"><is><t>c</t></is></c><c><v>4</v></c></row>"
            << 6 << 2 << QStringList{"0:a|b", "1:||c|4"};
        // A limit of 6 keeps columns A to F. Row 9 has its only text in column H, so it stays in
        // the list as "8:" with no cells, unlike the rows above that never had a text.
        QTest::newRow("columns past the limit dropped, their row still counted")
            << "<row r=\"1\">" + is.arg("A1", "a") + is.arg("G1", "g") + "</row><row r=\"9\">" +
                   is.arg("H9", "h") + "</row>"
            << 6 << 9 << QStringList{"0:a", "8:"};
        // The two pieces of row 3 are merged into one, and the result is sorted by row although
        // the file is not.
        QTest::newRow("rows out of order and listed twice")
            << "<row r=\"3\">" + is.arg("A3", "three") + "</row><row r=\"2\">" + is.arg("A2", "two") +
                   "</row><row r=\"3\">" + is.arg("B3", "more") + "</row>"
            << 6 << 3 << QStringList{"1:two", "2:three|more"};
        // XFD is column 16384, so the text has index 16383 with that many bars before it. The
        // limit is raised to match, or the cell would be dropped like those in the case above.
        QTest::newRow("last possible cell")
            << "<row r=\"1048576\">" + is.arg("XFD1048576", "end") + "</row>" << 16384 << 1048576
            << QStringList{"1048575:" + QString(16383, '|') + "end"};
    }

    void rowsAndColumns() {
        QFETCH(QString, sheetData);
        QFETCH(int, columnLimit);
        QFETCH(int, rowCount);
        QFETCH(QStringList, rows);
        XlsxReader::Options options;
        options.sheets.columnLimit = columnLimit;
        const XlsxWorkbook book = XlsxReader::read(workbook({{"S", sheetData}}), options);
        QCOMPARE(book.sheets.size(), 1);
        QCOMPARE(book.sheets[0].rowCount, rowCount);
        QCOMPARE(rowsOf(book.sheets[0]), rows);
    }

    // Forms of markup any XML writer may use: the worksheet reads the same whatever form it takes.
    void markupForms_data() {
        QTest::addColumn<QByteArray>("part");
        QTest::addColumn<QStringList>("rows");

        // References count in attributes as well: &#66; is the letter B, making the cell B1, and
        // &#83; completes the type inlineStr. The last one lies beyond 16 bits and becomes two
        // UTF-16 units.
        QTest::newRow("references in text and attributes")
            << wrapSheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a &amp; b &lt;c&gt; &quot;d&quot; "
                         "&apos;e&apos; &#20013;&#x6587; &#x1F511;</t></is></c><c r=\"&#66;1\" "
                         "t=\"inline&#83;tr\"><is><t>x</t></is></c></row>")
            << QStringList{QStringLiteral("0:a & b <c> \"d\" 'e' 中文 \U0001F511|x")};
        // Three pieces make one text: "one", the CDATA content and "three". Inside CDATA an entity
        // is not decoded, so &amp; stays as five characters, and the row tag in the first comment
        // opens no row.
        QTest::newRow("CDATA, comments and processing instructions")
            << wrapSheet("<!-- a <row> in a comment --><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>one"
                         "<![CDATA[ <two> &amp; ]]><!-- gone -->three<?pi x?></t></is></c></row>")
            << QStringList{"0:one <two> &amp; three"};
        // XML turns both a carriage return with line feed and a lone carriage return into one line
        // feed, in CDATA as well as in ordinary text.
        QTest::newRow("line ends folded")
            << wrapSheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a\r\nb\rc\nd</t></is></c>"
                         "<c r=\"B1\" t=\"inlineStr\"><is><t><![CDATA[e\r\nf]]></t></is></c></row>")
            << QStringList{"0:a\nb\nc\nd|e\nf"};
        QTest::newRow("prefixed names, single quotes, spaces")
            << QByteArray("<?xml version='1.0'?>\n<x:worksheet "
                          "xmlns:x='http://schemas.openxmlformats.org/spreadsheetml/2006/main'>\n"
                          "<x:sheetData><x:row r='1' ><x:c r = 'A1' t='inlineStr'><x:is><x:t>p</x:t></x:is>"
                          "</x:c><x:c r=\"B1\"\n><x:v >2</x:v ></x:c></x:row></x:sheetData></x:worksheet >\n")
            << QStringList{"0:p|2"};
        // The encoding named in the declaration is changed too, so that it agrees with the bytes
        // that follow.
        QTest::newRow("UTF-16 with byte-order mark")
            << utf16WithBom(
                   QString::fromUtf8(
                       wrapSheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>中文 🔑</t></is></c></row>"))
                       .replace("UTF-8", "UTF-16"))
            << QStringList{QStringLiteral("0:中文 \U0001F511")};
        QTest::newRow("UTF-8 byte-order mark")
            << "\xef\xbb\xbf" + wrapSheet("<row r=\"1\"><c r=\"A1\"><v>5</v></c></row>")
            << QStringList{"0:5"};
        // An empty value or a cell with no content still takes its column, which puts the 3 behind
        // two bars. Row 2 has no cells and yields no entry.
        QTest::newRow("empty value elements and cells")
            << wrapSheet("<row r=\"1\"><c r=\"A1\"><v/></c><c r=\"B1\" t=\"inlineStr\"/><c r=\"C1\"><v>3</v>"
                         "</c></row><row r=\"2\"/>")
            << QStringList{"0:||3"};
    }

    void markupForms() {
        QFETCH(QByteArray, part);
        QFETCH(QStringList, rows);
        const XlsxWorkbook book = XlsxReader::read(workbookWithSheetPart(part));
        QCOMPARE(book.sheets.size(), 1);
        QCOMPARE(rowsOf(book.sheets[0]), rows);
    }

    // The error column holds a fragment of the message, enough to tell which check refused the
    // input and, where it matters, which part or cell it names.
    void badInput_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("error");

        const QString ok = QStringLiteral("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
        const QByteArray good = workbook({{"S", ok}});
        QTest::newRow("not a zip") << QByteArray("名称,账号\nx,y\n") << "not a zip archive";
        QTest::newRow("empty file") << QByteArray() << "not a zip archive";
        // The first half still begins like a zip archive, but the directory of entries at the end
        // is gone, so this takes another path than a file that never was a zip.
        QTest::newRow("cut-off archive") << good.left(good.size() / 2) << "Not an Excel workbook";
        QTest::newRow("zip without workbook")
            << ZipBuilder::build({{"readme.txt", "hello"}}) << "no workbook part";
        QTest::newRow("workbook without worksheets") << workbook({}) << "Corrupted Excel file.";
        // The error gives the full path in the archive, worked out from a target relative to the
        // xl folder.
        QTest::newRow("worksheet part missing")
            << ZipBuilder::build(
                   {{"xl/workbook.xml",
                     "<workbook "
                     "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                     "<sheets><sheet name=\"S\" r:id=\"x\"/></sheets></workbook>"},
                    {"xl/_rels/workbook.xml.rels",
                     "<Relationships><Relationship Id=\"x\" Type=\"http://schemas.openxmlformats.org/"
                     "officeDocument/2006/relationships/worksheet\" Target=\"worksheets/gone.xml\"/>"
                     "</Relationships>"}})
            << "no part xl/worksheets/gone.xml";
        QTest::newRow("shared string without a shared-strings part")
            << workbook({{"S", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"}})
            << "refers to a shared string, but the workbook has none";
        // One string exists, with index 0. The message names the cell, here B1, so that a user can
        // find it.
        QTest::newRow("shared string that does not exist")
            << workbook({{"S", "<row r=\"1\"><c r=\"B1\" t=\"s\"><v>2</v></c></row>"}}, "<si><t>a</t></si>")
            << "cell B1 refers to shared string 2, which does not exist";
        QTest::newRow("negative shared string index")
            << workbook({{"S", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>-1</v></c></row>"}}, "<si><t>a</t></si>")
            << "which does not exist";
        QTest::newRow("malformed worksheet XML")
            << workbook({{"S", "<row r=\"1\"><c r=\"A1\"><v>1</c></row>"}})
            << "Malformed XML in xl/worksheets/sheet1.xml";
        QTest::newRow("malformed shared strings")
            << workbook({{"S", ok}}, "<si><t>a</si>") << "Malformed XML in xl/sharedStrings.xml";
        // Used with workbookWithSheetPart for the cases that need bytes before, after or instead
        // of the single root element, which workbook() has no way to write.
        const QByteArray cell("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c></row>");
        QTest::newRow("end tag of another element")
            << workbook({{"S", "<row r=\"1\"><c r=\"A1\"><v>1</w></c></row>"}}) << "tag mismatch";
        QTest::newRow("entity without declaration")
            << workbook({{"S", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&nbsp;</t></is></c></row>"}})
            << "not declared";
        QTest::newRow("reference to character zero")
            << workbook({{"S", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&#0;</t></is></c></row>"}})
            << "invalid character reference";
        QTest::newRow("attribute value without quotes")
            << workbook({{"S", "<row r=1><c r=\"A1\"><v>1</v></c></row>"}}) << "Expected ''' or '\"'";
        QTest::newRow("second root element")
            << workbookWithSheetPart(wrapSheet(cell) + "<worksheet/>") << "extra content";
        QTest::newRow("text after the root element")
            << workbookWithSheetPart(wrapSheet(cell) + "junk") << "Extra content at end of document";
        // The two end tags at the close of the part take 24 bytes. Cutting 20 leaves the start of
        // the first one, so the part stops in the middle of a tag.
        QTest::newRow("cut-off part") << workbookWithSheetPart(wrapSheet(cell).chopped(20))
                                      << "Malformed XML in xl/worksheets/sheet1.xml";
        QTest::newRow("unterminated comment")
            << workbookWithSheetPart(wrapSheet(cell).replace("<sheetData>", "<sheetData><!-- x"))
            << "Premature end of document";
        QTest::newRow("empty part") << workbookWithSheetPart("") << "premature end of document";
        // Expanded, the entity would be only 10 * 10 = 100 characters. The declaration itself is
        // refused, whatever size it would lead to.
        QTest::newRow("entity expansion")
            << ZipBuilder::build(
                   {{"xl/workbook.xml",
                     "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
                     "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><workbook><sheets>&b;</sheets></workbook>"}})
            << "document type declarations are not accepted";
        // The tags are balanced, so nothing but the depth of 100000 open elements is wrong with
        // this part.
        QTest::newRow("deep nesting")
            << workbook({{"S", QString("<x>").repeated(100000) + QString("</x>").repeated(100000)}})
            << "nested too deeply";
        // XFD is column 16384 and XFE the one after it, so this is the smallest step past the
        // edge. The row cases below do the same with 1048577.
        QTest::newRow("cell reference beyond column XFD")
            << workbook({{"S", "<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>"}})
            << "cell reference XFE1 is not within";
        QTest::newRow("cell reference beyond row 1048576")
            << workbook({{"S", "<row r=\"1\"><c r=\"A1048577\"><v>1</v></c></row>"}})
            << "cell reference A1048577 is not within";
        QTest::newRow("cell reference without a row")
            << workbook({{"S", "<row r=\"1\"><c r=\"AB\"><v>1</v></c></row>"}})
            << "cell reference AB is not within";
        QTest::newRow("row number beyond 1048576")
            << workbook({{"S", "<row r=\"1048577\"><c><v>1</v></c></row>"}})
            << "row number 1048577 is not within";
        // The first row is legal and the second carries no number, so the limit must also be
        // checked where the reader counts on by itself.
        QTest::newRow("row past the last one without a number")
            << workbook({{"S", "<row r=\"1048576\"/><row><c><v>1</v></c></row>"}})
            << "more than 1048576 rows";
        // The 16384 empty cells use up columns A to XFD without holding a value, and the next cell
        // without a reference has no column left.
        QTest::newRow("column past XFD without references")
            << workbook({{"S", "<row r=\"1\">" + QString("<c/>").repeated(16384) + "<c><v>1</v></c></row>"}})
            << "more than 16384 columns";
        // 60 MB of one repeated character deflates to about 60 KB: far past the ratio.
        QTest::newRow("zip bomb") << ZipBuilder::build(
                                         {{"xl/workbook.xml", QByteArray(60 * 1024 * 1024, ' ')}})
                                  << "inflates beyond a safe size";
    }

    // Case is ignored because the fragments differ in it: the table itself has "Premature end" in
    // one entry and "premature end" in another.
    void badInput() {
        QFETCH(QByteArray, file);
        QFETCH(QString, error);
        const QString message = thrownMessage([&] { XlsxReader::read(file); });
        QVERIFY2(message.contains(error, Qt::CaseInsensitive), qPrintable(message));
    }

    void partsMayNotInflateBeyondTheBudgetAltogether() {
        // Each part is below the budget and compresses poorly (no bomb), but together they exceed it.
        QByteArray noise;
        // Multiplying and taking the remainder gives digits without a pattern that deflate can
        // use, so the compression ratio stays modest, and every run builds the same bytes. The
        // loop stops at 614400 bytes or just above.
        for (int i = 0; noise.size() < 600 * 1024; ++i)
            noise += QByteArray::number(quint64(i) * 2654435761u % 1000003);
        // The noise goes in twice, as a shared string and as a cell text. At about 600 KB each
        // copy stays under the limit of 1048576 characters for one text, which would otherwise
        // raise a different error.
        const QString strings = QStringLiteral("<si><t>%1</t></si>").arg(QString::fromLatin1(noise));
        XlsxReader::Options options;
        // The budget is 1048576 bytes. One part of some 614400 fits, the two together need over
        // 1228800 and do not.
        options.zip.maxInflatedBytes = 1024 * 1024;
        const QString message = thrownMessage([&] {
            XlsxReader::read(workbook({{"S", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" +
                                                 QString::fromLatin1(noise) + "</t></is></c></row>"}},
                                      strings),
                             options);
        });
        QVERIFY2(message.contains("inflates beyond a safe size"), qPrintable(message));
        // The same workbook passes under a larger budget, which shows that the sum was refused and
        // neither part on its own.
        options.zip.maxInflatedBytes = 4 * 1024 * 1024;
        QCOMPARE(thrownMessage([&] {
                     XlsxReader::read(
                         workbook({{"S", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" +
                                             QString::fromLatin1(noise) + "</t></is></c></row>"}},
                                  strings),
                         options);
                 }),
                 kNoError);
    }

    // Three limits are at work: 100 characters in one text, 1000 shared strings and 2000
    // characters in all of them. The values here must move together with the options set in the
    // test below.
    void limitsOfWhatParsingBuilds_data() {
        // Small limits stand for the real ones; each case sits one past a limit, or just at it.
        QTest::addColumn<QString>("sheetData");
        QTest::addColumn<QString>("sharedStrings");
        QTest::addColumn<QString>("error");
        const QString a100 = QString(100, 'a');
        // Points at shared string 0 and has no other content, so only the shared-strings part can
        // break a limit in the cases that use it.
        const QString one = QStringLiteral("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>");
        QTest::newRow("inline text at the limit") << inlineRow(a100) << QString() << kNoError;
        QTest::newRow("inline text past the limit")
            << inlineRow(a100 + "a") << QString()
            << "xl/worksheets/sheet1.xml (line 1): a cell text is longer than 100 characters";
        // Each escape is seven characters in the file and one in the text. A hundred of them are
        // 700 characters as written but exactly 100 decoded, so the limit has to be measured after
        // decoding.
        QTest::newRow("escapes decode to the limit")
            << inlineRow(QStringLiteral("_x0041_").repeated(100)) << QString() << kNoError;
        QTest::newRow("escapes decode past the limit")
            << inlineRow(QStringLiteral("_x0041_").repeated(101)) << QString()
            << "a cell text is longer than 100 characters";
        QTest::newRow("value past the limit")
            << QStringLiteral("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>%1</v></c></row>").arg(a100 + "a")
            << QString() << "a cell text is longer than 100 characters";
        // The 100 characters of the plain text and the one of the run are added up, as they form
        // one entry.
        QTest::newRow("shared string past the limit")
            << one << "<si><t>" + a100 + "</t><r><t>a</t></r></si>"
            << "xl/sharedStrings.xml (line 1): a cell text is longer than 100 characters";
        // The entries are empty and add no characters, which leaves their number as the only limit
        // in play.
        QTest::newRow("as many shared strings as allowed")
            << one << QStringLiteral("<si/>").repeated(1000) << kNoError;
        QTest::newRow("one shared string too many")
            << one << QStringLiteral("<si/>").repeated(1001) << "more than 1000 shared strings";
        // Each entry is exactly at its own limit of 100, but 21 * 100 = 2100 goes past the 2000
        // for all together.
        QTest::newRow("shared strings too long together")
            << one << ("<si><t>" + a100 + "</t></si>").repeated(21)
            << "the shared strings are longer than 2000 characters together";
    }

    void limitsOfWhatParsingBuilds() {
        QFETCH(QString, sheetData);
        QFETCH(QString, sharedStrings);
        QFETCH(QString, error);
        XlsxReader::Options options;
        options.sheets.maxTextChars = 100;
        options.maxSharedStrings = 1000;
        options.maxSharedChars = 2000;
        const QString message = thrownMessage([&] {
            XlsxReader::read(workbook({{"S", sheetData}}, sharedStrings), options);
        });
        // A case expected to pass must match the no-error value exactly, while a refusal only has
        // to contain the given fragment, so a part name or line number in front of it does no
        // harm.
        QVERIFY2(error == kNoError ? message == kNoError : message.contains(error), qPrintable(message));
    }

    void realLimitsAreFarAboveRealTexts() {
        // A note of 1 MiB characters is read; one character more is refused.
        QString mib;
        // Digits without a pattern again: a million equal characters would shrink so far that the
        // inflation check could refuse the workbook before the text limit is reached.
        for (quint64 i = 0; mib.size() < SheetReader::kMaxTextChars; ++i)
            mib += QString::number(i * 2654435761u % 1000003);
        // The loop adds up to six digits at a time and may overshoot, so the text is cut to sit
        // exactly on the limit.
        mib.truncate(SheetReader::kMaxTextChars);
        const QString cell = QStringLiteral("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>");
        QCOMPARE(textOf(XlsxReader::read(workbook({{"S", cell}}, "<si><t>" + mib + "</t></si>")), 0, 0, 0),
                 mib);
        // One more digit makes 1048577 characters, with everything else unchanged.
        const QString message = thrownMessage([&] {
            XlsxReader::read(workbook({{"S", cell}}, "<si><t>" + mib + "1</t></si>"));
        });
        QVERIFY2(message.contains("a cell text is longer than 1048576 characters"), qPrintable(message));
    }

    // The sliceable column says whether the part may be divided at all. Where it is false,
    // something in the part makes a row tag an unreliable place to cut, and the part must come
    // back undivided.
    void largeSheetsReadInSlicesAsInOneGo_data() {
        QTest::addColumn<QByteArray>("part");
        QTest::addColumn<bool>("sliceable");
        QTest::newRow("numbered rows") << wrapSheet(numberedRows(1, 40)) << true;
        QTest::newRow("after a byte-order mark") << "\xEF\xBB\xBF" + wrapSheet(numberedRows(1, 40)) << true;
        // The instruction contains what looks like the start of row 3. A search for row tags could
        // cut there, in the middle of the instruction.
        QTest::newRow("a processing instruction")
            << QByteArray(wrapSheet(numberedRows(1, 40))
                              .replace("<row r=\"9\">", "<?pi <row r=\"3\">?><row r=\"9\">"))
            << false;
        // Rows 20 to 39 come first and rows 1 to 25 after them, so rows 20 to 25 appear twice and
        // can fall into different slices. Joining the slices has to merge and sort them as one
        // pass does.
        QTest::newRow("rows out of order, one listed twice")
            << wrapSheet(numberedRows(20, 20) + numberedRows(1, 25)) << true;
        // The 30 rows without a number continue at 11. A slice that starts among them cannot know
        // its first row number from its own bytes, so the count has to be carried over from the
        // slice before.
        QTest::newRow("rows without numbers count on from the row before")
            << wrapSheet(numberedRows(1, 10) + QString("<row>%1</row>").arg(inlineCell("", "x")).repeated(30))
            << true;
        // Row 7 comes thirty times, so every slice holds a piece of the same row, and joining them
        // must treat those pieces as one pass would.
        QTest::newRow("cells without references")
            << wrapSheet(QString("<row r=\"7\"><c t=\"inlineStr\"><is><t>a</t></is></c><c><v>2</v></c></row>")
                             .repeated(30))
            << true;
        QTest::newRow("a comment") << wrapSheet(numberedRows(1, 20) + "<!-- <row r=\"99\"> -->" +
                                                numberedRows(21, 20))
                                   << false;
        // The row tag inside CDATA is cell text. Cutting before it would tear row 21 apart.
        QTest::newRow("CDATA") << wrapSheet(numberedRows(1, 20) +
                                            "<row r=\"21\"><c r=\"A21\" t=\"inlineStr\"><is><t><![CDATA[<row "
                                            "r=\"5\">]]></t></is></c></row>" +
                                            numberedRows(22, 20))
                               << false;
        QTest::newRow("prefixed elements")
            << QByteArray(
                   "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                   "<x:sheetData>" +
                   QString("<x:row r=\"1\"><x:c r=\"A1\"><x:v>1</x:v></x:c></x:row>").repeated(40).toUtf8() +
                   "</x:sheetData></x:worksheet>")
            << false;
        // This cell stands behind the sheetData element, in the stretch that closes every slice,
        // and not among the rows that are shared out.
        QTest::newRow("a cell after the rows")
            << QByteArray(wrapSheet(numberedRows(1, 40))
                              .replace("</worksheet>", "<c r=\"A1\"><v>5</v></c></worksheet>"))
            << false;
        // Malformed parts: the error is the one of reading in one go (same line, same words).
        QTest::newRow("unclosed row in the last slice")
            << QByteArray(wrapSheet(numberedRows(1, 40)).replace("</row></sheetData>", "</sheetData>"))
            << true;
        // One reference near the middle of the forty rows goes past XFD. The message has to be the
        // same as in one pass even though other slices are read at the same time.
        QTest::newRow("bad reference in a middle slice")
            << QByteArray(wrapSheet(numberedRows(1, 40)).replace("r=\"A20\"", "r=\"XFE20\"")) << true;
        QTest::newRow("row number out of range")
            << QByteArray(wrapSheet(numberedRows(1, 40)).replace("<row r=\"30\">", "<row r=\"1048577\">"))
            << true;
        // The junk follows the root element, outside the rows, so the part can still be divided
        // and the error must survive that.
        QTest::newRow("text outside any element")
            << QByteArray(wrapSheet(numberedRows(1, 40)) + "junk") << true;
    }

    void largeSheetsReadInSlicesAsInOneGo() {
        QFETCH(QByteArray, part);
        QFETCH(bool, sliceable);
        // Checked first, because a part that is not divided would make the comparison below pass
        // without testing any slicing.
        QCOMPARE(SheetSlices::split(part, 5).size() > 1, sliceable);
        const SlicedAndWhole result = readBothWays(part);
        QCOMPARE(result.sliced, result.whole);
    }

    // Looks at the pieces themselves, where the test above compares only what is read from them.
    void slicesCutOnlyBetweenRows() {
        const QByteArray part = wrapSheet(numberedRows(1, 100));
        const QList<SheetSlices::Slice> slices = SheetSlices::split(part, 4);
        QCOMPARE(slices.size(), 4);
        QByteArray rows;
        for (const SheetSlices::Slice& slice : slices) {
            // A slice has three pieces: the head up to the sheetData start tag, its own run of
            // whole rows, and the tail from the end tag on. Put together they form a complete
            // worksheet that can be parsed alone.
            QCOMPARE(slice.size(), 3);
            QVERIFY(slice[0].endsWith("<sheetData>"));
            QVERIFY(slice[1].startsWith("<row r=\""));
            QVERIFY(slice[1].endsWith("</row>"));
            QVERIFY(slice[2].startsWith("</sheetData>"));
            rows += slice[1].toByteArray();
        }
        // One head, the rows of all slices in order and one tail must give back the part byte for
        // byte, which proves that no row is lost, repeated or moved.
        QCOMPARE(slices[0][0].toByteArray() + rows + slices[0][2].toByteArray(), part);
    }

    // Both date systems are given the same dates and must lead to the same texts, although the
    // serials stored in the files differ by 1462.
    void readsWhatOpenpyxlWrites_data() {
        QTest::addColumn<bool>("date1904");
        QTest::newRow("1900 date system") << false;
        QTest::newRow("1904 date system") << true;
    }

    void readsWhatOpenpyxlWrites() {
        QFETCH(bool, date1904);
        const QString python = PeerPrograms::requirePython("openpyxl");
        if (python.isEmpty())
            QSKIP("python3-openpyxl is not installed (scripts/install-deps.sh installs it)");
        QTemporaryDir dir;
        const QString path = dir.filePath("peer.xlsx");
        // The only place to fill in the JSON is the date system. Dates and times are given as
        // objects with a key, since JSON has no type for them; plain values stay numbers,
        // booleans, texts or null.
        QVERIFY(PeerPrograms::writeWithOpenpyxl(path, QStringLiteral(R"({"date1904": %1, "sheets": [
              {"name": "账号", "rows": [
                ["名称", "账号", "密码", "网址", "备注", "分类名称"],
                ["文本", 0.1, 123456, true, {"date": "2024-05-01"}, {"datetime": "2024-05-01T12:34:56"}],
                [],
                ["名称", "账号"],
                ["时间", {"time": "12:34:56"}, -3.25, false, "=1+1", "全部"]]},
              {"name": "Sheet 2", "rows": [["h"], ["x", null, 1e20, 12.0, {"date": "1904-01-02"}]]}]})")
                                                          .arg(date1904 ? "true" : "false")));
        const XlsxWorkbook book = XlsxReader::readFile(path);
        QCOMPARE(book.sheets.size(), 2);
        QCOMPARE(book.sheets[0].name, QStringLiteral("账号"));
        // The empty third row is counted, yet no "2:" entry appears in the list below.
        QCOMPARE(book.sheets[0].rowCount, 5);
        // openpyxl stores a formula without a result: its text is empty
        QCOMPARE(rowsOf(book.sheets[0]), (QStringList{"0:名称|账号|密码|网址|备注|分类名称",
                                                      "1:文本|0.1|123456|true|2024-05-01|2024-05-01T12:34:56",
                                                      "3:名称|账号", "4:时间|12:34:56|-3.25|false||全部"}));
        QCOMPARE(book.sheets[1].name, QStringLiteral("Sheet 2"));
        // 1e20 is written out with its twenty zeros, 12.0 loses its fraction and the null becomes
        // an empty cell. The last date is serial 1 in the 1904 system and 1463 in the other.
        QCOMPARE(rowsOf(book.sheets[1]), (QStringList{"0:h", "1:x||100000000000000000000|12|1904-01-02"}));
    }
};

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestXlsxReader)
#include "tst_xlsx_reader.moc"
