/*
 * Plans the cuts of a worksheet by searching its bytes, without parsing it. Tests that rule a part
 * out come first; then row starts are sought near evenly spaced offsets, and each pair of
 * neighbouring cuts becomes a slice between the shared head and tail. The slices are views into
 * the caller's bytes, which must outlive them.
 */
#include "core/xlsx/sheet_slices.h"

namespace {
bool isNameEnd(char c) {
    return c == ' ' || c == '>' || c == '/' || c == '\t' || c == '\n' || c == '\r';
}

// Where the next start tag <name ...> begins at or after from, or -1.
qsizetype findTag(QByteArrayView text, QByteArrayView name, qsizetype from) {
    const QByteArray open = '<' + name.toByteArray();
    for (qsizetype at = text.indexOf(open, from); at >= 0; at = text.indexOf(open, at + 1)) {
        // The character after the name decides, so a search for "c" does not stop at <cols>.
        const qsizetype after = at + open.size();
        if (after < text.size() && isNameEnd(text.at(after)))
            return at;
    }
    return -1;
}

bool hasRowsOrCells(QByteArrayView text) {
    return findTag(text, "row", 0) >= 0 || findTag(text, "c", 0) >= 0;
}
} // namespace

QList<SheetSlices::Slice> SheetSlices::split(QByteArrayView part, int count) {
    // The XML declaration is the one processing instruction allowed, after a byte-order mark if any.
    const qsizetype declarationEnd = part.startsWith("\xEF\xBB\xBF<?") ? 4 : 1;
    if (count < 2 || part.contains("<!") || part.indexOf("<?", declarationEnd) >= 0)
        return {};
    const QByteArrayView open = "<sheetData>";
    const QByteArrayView close = "</sheetData>";
    const qsizetype openAt = part.indexOf(open);
    const qsizetype closeAt = part.indexOf(close);
    if (openAt < 0 || closeAt < openAt || part.indexOf(open, openAt + 1) >= 0 ||
        part.indexOf(close, closeAt + 1) >= 0)
        return {};
    const QByteArrayView head = part.first(openAt + open.size());
    const QByteArrayView tail = part.sliced(closeAt);
    if (hasRowsOrCells(head) || hasRowsOrCells(tail))
        return {};

    const qsizetype bodyStart = head.size();
    const qsizetype bodySize = closeAt - bodyStart;
    QList<qsizetype> cuts{bodyStart};
    for (int k = 1; k < count; ++k) {
        // With a body of 900 bytes from offset 100 and a count of 3, the targets are 400 and 700.
        // If the first cut lands at 750, the second search starts at 751, so cuts always ascend
        // and long rows lead to fewer slices.
        const qsizetype target = qMax(bodyStart + bodySize * k / count, cuts.last() + 1);
        const qsizetype at = findTag(part.first(closeAt), "row", target);
        if (at < 0)
            break;
        cuts << at;
    }
    if (cuts.size() < 2)
        return {};
    cuts << closeAt;
    QList<Slice> slices;
    for (qsizetype i = 0; i + 1 < cuts.size(); ++i)
        slices << Slice{head, part.sliced(cuts.at(i), cuts.at(i + 1) - cuts.at(i)), tail};
    return slices;
}
