#include "core/xlsx/xml_part.h"

#include "utils/lockwren_error.h"

#include <QStringDecoder>

#include <cstring>
#include <optional>

namespace {
bool startsWith(const char* p, const char* end, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return size_t(end - p) >= n && std::memcmp(p, prefix, n) == 0;
}

bool isSpace(char c) {
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

bool isNameEnd(char c) {
    return isSpace(c) || c == '/' || c == '>' || c == '=' || c == '<' || c == '"' || c == '\'' || c == '&';
}

QByteArrayView localPart(QByteArrayView qualified) {
    const qsizetype colon = qualified.indexOf(':');
    return colon < 0 ? qualified : qualified.sliced(colon + 1);
}

// The encoding an XML declaration names, or "" without one.
QByteArray declaredEncoding(const QByteArray& data, qsizetype from) {
    if (!startsWith(data.constData() + from, data.constData() + data.size(), "<?xml"))
        return {};
    const qsizetype close = data.indexOf("?>", from);
    if (close < 0)
        return {};
    const QByteArray declaration = data.mid(from, close - from);
    const qsizetype at = declaration.indexOf("encoding");
    if (at < 0)
        return {};
    qsizetype i = at + 8;
    while (i < declaration.size() && (isSpace(declaration[i]) || declaration[i] == '='))
        ++i;
    if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\''))
        return {};
    const qsizetype end = declaration.indexOf(declaration[i], i + 1);
    return end < 0 ? QByteArray() : declaration.mid(i + 1, end - i - 1);
}

void appendUtf8(QByteArray& out, char32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

bool isXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}
} // namespace

XmlPart::XmlPart(const QByteArray& data, const QString& partName) : m_data(data), m_partName(partName) {
    qsizetype start = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(m_data.constData());
    const qsizetype size = m_data.size();
    std::optional<QStringConverter::Encoding> utf16;
    if (size >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == '<' && bytes[1] == 0)))
        utf16 = QStringConverter::Utf16LE;
    else if (size >= 2 && ((bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0 && bytes[1] == '<')))
        utf16 = QStringConverter::Utf16BE;
    if (utf16) {
        QStringDecoder decoder(*utf16);
        const QString text = decoder.decode(m_data);
        m_data = text.toUtf8();
    } else {
        if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
            start = 3;
        const QByteArray encoding = declaredEncoding(m_data, start).toLower();
        if (!encoding.isEmpty() && encoding != "utf-8" && encoding != "utf8") {
            QStringDecoder decoder(encoding.constData());
            if (!decoder.isValid())
                fail(QStringLiteral("unsupported encoding %1").arg(QString::fromLatin1(encoding.left(32))));
            const QString text = decoder.decode(QByteArrayView(m_data).sliced(start));
            m_data = text.toUtf8();
            start = 0;
        }
    }
    m_pos = m_data.constData() + start;
    m_end = m_data.constData() + m_data.size();
    m_open.reserve(kMaxDepth);
}

void XmlPart::skipSpace() {
    while (m_pos < m_end && isSpace(*m_pos))
        ++m_pos;
}

QByteArrayView XmlPart::readName() {
    const char* start = m_pos;
    while (m_pos < m_end && !isNameEnd(*m_pos))
        ++m_pos;
    if (m_pos == start)
        fail(m_pos >= m_end ? QStringLiteral("premature end of document")
                            : QStringLiteral("expected a name"));
    return QByteArrayView(start, m_pos - start);
}

void XmlPart::skipPast(const char* terminator, const QString& what) {
    const QByteArrayView rest(m_pos, m_end - m_pos);
    const qsizetype at = rest.indexOf(QByteArrayView(terminator));
    if (at < 0)
        fail(what);
    m_pos += at + qsizetype(std::strlen(terminator));
}

