/*
 * Builds the SQL behind the record lists, reads its result rows into compact RecordRow values and
 * turns those values into record maps. One column list serves both the list statement and the
 * single-record statement, so readRow() can fill the list part of either. The order is kept twice:
 * as SQL in kListOrder and as C++ in listOrderLess(), which places a row in a loaded list without
 * a new query. A change to one has to be made in the other, or inserted rows land where a reload
 * would not put them.
 */
#include "core/records/record_row.h"

#include "core/database/sqlite_connection.h"

#include <cstring>

namespace {
const QString kAll = QStringLiteral("all");
// The columns a list row holds, in this order; readRow() reads them from column `first` on.
const QString kRowColumns =
    QStringLiteral("id, name, account, url, liked, pinned, sort_order, update_time, rowid");
// The list columns take indices 0 to 8, so password is at 9 and totp_secret at 14. A column added
// to kRowColumns must raise this number too, or each stored field is read from its neighbour.
constexpr int kStoredFrom = 9; // the first column after kRowColumns
// The closing rowid leaves no two rows tied, so repeated loads agree. buildRecordQueryForId()
// searches for this exact text, so it has to stay the tail of the statement.
const QString kListOrder =
    QStringLiteral(" ORDER BY pinned DESC, sort_order ASC, update_time DESC, rowid ASC");

// An invalid QVariant stands for SQL NULL, which lets a reader of the map tell NULL from an empty
// text.
QVariant textOrNull(const QString& text, bool isNull) {
    return isNull ? QVariant() : QVariant(text);
}

RecordRow readRow(const SqliteRow& r) {
    RecordRow row;
    row.setTextsUtf8(r.utf8(0), r.utf8(1), r.utf8(2), r.utf8(3), r.utf8(7));
    // Only a stored 1 counts as liked (2, words and NULL do not).
    row.liked = r.isInteger(4) && r.integer(4) == 1;
    row.pinned = r.integer(5);
    row.sortOrder = r.integer(6);
    row.rowid = r.integer(8);
    // A NULL number reads as a plain value and a NULL text takes no bytes in the block, so these
    // bits alone keep the difference. The id and url have no bit: NULL there looks like an empty
    // text.
    quint8 nulls = 0;
    if (r.isNull(1))
        nulls |= RecordRow::NameNull;
    if (r.isNull(2))
        nulls |= RecordRow::AccountNull;
    if (r.isNull(5))
        nulls |= RecordRow::PinnedNull;
    if (r.isNull(6))
        nulls |= RecordRow::SortOrderNull;
    if (r.isNull(7))
        nulls |= RecordRow::UpdateTimeTextNull;
    row.nulls = nulls;
    return row;
}

// Without a stored record, the three nullable columns a list row lacks are marked NULL rather than
// passed off as empty. A row with just NameNull (1) gets 1 + 4 + 8 + 16 = 29.
QVariantMap rowRecord(const RecordRow& row, const StoredRecord* stored) {
    const quint8 nulls =
        row.nulls |
        (stored ? 0 : RecordRow::CategoryNull | RecordRow::UpdateTimeNull | RecordRow::CreatedTimeNull);
    QVariantMap record;
    record.insert(QStringLiteral("id"), row.id());
    record.insert(QStringLiteral("name"), textOrNull(row.name(), nulls & RecordRow::NameNull));
    record.insert(QStringLiteral("account"), textOrNull(row.account(), nulls & RecordRow::AccountNull));
    record.insert(QStringLiteral("realPassword"), stored ? stored->password : QString());
    record.insert(QStringLiteral("url"), row.url());
    record.insert(QStringLiteral("notes"), stored ? stored->notes : QString());
    record.insert(QStringLiteral("category_id"),
                  textOrNull(stored ? stored->categoryId : QString(), nulls & RecordRow::CategoryNull));
    record.insert(QStringLiteral("updateTime"),
                  textOrNull(stored ? stored->updateTime : QString(), nulls & RecordRow::UpdateTimeNull));
    record.insert(QStringLiteral("createdTime"),
                  textOrNull(stored ? stored->createdTime : QString(), nulls & RecordRow::CreatedTimeNull));
    record.insert(QStringLiteral("liked"), row.liked);
    record.insert(QStringLiteral("pinned"), row.pinned);
    record.insert(QStringLiteral("sort_order"), row.sortOrder);
    record.insert(QStringLiteral("totp_secret"), stored ? stored->totpSecret : QString());
    return record;
}
} // namespace

QVariantMap RecordRow::toRecord() const {
    return rowRecord(*this, nullptr);
}

RecordRow::RecordRow(const QString& id, const QString& name, const QString& account, const QString& url) {
    setTextsUtf8(id.toUtf8(), name.toUtf8(), account.toUtf8(), url.toUtf8());
}

// The four offsets mark where one text ends and the next begins, in bytes. With id "a1", name
// "Mail", an empty account and url "x.io" they become 2, 6, 6 and 10; account() sees 6 to 6 and is
// empty, and update_time runs from 10 to the end. The new block is complete before it replaces
// m_texts, so the arguments may be views into this same row.
void RecordRow::setTextsUtf8(QByteArrayView id, QByteArrayView name, QByteArrayView account,
                             QByteArrayView url, QByteArrayView updateTime) {
    // Sized once: a row's block never grows afterwards.
    QByteArray texts(id.size() + name.size() + account.size() + url.size() + updateTime.size(),
                     Qt::Uninitialized);
    char* out = texts.data();
    // The order here must match the offsets below. Empty parts are skipped because memcpy must not
    // be given a null pointer, even for zero bytes.
    for (QByteArrayView part : {id, name, account, url, updateTime}) {
        if (!part.isEmpty())
            std::memcpy(out, part.data(), size_t(part.size()));
        out += part.size();
    }
    m_texts = std::move(texts);
    m_nameAt = qint32(id.size());
    m_accountAt = m_nameAt + qint32(name.size());
    m_urlAt = m_accountAt + qint32(account.size());
    m_updateAt = m_urlAt + qint32(url.size());
}

