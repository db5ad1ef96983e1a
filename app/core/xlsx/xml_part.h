#pragma once

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

// A QXmlStreamReader over one part of a workbook that refuses what a workbook never needs and an
// attacker would use: document type declarations (entity tricks) and nesting deeper than maxDepth.
// Every problem, including malformed XML, is a LockwrenError naming the part.
class XmlPart {
public:
    static constexpr int kMaxDepth = 64;

    XmlPart(const QByteArray& data, const QString& partName);
    // One document given as consecutive pieces, read in order; they must outlive the XmlPart.
    XmlPart(const QList<QByteArrayView>& pieces, const QString& partName);

    // Advances to the next start element, end element or text; false at the end of the document.
    bool next();
    QXmlStreamReader::TokenType token() const { return m_reader.tokenType(); }
    bool isStart(QLatin1StringView localName) const {
        return m_reader.isStartElement() && m_reader.name() == localName;
    }
    bool isEnd(QLatin1StringView localName) const {
        return m_reader.isEndElement() && m_reader.name() == localName;
    }
    QStringView name() const { return m_reader.name(); }
    int depth() const { return m_depth; }
    QStringView attribute(QLatin1StringView localName) const;
    // All attributes of the current start element; cheaper than several attribute() calls.
    QXmlStreamAttributes attributes() const { return m_reader.attributes(); }
    // The relationship id of the element (r:id), whatever prefix the document gives its namespace.
    QString relationshipId() const;
    QStringView text() const { return m_reader.text(); }
    // Skips to the end of the current element.
    void skipElement();
    [[noreturn]] void fail(const QString& what) const;
    // For well-formed content over one of the reader's limits.
    [[noreturn]] void failLimit(const QString& what) const;

private:
    // Hands the reader its next slice of the part; false once all of it was given.
    bool feed();

    QXmlStreamReader m_reader;
    QByteArray m_owned;
    QList<QByteArrayView> m_pieces;
    qsizetype m_piece = 0; // the piece being fed
    qsizetype m_fed = 0;   // how much of it was fed
    QString m_partName;
    int m_depth = 0;
};
