/*
 * Parses JSON exports of several password managers, recognises which layout a document has and
 * turns its items into peer records. Bytes become a root object in parse, recognise inspects a few
 * top-level keys, and read passes the root to the matching reader. A reader walks the nested
 * lists, counts each item, skips what is not an active login or password and passes the rest on to
 * the collector. Access is tolerant throughout: Qt returns undefined values or empty containers
 * for missing keys and wrong types, and the helpers turn those into empty text or false.
 */
#include "core/peers/json_formats.h"

#include "base/lockwren_error.h"
#include "core/peers/peer_times.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {
// Position counted from 1 for display: index 0 is item 1. Skipped items keep their number, so it
// matches the position in the export.
QString itemWhere(qsizetype index) {
    return QStringLiteral("第 %1 个条目").arg(index + 1);
}

// Names a skipped item for the user; a name of nothing but blanks falls back to the position.
QString label(const QString& name, qsizetype index) {
    return name.trimmed().isEmpty() ? itemWhere(index) : name;
}

// Flattens a scalar to text, for fields that may hold a string in one file and a number in
// another. Seventeen significant digits keep a double exact, and whole numbers stay plain:
// 1700000000 becomes "1700000000". Null, missing values, arrays and objects give an empty string.
QString text(const QJsonValue& value) {
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

// Numbers are taken as epoch seconds with any fraction cut off, so 1700000000.9 counts as
// 1700000000. Anything else goes through the text parser.
QDateTime seconds(const QJsonValue& value) {
    return value.isDouble() ? PeerTimes::fromEpochSeconds(qint64(value.toDouble()))
                            : PeerTimes::parse(text(value));
}

// Accepts true as well as a non-zero number, so 1 is true. Strings convert to 0 and are therefore
// false, even "true"; a missing key is false too.
bool flag(const QJsonValue& value) {
    return value.isBool() ? value.toBool() : value.toDouble() != 0;
}

// --- Bitwarden ------------------------------------------------------------------------------------

void readBitwarden(const QJsonObject& root, PeerCollector& out) {
    // Checked before anything is counted, so an encrypted file fails with a usable hint instead of
    // yielding items without content. The mere presence of passwordProtected is enough, whatever
    // its value.
    if (flag(root.value(QLatin1String("encrypted"))) || root.contains(QLatin1String("passwordProtected")))
        throw LockwrenError(QStringLiteral("这是加密的 Bitwarden 导出文件，无法读取。请在 Bitwarden "
                                           "中选择“导出密码库”，文件格式选 .json（不加密）后重新导出"));
    // Personal exports use folders and organisation exports use collections. Both go into one map
    // from id to name, so the lookup below need not know which kind an id belongs to.
    QHash<QString, QString> folders;
    for (const char* key : {"folders", "collections"}) {
        for (const QJsonValue& f : root.value(QLatin1String(key)).toArray()) {
            const QJsonObject folder = f.toObject();
            // Nested folders are named "parent/child".
            folders.insert(text(folder.value(QLatin1String("id"))),
                           peerLastFolder(text(folder.value(QLatin1String("name"))), QLatin1Char('/')));
        }
    }
    const QJsonArray items = root.value(QLatin1String("items")).toArray();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QJsonObject item = items.at(i).toObject();
        out.countItem(itemWhere(i));
        const QString name = text(item.value(QLatin1String("name")));
        // A missing or non-numeric type becomes 0 and ends up among the other kinds below.
        const int type = item.value(QLatin1String("type")).toInt();
        // Both tests are needed: a missing key reads as undefined, for which isNull() is false, so
        // without contains() every item lacking the key would count as deleted. An explicit null
        // means not deleted.
        if (!item.value(QLatin1String("deletedDate")).isNull() &&
            item.contains(QLatin1String("deletedDate"))) {
            out.skip(PeerSkipKind::Trashed, label(name, i));
            continue;
        }
        if (type != 1) {
            // Type 1 is the login; 2, 3 and 4 have reasons of their own, and a 5, for instance, is
            // reported as another kind.
            const PeerSkipKind kind = type == 2   ? PeerSkipKind::NotesOnly
                                      : type == 3 ? PeerSkipKind::Card
                                      : type == 4 ? PeerSkipKind::Identity
                                                  : PeerSkipKind::OtherKind;
            out.skip(kind, label(name, i));
            continue;
        }
        const QJsonObject login = item.value(QLatin1String("login")).toObject();
        PeerRecord r;
        r.name = name;
        r.notes = text(item.value(QLatin1String("notes")));
        r.liked = flag(item.value(QLatin1String("favorite")));
        r.account = text(login.value(QLatin1String("username")));
        r.password = text(login.value(QLatin1String("password")));
        // at(0) on an empty array gives an undefined value, and the rest of the chain turns that
        // into empty text, so a login without addresses needs no check.
        r.url =
            text(login.value(QLatin1String("uris")).toArray().at(0).toObject().value(QLatin1String("uri")));
        // A null folderId becomes empty text, which makes the first collection the fallback. An id
        // that is not in the map gives an empty category.
        QString folder = text(item.value(QLatin1String("folderId")));
        if (folder.isEmpty())
            folder = text(item.value(QLatin1String("collectionIds")).toArray().at(0));
        r.category = folders.value(folder);
        r.created = PeerTimes::parse(text(item.value(QLatin1String("creationDate"))));
        r.updated = PeerTimes::parse(text(item.value(QLatin1String("revisionDate"))));
        // Must run before add, which is handed the record by move.
        out.takeOneTimeSecret(r, text(login.value(QLatin1String("totp"))), itemWhere(i));
        out.add(std::move(r), itemWhere(i));
    }
}

