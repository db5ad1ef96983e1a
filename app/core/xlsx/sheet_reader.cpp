/*
 * Turns the XML of one worksheet into rows of text. A large part is offered to the slicer first;
 * the slices go through readRows on several threads and their results are joined in document
 * order. When the part is not cut, or a slice cannot be used, readWhole runs the same readRows
 * from start to end. Both ways feed one last step in read, which sorts and merges the rows when
 * they are not strictly ascending. The threads share the styles read-only and write to separate
 * results.
 */
#include "core/xlsx/sheet_reader.h"

#include "core/xlsx/item_text.h"
#include "core/xlsx/sheet_slices.h"
#include "core/xlsx/xlsx_reader.h"
#include "core/xlsx/xml_part.h"

#include <QThread>

#include <algorithm>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

using SheetReader::kMaxColumns;
using SheetReader::kMaxRows;

namespace {
// Takes zero-based indexes and gives the name a user sees. The letters have no zero digit, hence
// the c - 1 in each step: column 27 starts with c = 28, which yields B, then c = 1, which yields
// A, so with row 11 the name is AB12.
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

// The cell types a value can have (the t attribute); anything unknown reads as a number.
enum class CellType { Number, SharedString, InlineString, Boolean, Text, Date };

CellType cellTypeOf(QStringView t) {
    if (t == QLatin1String("s"))
        return CellType::SharedString;
    if (t == QLatin1String("inlineStr"))
        return CellType::InlineString;
    if (t == QLatin1String("b"))
        return CellType::Boolean;
    // Formula strings and error values such as #N/A stand in the cell itself and are taken over as
    // text.
    if (t == QLatin1String("str") || t == QLatin1String("e"))
        return CellType::Text;
    if (t == QLatin1String("d"))
        return CellType::Date;
    return CellType::Number;
}

// Expects the reader on the start of a <c> and leaves it on the matching end, so readRows can go
// on with the next cell. The position comes from the r attribute, or from rowIndex and nextColumn
// when there is none.
Cell readCell(XmlPart& xml, int rowIndex, int nextColumn, const WorkbookStyles& styles, qsizetype maxChars) {
    Cell cell;
    CellType type = CellType::Number;
    bool styleOk = false;
    int style = -1;
    {
        // One pass over the attributes (a sheet has hundreds of thousands of cells), done with them
        // before reading on, so the reader never has to copy its attribute list.
        const QXmlStreamAttributes attributes = xml.attributes();
        QStringView ref;
        for (const QXmlStreamAttribute& a : attributes) {
            // A prefixed attribute may share the local name r, s or t and must not be taken for
            // it.
            if (!a.namespaceUri().isEmpty())
                continue;
            const QStringView name = a.name();
            if (name == QLatin1String("r"))
                ref = a.value();
            else if (name == QLatin1String("t"))
                type = cellTypeOf(a.value());
            else if (name == QLatin1String("s"))
                style = a.value().toInt(&styleOk);
        }
        if (ref.isEmpty()) {
            cell.column = nextColumn;
            cell.row = rowIndex;
            // After a cell in the last column, nextColumn is 16384, one past the highest index, so
            // a further cell without a reference fails here. Written references get their range
            // check in parseCellReference.
            if (cell.column >= kMaxColumns)
                xml.fail(QStringLiteral("a row has more than %1 columns").arg(kMaxColumns));
        } else if (!XlsxReader::parseCellReference(ref, &cell.column, &cell.row)) {
            xml.fail(QStringLiteral("cell reference %1 is not within A1:XFD1048576").arg(ref.left(32)));
        }
    }
    QString value;
    bool hasV = false;
    bool hasInline = false;
    while (xml.next()) {
        if (xml.isEnd(QLatin1StringView("c")))
            break;
        if (xml.isStart(QLatin1StringView("v"))) {
            value = ItemText::ofElement(xml, QLatin1StringView("v"), maxChars);
            hasV = true;
        } else if (xml.isStart(QLatin1StringView("is"))) {
            cell.text = ItemText::ofStringItem(xml, QLatin1StringView("is"), maxChars);
            hasInline = true;
        } else if (xml.token() == QXmlStreamReader::StartElement) {
            xml.skipElement(); // formula, extensions
        }
    }
    // An inline string counts as a value even when its text is empty; a <v> in such a cell is
    // ignored.
    if (type == CellType::InlineString) {
        cell.hasValue = hasInline;
        return cell;
    }
    // A cell with only a style, or a formula without a stored result, ends here with hasValue
    // false, and readRows drops it.
    if (!hasV)
        return cell;
    cell.hasValue = true;
    switch (type) {
    case CellType::SharedString: {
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
        break;
    }
    case CellType::Boolean: {
        const QString v = value.trimmed();
        // A value other than 1 or 0 is kept as written instead of failing the read.
        cell.text = v == QLatin1String("1")   ? QStringLiteral("true")
                    : v == QLatin1String("0") ? QStringLiteral("false")
                                              : value;
        break;
    }
    case CellType::Text:
        cell.text = CellText::unescapeOoxml(value);
        break;
    case CellType::Date:
        cell.text = value.trimmed();
        break;
    case CellType::InlineString: // read above
        break;
    case CellType::Number: {
        bool ok = false;
        const double number = value.trimmed().toDouble(&ok);
        if (!ok) {
            cell.text = value;
        } else {
            // A missing, unreadable or out-of-range style index counts as no date format, so the
            // number is written plainly.
            const CellText::DateKind kind = styleOk && style >= 0 && style < styles.formats.size()
                                                ? styles.formats.at(style)
                                                : CellText::DateKind::None;
            cell.text = kind == CellText::DateKind::None
                            ? CellText::number(number)
                            : CellText::dateSerial(number, kind, styles.date1904);
        }
        break;
    }
    }
    return cell;
}

// Puts rows in ascending order and merges rows a file lists twice (later cells win).
void normaliseRows(QList<XlsxRow>& rows) {
    // The sort has to be stable: entries with the same index keep their document order, which is
    // what lets the later one win below.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const XlsxRow& a, const XlsxRow& b) { return a.index < b.index; });
    QList<XlsxRow> merged;
    merged.reserve(rows.size());
    for (XlsxRow& row : rows) {
        // Only non-empty cells of the later entry overwrite: a row listed first as [a, b] and
        // again as [empty, c, d] becomes [a, c, d]. The list grows by one for d.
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

// The rows of one document: the whole part, or one slice of it.
struct Rows {
    QList<XlsxRow> rows; // in document order
    int rowCount = 0;
    bool allNumbered = true; // every <row> had its number (r)
};

// Files each cell under the row its own reference names, not under the <row> around it, and starts
// a new entry whenever that row differs from the last entry's. The result may therefore be out of
// order or hold one row twice; read puts that right afterwards.
Rows readRows(XmlPart& xml, const WorkbookStyles& styles, int columnLimit, qsizetype maxChars) {
    Rows out;
    int rowIndex = -1; // the current <row>, or the last one
    int nextColumn = 0;
    while (xml.next()) {
        if (xml.isStart(QLatin1StringView("row"))) {
            const QStringView r = xml.attribute(QLatin1StringView("r"));
            if (r.isEmpty()) {
                out.allNumbered = false;
                // Counting starts from -1, so a first row without a number gets index 0. After
                // r="5", which is index 4, the next unnumbered row gets index 5.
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
            // A cell that comes before any <row> is placed in the first row.
            Cell cell = readCell(xml, qMax(rowIndex, 0), nextColumn, styles, maxChars);
            nextColumn = cell.column + 1;
            if (!cell.hasValue)
                continue;
            // The count and the row entry are updated before the column limit is applied, so a row
            // whose values all lie beyond the limit still counts and appears with no cells.
            out.rowCount = qMax(out.rowCount, cell.row + 1);
            if (out.rows.isEmpty() || out.rows.last().index != cell.row) {
                // Rows of a sheet tend to be as wide as the one before: one allocation per row.
                const qsizetype width = out.rows.isEmpty() ? 0 : out.rows.last().cells.size();
                out.rows.append(XlsxRow{cell.row, {}});
                out.rows.last().cells.reserve(width);
            }
            if (cell.column < columnLimit) {
                QStringList& cells = out.rows.last().cells;
                // Gaps are filled with empty strings so that list position equals column index: a
                // first value in column D makes a list of four.
                while (cells.size() <= cell.column)
                    cells << QString();
                cells[cell.column] = std::move(cell.text);
            }
        }
    }
    return out;
}

Rows readWhole(const QByteArray& part, const QString& partName, const WorkbookStyles& styles, int columnLimit,
               qsizetype maxChars) {
    XmlPart xml(part, partName);
    return readRows(xml, styles, columnLimit, maxChars);
}

// The rows of the slices, or nothing when a slice cannot be read on its own: then the part is read in
// one go, which also gives the error of a malformed part as it stands.
std::optional<Rows> readSlices(const QList<SheetSlices::Slice>& slices, const QString& partName,
                               const WorkbookStyles& styles, int columnLimit, qsizetype maxChars) {
    // Sized once and never resized while threads run, so each can write its element without a
    // lock.
    std::vector<std::optional<Rows>> results(slices.size()); // each thread fills its own
    // Catches exceptions inside the thread, because one leaving a std::thread function would end
    // the program. An empty result is the only sign of failure passed on.
    auto readSlice = [&](qsizetype i) {
        try {
            XmlPart xml(slices.at(i), partName);
            Rows rows = readRows(xml, styles, columnLimit, maxChars);
            // A row without its number counts on from the row before, which may be in another slice.
            if (i == 0 || rows.allNumbered)
                results[i] = std::move(rows);
        } catch (const std::exception&) {
            // left empty
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(slices.size() - 1);
    for (qsizetype i = 1; i < slices.size(); ++i) {
        try {
            threads.emplace_back(readSlice, i);
        } catch (const std::system_error&) {
            readSlice(i); // no thread to be had: read it here
        }
    }
    // The calling thread takes the first slice itself, hence one thread fewer than slices. All
    // threads must be joined before the results are read or the function returns, since they hold
    // references to its locals.
    readSlice(0);
    for (std::thread& t : threads)
        t.join();

    if (std::any_of(results.cbegin(), results.cend(), [](const auto& r) { return !r; }))
        return std::nullopt;
    Rows all = std::move(*results.front());
    for (size_t i = 1; i < results.size(); ++i) {
        Rows& rows = *results[i];
        // Slices carry absolute row numbers, so the highest count is the sheet's count and adding
        // them up would be wrong.
        all.rowCount = qMax(all.rowCount, rows.rowCount);
        all.rows.append(std::move(rows.rows));
    }
    return all;
}
} // namespace

XlsxSheet SheetReader::read(const QByteArray& part, const QString& partName, const WorkbookStyles& styles,
                            const Options& options) {
    // A negative limit becomes 0, which keeps the rows but none of their cells.
    const int columnLimit = qBound(0, options.columnLimit, kMaxColumns);
    std::optional<Rows> rows;
    if (options.sliceBytes > 0 && part.size() >= 2 * options.sliceBytes) {
        const int cores = options.maxSlices > 0 ? options.maxSlices : QThread::idealThreadCount();
        // The size sets a second bound besides the cores: with 1 MiB slices, a 3.5 MiB part on
        // eight cores is cut into at most 3. A count of 1 makes split return nothing, and the part
        // is read whole.
        const int count = int(qMin<qsizetype>(cores, part.size() / options.sliceBytes));
        const QList<SheetSlices::Slice> slices = SheetSlices::split(part, count);
        if (!slices.isEmpty())
            rows = readSlices(slices, partName, styles, columnLimit, options.maxTextChars);
    }
    // Errors seen by the caller come from this pass, as failures inside slices are swallowed.
    if (!rows)
        rows = readWhole(part, partName, styles, columnLimit, options.maxTextChars);

    XlsxSheet sheet;
    sheet.rowCount = rows->rowCount;
    sheet.rows = std::move(rows->rows);
    // The >= also catches a repeated index: rows 3, 3 need merging just as rows 4, 3 need sorting.
    // A sheet already strictly ascending costs only this one pass.
    const bool ascending = std::adjacent_find(sheet.rows.cbegin(), sheet.rows.cend(), [](auto& a, auto& b) {
                               return a.index >= b.index;
                           }) == sheet.rows.cend();
    if (!ascending)
        normaliseRows(sheet.rows);
    return sheet;
}
