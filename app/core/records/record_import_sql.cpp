/*
 * Builds parameterised statements for adding and deleting password rows, leaving their execution
 * to the caller.
 */
#include "core/records/record_import_sql.h"

#include <QVariant>

SqlStatement RecordImportSql::insert(const Row& row) {
    static const QString sql = QStringLiteral(
        "INSERT OR REPLACE INTO password (account, category_id, created_time, id, liked, name, notes, "
        "password, sort_order, update_time, url, totp_secret) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?)");
    // Values are bound by position and must follow the column order. sort_order is a literal 0, so
    // 12 columns take 11 values.
    return {sql,
            {row.account, row.categoryId, row.createdTime, row.id, row.liked ? 1 : 0, row.name, row.notes,
             row.password, row.updateTime, row.url,
             row.totpSecret.isEmpty() ? QVariant() : QVariant(row.totpSecret)}};
}

SqlStatement RecordImportSql::remove(const QString& id) {
    static const QString sql = QStringLiteral("DELETE FROM password WHERE id = ?");
    // An id that is no longer present deletes nothing and is not an error in SQL.
    return {sql, {id}};
}
