#pragma once

#include "core/xlsx/xml_part.h"

#include <QString>

// Texts of workbook elements, read from their start element to their end element.
namespace ItemText {
// The joined <t> texts inside a string item (<si> or <is>), phonetic runs left out, escapes decoded.
// A text of more than maxChars characters fails as soon as it is seen to be that long.
QString ofStringItem(XmlPart& xml, QLatin1StringView element, qsizetype maxChars);
// All characters up to the end of the element (a <v> value), with the same bound.
QString ofElement(XmlPart& xml, QLatin1StringView element, qsizetype maxChars);
// The failure of a text over the bound.
[[noreturn]] void failTooLong(const XmlPart& xml, qsizetype maxChars);
} // namespace ItemText
