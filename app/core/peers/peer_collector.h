#pragma once

#include "core/peers/peer_records.h"

// Gathers what a format's mapping reads, with the rules every format shares: the item limit, a
// name for records without one, the default category, and one-time secrets held to the binding's
// rules.
class PeerCollector {
public:
    explicit PeerCollector(qsizetype maxItems) : m_maxItems(maxItems) {}

    // Counts one item of the export; fails (LockwrenError naming where) past the limit.
    void countItem(const QString& where);
    // Adds the record. A missing name becomes the address's host, else the account; a record with
    // no name, address, account or password is skipped as empty. where names it in skip lists.
    void add(PeerRecord record, const QString& where);
    // Sets record's secret from an otpauth:// address or bare Base32 field; an unusable code is
    // listed as skipped (the record itself is still imported).
    void takeOneTimeSecret(PeerRecord& record, const QString& field, const QString& where);
    void skip(PeerSkipKind kind, const QString& item, const QString& detail = {});

    PeerReadout finish(PeerFormat format, const QString& encoding);

private:
    qsizetype m_maxItems;
    qsizetype m_items = 0;
    QList<PeerRecord> m_records;
    QList<PeerSkip> m_skipped;
};

// The host of an address ("https://a.example.com/x" -> "a.example.com"), also for bare host names.
QString peerHostOf(const QString& url);
// The last element of a folder path such as "Work/Mail" (separator given), trimmed.
QString peerLastFolder(const QString& path, QChar separator);