// --- Proton Pass ----------------------------------------------------------------------------------

void readProtonPass(const QJsonObject& root, PeerCollector& out) {
    if (flag(root.value(QLatin1String("encrypted"))))
        throw LockwrenError(QStringLiteral(
            "这是加密的 Proton Pass 导出文件，无法读取。请在 Proton Pass 中导出时不设置 PGP 加密后重新导出"));
    // Vaults form an object keyed by id, not an array, so they are visited in the order of their
    // keys.
    const QJsonObject vaults = root.value(QLatin1String("vaults")).toObject();
    // Runs on across vaults: with 2 items in the first vault, those of the second are shown as 3,
    // 4 and so on.
    qsizetype index = 0;
    for (auto v = vaults.constBegin(); v != vaults.constEnd(); ++v) {
        const QJsonObject vault = v.value().toObject();
        const QString vaultName = text(vault.value(QLatin1String("name")));
        for (const QJsonValue& value : vault.value(QLatin1String("items")).toArray()) {
            // Advanced before any continue, so that skipped items use up a number as well.
            const qsizetype i = index++;
            out.countItem(itemWhere(i));
            const QJsonObject item = value.toObject();
            const QJsonObject data = item.value(QLatin1String("data")).toObject();
            const QJsonObject metadata = data.value(QLatin1String("metadata")).toObject();
            const QString name = text(metadata.value(QLatin1String("name")));
            const QString type = text(data.value(QLatin1String("type")));
            // state 1: active, 2: in the bin
            if (item.value(QLatin1String("state")).toInt(1) == 2) {
                out.skip(PeerSkipKind::Trashed, label(name, i));
                continue;
            }
            if (type != QLatin1String("login")) {
                // The comparison respects case, and the JSON spells "creditCard" with a capital C,
                // whereas the CSV reader lower-cases the type first.
                const PeerSkipKind kind = type == QLatin1String("note")         ? PeerSkipKind::NotesOnly
                                          : type == QLatin1String("creditCard") ? PeerSkipKind::Card
                                          : type == QLatin1String("identity")   ? PeerSkipKind::Identity
                                                                                : PeerSkipKind::OtherKind;
                // The raw type is passed along only when no specific reason fits; for the others
                // the kind already says it.
                out.skip(kind, label(name, i), kind == PeerSkipKind::OtherKind ? type : QString());
                continue;
            }
            const QJsonObject content = data.value(QLatin1String("content")).toObject();
            PeerRecord r;
            r.name = name;
            r.notes = text(metadata.value(QLatin1String("note")));
            // Newer exports split the login into a user name and an e-mail address.
            r.account = text(content.value(QLatin1String("itemUsername")));
            // The first non-empty of itemUsername, username and itemEmail wins. An item with only
            // an e-mail address is filed under that address, while one with both keeps the user
            // name.
            if (r.account.isEmpty())
                r.account = text(content.value(QLatin1String("username")));
            if (r.account.isEmpty())
                r.account = text(content.value(QLatin1String("itemEmail")));
            r.password = text(content.value(QLatin1String("password")));
            r.url = text(content.value(QLatin1String("urls")).toArray().at(0));
            // There are no folders inside a vault here, so the vault's name serves as the
            // category.
            r.category = vaultName;
            r.liked = flag(item.value(QLatin1String("pinned")));
            r.created = seconds(item.value(QLatin1String("createTime")));
            r.updated = seconds(item.value(QLatin1String("modifyTime")));
            out.takeOneTimeSecret(r, text(content.value(QLatin1String("totpUri"))), itemWhere(i));
            out.add(std::move(r), itemWhere(i));
        }
    }
}

