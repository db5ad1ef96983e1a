/*
 * Builds the statement of a list load, reads its result into compact rows and expands a single row
 * into a map on demand. The column order in buildRecordQuery's SELECT is a contract with
 * readRecordRows, which reads by position. For five columns a NULL is remembered as a bit in
 * `nulls`, set while reading and turned back into a null value by toRecord.
 */
#include "pages/content/record_row.h"

#include "core/database/sqlite_connection.h"

namespace {
const QString kAll = QStringLiteral("all");

// An empty text stays a valid QVariant, so a reader of the map can tell it from NULL.
QVariant textOrNull(const QString& text, bool isNull) {
    return isNull ? QVariant() : QVariant(text);
}
} // namespace

QVariantMap RecordRow::toRecord() const {
    QVariantMap record;
    record.insert(QStringLiteral("id"), id);
    record.insert(QStringLiteral("name"), textOrNull(name, nulls & NameNull));
    record.insert(QStringLiteral("account"), textOrNull(account, nulls & AccountNull));
    record.insert(QStringLiteral("realPassword"), password);
    // There is no null bit for url, notes, password or totp_secret, so a NULL in one of them
    // reaches the map as the text it was loaded as.
    record.insert(QStringLiteral("url"), url);
    record.insert(QStringLiteral("notes"), notes);
    record.insert(QStringLiteral("category_id"), textOrNull(categoryId, nulls & CategoryNull));
    record.insert(QStringLiteral("updateTime"), textOrNull(updateTime, nulls & UpdateTimeNull));
    record.insert(QStringLiteral("createdTime"), textOrNull(createdTime, nulls & CreatedTimeNull));
    record.insert(QStringLiteral("liked"), liked);
    record.insert(QStringLiteral("pinned"), pinned);
    record.insert(QStringLiteral("sort_order"), sortOrder);
    record.insert(QStringLiteral("totp_secret"), totpSecret);
    return record;
}

RecordQuery buildRecordQuery(bool likedOnly, const QString& categoryId, const QString& search) {
    RecordQuery query;
    // The always-true "1=1" lets each later condition start with AND, whichever filters are set.
    QString where = likedOnly ? QStringLiteral("liked = 1") : QStringLiteral("1=1");
    if (categoryId != kAll) {
        where += QStringLiteral(" AND category_id = ?");
        // Arguments are bound by position and must be added in the order of their question marks.
        // Category "5" with search "ab" gives "5" followed by "%ab%" four times.
        query.args << categoryId;
    }
    if (!search.isEmpty()) {
        where += QStringLiteral(" AND (name LIKE ? OR account LIKE ? OR url LIKE ? OR notes LIKE ?)");
        const QString pattern = QLatin1Char('%') + search + QLatin1Char('%');
        query.args << pattern << pattern << pattern << pattern;
    }
    // Adding or moving a column here shifts the indices that readRecordRows uses. Rows of equal
    // pinned and sort_order come newest first.
    query.sql = QStringLiteral("SELECT id, name, account, password, url, notes, category_id, update_time, "
                               "created_time, liked, pinned, sort_order, totp_secret FROM password WHERE ") +
                where + QStringLiteral(" ORDER BY pinned DESC, sort_order ASC, update_time DESC");
    return query;
}

RecordRows readRecordRows(SqliteConnection& db, const RecordQuery& query) {
    RecordRows rows;
    db.forEachRow(query.sql, query.args, [&rows](const SqliteRow& r) {
        RecordRow row;
        // The numbers are positions in the SELECT list of buildRecordQuery, from 0 for id to 12
        // for totp_secret.
        row.id = r.text(0);
        row.name = r.text(1);
        row.account = r.text(2);
        row.password = r.text(3);
        row.url = r.text(4);
        row.notes = r.text(5);
        row.categoryId = r.text(6);
        row.updateTime = r.text(7);
        row.createdTime = r.text(8);
        // Only a stored 1 counts as liked (2, words and NULL do not).
        row.liked = r.isInteger(9) && r.integer(9) == 1;
        row.pinned = r.integer(10);
        row.sortOrder = r.integer(11);
        row.totpSecret = r.text(12);
        // Each flag is its own bit, so they combine: a NULL name and a NULL category give 1 | 4 =
        // 5.
        quint8 nulls = 0;
        if (r.isNull(1))
            nulls |= RecordRow::NameNull;
        if (r.isNull(2))
            nulls |= RecordRow::AccountNull;
        if (r.isNull(6))
            nulls |= RecordRow::CategoryNull;
        if (r.isNull(7))
            nulls |= RecordRow::UpdateTimeNull;
        if (r.isNull(8))
            nulls |= RecordRow::CreatedTimeNull;
        row.nulls = nulls;
        rows.append(std::move(row));
    });
    return rows;
}
