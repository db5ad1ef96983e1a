#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>

#include <array>
#include <cstdint>

// The list of common passwords and pieces (common_passwords.txt, compiled into the program), read
// once and shared read-only by every thread.
class CommonPasswords {
public:
    enum class Kind { Common, Pinyin, Numbers, Hanzi };

    static const CommonPasswords& instance();

    // Whole password on the common list (letter case ignored).
    bool isCommon(const QByteArray& lowerUtf8) const;
    // Which section a dictionary piece came from (for a piece that is no entry itself, the longest
    // entry it holds); Common when unknown.
    Kind kindOf(const QByteArray& lowerUtf8) const;

    // Every entry, most common first within each section, NUL-terminated and null-ended, for
    // zxcvbn's user dictionary. Valid for the life of the process.
    const char* const* dictionary() const { return m_pointers.constData(); }
    // The entries that one of the texts holds, in list order, then a null: zxcvbn's user dictionary
    // cut to what can match (it works through every word it is given on each call).
    QList<const char*> dictionaryHeldIn(const QList<QByteArray>& texts) const;

    // Parses the list format: "[section]" lines, "#" comments, one entry a line.
    explicit CommonPasswords(const QByteArray& text);

private:
    // One bit for each byte value.
    using ByteSet = std::array<std::uint64_t, 4>;
    static ByteSet bytesOf(const QByteArray& text);

    struct Entry {
        QByteArray word;
        Kind kind;
        ByteSet bytes; // an entry can only be held by a text that has all of them
    };
    QList<Entry> m_entries;
    QList<const char*> m_pointers;
    QSet<QByteArray> m_common;
};
