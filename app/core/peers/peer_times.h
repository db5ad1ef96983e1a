#pragma once

#include <QDateTime>
#include <QString>

// Times as peers write them, and as the vault stores them.
namespace PeerTimes {
// ISO 8601 with or without a zone (no zone: local time), "yyyy-MM-dd HH:mm:ss" (local), or a
// number of seconds (up to 11 digits) or milliseconds (12 to 14 digits) since the Unix epoch. An
// invalid QDateTime for anything else, including "" and 0.
QDateTime parse(QStringView text);
QDateTime fromEpochSeconds(qint64 seconds);

// KeePass 2 XML time: ISO 8601, or (KDBX 4) Base64 of the little-endian count of seconds since
// 0001-01-01 UTC.
QDateTime parseKeePass(QStringView text);
// ISO 8601 in UTC with a "Z", as KeePass writes it.
QString toKeePass(const QDateTime& time);

// The local time as the vault's records store it: YYYY-MM-DD HH:MM:SS. beginStoring reads the
// system's zone again; call it before a run of toStored (once per batch).
QString toStored(const QDateTime& time);
void beginStoring();
} // namespace PeerTimes