bool XmlPart::next() {
    if (m_pendingEnd) {
        m_pendingEnd = false;
        m_open.removeLast();
        while (!m_namespaces.isEmpty() && m_namespaces.last().depth >= m_depth)
            m_namespaces.removeLast();
        --m_depth;
        m_token = EndElement;
        return true;
    }
    for (;;) {
        if (m_pos >= m_end) {
            if (m_depth > 0 || !m_rootSeen)
                fail(QStringLiteral("premature end of document"));
            m_token = NoToken;
            return false;
        }
        if (*m_pos == '<') {
            const char* p = m_pos + 1;
            if (p < m_end && *p == '?') {
                skipPast("?>", QStringLiteral("unterminated processing instruction"));
                continue;
            }
            if (p < m_end && *p == '!') {
                if (startsWith(p, m_end, "!--")) {
                    m_pos = p + 3;
                    skipPast("-->", QStringLiteral("unterminated comment"));
                    continue;
                }
                if (startsWith(p, m_end, "![CDATA[")) {
                    if (m_depth == 0)
                        fail(QStringLiteral("text outside the root element"));
                    m_pos = p + 8;
                    const char* start = m_pos;
                    skipPast("]]>", QStringLiteral("unterminated CDATA section"));
                    m_text = QByteArrayView(start, m_pos - 3 - start);
                    m_textIsCdata = true;
                    m_token = Characters;
                    return true;
                }
                fail(QStringLiteral("document type declarations are not accepted"));
            }
            if (p < m_end && *p == '/')
                readEndTag();
            else
                readStartTag();
            return true;
        }
        const char* start = m_pos;
        const void* lt = std::memchr(m_pos, '<', size_t(m_end - m_pos));
        m_pos = lt ? static_cast<const char*>(lt) : m_end;
        const QByteArrayView raw(start, m_pos - start);
        if (m_depth == 0) {
            for (char c : raw) {
                if (!isSpace(c))
                    fail(QStringLiteral("text outside the root element"));
            }
            continue;
        }
        m_text = raw;
        m_textIsCdata = false;
        m_token = Characters;
        return true;
    }
}

void XmlPart::readStartTag() {
    ++m_pos; // '<'
    if (m_depth == 0 && m_rootSeen)
        fail(QStringLiteral("extra content at end of document"));
    m_qualifiedName = readName();
    m_localName = localPart(m_qualifiedName);
    m_attributes.clear();
    for (;;) {
        const char* before = m_pos;
        skipSpace();
        if (m_pos >= m_end)
            fail(QStringLiteral("premature end of document"));
        if (*m_pos == '>') {
            ++m_pos;
            break;
        }
        if (*m_pos == '/') {
            if (m_pos + 1 >= m_end || m_pos[1] != '>')
                fail(QStringLiteral("expected '>'"));
            m_pos += 2;
            m_pendingEnd = true;
            break;
        }
        if (m_pos == before)
            fail(QStringLiteral("expected white space before an attribute"));
        const QByteArrayView name = readName();
        skipSpace();
        if (m_pos >= m_end || *m_pos != '=')
            fail(QStringLiteral("expected '=' after attribute %1")
                     .arg(QString::fromUtf8(name.first(qMin<qsizetype>(name.size(), 32)))));
        ++m_pos;
        skipSpace();
        if (m_pos >= m_end || (*m_pos != '"' && *m_pos != '\''))
            fail(QStringLiteral("expected a quoted attribute value"));
        const char quote = *m_pos++;
        const void* close = std::memchr(m_pos, quote, size_t(m_end - m_pos));
        if (!close)
            fail(QStringLiteral("premature end of document"));
        const QByteArrayView value(m_pos, static_cast<const char*>(close) - m_pos);
        if (value.contains('<'))
            fail(QStringLiteral("'<' in an attribute value"));
        m_pos = static_cast<const char*>(close) + 1;
        if (m_attributes.size() >= kMaxAttributes)
            fail(QStringLiteral("an element has more than %1 attributes").arg(kMaxAttributes));
        m_attributes.append(Attribute{name, value});
        if (name.startsWith("xmlns:"))
            m_namespaces.append(NamespaceDeclaration{m_depth + 1, name.sliced(6), value});
    }
    if (++m_depth > kMaxDepth)
        fail(QStringLiteral("elements are nested too deeply"));
    m_open.append(m_qualifiedName);
    m_rootSeen = true;
    m_token = StartElement;
}

