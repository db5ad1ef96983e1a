#pragma once

#include "core/database/sqlite_connection.h"

#include <QString>

// The statements of bulk imports and of taking an import back, for RecordStore::writeBatch. Pure
// functions: safe on any thread, so batches are built off the user-interface thread.
namespace RecordImportSql {
// One imported record with its secrets already sealed. sort_order is 0; an empty one-time secret
// stores NULL, as a record never bound to one.
struct Row {
    QString id, name, account, password, url, notes, categoryId, createdTime, updateTime;
    bool liked = false;
    QString totpSecret;
};

SqlStatement insert(const Row& row);
SqlStatement remove(const QString& id);
} // namespace RecordImportSql
