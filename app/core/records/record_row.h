#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

class SqliteConnection;

// One record of a list as the page holds it: only what the list, its delegate and the page's rules
// (selection, pin, favourite, reorder) need. The secrets, notes and timestamps are read for one
// record at a time (StoredRecord), so a view of 100,000 records stays small. The four texts live in
// one UTF-8 block (SQLite's own form, so a load converts nothing), one allocation per row; they are
// turned into QStrings only when asked for (the rows on screen, the selected one).
struct RecordRow {
    enum NullColumn : quint8 {
        NameNull = 1,
        AccountNull = 2,
        CategoryNull = 4,
        UpdateTimeNull = 8,
        CreatedTimeNull = 16,
        PinnedNull = 32,
        SortOrderNull = 64,
        UpdateTimeTextNull = 128, // the list's own copy of update_time, kept for ordering
    };

    qint64 pinned = 0;
    qint64 sortOrder = 0;
    qint64 rowid = 0; // SQLite's rowid: the last key of the list's order
    bool liked = false;
    quint8 nulls = 0;

    RecordRow() = default;
    RecordRow(const QString& id, const QString& name, const QString& account, const QString& url);

    QString id() const { return text(0, m_nameAt); }
    QString name() const { return text(m_nameAt, m_accountAt); }
    QString account() const { return text(m_accountAt, m_urlAt); }
    QString url() const { return text(m_urlAt, m_updateAt); }
    bool hasUrl() const { return m_urlAt < m_updateAt; }
    // update_time as stored, in UTF-8: the list's order compares it as SQLite does (bytewise).
    QByteArrayView updateTimeUtf8() const { return QByteArrayView(m_texts).sliced(m_updateAt); }
    // The id in UTF-8, to compare against many rows without converting each.
    QByteArrayView idUtf8() const { return QByteArrayView(m_texts).first(m_nameAt); }
    void setTextsUtf8(QByteArrayView id, QByteArrayView name, QByteArrayView account, QByteArrayView url,
                      QByteArrayView updateTime = {});

    // The in-memory record map with what a list row knows; the columns it does not hold are empty.
    QVariantMap toRecord() const;

private:
    QString text(int from, int to) const;

    QByteArray m_texts; // id, name, account, url and update_time, one after another
    qint32 m_nameAt = 0;
    qint32 m_accountAt = 0;
    qint32 m_urlAt = 0;
    qint32 m_updateAt = 0;
};

// Its members are all relocatable, so a growing list moves rows with one memory copy.
Q_DECLARE_TYPEINFO(RecordRow, Q_RELOCATABLE_TYPE);

using RecordRows = QList<RecordRow>;

// Every column of one record the page carries.
struct StoredRecord {
    RecordRow row;
    QString password; // the stored (encrypted) text
    QString notes;
    QString categoryId;
    QString updateTime;
    QString createdTime;
    QString totpSecret; // the stored (encrypted) text

    // The in-memory record map: id, name, account, realPassword (stored text), url, notes,
    // category_id, updateTime, createdTime, liked, pinned, sort_order, totp_secret.
    QVariantMap toRecord() const;
};

// The statement of one list load.
struct RecordQuery {
    QString sql;
    QVariantList args;
    bool operator==(const RecordQuery& other) const = default;
};

// Filters: only liked records, one category ("all" for every one), a search text matched anywhere
// in name, account, address or notes. "%" and "_" in the search text stay wildcards.
RecordQuery buildRecordQuery(bool likedOnly, const QString& categoryId, const QString& search);
// The same list's statement for one record: a row only when the list's filter admits that record.
RecordQuery buildRecordQueryForId(bool likedOnly, const QString& categoryId, const QString& search,
                                  const QString& id);

// Whether a comes before b in the list's order: pinned first, then sort_order ascending, then the
// latest update_time, then rowid (NULLs where SQLite puts them).
bool listOrderLess(const RecordRow& a, const RecordRow& b);

// Runs the query on the database thread and turns each row into a RecordRow there. Columns with
// NULL or values of an unexpected type load as the neutral value. With cancelled given, the read
// stops early (none) once it answers true.
std::optional<RecordRows> readRecordRows(SqliteConnection& db, const RecordQuery& query,
                                         const std::function<bool()>& cancelled);
RecordRows readRecordRows(SqliteConnection& db, const RecordQuery& query);

// Every column of the record with this id, or none when there is no such record (database thread).
std::optional<StoredRecord> readStoredRecord(SqliteConnection& db, const QString& id);
