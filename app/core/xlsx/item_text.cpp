#include "core/xlsx/item_text.h"

#include "core/xlsx/cell_text.h"

QString ItemText::ofStringItem(XmlPart& xml, QLatin1StringView element) {
    QString text;
    bool inText = false;
    while (xml.next()) {
        if (xml.isEnd(element))
            return CellText::unescapeOoxml(text);
        if (xml.isStart(QLatin1StringView("rPh")) || xml.isStart(QLatin1StringView("phoneticPr"))) {
            xml.skipElement();
        } else if (xml.isStart(QLatin1StringView("t"))) {
            inText = true;
        } else if (xml.isEnd(QLatin1StringView("t"))) {
            inText = false;
        } else if (inText && xml.token() == QXmlStreamReader::Characters) {
            text += xml.text();
        }
    }
    xml.fail(QStringLiteral("unexpected end of document"));
}

QString ItemText::ofElement(XmlPart& xml, QLatin1StringView element) {
    QString text;
    while (xml.next()) {
        if (xml.isEnd(element))
            return text;
        if (xml.token() == QXmlStreamReader::Characters)
            text += xml.text();
    }
    xml.fail(QStringLiteral("unexpected end of document"));
}
