#pragma once

#include <QByteArrayView>
#include <QList>

// Cuts a worksheet part into documents that can be parsed on their own, on several threads: each slice
// is the part's text before its first row, a run of whole rows, and the part's text after its last
// row. Only a part in the plain form every spreadsheet program writes is cut: one unprefixed
// <sheetData> element, no comments, CDATA sections, processing instructions or document type, and
// no rows or cells outside <sheetData>. In that form "<row" can only start a row element, so the
// slices together hold exactly the part's elements, in order.
namespace SheetSlices {
using Slice = QList<QByteArrayView>; // pieces of one document, to be read in order

// At most count slices of about equal size; empty when the part is not in that form or has too few
// rows to cut.
QList<Slice> split(QByteArrayView part, int count);
} // namespace SheetSlices
