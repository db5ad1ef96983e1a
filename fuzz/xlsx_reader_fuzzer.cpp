// libFuzzer entry for the workbook reader. An input starting with "PK" is read as a whole file; any
// other input is split at NUL bytes into a worksheet, shared strings and styles, which are packed
// into an otherwise valid workbook, so the XML parsers get most of the mutations.
#include "base/lockwren_error.h"
#include "core/xlsx/xlsx_reader.h"
#include "memory_zip.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
const QByteArray kWorkbook =
    "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<workbookPr date1904=\"0\"/><sheets><sheet name=\"S\" r:id=\"a\"/></sheets></workbook>";
const QByteArray kRels =
    "<Relationships>"
    "<Relationship Id=\"a\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"b\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
    "Target=\"sharedStrings.xml\"/>"
    "<Relationship Id=\"c\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/></Relationships>";

// The rows of every sheet as text, or the error.
using Outcome = QString;

Outcome readOutcome(const QByteArray& file, const XlsxReader::Options& options) {
    try {
        const XlsxWorkbook book = XlsxReader::read(file, options);
        Outcome out;
        for (const XlsxSheet& sheet : book.sheets) {
            out += sheet.name + QLatin1Char('/') + QString::number(sheet.rowCount) + QLatin1Char('\n');
            // Every kept row is within the sheet's row count and in ascending order.
            int previous = -1;
            for (const XlsxRow& row : sheet.rows) {
                if (row.index <= previous || row.index >= sheet.rowCount ||
                    row.cells.size() > options.sheets.columnLimit)
                    std::abort();
                previous = row.index;
                out += QString::number(row.index) + QLatin1Char(':') + row.cells.join(QChar(0x1f)) +
                       QLatin1Char('\n');
            }
        }
        return out;
    } catch (const LockwrenError& e) {
        // refusing bad input is the expected outcome
        return QStringLiteral("error: ") + errorText(e);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QByteArray file;
    if (input.startsWith("PK")) {
        file = input;
    } else {
        const QList<QByteArray> parts = input.split('\0');
        file = packZip({{"xl/workbook.xml", kWorkbook},
                        {"xl/_rels/workbook.xml.rels", kRels},
                        {"xl/worksheets/sheet1.xml", parts.value(0)},
                        {"xl/sharedStrings.xml", parts.value(1, "<sst><si><t>a</t></si></sst>")},
                        {"xl/styles.xml",
                         parts.value(2, "<styleSheet><cellXfs><xf numFmtId=\"14\"/><xf numFmtId=\"22\"/>"
                                        "</cellXfs></styleSheet>")}});
    }
    XlsxReader::Options options;
    options.zip.maxInflatedBytes = 16 * 1024 * 1024; // keeps each run quick; the logic is the same
    options.sheets.sliceBytes = 0;
    const Outcome whole = readOutcome(file, options);
    // Read again in slices on several threads (as large sheets are): the rows or the error must be the
    // same as those of reading each sheet in one go.
    options.sheets.sliceBytes = 16;
    options.sheets.maxSlices = 3;
    if (readOutcome(file, options) != whole)
        std::abort();
    return 0;
}