// --- Enpass ---------------------------------------------------------------------------------------

void readEnpass(const QJsonObject& root, PeerCollector& out) {
    // Items refer to folders by uuid, so the titles are collected before the items are walked.
    QHash<QString, QString> folders;
    for (const QJsonValue& f : root.value(QLatin1String("folders")).toArray()) {
        const QJsonObject folder = f.toObject();
        folders.insert(text(folder.value(QLatin1String("uuid"))), text(folder.value(QLatin1String("title"))));
    }
    const QJsonArray items = root.value(QLatin1String("items")).toArray();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QJsonObject item = items.at(i).toObject();
        out.countItem(itemWhere(i));
        const QString name = text(item.value(QLatin1String("title")));
        const QString category = text(item.value(QLatin1String("category")));
        // Trashed is tested before archived, so an item with both marks is reported as trashed.
        if (flag(item.value(QLatin1String("trashed")))) {
            out.skip(PeerSkipKind::Trashed, label(name, i));
            continue;
        }
        if (flag(item.value(QLatin1String("archived")))) {
            out.skip(PeerSkipKind::Archived, label(name, i));
            continue;
        }
        // Plain password items are kept beside logins, since they hold a credential even without a
        // user name.
        if (category != QLatin1String("login") && category != QLatin1String("password")) {
            const PeerSkipKind kind = category == QLatin1String("note")         ? PeerSkipKind::NotesOnly
                                      : category == QLatin1String("creditcard") ? PeerSkipKind::Card
                                      : category == QLatin1String("identity")   ? PeerSkipKind::Identity
                                                                                : PeerSkipKind::OtherKind;
            out.skip(kind, label(name, i), kind == PeerSkipKind::OtherKind ? category : QString());
            continue;
        }
        PeerRecord r;
        r.name = name;
        r.notes = text(item.value(QLatin1String("note")));
        r.liked = flag(item.value(QLatin1String("favorite")));
        r.created = seconds(item.value(QLatin1String("createdAt")));
        r.updated = seconds(item.value(QLatin1String("updated_at")));
        // An item can be in several folders but a record has one category, so the first folder is
        // used; none, or an unknown uuid, leaves it empty.
        r.category = folders.value(text(item.value(QLatin1String("folders")).toArray().at(0)));
        // Held back until all fields are seen, because a user name may come after the e-mail field
        // and has priority.
        QString email;
        QString totp;
        for (const QJsonValue& f : item.value(QLatin1String("fields")).toArray()) {
            const QJsonObject field = f.toObject();
            // Fields marked deleted remain in the export and must not supply an old value.
            if (flag(field.value(QLatin1String("deleted"))))
                continue;
            const QString type = text(field.value(QLatin1String("type")));
            const QString value = text(field.value(QLatin1String("value")));
            if (value.isEmpty())
                continue;
            // The first non-empty field of each kind is the record's.
            QString* target = type == QLatin1String("username")   ? &r.account
                              : type == QLatin1String("email")    ? &email
                              : type == QLatin1String("password") ? &r.password
                              : type == QLatin1String("url")      ? &r.url
                              : type == QLatin1String("totp")     ? &totp
                                                                  : nullptr;
            // With two password fields "a" and "b" the record gets "a", since the target is no
            // longer empty at the second. Field types without a target are dropped.
            if (target && target->isEmpty())
                *target = value;
        }
        // Fields with email "e" and username "u" give the account "u"; with only the email it
        // becomes "e".
        if (r.account.isEmpty())
            r.account = email;
        out.takeOneTimeSecret(r, totp, itemWhere(i));
        out.add(std::move(r), itemWhere(i));
    }
}

