/*
 * Recognises password-manager and browser CSV exports by their header row and turns the remaining
 * rows into peer records. The header becomes a name-to-position map, which recognise tests for
 * telling column combinations and read uses to pick one reader per format. A reader looks up its
 * columns once, then for each row counts the item and either skips it with a reason or fills a
 * record and hands it to the collector. Missing optional columns are carried as -1 and read as
 * empty text, so the readers need no checks of their own.
 */
#include "core/peers/csv_formats.h"

#include "base/lockwren_error.h"
#include "core/peers/peer_times.h"

#include <QHash>

namespace {
using Row = CsvReader::Row;

// Column positions by lower-case header name.
class Columns {
public:
    // Builds the map once per header. Names are trimmed and lower-cased here, so the literals
    // passed to has, find and require must be lower-case: "timePasswordChanged" is found only as
    // "timepasswordchanged".
    explicit Columns(const QStringList& header) {
        for (qsizetype i = 0; i < header.size(); ++i) {
            QString name = header.at(i).trimmed().toLower();
            // A byte order mark at the start of the text would otherwise stick to the first column
            // name and hide it from lookups.
            if (name.startsWith(QChar(0xFEFF)))
                name.remove(0, 1);
            // With duplicate header names the leftmost column wins.
            if (!m_index.contains(name))
                m_index.insert(name, int(i));
        }
    }
    bool has(const char* name) const { return m_index.contains(QLatin1String(name)); }
    // The first of the names present, or -1.
    int find(std::initializer_list<const char*> names) const {
        // The caller's order decides, not the column order: for {"url", "website"} a header
        // "website,url" yields 1, the position of "url".
        for (const char* name : names) {
            const auto it = m_index.constFind(QLatin1String(name));
            if (it != m_index.cend())
                return *it;
        }
        return -1;
    }
    // Like find, but throws when none of the names is present. The message quotes only the first
    // name, so the most usual one belongs at the front; the list must not be empty.
    int require(std::initializer_list<const char*> names) const {
        const int column = find(names);
        if (column < 0)
            throw LockwrenError(QStringLiteral("CSV 表头缺少 %1 列").arg(QLatin1String(*names.begin())));
        return column;
    }

private:
    QHash<QString, int> m_index;
};

// Absorbs both kinds of absence: column -1 from find, and rows shorter than the header. With 3
// fields in the row, column 5 gives an empty string instead of an out-of-range access.
QString at(const Row& row, int column) {
    return column >= 0 && column < row.fields.size() ? row.fields.at(column) : QString();
}

bool truthy(const QString& value) {
    const QString v = value.trimmed().toLower();
    return v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("yes");
}

// The text up to the first of the separators, trimmed.
QString firstPart(const QString& text, QStringView separators) {
    // Stops at the first character found in separators. "one, two" with "," ends at 3 and gives
    // "one"; text without a separator is returned whole, and text that begins with one gives an
    // empty string.
    qsizetype end = 0;
    while (end < text.size() && !separators.contains(text.at(end)))
        ++end;
    return text.left(end).trimmed();
}

// Uses the line recorded by the CSV reader rather than the row index, so it still matches the file
// when there are blank lines or quoted line breaks above.
QString where(const Row& row) {
    return QStringLiteral("第 %1 行").arg(row.line);
}

// Header aliases of generic browser exports.
#define URL_ALIASES "url", "website", "origin", "hostname", "login_uri"
// These lists expand inside braces both in readBrowser and in recognise, so a new alias takes
// effect for detection and for reading together.
#define USER_ALIASES "username", "user", "login", "account"
#define NOTE_ALIASES "note", "notes", "comment"

// Serves generic browser files and Firefox alike. Only the password column is mandatory; the flag
// switches on the filter for Firefox's own account entries.
void readBrowser(const CsvReader::Table& table, const Columns& c, PeerCollector& out, bool firefox) {
    const int name = c.find({"name", "title"});
    const int url = c.find({URL_ALIASES});
    const int user = c.find({USER_ALIASES});
    const int password = c.require({"password"});
    const int note = c.find({NOTE_ALIASES});
    const int created = c.find({"timecreated"});
    const int changed = c.find({"timepasswordchanged"});
    // Row 0 is the header, here and in the other readers; a table with nothing else produces no
    // items.
    for (qsizetype i = 1; i < table.rows.size(); ++i) {
        const Row& row = table.rows.at(i);
        // Counted before any decision, so skipped rows are part of the total too.
        out.countItem(where(row));
        PeerRecord r;
        r.url = at(row, url);
        // Firefox stores its sync credentials among the logins under this pseudo address; they
        // belong to no website.
        if (firefox && r.url.startsWith(QLatin1String("chrome://FirefoxAccounts"), Qt::CaseInsensitive)) {
            out.skip(PeerSkipKind::OtherKind, where(row), QStringLiteral("Firefox 账户同步记录"));
            continue;
        }
        r.name = at(row, name); // Firefox has none: the host is taken
        r.account = at(row, user);
        r.password = at(row, password);
        r.notes = at(row, note);
        r.created = PeerTimes::parse(at(row, created));
        r.updated = PeerTimes::parse(at(row, changed));
        out.add(std::move(r), where(row));
    }
}

void readKeePassXc(const CsvReader::Table& table, const Columns& c, PeerCollector& out) {
    // These four columns are the ones recognise tests for this format, so a detected file passes
    // here; they can only throw when the format was chosen by other means.
    const int group = c.require({"group"});
    const int title = c.require({"title"});
    const int user = c.require({"username"});
    const int password = c.require({"password"});
    const int url = c.find({"url"});
    const int notes = c.find({"notes"});
    const int totp = c.find({"totp"});
    const int modified = c.find({"last modified"});
    const int created = c.find({"created"});
    for (qsizetype i = 1; i < table.rows.size(); ++i) {
        const Row& row = table.rows.at(i);
        out.countItem(where(row));
        PeerRecord r;
        // The path's first element is the database's root group, whatever it is called.
        QStringList path = at(row, group).split(QLatin1Char('/'));
        // split() returns at least one element even for an empty string, so removing the first is
        // valid for a blank group too.
        path.removeFirst();
        // The CSV does not mark the recycle bin; KeePassXC names it so (in English or Chinese).
        if (!path.isEmpty() &&
            (path.first() == QLatin1String("Recycle Bin") || path.first() == QStringLiteral("回收站"))) {
            // The title names the skipped entry for the user; an untitled one is named by its
            // line.
            out.skip(PeerSkipKind::Trashed, at(row, title).isEmpty() ? where(row) : at(row, title));
            continue;
        }
        // Only the innermost group survives: "Root/Work/Mail" leaves Work and Mail and gives
        // "Mail", while "Root" alone leaves nothing and gives no category. The bin test above
        // looks at the top level, so "Root/Recycle Bin/Old" is skipped but a group of that name
        // deeper down is kept.
        r.category = path.isEmpty() ? QString() : path.last();
        r.name = at(row, title);
        r.account = at(row, user);
        r.password = at(row, password);
        r.url = at(row, url);
        r.notes = at(row, notes);
        r.updated = PeerTimes::parse(at(row, modified));
        r.created = PeerTimes::parse(at(row, created));
        // Takes the record by reference and must come before add, which is handed the record by
        // move; r is not to be used after that.
        out.takeOneTimeSecret(r, at(row, totp), where(row));
        out.add(std::move(r), where(row));
    }
}

// Column names here carry the login_ prefix, which is why the generic browser test, looking for
// plain "password", does not match such a file.
void readBitwarden(const CsvReader::Table& table, const Columns& c, PeerCollector& out) {
    const int folder = c.find({"folder"});
    const int favorite = c.find({"favorite"});
    const int type = c.find({"type"});
    const int name = c.require({"name"});
    const int notes = c.find({"notes"});
    const int uri = c.find({"login_uri"});
    const int user = c.find({"login_username"});
    const int password = c.require({"login_password"});
    const int totp = c.find({"login_totp"});
    for (qsizetype i = 1; i < table.rows.size(); ++i) {
        const Row& row = table.rows.at(i);
        out.countItem(where(row));
        const QString kind = at(row, type).trimmed().toLower();
        const QString label = at(row, name).isEmpty() ? where(row) : at(row, name);
        if (kind == QLatin1String("note")) {
            out.skip(PeerSkipKind::NotesOnly, label);
            continue;
        }
        // An empty type counts as a login, so a file without the type column is still read. Other
        // kinds are skipped with the kind itself passed along as detail.
        if (!kind.isEmpty() && kind != QLatin1String("login")) {
            out.skip(PeerSkipKind::OtherKind, label, kind);
            continue;
        }
        PeerRecord r;
        r.name = at(row, name);
        r.category = peerLastFolder(at(row, folder), QLatin1Char('/'));
        r.liked = truthy(at(row, favorite));
        r.notes = at(row, notes);
        // Several addresses are written one after another; the first is the record's.
        r.url = firstPart(at(row, uri), u",\n");
        r.account = at(row, user);
        r.password = at(row, password);
        out.takeOneTimeSecret(r, at(row, totp), where(row));
        out.add(std::move(r), where(row));
    }
}

void readLastPass(const CsvReader::Table& table, const Columns& c, PeerCollector& out) {
    // Only address and password are mandatory here. recognise also wants "grouping" and "extra",
    // but a file read as this format by explicit choice may lack them.
    const int url = c.require({"url"});
    const int user = c.find({"username"});
    const int password = c.require({"password"});
    const int totp = c.find({"totp"});
    const int extra = c.find({"extra"});
    const int name = c.find({"name"});
    const int grouping = c.find({"grouping"});
    const int fav = c.find({"fav"});
    for (qsizetype i = 1; i < table.rows.size(); ++i) {
        const Row& row = table.rows.at(i);
        out.countItem(where(row));
        // Secure notes carry this pseudo address.
        if (at(row, url).trimmed() == QLatin1String("http://sn")) {
            out.skip(PeerSkipKind::NotesOnly, at(row, name).isEmpty() ? where(row) : at(row, name));
            continue;
        }
        PeerRecord r;
        r.url = at(row, url);
        r.account = at(row, user);
        r.password = at(row, password);
        r.notes = at(row, extra);
        r.name = at(row, name);
        // Nested groups are separated by a single backslash here, not by the slash Bitwarden uses.
        r.category = peerLastFolder(at(row, grouping), QLatin1Char('\\'));
        r.liked = truthy(at(row, fav));
        out.takeOneTimeSecret(r, at(row, totp), where(row));
        out.add(std::move(r), where(row));
    }
}

void readOnePassword(const CsvReader::Table& table, const Columns& c, PeerCollector& out) {
    const int title = c.require({"title"});
    const int url = c.find({"url", "website"});
    const int user = c.find({"username"});
    const int password = c.require({"password"});
    const int otp = c.find({"otpauth"});
    const int favorite = c.find({"favorite"});
    const int archived = c.find({"archived"});
    const int tags = c.find({"tags"});
    const int notes = c.find({"notes"});
    for (qsizetype i = 1; i < table.rows.size(); ++i) {
        const Row& row = table.rows.at(i);
        out.countItem(where(row));
        // Archived entries are left out even when they hold a complete login. Without the column
        // the text is empty, which is not truthy, so the row is kept.
        if (truthy(at(row, archived))) {
            out.skip(PeerSkipKind::Archived, at(row, title).isEmpty() ? where(row) : at(row, title));
            continue;
        }
        PeerRecord r;
        r.name = at(row, title);
        r.url = at(row, url);
        r.account = at(row, user);
        r.password = at(row, password);
        r.liked = truthy(at(row, favorite));
        // No folders in 1Password: the first tag stands for one.
        r.category = firstPart(at(row, tags), u",;");
        r.notes = at(row, notes);
        out.takeOneTimeSecret(r, at(row, otp), where(row));
        out.add(std::move(r), where(row));
    }
}

void readProtonPass(const CsvReader::Table& table, const Columns& c, PeerCollector& out) {
    // Unlike in the Bitwarden reader the type is mandatory, and a row with a blank one falls
    // through to the last skip instead of passing as a login.
    const int type = c.require({"type"});
    const int name = c.require({"name"});
    const int url = c.find({"url"});
    const int email = c.find({"email"});
    const int user = c.find({"username"});
    const int password = c.require({"password"});
    const int note = c.find({"note"});
    const int totp = c.find({"totp"});
    const int created = c.find({"createtime"});
    const int modified = c.find({"modifytime"});
    const int vault = c.find({"vault"});
    for (qsizetype i = 1; i < table.rows.size(); ++i) {
        const Row& row = table.rows.at(i);
        out.countItem(where(row));
        // Lower-casing lets "creditCard" match the literal "creditcard" below.
        const QString kind = at(row, type).trimmed().toLower();
        const QString label = at(row, name).isEmpty() ? where(row) : at(row, name);
        if (kind == QLatin1String("note")) {
            out.skip(PeerSkipKind::NotesOnly, label);
            continue;
        }
        if (kind == QLatin1String("creditcard")) {
            out.skip(PeerSkipKind::Card, label);
            continue;
        }
        if (kind == QLatin1String("identity")) {
            out.skip(PeerSkipKind::Identity, label);
            continue;
        }
        if (kind != QLatin1String("login")) {
            out.skip(PeerSkipKind::OtherKind, label, kind);
            continue;
        }
        PeerRecord r;
        r.name = at(row, name);
        // Several addresses are written one after another; the first is the record's.
        r.url = firstPart(at(row, url), u",\n");
        // The user name is preferred and the e-mail address fills in when it is blank; when both
        // are present the e-mail address is not carried over.
        r.account = at(row, user).isEmpty() ? at(row, email) : at(row, user);
        r.password = at(row, password);
        r.notes = at(row, note);
        r.created = PeerTimes::parse(at(row, created));
        r.updated = PeerTimes::parse(at(row, modified));
        r.category = at(row, vault);
        out.takeOneTimeSecret(r, at(row, totp), where(row));
        out.add(std::move(r), where(row));
    }
}
} // namespace

