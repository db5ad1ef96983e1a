#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

class SqliteConnection;

// A deleted record's row exactly as it was stored: every column with its storage class and, for
// texts, the very bytes (malformed UTF-8 included), and its rowid (the list's last order key). It
// holds the sealed texts only, never a plain password.
struct RemovedRecord {
    struct Column {
        QString name;
        QVariant value;  // null, qint64, double, QByteArray (a blob)
        QByteArray text; // the stored bytes, when the value is a text
        bool isText = false;
    };
    QString id;
    qint64 rowid = 0;
    QList<Column> columns;

    bool isEmpty() const { return columns.isEmpty(); }
};

namespace RemovedRecords {
// Reads the whole row of id and deletes it, in one step of the database thread: an empty result
// (nothing deleted) when there is no such record.
RemovedRecord take(SqliteConnection& db, const QString& id);
// Stores the row again as it was, under its old rowid when that is still free. Fails, writing
// nothing, when a record with its id exists.
void putBack(SqliteConnection& db, const RemovedRecord& record);
} // namespace RemovedRecords
