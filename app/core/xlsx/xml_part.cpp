#include "core/xlsx/xml_part.h"

#include "utils/lockwren_error.h"

XmlPart::XmlPart(const QByteArray& data, const QString& partName) : m_reader(data), m_partName(partName) {
    m_reader.setNamespaceProcessing(true);
}

bool XmlPart::next() {
    for (;;) {
        const QXmlStreamReader::TokenType type = m_reader.readNext();
        switch (type) {
        case QXmlStreamReader::StartElement:
            if (++m_depth > kMaxDepth)
                fail(QStringLiteral("elements are nested too deeply"));
            return true;
        case QXmlStreamReader::EndElement:
            --m_depth;
            return true;
        case QXmlStreamReader::Characters:
            return true;
        case QXmlStreamReader::DTD:
            fail(QStringLiteral("document type declarations are not accepted"));
        case QXmlStreamReader::EntityReference:
            fail(QStringLiteral("unknown entity"));
        case QXmlStreamReader::Invalid:
            fail(m_reader.errorString());
        case QXmlStreamReader::EndDocument:
            return false;
        default:
            break; // declaration, comments, processing instructions
        }
    }
}

QStringView XmlPart::attribute(QLatin1StringView localName) const {
    for (const QXmlStreamAttribute& a : m_reader.attributes()) {
        if (a.name() == localName && a.namespaceUri().isEmpty())
            return a.value();
    }
    return {};
}

QString XmlPart::relationshipId() const {
    for (const QXmlStreamAttribute& a : m_reader.attributes()) {
        if (a.name() == QLatin1String("id") && a.namespaceUri().endsWith(QLatin1String("/relationships")))
            return a.value().toString();
    }
    return {};
}

void XmlPart::skipElement() {
    const int level = m_depth;
    while (m_depth >= level) {
        if (!next())
            fail(QStringLiteral("unexpected end of document"));
    }
}

void XmlPart::fail(const QString& what) const {
    throw LockwrenError(QStringLiteral("Malformed XML in %1 (line %2): %3")
                            .arg(m_partName)
                            .arg(m_reader.lineNumber())
                            .arg(what));
}
