#pragma once

#include "core/xlsx/sheet_reader.h"
#include "core/xlsx/xlsx_workbook.h"
#include "core/xlsx/zip_archive.h"

#include <QByteArray>
#include <QString>

// Reads the cell texts of an .xlsx workbook (Office Open XML): worksheets in workbook order, shared and
// inline strings (rich-text runs joined), formula results, numbers, booleans, errors and dates (known
// by their number format; 1900 and 1904 date systems). Text forms are those of CellText. Input is
// untrusted: sizes, nesting and cell references are bounded, and every problem is a LockwrenError.
namespace XlsxReader {
struct Options {
    SheetReader::Options sheets; // columns kept, slicing of large worksheets, longest text
    // Each shared string costs memory even when empty (<si/> is five bytes of XML): their number is
    // bounded, and so is their total length.
    qsizetype maxSharedStrings = 2 * 1000 * 1000;
    qsizetype maxSharedChars = 64LL * 1024 * 1024;
    qint64 maxFileBytes = 200LL * 1024 * 1024;
    ZipArchive::Limits zip;
};

XlsxWorkbook read(const QByteArray& file, const Options& options = {});
XlsxWorkbook readFile(const QString& path, const Options& options = {});

// "A1" -> zero-based column and row; false for anything that is not a reference within XFD1048576.
bool parseCellReference(QStringView ref, int* column, int* row);

inline const QString kNoWorksheets = QStringLiteral("Corrupted Excel file.");
} // namespace XlsxReader
