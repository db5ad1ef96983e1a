#include "core/xlsx/xlsx_writer.h"

#include "base/lockwren_error.h"
#include "utils/replacing_file.h"

#include <xlsxwriter.h>

namespace {
void check(lxw_error error, const char* what) {
    if (error != LXW_NO_ERROR)
        throw LockwrenError(
            QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(lxw_strerror(error))));
}
} // namespace

XlsxWriter::XlsxWriter(const QString& path) : m_file(std::make_unique<ReplacingFile>(path)) {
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
    if (!m_textFormat) {
        m_textFormat = workbook_add_format(m_workbook);
        if (!m_textFormat)
            throw LockwrenError(QStringLiteral("Cannot add a cell format"));
        format_set_num_format(m_textFormat, "@");
    }
    check(worksheet_set_column(sheetAt(sheet), lxw_col_t(firstColumn), lxw_col_t(lastColumn), width,
                               m_textFormat),
          "Cannot format columns");
    m_textColumns.insert(sheet, {firstColumn, lastColumn});
}

void XlsxWriter::setColumnWidth(int sheet, int firstColumn, int lastColumn, double width) {
    check(worksheet_set_column(sheetAt(sheet), lxw_col_t(firstColumn), lxw_col_t(lastColumn), width, nullptr),
          "Cannot format columns");
}

void XlsxWriter::writeText(int sheet, int row, int column, const QString& text) {
    writeUtf8(sheet, row, column, text.toUtf8());
}

void XlsxWriter::writeUtf8(int sheet, int row, int column, const QByteArray& utf8) {
    lxw_format* format = nullptr;
    const auto range = m_textColumns.constFind(sheet);
    if (range != m_textColumns.cend() && column >= range->first && column <= range->second)
        format = m_textFormat;
    // worksheet_write_string always writes a string cell, whatever the text looks like.
    check(worksheet_write_string(sheetAt(sheet), lxw_row_t(row), lxw_col_t(column), utf8.constData(), format),
          "Cannot write a cell");
}

void XlsxWriter::close() {
    lxw_workbook* workbook = m_workbook;
    m_workbook = nullptr; // workbook_close frees it, whatever the outcome
    check(workbook_close(workbook), "Cannot write the workbook");
    m_file->commit();
}
