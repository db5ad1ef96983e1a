#pragma once

#include "core/peers/peer_records.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Reading another password manager's export into plain records. The format is recognised by the
// file's content (never its name) or chosen by the user. Input is untrusted: the file, its rows or
// items and any zip archive are bounded, and every problem is a LockwrenError whose message names
// it and, where there is one, its line or item. No widgets and no database here.
namespace PeerImport {
// The format the content has; Unknown when none fits (and for empty or unreadable input).
PeerFormat recognise(const QByteArray& file, const PeerLimits& limits = {});

// Reads the file as format, or as the format it is recognised as when format is Unknown. A .kdbx
// database and encrypted exports are refused with a message on how to export them readably.
PeerReadout read(const QByteArray& file, PeerFormat format = PeerFormat::Unknown,
                 const PeerLimits& limits = {});
PeerReadout readFile(const QString& path, PeerFormat format = PeerFormat::Unknown,
                     const PeerLimits& limits = {});

// The formats a user can choose, in menu order, and how each is named.
QList<PeerFormat> choosableFormats();
QString formatName(PeerFormat format);
// How a skip reason is named in the preview.
QString skipKindName(PeerSkipKind kind);

inline const QString kKdbxRefused = QStringLiteral(
    "这是 KeePass 数据库文件 (.kdbx)，无法直接读取。请在 KeePassXC 中选择“数据库 → 导出 → XML 文件”或"
    "“CSV 文件”，或在 KeePass 中选择“文件 → 导出 → KeePass XML (2.x)”，然后导入导出的文件");
} // namespace PeerImport
