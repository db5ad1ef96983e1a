#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Comma-separated values as RFC 4180 describes them, read leniently the way spreadsheet programs
// write them: fields in double quotes may hold delimiters, line breaks and doubled quotes; lines end
// in CRLF or LF; the delimiter (comma, semicolon or tab) is the one the header line uses most.
namespace CsvReader {
struct Row {
    int line = 0; // where the row starts, counting from 1
    QStringList fields;
};

struct Table {
    QChar delimiter = QLatin1Char(',');
    QList<Row> rows; // blank lines left out; the first row is the header
};

// Fails (LockwrenError naming the line) on a quoted field that never ends, or when there are more
// than maxRows rows.
Table read(QStringView text, qsizetype maxRows);

// The delimiter of the first line, outside quotes: the most frequent of , ; and tab (comma on a tie).
QChar sniffDelimiter(QStringView text);
} // namespace CsvReader
