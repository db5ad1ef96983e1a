#pragma once

#include "core/peers/peer_collector.h"

#include <QByteArray>

// KeePass 2 XML (KeePassFile/Root/Group/Entry) as KeePass and KeePassXC export it: the root group is
// dropped, an entry takes its own group's name as category (an entry of the root: none), History is
// ignored and the recycle bin's entries are listed as trashed. One-time codes come from "otp" (an
// otpauth address), KeePass's TimeOtp-* fields or the older "TOTP Seed"/"TOTP Settings" pair.
// Documents with a DTD (and so with entity declarations) are refused.
namespace KeePassXmlReader {
void read(const QByteArray& xml, PeerCollector& collector);
} // namespace KeePassXmlReader
