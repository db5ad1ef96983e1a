#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// What a peer password manager's export holds once read: plain records, and the items left out with
// the reason. Nothing here touches the vault; storing maps these onto rows.

// One credential in plain text. Times are invalid when the export does not give them.
struct PeerRecord {
    QString name;
    QString account;
    QString password;
    QString url;
    QString notes;
    QString category; // never empty: "其他" when the item sits in no folder
    bool liked = false;
    QDateTime created;
    QDateTime updated;
    QString totpSecret; // Base32, trimmed and upper case as the binding dialog stores it; "" for none
};

// Why an item of the export is not (wholly) imported.
enum class PeerSkipKind {
    NotesOnly,              // secure notes: nothing to log in with
    Card,                   // payment cards
    Identity,               // identities, addresses
    Trashed,                // in the peer's bin
    Archived,               // archived by the user
    UnsupportedOneTimeCode, // the record is imported, its one-time code is not
    OtherKind,              // any other item type (documents, SSH keys, aliases, sync accounts...)
    Empty,                  // no name, address, account or password
};

struct PeerSkip {
    PeerSkipKind kind = PeerSkipKind::OtherKind;
    QString item;   // the item's name, or where it stands ("第 12 行")
    QString detail; // more about the reason, may be empty
};

enum class PeerFormat {
    Unknown,
    BrowserCsv, // Chrome, Edge and the like: name,url,username,password,note
    FirefoxCsv,
    KeePassXcCsv,
    KeePassXml, // KeePass 2 XML, as KeePass and KeePassXC export it
    Kdbx,       // a KeePass database file: recognised, never read
    BitwardenJson,
    BitwardenCsv,
    LastPassCsv,
    OnePasswordCsv,
    OnePux,        // 1Password's .1pux archive
    ProtonPassZip, // Proton Pass's zip with data.json
    ProtonPassJson,
    ProtonPassCsv,
    EnpassJson,
};

struct PeerReadout {
    PeerFormat format = PeerFormat::Unknown;
    QString encoding; // how the text was decoded ("UTF-8", "GB18030"...); "" for a zip archive
    QList<PeerRecord> records;
    QList<PeerSkip> skipped;
};

// Bounds for untrusted input.
struct PeerLimits {
    qint64 maxFileBytes = 200LL * 1024 * 1024;
    qsizetype maxItems = 1000000; // records, rows or items in one file
    qint64 maxZipInflatedBytes = 200LL * 1024 * 1024;
};

inline const QString kPeerDefaultCategory = QStringLiteral("其他");
