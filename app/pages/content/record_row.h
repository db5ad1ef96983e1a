#pragma once

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

class SqliteConnection;

// One record of a list as the page holds it: the stored texts, no maps. A view of 100,000 records
// keeps about a tenth of the memory the same rows take as maps.
struct RecordRow {
    enum NullColumn : quint8 {
        NameNull = 1,
        AccountNull = 2,
        CategoryNull = 4,
        UpdateTimeNull = 8,
        CreatedTimeNull = 16,
    };

    QString id;
    QString name;
    QString account;
    QString password; // the stored (encrypted) text
    QString url;
    QString notes;
    QString categoryId;
    QString updateTime;
    QString createdTime;
    QString totpSecret; // the stored (encrypted) text
    qint64 pinned = 0;
    qint64 sortOrder = 0;
    bool liked = false;
    quint8 nulls = 0;

    // The in-memory record map: id, name, account, realPassword (stored text), url, notes,
    // category_id, updateTime, createdTime, liked, pinned, sort_order, totp_secret.
    QVariantMap toRecord() const;
};

using RecordRows = QList<RecordRow>;

// The statement of one list load.
struct RecordQuery {
    QString sql;
    QVariantList args;
    bool operator==(const RecordQuery& other) const = default;
};

// Filters: only liked records, one category ("all" for every one), a search text matched anywhere
// in name, account, address or notes. "%" and "_" in the search text stay wildcards.
RecordQuery buildRecordQuery(bool likedOnly, const QString& categoryId, const QString& search);

// Runs the query on the database thread and turns each row into a RecordRow there. Columns with
// NULL or values of an unexpected type load as the neutral value.
RecordRows readRecordRows(SqliteConnection& db, const RecordQuery& query);
