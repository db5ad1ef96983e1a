#pragma once

#include "core/xlsx/cell_text.h"
#include "core/xlsx/xlsx_workbook.h"

#include <QByteArray>
#include <QList>
#include <QString>

// What cells of every worksheet refer to: shared strings and the date kinds of cell formats.
struct WorkbookStyles {
    QList<QString> sharedStrings;
    bool hasSharedStrings = false;
    QList<CellText::DateKind> formats; // by cell format index (the s attribute)
    bool date1904 = false;
};

// Reads the rows of one worksheet part. A large part is parsed in slices on several threads; the
// result, and the error for a malformed part, are those of reading it in one go.
namespace SheetReader {
inline constexpr int kMaxColumns = 16384; // XFD
inline constexpr int kMaxRows = 1048576;
// Far above any password or note, far below what a small hostile file could make the reader build.
inline constexpr qsizetype kMaxTextChars = 1024 * 1024;

struct Options {
    int columnLimit = kMaxColumns; // columns kept per row (A = 1)
    // Parts of at least twice this size are parsed in slices of at least this size (0: never sliced).
    qsizetype sliceBytes = 1024 * 1024;
    int maxSlices = 0; // 0: one per processor core
    // The longest cell text read (also of a shared string); a longer one fails the read.
    qsizetype maxTextChars = kMaxTextChars;
};

XlsxSheet read(const QByteArray& part, const QString& partName, const WorkbookStyles& styles,
               const Options& options);
} // namespace SheetReader