// --- 1Password (.1pux export.data) ------------------------------------------------------------------

void readOnePux(const QJsonObject& root, PeerCollector& out) {
    // One running number across accounts and vaults, so the positions shown to the user do not
    // start again in each vault.
    qsizetype index = 0;
    for (const QJsonValue& a : root.value(QLatin1String("accounts")).toArray()) {
        for (const QJsonValue& v : a.toObject().value(QLatin1String("vaults")).toArray()) {
            for (const QJsonValue& value : v.toObject().value(QLatin1String("items")).toArray()) {
                const qsizetype i = index++;
                out.countItem(itemWhere(i));
                const QJsonObject item = value.toObject();
                const QJsonObject overview = item.value(QLatin1String("overview")).toObject();
                const QJsonObject details = item.value(QLatin1String("details")).toObject();
                const QString name = text(overview.value(QLatin1String("title")));
                const QString state = text(item.value(QLatin1String("state")));
                // State is judged before the category, so an archived card is reported as archived
                // and not as a card.
                if (state == QLatin1String("archived")) {
                    out.skip(PeerSkipKind::Archived, label(name, i));
                    continue;
                }
                if (state == QLatin1String("trashed") || state == QLatin1String("deleted")) {
                    out.skip(PeerSkipKind::Trashed, label(name, i));
                    continue;
                }
                // 001 Login and 005 Password hold credentials; the others do not.
                const QString category = text(item.value(QLatin1String("categoryUuid")));
                // The codes are compared as text, leading zeros included; a numeric 1 would not
                // match "001".
                if (category != QLatin1String("001") && category != QLatin1String("005")) {
                    const PeerSkipKind kind = category == QLatin1String("003")   ? PeerSkipKind::NotesOnly
                                              : category == QLatin1String("002") ? PeerSkipKind::Card
                                              : category == QLatin1String("004") ? PeerSkipKind::Identity
                                                                                 : PeerSkipKind::OtherKind;
                    out.skip(kind, label(name, i));
                    continue;
                }
                PeerRecord r;
                r.name = name;
                r.url = text(overview.value(QLatin1String("url")));
                // The single address is preferred, and the first entry of the list fills in when
                // it is missing.
                if (r.url.isEmpty())
                    r.url = text(overview.value(QLatin1String("urls"))
                                     .toArray()
                                     .at(0)
                                     .toObject()
                                     .value(QLatin1String("url")));
                // The first tag stands for the category, as in the CSV reader; the vault's name is
                // not used.
                r.category = text(overview.value(QLatin1String("tags")).toArray().at(0));
                // A missing index reads as 0 and so means not a favourite.
                r.liked = item.value(QLatin1String("favIndex")).toDouble() > 0;
                r.created = seconds(item.value(QLatin1String("createdAt")));
                r.updated = seconds(item.value(QLatin1String("updatedAt")));
                r.notes = text(details.value(QLatin1String("notesPlain")));
                // Password items keep their secret directly in details, while logins keep it among
                // the login fields. This value is read first, so the loop below fills the password
                // only when it is empty here.
                r.password = text(details.value(QLatin1String("password")));
                for (const QJsonValue& f : details.value(QLatin1String("loginFields")).toArray()) {
                    const QJsonObject field = f.toObject();
                    const QString designation = text(field.value(QLatin1String("designation")));
                    // The first non-empty field designated as username is taken, and later ones
                    // are ignored; the password branch works the same way.
                    if (designation == QLatin1String("username") && r.account.isEmpty())
                        r.account = text(field.value(QLatin1String("value")));
                    else if (designation == QLatin1String("password") && r.password.isEmpty())
                        r.password = text(field.value(QLatin1String("value")));
                }
                QString totp;
                for (const QJsonValue& s : details.value(QLatin1String("sections")).toArray()) {
                    for (const QJsonValue& f : s.toObject().value(QLatin1String("fields")).toArray()) {
                        // A section field's value is an object whose key tells its kind. For other
                        // kinds the totp key is missing, the result is undefined and the
                        // isString() test passes over it.
                        const QJsonValue code = f.toObject()
                                                    .value(QLatin1String("value"))
                                                    .toObject()
                                                    .value(QLatin1String("totp"));
                        // Only the first non-empty code is kept, since a record takes a single
                        // one-time secret; any further ones are ignored.
                        if (totp.isEmpty() && code.isString())
                            totp = code.toString();
                    }
                }
                out.takeOneTimeSecret(r, totp, itemWhere(i));
                out.add(std::move(r), itemWhere(i));
            }
        }
    }
}
} // namespace

