#pragma once

#include "core/peers/peer_records.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The vault's records in formats other password managers read. Records come in plain text; a record
// whose category is "" stands in the root group (KeePass) and every other category becomes a group
// of that name.
namespace PeerExport {
inline const QString kRootGroup = QStringLiteral("Lockwren");

// KeePass 2 XML, as KeePass and KeePassXC import it: one group per category under the root group,
// Title/UserName/Password/URL/Notes strings, creation and modification times, and a bound secret as
// an "otp" otpauth address (SHA1, 6 digits, 30 seconds). Characters XML 1.0 cannot hold are left out.
QByteArray keePassXml(const QList<PeerRecord>& records);

// The browsers' CSV: name,url,username,password,note (RFC 4180, UTF-8 without a byte-order mark).
QByteArray browserCsv(const QList<PeerRecord>& records);

// The otpauth address of a secret for a record of that name.
QString otpauthAddress(const QString& name, const QString& secret);

// Writes bytes to path readable and writable by the owner only, through a temporary file beside it,
// so a failure leaves what stood at path untouched. Fails with LockwrenError.
void writePrivately(const QString& path, const QByteArray& bytes);
} // namespace PeerExport
