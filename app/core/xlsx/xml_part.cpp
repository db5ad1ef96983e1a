/*
 * Pulls tokens from a part slice by slice and hands on only elements and text; whatever is refused
 * or malformed ends in an exception. next() drives it all: when the parser runs dry it calls
 * feed() and tries again, and it keeps the depth count that skipElement() relies on. The
 * constructors feed the first slice, so next() can be called at once.
 */
#include "core/xlsx/xml_part.h"

#include "utils/lockwren_error.h"

namespace {
// The reader is given a part in slices of this size: handed a whole part at once it decodes all of it
// into one string first, which for a sheet of many megabytes takes longer than the parsing itself.
constexpr qsizetype kSliceBytes = 64 * 1024;
} // namespace

// The view points into m_owned, which is declared before m_pieces and therefore initialised first.
XmlPart::XmlPart(const QByteArray& data, const QString& partName)
    : m_owned(data), m_pieces{QByteArrayView(m_owned)}, m_partName(partName) {
    m_reader.setNamespaceProcessing(true);
    feed();
}

XmlPart::XmlPart(const QList<QByteArrayView>& pieces, const QString& partName)
    : m_pieces(pieces), m_partName(partName) {
    m_reader.setNamespaceProcessing(true);
    feed();
}

// m_piece and m_fed together mark the next unread byte, and the loop steps over used-up and empty
// pieces. A piece of 150000 bytes goes in as 65536, 65536 and 18928.
bool XmlPart::feed() {
    while (m_piece < m_pieces.size() && m_fed >= m_pieces.at(m_piece).size()) {
        ++m_piece;
        m_fed = 0;
    }
    if (m_piece >= m_pieces.size())
        return false;
    const QByteArrayView piece = m_pieces.at(m_piece);
    const qsizetype size = qMin(kSliceBytes, piece.size() - m_fed);
    m_reader.addData(piece.sliced(m_fed, size).toByteArray());
    m_fed += size;
    return true;
}

bool XmlPart::next() {
    for (;;) {
        const QXmlStreamReader::TokenType type = m_reader.readNext();
        switch (type) {
        case QXmlStreamReader::StartElement:
            // Counted before the test: 64 nested elements pass, the 65th fails.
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
            // Running out of input is an error only once feed() has nothing left; after addData()
            // the parser resumes where it stopped.
            if (m_reader.error() == QXmlStreamReader::PrematureEndOfDocumentError && feed())
                continue;
            fail(m_reader.errorString());
        case QXmlStreamReader::EndDocument:
            return false;
        default:
            break; // declaration, comments, processing instructions
        }
    }
}

// An attribute with a prefix has a namespace and is passed over, so asking for "id" does not
// return r:id.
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

// Call it on a start element. At depth 3 a child raises the count to 4 and back to 3, and the
// element's own end tag drops it to 2, which ends the loop with that end tag as the current token.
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

void XmlPart::failLimit(const QString& what) const {
    throw LockwrenError(
        QStringLiteral("%1 (line %2): %3").arg(m_partName).arg(m_reader.lineNumber()).arg(what));
}
