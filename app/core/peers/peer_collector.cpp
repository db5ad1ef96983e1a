/*
 * Collects the records and skipped items of one import and applies the naming, category and limit
 * rules to them. A format reader counts each item with countItem(), then passes it to add() or
 * skip(), and finish() hands over both lists at the end.
 */
#include "core/peers/peer_collector.h"

#include "base/lockwren_error.h"
#include "core/peers/one_time_secret.h"

#include <QUrl>

QString peerHostOf(const QString& url) {
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty())
        return {};
    QUrl parsed(trimmed, QUrl::TolerantMode);
    if (parsed.host().isEmpty() && !trimmed.contains(QLatin1String("://")))
        parsed = QUrl(QStringLiteral("https://") + trimmed, QUrl::TolerantMode);
    return parsed.host();
}

QString peerLastFolder(const QString& path, QChar separator) {
    const QStringList parts = path.split(separator, Qt::SkipEmptyParts);
    // Goes backwards past blank parts: "Work/Mail/ " gives "Mail".
    for (qsizetype i = parts.size() - 1; i >= 0; --i) {
        const QString part = parts.at(i).trimmed();
        if (!part.isEmpty())
            return part;
    }
    return {};
}

void PeerCollector::countItem(const QString& where) {
    // With a limit of 3 the third item passes and the fourth throws.
    if (++m_items > m_maxItems)
        throw LockwrenError(QStringLiteral("%1: 条目数超过上限 %2").arg(where).arg(m_maxItems));
}

void PeerCollector::add(PeerRecord record, const QString& where) {
    record.name = record.name.trimmed();
    if (record.name.isEmpty())
        record.name = peerHostOf(record.url);
    if (record.name.isEmpty())
        record.name = record.account.trimmed();
    if (record.name.isEmpty()) {
        // Address and account have already failed to give a name, so only the password is left to
        // save the record; it then gets a placeholder name.
        if (record.password.isEmpty()) {
            skip(PeerSkipKind::Empty, where);
            return;
        }
        record.name = QStringLiteral("未命名");
    }
    record.category = record.category.trimmed();
    if (record.category.isEmpty())
        record.category = kPeerDefaultCategory;
    m_records.append(std::move(record));
}

void PeerCollector::takeOneTimeSecret(PeerRecord& record, const QString& field, const QString& where) {
    const OneTimeSecret::Reading reading = OneTimeSecret::fromField(field);
    if (reading.kind == OneTimeSecret::Reading::Kind::Secret)
        record.totpSecret = reading.text;
    else if (reading.kind == OneTimeSecret::Reading::Kind::Unsupported)
        skip(PeerSkipKind::UnsupportedOneTimeCode, record.name.isEmpty() ? where : record.name, reading.text);
}

void PeerCollector::skip(PeerSkipKind kind, const QString& item, const QString& detail) {
    m_skipped.append({kind, item, detail});
}

// Moves both lists out, so this has to be the last call on a collector.
PeerReadout PeerCollector::finish(PeerFormat format, const QString& encoding) {
    PeerReadout out;
    out.format = format;
    out.encoding = encoding;
    out.records = std::move(m_records);
    out.skipped = std::move(m_skipped);
    return out;
}
