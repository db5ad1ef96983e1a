#pragma once

#include "core/peers/peer_collector.h"
#include "core/peers/peer_records.h"

#include <QByteArray>
#include <QJsonObject>

// The JSON exports of Bitwarden, Proton Pass, Enpass and 1Password (the export.data of a .1pux).
namespace JsonFormats {
// Parses the document; fails (LockwrenError naming the line) when it is not a JSON object.
QJsonObject parse(const QByteArray& utf8, const QString& what);
// The format of a parsed export; Unknown when none fits.
PeerFormat recognise(const QJsonObject& root);
// Maps the items. Password-protected (encrypted) exports are refused with a message saying how to
// export them unencrypted.
void read(PeerFormat format, const QJsonObject& root, PeerCollector& collector);
} // namespace JsonFormats
