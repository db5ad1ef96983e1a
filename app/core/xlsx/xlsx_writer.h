#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;
class ReplacingFile;

// Writes one .xlsx workbook with libxlsxwriter, text cells only (a text starting with "=" stays text).
// The workbook goes to a temporary owner-only file beside path and replaces path only when complete;
// while the temporary file exists it is listed in the TemporaryFileNote.
// Every libxlsxwriter failure becomes a LockwrenError with the library's text.
class XlsxWriter {
public:
    explicit XlsxWriter(const QString& path);
    ~XlsxWriter();
    XlsxWriter(const XlsxWriter&) = delete;
    XlsxWriter& operator=(const XlsxWriter&) = delete;

    // Returns the new worksheet's number, counted from 0.
    int addWorksheet(const QString& name);
    // Columns firstColumn..lastColumn (0 = A) get the text number format "@": values typed into them
    // later in a spreadsheet program stay text. Cells written there carry it too.
    void setTextColumns(int sheet, int firstColumn, int lastColumn, double width);
    void setColumnWidth(int sheet, int firstColumn, int lastColumn, double width);
    // The most characters a cell may hold in the file format as the library writes it.
    static constexpr qsizetype kMaxCellChars = 32767;

    // row and column count from 0. Every character comes back from a reader of the format, also
    // NUL, other characters XML cannot carry and texts that look like the format's _xHHHH_ escapes.
    // An empty text is a cell with the text format and no value (the library writes no empty
    // strings). A text of more than kMaxCellChars characters, escapes counted, is not written: the
    // cell is left as an empty one and false returned.
    bool writeText(int sheet, int row, int column, const QString& text);
    // The same for a text already in UTF-8 (well-formed).
    bool writeUtf8(int sheet, int row, int column, const QByteArray& utf8);
    // Writes the file and moves it into place.
    void close();

    // The text as the library must be given it: literal _xHHHH_ sequences and characters XML cannot
    // carry written as escapes.
    static QByteArray escapeUtf8(const QByteArray& utf8);

private:
    lxw_worksheet* sheetAt(int sheet) const;
    lxw_format* textFormat();

    std::unique_ptr<ReplacingFile> m_file;
    lxw_workbook* m_workbook = nullptr;
    QList<lxw_worksheet*> m_sheets;
    QHash<int, QPair<int, int>> m_textColumns; // sheet -> column range
    lxw_format* m_textFormat = nullptr;
    bool m_noted = false;
};
