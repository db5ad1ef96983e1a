#pragma once

#include "core/peers/csv_reader.h"
#include "core/peers/peer_collector.h"
#include "core/peers/peer_records.h"

// The CSV exports of browsers, KeePassXC, Bitwarden, LastPass, 1Password and Proton Pass, told
// apart by their header rows (names compared without regard to case).
namespace CsvFormats {
// The format whose header this is; Unknown when none fits.
PeerFormat recognise(const QStringList& header);
// Maps the rows after the header; fails (LockwrenError) when a column the format needs is missing.
void read(PeerFormat format, const CsvReader::Table& table, PeerCollector& collector);
} // namespace CsvFormats
