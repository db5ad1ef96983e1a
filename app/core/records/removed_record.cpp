#include "core/records/removed_record.h"

#include "base/lockwren_error.h"
#include "core/database/sqlite_connection.h"

#include <QStringList>

namespace {
// Column names come from the table's own description; quoted, they are safe in the SQL text.
QString quoted(const QString& name) {
    QString inner = name;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QStringList columnNames(SqliteConnection& db) {
    QStringList names;
    db.forEachRow(QStringLiteral("SELECT name FROM pragma_table_info('password') ORDER BY cid"), {},
                  [&names](const SqliteRow& row) { names << row.text(0); });
    return names;
}

bool exists(SqliteConnection& db, const QString& where, const QVariant& value) {
    bool found = false;
    db.forEachRow(QStringLiteral("SELECT 1 FROM password WHERE ") + where + QStringLiteral(" = ?"), {value},
                  [&found](const SqliteRow&) { found = true; });
    return found;
}
} // namespace

RemovedRecord RemovedRecords::take(SqliteConnection& db, const QString& id) {
    const QStringList names = columnNames(db);
    // Each column with its storage class, so a value comes back in the class it was stored in.
    QString sql = QStringLiteral("SELECT rowid");
    for (const QString& name : names)
        sql += QStringLiteral(", typeof(%1), %1").arg(quoted(name));
    sql += QStringLiteral(" FROM password WHERE id = ?");
    RemovedRecord record;
    db.forEachRow(sql, {id}, [&](const SqliteRow& row) {
        record.id = id;
        record.rowid = row.integer(0);
        for (int i = 0; i < names.size(); ++i) {
            const int at = 1 + 2 * i;
            const QString type = row.text(at);
            RemovedRecord::Column column;
            column.name = names[i];
            if (type == QLatin1String("integer")) {
                column.value = row.integer(at + 1);
            } else if (type == QLatin1String("real")) {
                column.value = row.real(at + 1);
            } else if (type == QLatin1String("text")) {
                // The bytes as stored: a QString would mend malformed UTF-8.
                column.text = row.utf8(at + 1).toByteArray();
                column.isText = true;
            } else if (type == QLatin1String("blob")) {
                column.value = row.utf8(at + 1).toByteArray();
            }
            record.columns.append(column);
        }
    });
    if (!record.isEmpty())
        db.execute(QStringLiteral("DELETE FROM password WHERE id = ?"), {id});
    return record;
}

void RemovedRecords::putBack(SqliteConnection& db, const RemovedRecord& record) {
    if (record.isEmpty())
        return;
    if (exists(db, QStringLiteral("id"), record.id))
        throw LockwrenError(QStringLiteral("已有同一编号的记录"));
    // The old rowid keeps the record's place among equals in the list; a record added since may
    // have taken it.
    const bool keepRowid = !exists(db, QStringLiteral("rowid"), record.rowid);
    QStringList names;
    QStringList values;
    QVariantList args;
    if (keepRowid) {
        names << QStringLiteral("rowid");
        values << QStringLiteral("?");
        args << record.rowid;
    }
    for (const RemovedRecord::Column& column : record.columns) {
        names << quoted(column.name);
        if (column.isText) {
            // Bound as bytes and read as text: the stored bytes come back unchanged.
            values << QStringLiteral("CAST(? AS TEXT)");
            args << column.text;
        } else {
            values << QStringLiteral("?");
            args << column.value;
        }
    }
    db.execute(QStringLiteral("INSERT INTO password (%1) VALUES (%2)")
                   .arg(names.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))),
               args);
}
