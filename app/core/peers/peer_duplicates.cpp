/*
 * Finds exact duplicates by keeping a SHA-256 digest of each record seen in one set. Vault records
 * go in through addExisting() first; checkAndAdd() then tests and remembers the incoming ones.
 */
#include "core/peers/peer_duplicates.h"

#include <QCryptographicHash>

QByteArray PeerDuplicates::key(const PeerRecord& r) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString* field : {&r.name, &r.account, &r.password, &r.url, &r.notes, &r.totpSecret}) {
        const QByteArray utf8 = field->toUtf8();
        // Length first, so no two different field lists give the same byte sequence.
        const qint64 size = utf8.size();
        // Without lengths, "ab" + "c" and "a" + "bc" would hash alike.
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(&size), sizeof size));
        hash.addData(utf8);
    }
    return hash.result();
}

void PeerDuplicates::addExisting(const PeerRecord& record) {
    m_seen.insert(key(record));
}

bool PeerDuplicates::checkAndAdd(const PeerRecord& record) {
    const QByteArray k = key(record);
    if (m_seen.contains(k))
        return true;
    m_seen.insert(k);
    return false;
}

QList<PeerRecord> PeerDuplicates::withoutDuplicates(const QList<PeerRecord>& incoming, int* duplicates) {
    QList<PeerRecord> kept;
    int count = 0;
    for (const PeerRecord& record : incoming) {
        // Remembers each kept record, so of two equal incoming ones the first stays.
        if (checkAndAdd(record))
            ++count;
        else
            kept.append(record);
    }
    // duplicates may be null when the caller needs no count.
    if (duplicates)
        *duplicates = count;
    return kept;
}
