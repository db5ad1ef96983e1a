/*
 * Gathers the character data of one element from a forward-only XML reader, which must stand just
 * past the start tag, and stops at the matching end tag. Both loops test the combined length
 * before appending, so an oversized piece is refused before it is stored. Reaching the end of the
 * document first is an error, never a shortened text.
 */
#include "core/xlsx/item_text.h"

#include "core/xlsx/cell_text.h"

namespace {
constexpr qsizetype kEscapeWidth = 7;
}

void ItemText::failTooLong(const XmlPart& xml, qsizetype maxChars) {
    xml.failLimit(QStringLiteral("a cell text is longer than %1 characters").arg(maxChars));
}

QString ItemText::ofStringItem(XmlPart& xml, QLatin1StringView element, qsizetype maxChars) {
    QString text;
    bool inText = false;
    while (xml.next()) {
        if (xml.isEnd(element)) {
            // Decoding waits until the pieces are joined, so an escape split over two character
            // tokens or two <t> runs is still seen whole.
            QString decoded = CellText::unescapeOoxml(text);
            if (decoded.size() > maxChars)
                failTooLong(xml, maxChars);
            return decoded;
        }
        if (xml.isStart(QLatin1StringView("rPh")) || xml.isStart(QLatin1StringView("phoneticPr"))) {
            xml.skipElement();
        } else if (xml.isStart(QLatin1StringView("t"))) {
            inText = true;
        } else if (xml.isEnd(QLatin1StringView("t"))) {
            inText = false;
        } else if (inText && xml.token() == QXmlStreamReader::Characters) {
            // An escape (_xHHHH_) is seven characters for one: the decoded length is checked at the end.
            if (text.size() + xml.text().size() > kEscapeWidth * maxChars)
                failTooLong(xml, maxChars);
            text += xml.text();
        }
    }
    xml.fail(QStringLiteral("unexpected end of document"));
}

QString ItemText::ofElement(XmlPart& xml, QLatin1StringView element, qsizetype maxChars) {
    QString text;
    while (xml.next()) {
        if (xml.isEnd(element))
            return text;
        if (xml.token() == QXmlStreamReader::Characters) {
            if (text.size() + xml.text().size() > maxChars)
                failTooLong(xml, maxChars);
            text += xml.text();
        }
    }
    xml.fail(QStringLiteral("unexpected end of document"));
}
