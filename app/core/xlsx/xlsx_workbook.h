#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A row that holds at least one cell with a value. cells[c] is the text of column c (0 = A), "" for a
// column without a value; columns past the reader's column limit are not kept.
struct XlsxRow {
    int index = 0; // zero-based: row number minus one
    QStringList cells;

    QString text(int column) const { return column < cells.size() ? cells.at(column) : QString(); }
};

struct XlsxSheet {
    QString name;
    int rowCount = 0;    // up to the last row with a value; 0 for an empty worksheet
    QList<XlsxRow> rows; // ascending by index
};

// The worksheets of a workbook, in the workbook's order (chart sheets are not included).
struct XlsxWorkbook {
    QList<XlsxSheet> sheets;
};