void XmlPart::readEndTag() {
    m_pos += 2; // "</"
    const QByteArrayView name = readName();
    skipSpace();
    if (m_pos >= m_end || *m_pos != '>')
        fail(QStringLiteral("expected '>'"));
    ++m_pos;
    if (m_open.isEmpty() || m_open.last() != name)
        fail(QStringLiteral("opening and ending tag mismatch"));
    m_open.removeLast();
    while (!m_namespaces.isEmpty() && m_namespaces.last().depth >= m_depth)
        m_namespaces.removeLast();
    --m_depth;
    m_qualifiedName = name;
    m_localName = localPart(name);
    m_token = EndElement;
}

// raw with references decoded and line ends folded; attribute values also turn tabs and line
// ends into spaces, as XML asks.
QByteArrayView XmlPart::decoded(QByteArrayView raw, bool attributeValue, bool references,
                                QByteArray& scratch) const {
    bool plain = true;
    for (char c : raw) {
        if ((c == '&' && references) || c == '\r' || (attributeValue && (c == '\n' || c == '\t'))) {
            plain = false;
            break;
        }
    }
    if (plain)
        return raw;
    scratch.resize(0);
    scratch.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\r') {
            scratch += attributeValue ? ' ' : '\n';
            if (i + 1 < raw.size() && raw[i + 1] == '\n')
                ++i;
        } else if (attributeValue && (c == '\n' || c == '\t')) {
            scratch += ' ';
        } else if (c == '&' && references) {
            const qsizetype semicolon = raw.indexOf(';', i + 1);
            if (semicolon < 0 || semicolon - i > 12)
                fail(QStringLiteral("unknown entity"));
            const QByteArrayView ref = raw.sliced(i + 1, semicolon - i - 1);
            if (ref == "lt")
                scratch += '<';
            else if (ref == "gt")
                scratch += '>';
            else if (ref == "amp")
                scratch += '&';
            else if (ref == "quot")
                scratch += '"';
            else if (ref == "apos")
                scratch += '\'';
            else if (ref.startsWith('#')) {
                bool ok = false;
                const bool hex = ref.size() > 1 && ref[1] == 'x';
                const QByteArrayView digits = ref.sliced(hex ? 2 : 1);
                const uint code = digits.isEmpty() || digits[0] == '+' || digits[0] == '-'
                                      ? 0
                                      : digits.toUInt(&ok, hex ? 16 : 10);
                if (!ok || !isXmlChar(code))
                    fail(QStringLiteral("invalid character reference"));
                appendUtf8(scratch, code);
            } else {
                fail(QStringLiteral("unknown entity"));
            }
            i = semicolon;
        } else {
            scratch += c;
        }
    }
    return scratch;
}

QByteArrayView XmlPart::attribute(QLatin1StringView localName) {
    const QByteArrayView wanted(localName.data(), localName.size());
    for (const Attribute& a : std::as_const(m_attributes)) {
        if (a.name == wanted)
            return decoded(a.value, true, true, m_attributeScratch);
    }
    return {};
}

QString XmlPart::relationshipId() {
    for (const Attribute& a : std::as_const(m_attributes)) {
        if (localPart(a.name) != "id" || a.name.size() == 2)
            continue;
        const QByteArrayView prefix = a.name.first(a.name.size() - 3);
        for (qsizetype i = m_namespaces.size() - 1; i >= 0; --i) {
            if (m_namespaces.at(i).prefix == prefix) {
                if (m_namespaces.at(i).uri.endsWith("/relationships"))
                    return QString::fromUtf8(decoded(a.value, true, true, m_attributeScratch));
                break;
            }
        }
    }
    return {};
}

QByteArrayView XmlPart::text() {
    return decoded(m_text, false, !m_textIsCdata, m_textScratch);
}

void XmlPart::skipElement() {
    const int level = m_depth;
    while (m_depth >= level) {
        if (!next())
            fail(QStringLiteral("unexpected end of document"));
    }
}

void XmlPart::fail(const QString& what) const {
    qsizetype line = 1;
    if (m_pos) {
        const QByteArrayView before(m_data.constData(), m_pos - m_data.constData());
        line += before.count('\n');
    }
    throw LockwrenError(
        QStringLiteral("Malformed XML in %1 (line %2): %3").arg(m_partName).arg(line).arg(what));
}
