#include "core/xlsx/xlsx_writer.h"

#include "core/xlsx/temporary_file_note.h"
#include "utils/lockwren_error.h"
#include "utils/replacing_file.h"

#include <xlsxwriter.h>

namespace {
bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "_x" followed by four hex digits and "_": the reader would take it for an escape.
bool escapeAt(const QByteArray& utf8, qsizetype i) {
    return i + 6 < utf8.size() && utf8[i] == '_' && utf8[i + 1] == 'x' && isHex(utf8[i + 2]) &&
           isHex(utf8[i + 3]) && isHex(utf8[i + 4]) && isHex(utf8[i + 5]) && utf8[i + 6] == '_';
}

// Control characters other than tab and line feed (a carriage return would become a line feed), and
// U+FFFE and U+FFFF (EF BF BE, EF BF BF): none of them can stand in XML as they are.
int unsafeLength(const QByteArray& utf8, qsizetype i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x20)
        return c == '\t' || c == '\n' ? 0 : 1;
    if (c == 0xEF && i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(utf8[i + 2]) & 0xFE) == 0xBE)
        return 3;
    return 0;
}

qsizetype utf8Characters(const QByteArray& utf8) {
    qsizetype count = 0;
    for (const char c : utf8)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

void check(lxw_error error, const char* what) {
    if (error != LXW_NO_ERROR)
        throw LockwrenError(
            QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(lxw_strerror(error))));
}
} // namespace

XlsxWriter::XlsxWriter(const QString& path) : m_file(std::make_unique<ReplacingFile>(path)) {
    // Noted while still empty: a program killed at any later moment leaves nothing a start keeps.
    TemporaryFileNote::add(m_file->temporaryPath());
    m_noted = true;
    lxw_workbook_options options{};
    options.constant_memory = 1; // rows go to disk as they are written: memory stays flat for large exports
    const QByteArray name = m_file->temporaryPath().toLocal8Bit();
    m_workbook = workbook_new_opt(name.constData(), &options);
    if (!m_workbook)
        throw LockwrenError(QStringLiteral("Cannot create the workbook"));
}

XlsxWriter::~XlsxWriter() {
    if (m_workbook)
        lxw_workbook_free(m_workbook);
    const QString temporary = m_file->temporaryPath();
    m_file.reset(); // removes the temporary file unless it was moved into place
    if (m_noted)
        TemporaryFileNote::remove(temporary);
}

lxw_worksheet* XlsxWriter::sheetAt(int sheet) const {
    if (sheet < 0 || sheet >= m_sheets.size())
        throw LockwrenError(QStringLiteral("No worksheet %1").arg(sheet));
    return m_sheets.at(sheet);
}

int XlsxWriter::addWorksheet(const QString& name) {
    const QByteArray utf8 = name.toUtf8();
    check(workbook_validate_sheet_name(m_workbook, utf8.constData()), "Invalid worksheet name");
    lxw_worksheet* sheet = workbook_add_worksheet(m_workbook, utf8.constData());
    if (!sheet)
        throw LockwrenError(QStringLiteral("Cannot add worksheet %1").arg(name));
    m_sheets << sheet;
    return int(m_sheets.size()) - 1;
}

void XlsxWriter::setTextColumns(int sheet, int firstColumn, int lastColumn, double width) {
    check(worksheet_set_column(sheetAt(sheet), lxw_col_t(firstColumn), lxw_col_t(lastColumn), width,
                               textFormat()),
          "Cannot format columns");
    m_textColumns.insert(sheet, {firstColumn, lastColumn});
}

void XlsxWriter::setColumnWidth(int sheet, int firstColumn, int lastColumn, double width) {
    check(worksheet_set_column(sheetAt(sheet), lxw_col_t(firstColumn), lxw_col_t(lastColumn), width, nullptr),
          "Cannot format columns");
}

lxw_format* XlsxWriter::textFormat() {
    if (!m_textFormat) {
        m_textFormat = workbook_add_format(m_workbook);
        if (!m_textFormat)
            throw LockwrenError(QStringLiteral("Cannot add a cell format"));
        format_set_num_format(m_textFormat, "@");
    }
    return m_textFormat;
}

QByteArray XlsxWriter::escapeUtf8(const QByteArray& utf8) {
    qsizetype i = 0;
    while (i < utf8.size() && !escapeAt(utf8, i) && unsafeLength(utf8, i) == 0)
        ++i;
    if (i == utf8.size())
        return utf8; // nearly every text
    QByteArray out = utf8.left(i);
    out.reserve(utf8.size() + 16);
    for (; i < utf8.size(); ++i) {
        if (escapeAt(utf8, i)) {
            out += "_x005F_"; // the underscore, escaped; the rest follows as it is
            continue;
        }
        const int unsafe = unsafeLength(utf8, i);
        if (unsafe == 0) {
            out += utf8[i];
            continue;
        }
        const uint code = unsafe == 1 ? uint(static_cast<unsigned char>(utf8[i]))
                                      : 0xFFFEu | (static_cast<unsigned char>(utf8[i + 2]) & 1u);
        out += "_x" + QByteArray::number(code, 16).toUpper().rightJustified(4, '0') + '_';
        i += unsafe - 1;
    }
    return out;
}

bool XlsxWriter::writeText(int sheet, int row, int column, const QString& text) {
    return writeUtf8(sheet, row, column, text.toUtf8());
}

bool XlsxWriter::writeUtf8(int sheet, int row, int column, const QByteArray& utf8) {
    lxw_worksheet* worksheet = sheetAt(sheet);
    const QByteArray escaped = escapeUtf8(utf8);
    const bool fits = utf8Characters(escaped) <= kMaxCellChars;
    if (escaped.isEmpty() || !fits) {
        check(worksheet_write_blank(worksheet, lxw_row_t(row), lxw_col_t(column), textFormat()),
              "Cannot write a cell");
        return fits;
    }
    lxw_format* format = nullptr;
    const auto range = m_textColumns.constFind(sheet);
    if (range != m_textColumns.cend() && column >= range->first && column <= range->second)
        format = m_textFormat;
    // worksheet_write_string always writes a string cell, whatever the text looks like.
    check(worksheet_write_string(worksheet, lxw_row_t(row), lxw_col_t(column), escaped.constData(), format),
          "Cannot write a cell");
    return true;
}

void XlsxWriter::close() {
    lxw_workbook* workbook = m_workbook;
    m_workbook = nullptr; // workbook_close frees it, whatever the outcome
    check(workbook_close(workbook), "Cannot write the workbook");
    m_file->commit();
    TemporaryFileNote::remove(m_file->temporaryPath());
    m_noted = false;
}
