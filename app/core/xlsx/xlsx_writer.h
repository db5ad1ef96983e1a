#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class ReplacingFile;

// Writes one .xlsx workbook (Office Open XML), text cells only: every cell is an inline string, so a
// text starting with "=" stays text. The worksheets are made as XML text in memory while cells come
// in and packed once at close() (deflated quickly: an export of a large vault is mostly markup).
// The workbook goes to a temporary owner-only file beside path and replaces path only when complete.
// Every failure is a LockwrenError.
class XlsxWriter {
public:
    explicit XlsxWriter(const QString& path);
    ~XlsxWriter();
    XlsxWriter(const XlsxWriter&) = delete;
    XlsxWriter& operator=(const XlsxWriter&) = delete;

    // Returns the new worksheet's number, counted from 0. The name follows the spreadsheet rules:
    // 1 to 31 characters, none of []:*?/\, no apostrophe first or last, unique ignoring case.
    int addWorksheet(const QString& name);
    // Columns firstColumn..lastColumn (0 = A) get the text number format "@": values typed into them
    // later in a spreadsheet program stay text. Cells written there carry it too.
    void setTextColumns(int sheet, int firstColumn, int lastColumn, double width);
    void setColumnWidth(int sheet, int firstColumn, int lastColumn, double width);
    // row and column count from 0; cells come row by row, left to right. Texts longer than 32,767
    // characters are refused, as spreadsheet programs cannot hold them.
    void writeText(int sheet, int row, int column, const QString& text);
    // Writes the file and moves it into place.
    void close();

private:
    struct Columns {
        int first;
        int last;
        double width;
        bool text;
    };
    struct Sheet {
        QString name;
        QList<Columns> columns;
        QByteArray rows; // the <row> elements written so far
        int row = -1;    // the open row
        int column = -1; // its last cell
        int lastColumn = -1;
        bool isTextColumn(int column) const;
    };

    Sheet& sheetAt(int sheet);
    QByteArray worksheetXml(const Sheet& sheet, bool selected) const;

    std::unique_ptr<ReplacingFile> m_file;
    QList<Sheet> m_sheets;
    QByteArray m_utf8; // a cell's text, reused from cell to cell
    bool m_closed = false;
};
