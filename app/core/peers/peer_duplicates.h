#pragma once

#include "core/peers/peer_records.h"

#include <QByteArray>
#include <QList>
#include <QSet>

// Exact duplicates: a record whose name, account, password, address, notes and one-time secret all
// equal those of a record already in the vault (or of an earlier record of the same file) adds
// nothing when imported again. Category, favourite and times are left out of the comparison: the
// user may have changed them since the first import.
class PeerDuplicates {
public:
    // Adds a record of the vault, in plain text.
    void addExisting(const PeerRecord& record);
    // True when record duplicates one seen before; otherwise remembers it and returns false.
    bool checkAndAdd(const PeerRecord& record);
    // The records of incoming that are not duplicates, in order; duplicates counts the others.
    QList<PeerRecord> withoutDuplicates(const QList<PeerRecord>& incoming, int* duplicates);

    // The comparison key: a digest, so the vault's plain passwords are not all kept in memory.
    static QByteArray key(const PeerRecord& record);

private:
    QSet<QByteArray> m_seen;
};