// The order of the tests matters: specific layouts come first because many also satisfy the
// generic one at the end. A header "url,username,password,totp,extra,name,grouping,fav" has a
// password and an address and would pass as a browser file if the LastPass test did not come
// before it.
PeerFormat CsvFormats::recognise(const QStringList& header) {
    const Columns c(header);
    if (c.has("login_password") && c.has("name"))
        return PeerFormat::BitwardenCsv;
    if (c.has("group") && c.has("title") && c.has("username") && c.has("password"))
        return PeerFormat::KeePassXcCsv;
    if (c.has("grouping") && c.has("extra") && c.has("url") && c.has("password"))
        return PeerFormat::LastPassCsv;
    // Title and password are too common to decide alone, so one of two further telling columns is
    // needed.
    if (c.has("title") && c.has("password") && (c.has("otpauth") || c.has("archived")))
        return PeerFormat::OnePasswordCsv;
    if (c.has("vault") && c.has("type") && c.has("name") && c.has("password"))
        return PeerFormat::ProtonPassCsv;
    // Any one of these extra columns marks Firefox; without them the same file would drop to the
    // browser format and lose the account-entry filter.
    if (c.has("password") &&
        (c.has("httprealm") || c.has("formactionorigin") || c.has("timepasswordchanged")))
        return PeerFormat::FirefoxCsv;
    // Last resort: a password column plus some address or user column. A header with a password
    // column alone stays Unknown.
    if (c.has("password") && (c.find({URL_ALIASES}) >= 0 || c.find({USER_ALIASES}) >= 0))
        return PeerFormat::BrowserCsv;
    return PeerFormat::Unknown;
}

