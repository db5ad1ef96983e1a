#pragma once

#include "core/xlsx/xml_part.h"

#include <QString>

// Texts of workbook elements, read from their start element to their end element.
namespace ItemText {
// The joined <t> texts inside a string item (<si> or <is>), phonetic runs left out, escapes decoded.
QString ofStringItem(XmlPart& xml, QLatin1StringView element);
// All characters up to the end of the element (a <v> value).
QString ofElement(XmlPart& xml, QLatin1StringView element);
} // namespace ItemText