QString RecordRow::text(int from, int to) const {
    // Never a null string: a stored text, even an empty one, is a value.
    if (from >= to)
        return QStringLiteral("");
    return QString::fromUtf8(QByteArrayView(m_texts).sliced(from, to - from));
}

QVariantMap StoredRecord::toRecord() const {
    return rowRecord(row, this);
}

RecordQuery buildRecordQuery(bool likedOnly, const QString& categoryId, const QString& search) {
    RecordQuery query;
    // The neutral 1=1 lets each later filter be appended with a leading AND. Every added
    // placeholder needs its argument appended in the same order.
    QString where = likedOnly ? QStringLiteral("liked = 1") : QStringLiteral("1=1");
    if (categoryId != kAll) {
        where += QStringLiteral(" AND category_id = ?");
        query.args << categoryId;
    }
    // The parentheses keep the ORs together, so the other filters apply to all four matches. A
    // search for "mail" binds "%mail%" four times.
    if (!search.isEmpty()) {
        where += QStringLiteral(" AND (name LIKE ? OR account LIKE ? OR url LIKE ? OR notes LIKE ?)");
        const QString pattern = QLatin1Char('%') + search + QLatin1Char('%');
        query.args << pattern << pattern << pattern << pattern;
    }
    query.sql = QStringLiteral("SELECT ") + kRowColumns + QStringLiteral(" FROM password WHERE ") + where +
                kListOrder;
    return query;
}

RecordQuery buildRecordQueryForId(bool likedOnly, const QString& categoryId, const QString& search,
                                  const QString& id) {
    RecordQuery query = buildRecordQuery(likedOnly, categoryId, search);
    // Swapping the order clause for a condition works because that clause ends the statement,
    // directly after the filters. The id is therefore the last placeholder and its argument goes
    // last.
    query.sql.replace(kListOrder, QStringLiteral(" AND id = ?"));
    query.args << id;
    return query;
}

// Compares key by key and moves on only when a key ties. Equal rows give false both ways, the
// strict ordering std::upper_bound relies on. For pinned the order is 1, 0, NULL; for sort_order
// it is NULL, 0, 1.
bool listOrderLess(const RecordRow& a, const RecordRow& b) {
    // SQLite sorts NULL below every number: last under DESC, first under ASC.
    const bool aPinnedNull = a.nulls & RecordRow::PinnedNull;
    const bool bPinnedNull = b.nulls & RecordRow::PinnedNull;
    if (aPinnedNull != bPinnedNull)
        return bPinnedNull;
    if (!aPinnedNull && a.pinned != b.pinned)
        return a.pinned > b.pinned;
    const bool aOrderNull = a.nulls & RecordRow::SortOrderNull;
    const bool bOrderNull = b.nulls & RecordRow::SortOrderNull;
    if (aOrderNull != bOrderNull)
        return aOrderNull;
    if (!aOrderNull && a.sortOrder != b.sortOrder)
        return a.sortOrder < b.sortOrder;
    const bool aTimeNull = a.nulls & RecordRow::UpdateTimeTextNull;
    const bool bTimeNull = b.nulls & RecordRow::UpdateTimeTextNull;
    if (aTimeNull != bTimeNull)
        return bTimeNull;
    if (!aTimeNull) {
        const int byTime = a.updateTimeUtf8().compare(b.updateTimeUtf8());
        if (byTime != 0)
            return byTime > 0;
    }
    return a.rowid < b.rowid;
}

std::optional<RecordRows> readRecordRows(SqliteConnection& db, const RecordQuery& query,
                                         const std::function<bool()>& cancelled) {
    RecordRows rows;
    const bool complete = db.forEachRow(
        query.sql, query.args, [&rows](const SqliteRow& r) { rows.append(readRow(r)); }, cancelled);
    // A stopped read drops the rows gathered so far, so a partial list cannot be mistaken for a
    // full one.
    if (!complete)
        return std::nullopt;
    return rows;
}

RecordRows readRecordRows(SqliteConnection& db, const RecordQuery& query) {
    // The empty function gives the read nothing that could cancel it, which is why the result is
    // dereferenced without a check.
    return *readRecordRows(db, query, {});
}

std::optional<StoredRecord> readStoredRecord(SqliteConnection& db, const QString& id) {
    std::optional<StoredRecord> found;
    const QString sql =
        QStringLiteral("SELECT ") + kRowColumns +
        QStringLiteral(", password, notes, category_id, update_time, created_time, totp_secret "
                       "FROM password WHERE id = ?");
    db.forEachRow(sql, {id}, [&found](const SqliteRow& r) {
        StoredRecord record;
        record.row = readRow(r);
        const int c = kStoredFrom;
        record.password = r.text(c);
        record.notes = r.text(c + 1);
        record.categoryId = r.text(c + 2);
        record.updateTime = r.text(c + 3);
        record.createdTime = r.text(c + 4);
        record.totpSecret = r.text(c + 5);
        if (r.isNull(c + 2))
            record.row.nulls |= RecordRow::CategoryNull;
        // The row's own flag for update_time (UpdateTimeTextNull) is already set by readRow() and
        // serves ordering; this one serves the record map.
        if (r.isNull(c + 3))
            record.row.nulls |= RecordRow::UpdateTimeNull;
        if (r.isNull(c + 4))
            record.row.nulls |= RecordRow::CreatedTimeNull;
        found = std::move(record);
    });
    return found;
}