// The format is taken as given and not compared with the header; a mismatch shows up only when a
// reader requires a column that is absent. That happens before the first row is counted, so the
// collector is still untouched.
void CsvFormats::read(PeerFormat format, const CsvReader::Table& table, PeerCollector& collector) {
    // Must precede first(), which is not allowed on an empty list.
    if (table.rows.isEmpty())
        throw LockwrenError(QStringLiteral("CSV 文件是空的"));
    const Columns columns(table.rows.first().fields);
    switch (format) {
    case PeerFormat::BrowserCsv:
        return readBrowser(table, columns, collector, false);
    case PeerFormat::FirefoxCsv:
        return readBrowser(table, columns, collector, true);
    case PeerFormat::KeePassXcCsv:
        return readKeePassXc(table, columns, collector);
    case PeerFormat::BitwardenCsv:
        return readBitwarden(table, columns, collector);
    case PeerFormat::LastPassCsv:
        return readLastPass(table, columns, collector);
    case PeerFormat::OnePasswordCsv:
        return readOnePassword(table, columns, collector);
    case PeerFormat::ProtonPassCsv:
        return readProtonPass(table, columns, collector);
    // Reached for Unknown and for formats that are not CSV.
    default:
        throw LockwrenError(QStringLiteral("所选格式不是 CSV 格式"));
    }
}