// Returns the root object or throws with a message that starts with what, the caller's name for
// the source.
QJsonObject JsonFormats::parse(const QByteArray& utf8, const QString& what) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError) {
        const int line = int(utf8.left(error.offset).count('\n')) + 1;
        throw LockwrenError(
            QStringLiteral("%1 第 %2 行: JSON 格式错误 (%3)").arg(what).arg(line).arg(error.errorString()));
    }
    // Valid JSON with an array at the top is refused here, because recognise and the readers work
    // on keys of a root object.
    if (!document.isObject())
        throw LockwrenError(QStringLiteral("%1 不是可识别的导出文件 (JSON 顶层不是对象)").arg(what));
    return document.object();
}

// Looks at structure only, and the order counts. The vaults test comes before the encrypted test
// because a Proton Pass file may carry that key too, and its reader deals with it.
PeerFormat JsonFormats::recognise(const QJsonObject& root) {
    if (root.value(QLatin1String("vaults")).isObject())
        return PeerFormat::ProtonPassJson;
    if (root.value(QLatin1String("accounts")).isArray())
        return PeerFormat::OnePux;
    // Presence alone decides, whatever the value, so encrypted files are recognised as well and
    // read can explain why they cannot be imported.
    if (root.contains(QLatin1String("encrypted")) || root.contains(QLatin1String("passwordProtected")))
        return PeerFormat::BitwardenJson;
    const QJsonArray items = root.value(QLatin1String("items")).toArray();
    if (root.value(QLatin1String("items")).isArray()) {
        // Enpass and Bitwarden both have a top-level items array, so the first item and the first
        // folder are examined for Enpass traits. With no items and no folders nothing points to
        // Enpass, and the file counts as Bitwarden.
        const QJsonObject first = items.at(0).toObject();
        if (first.contains(QLatin1String("template_type")) ||
            first.value(QLatin1String("category")).isString() ||
            root.value(QLatin1String("folders")).toArray().at(0).toObject().contains(QLatin1String("uuid")))
            return PeerFormat::EnpassJson;
        return PeerFormat::BitwardenJson;
    }
    return PeerFormat::Unknown;
}

// Trusts the given format without calling recognise. Every layout key the readers use is optional,
// so a root of another format may yield no items rather than an error.
void JsonFormats::read(PeerFormat format, const QJsonObject& root, PeerCollector& collector) {
    switch (format) {
    case PeerFormat::BitwardenJson:
        return readBitwarden(root, collector);
    // Both Proton Pass formats share one reader; by this point the caller must have obtained the
    // root object from the archive.
    case PeerFormat::ProtonPassJson:
    case PeerFormat::ProtonPassZip:
        return readProtonPass(root, collector);
    case PeerFormat::EnpassJson:
        return readEnpass(root, collector);
    case PeerFormat::OnePux:
        return readOnePux(root, collector);
    // Reached for Unknown and for the CSV formats.
    default:
        throw LockwrenError(QStringLiteral("所选格式不是 JSON 格式"));
    }
}
