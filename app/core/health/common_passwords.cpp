#include "core/health/common_passwords.h"

#include "base/lockwren_error.h"

#include <QFile>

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
        m_entries.append({line.toLower(), kind});
    }
    m_pointers.reserve(m_entries.size() + 1);
    for (const Entry& entry : m_entries)
        m_pointers.append(entry.word.constData());
    m_pointers.append(nullptr);
}

const CommonPasswords& CommonPasswords::instance() {
    static const CommonPasswords list(readList());
    return list;
}

bool CommonPasswords::isCommon(const QByteArray& lowerUtf8) const {
    for (const Entry& entry : m_entries) {
        if (entry.kind == Kind::Common && entry.word == lowerUtf8)
            return true;
    }
    return false;
}

CommonPasswords::Kind CommonPasswords::kindOf(const QByteArray& lowerUtf8) const {
    for (const Entry& entry : m_entries) {
        if (entry.word == lowerUtf8)
            return entry.kind;
    }
    // A repeated piece ("密码密码") holds the entry it was matched with.
    const Entry* longest = nullptr;
    for (const Entry& entry : m_entries) {
        if (lowerUtf8.contains(entry.word) && (!longest || entry.word.size() > longest->word.size()))
            longest = &entry;
    }
    return longest ? longest->kind : Kind::Common;
}
