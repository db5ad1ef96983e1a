/*
 * Parses the embedded word list and answers three questions about it: whether a password is on the
 * common list, which entries occur inside given texts, and which section a piece belongs to. The
 * constructor builds all tables once, and the const lookups only read them, which lets threads
 * share instance(). Lookups compare bytes exactly, so callers pass lower-case UTF-8.
 */
#include "core/health/common_passwords.h"

#include "base/lockwren_error.h"

#include <QFile>

#include <string_view>
#include <vector>

namespace {
QByteArray readList() {
    QFile file(QStringLiteral(":/health/common_passwords.txt"));
    if (!file.open(QIODevice::ReadOnly))
        throw LockwrenError(QStringLiteral("common password list missing"));
    return file.readAll();
}
} // namespace

CommonPasswords::CommonPasswords(const QByteArray& text) {
    Kind kind = Kind::Common;
    for (QByteArray line : text.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            // Lines before the first heading, and those under an unknown heading, count as Common.
            if (line == "[pinyin]")
                kind = Kind::Pinyin;
            else if (line == "[numbers]")
                kind = Kind::Numbers;
            else if (line == "[hanzi]")
                kind = Kind::Hanzi;
            else
                kind = Kind::Common;
            continue;
        }
        // Lowers ASCII letters only; the bytes of Chinese characters pass unchanged.
        const QByteArray word = line.toLower();
        m_entries.append({word, kind, bytesOf(word)});
        if (kind == Kind::Common)
            m_common.insert(word);
    }
    // These pointers lead into the entries' own bytes, so m_entries must not change after this.
    // The extra place is for the closing null.
    m_pointers.reserve(m_entries.size() + 1);
    for (const Entry& entry : m_entries)
        m_pointers.append(entry.word.constData());
    m_pointers.append(nullptr);
}

const CommonPasswords& CommonPasswords::instance() {
    // Concurrent first calls wait for one construction. If reading the list throws, the next call
    // tries again.
    static const CommonPasswords list(readList());
    return list;
}

CommonPasswords::ByteSet CommonPasswords::bytesOf(const QByteArray& text) {
    ByteSet set{};
    for (const char c : text) {
        // Without the cast, a byte above 127 could be negative and index outside the set. 'a' is
        // 97, so it sets bit 33 of word 1; byte 229 sets bit 37 of word 3.
        const auto byte = static_cast<unsigned char>(c);
        set[byte / 64] |= std::uint64_t(1) << (byte % 64);
    }
    return set;
}

bool CommonPasswords::isCommon(const QByteArray& lowerUtf8) const {
    return m_common.contains(lowerUtf8);
}

QList<const char*> CommonPasswords::dictionaryHeldIn(const QList<QByteArray>& texts) const {
    // Plain arrays and pointers: this runs for every password of a vault, in every kind of build.
    const int count = int(texts.size());
    std::vector<ByteSet> sets(static_cast<size_t>(count));
    std::vector<std::string_view> views(static_cast<size_t>(count));
    ByteSet* has = sets.data();
    for (int t = 0; t < count; ++t) {
        has[t] = bytesOf(texts.at(t));
        views[size_t(t)] = std::string_view(texts.at(t).constData(), size_t(texts.at(t).size()));
    }
    QList<const char*> held;
    const Entry* entries = m_entries.constData();
    const qsizetype entryCount = m_entries.size();
    for (qsizetype e = 0; e < entryCount; ++e) {
        const Entry& entry = entries[e];
        const std::uint64_t* needs = entry.bytes.data();
        for (int t = 0; t < count; ++t) {
            const std::uint64_t* got = has[t].data();
            // Most entries fail on a byte the text lacks, before any search.
            if ((needs[0] & ~got[0]) | (needs[1] & ~got[1]) | (needs[2] & ~got[2]) | (needs[3] & ~got[3]))
                continue;
            // Having all the bytes is not enough: "ba" passes the test above for "ab", but does
            // not contain it.
            if (views[size_t(t)].find(std::string_view(entry.word.constData(), size_t(entry.word.size()))) !=
                std::string_view::npos) {
                held.append(entry.word.constData());
                // One text is enough; going on could list the entry twice.
                break;
            }
        }
    }
    held.append(nullptr);
    return held;
}

CommonPasswords::Kind CommonPasswords::kindOf(const QByteArray& lowerUtf8) const {
    // An exact match wins, and a word listed in two sections takes the first.
    for (const Entry& entry : m_entries) {
        if (entry.word == lowerUtf8)
            return entry.kind;
    }
    // A repeated piece ("密码密码") holds the entry it was matched with.
    const Entry* longest = nullptr;
    for (const Entry& entry : m_entries) {
        // Among entries of equal length the earlier one stays, since only a longer one replaces
        // it.
        if (lowerUtf8.contains(entry.word) && (!longest || entry.word.size() > longest->word.size()))
            longest = &entry;
    }
    return longest ? longest->kind : Kind::Common;
}
