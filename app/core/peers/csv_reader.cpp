/*
 * Splits delimited text into rows of fields in a single forward pass. The delimiter is guessed
 * from the first line, then one index walks the text while a line counter follows it, so that rows
 * and errors can be tied to places in the file. Structural errors and the row limit end the read
 * with an exception, and no partial table is returned.
 */
#include "core/peers/csv_reader.h"

#include "base/lockwren_error.h"

QChar CsvReader::sniffDelimiter(QStringView text) {
    int comma = 0, semicolon = 0, tab = 0;
    // Toggling is enough even for doubled quotes: "" flips the state twice and leaves it as it
    // was.
    bool quoted = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            break;
        else if (c == QLatin1Char(','))
            ++comma;
        else if (c == QLatin1Char(';'))
            ++semicolon;
        else if (c == QLatin1Char('\t'))
            ++tab;
    }
    // "a;b;c,d" counts 2 semicolons against 1 comma and picks the semicolon. A comma tied for the
    // lead wins, and a semicolon tied with a tab beats the tab.
    if (semicolon > comma && semicolon >= tab)
        return QLatin1Char(';');
    if (tab > comma && tab > semicolon)
        return QLatin1Char('\t');
    return QLatin1Char(',');
}

CsvReader::Table CsvReader::read(QStringView text, qsizetype maxRows) {
    Table table;
    table.delimiter = sniffDelimiter(text);
    const QChar delimiter = table.delimiter;
    const qsizetype size = text.size();
    qsizetype i = 0;
    int line = 1;
    while (i < size) {
        Row row;
        // Taken before the fields are read, because quoted line breaks move the counter on.
        row.line = line;
        QString field;
        bool rowEnded = false;
        // Each pass appends one field, even an empty one, so "a," at the end of the text still
        // yields two fields.
        while (!rowEnded) {
            field.clear();
            if (i < size && text[i] == QLatin1Char('"')) {
                // Kept for the error message: at the end of the text, line may be far below the
                // quote that was never closed.
                const int openedOn = line;
                ++i;
                for (;;) {
                    if (i >= size)
                        throw LockwrenError(
                            QStringLiteral("CSV 第 %1 行: 引号中的字段没有结束").arg(openedOn));
                    const QChar c = text[i];
                    if (c == QLatin1Char('"')) {
                        // A doubled quote stands for one quote character: "a""b" becomes a"b. A
                        // single one closes the field.
                        if (i + 1 < size && text[i + 1] == QLatin1Char('"')) {
                            field += c;
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    if (c == QLatin1Char('\n'))
                        ++line;
                    // CRLF inside a quoted field is kept as a plain line break.
                    if (!(c == QLatin1Char('\r') && i + 1 < size && text[i + 1] == QLatin1Char('\n')))
                        field += c;
                    ++i;
                }
            }
            // Unquoted text, or what stands after a closing quote up to the delimiter (kept as is).
            const qsizetype start = i;
            while (i < size && text[i] != delimiter && text[i] != QLatin1Char('\n') &&
                   text[i] != QLatin1Char('\r'))
                ++i;
            field += text.sliced(start, i - start);
            row.fields.append(field);
            if (i >= size) {
                rowEnded = true;
            } else if (text[i] == delimiter) {
                ++i;
            } else {
                // CRLF is one line end, so both characters are consumed but line grows by one; a
                // lone CR ends a row as well.
                if (text[i] == QLatin1Char('\r') && i + 1 < size && text[i + 1] == QLatin1Char('\n'))
                    ++i;
                ++i;
                ++line;
                rowEnded = true;
            }
        }
        if (row.fields.size() == 1 && row.fields.first().isEmpty())
            continue; // blank line
        // The header counts towards the limit, blank lines do not.
        if (table.rows.size() >= maxRows)
            throw LockwrenError(QStringLiteral("CSV 第 %1 行: 行数超过上限 %2").arg(row.line).arg(maxRows));
        table.rows.append(std::move(row));
    }
    return table;
}
