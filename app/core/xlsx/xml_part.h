#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// A pull reader over one XML part of a workbook. It works on the UTF-8 bytes in place (names, values
// and texts are views into them, decoded only when they hold references or carriage returns), since
// a worksheet of many thousand rows is mostly markup. It checks well-formedness and refuses what a
// workbook never needs and an attacker would use: document type declarations (entity tricks),
// entities other than the predefined ones, nesting deeper than kMaxDepth and elements with more
// than kMaxAttributes attributes. Element names are compared by local name, whatever prefix the
// document gives them. Every problem is a LockwrenError naming the part.
class XmlPart {
public:
    static constexpr int kMaxDepth = 64;
    // Far more than any workbook element has; bounds the work of looking attributes up.
    static constexpr int kMaxAttributes = 1000;
    enum Token { NoToken, StartElement, EndElement, Characters };

    XmlPart(const QByteArray& data, const QString& partName);

    // Advances to the next start element, end element or text; false at the end of the document.
    bool next();
    Token token() const { return m_token; }
    bool isStart(QLatin1StringView localName) const {
        return m_token == StartElement && m_localName == QByteArrayView(localName.data(), localName.size());
    }
    bool isEnd(QLatin1StringView localName) const {
        return m_token == EndElement && m_localName == QByteArrayView(localName.data(), localName.size());
    }
    QByteArrayView name() const { return m_localName; }
    int depth() const { return m_depth; }
    // The value of the element's attribute without prefix, in UTF-8 with references decoded; empty
    // when there is none. Valid until the next call of attribute() or next().
    QByteArrayView attribute(QLatin1StringView localName);
    QString attributeText(QLatin1StringView localName) { return QString::fromUtf8(attribute(localName)); }
    // The relationship id of the element (r:id), whatever prefix the document gives its namespace.
    QString relationshipId();
    // The current text in UTF-8, references decoded and line ends folded to "\n". Valid until next().
    QByteArrayView text();
    // Skips to the end of the current element.
    void skipElement();
    [[noreturn]] void fail(const QString& what) const;

private:
    struct Attribute {
        QByteArrayView name; // as written, with its prefix
        QByteArrayView value;
    };
    struct NamespaceDeclaration {
        int depth;
        QByteArrayView prefix;
        QByteArrayView uri;
    };

    void readStartTag();
    void readEndTag();
    void skipPast(const char* terminator, const QString& what);
    QByteArrayView decoded(QByteArrayView raw, bool attributeValue, bool references,
                           QByteArray& scratch) const;
    void skipSpace();
    QByteArrayView readName();

    QByteArray m_data; // UTF-8, shares the caller's bytes unless they needed converting
    const char* m_pos = nullptr;
    const char* m_end = nullptr;
    Token m_token = NoToken;
    int m_depth = 0;
    bool m_rootSeen = false;
    bool m_pendingEnd = false; // an empty element <x/> still owes its end
    QByteArrayView m_qualifiedName;
    QByteArrayView m_localName;
    QByteArrayView m_text;
    bool m_textIsCdata = false;
    QList<Attribute> m_attributes;
    QList<QByteArrayView> m_open; // qualified names of the open elements
    QList<NamespaceDeclaration> m_namespaces;
    QByteArray m_attributeScratch;
    QByteArray m_textScratch;
    QString m_partName;
};
