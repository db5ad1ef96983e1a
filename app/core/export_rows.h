#pragma once

#include "core/database/db_helper.h"
#include "core/spreadsheet_exchange.h"

#include <QByteArray>
#include <QHash>
#include <QList>

// Turns stored records into export rows: columns A to H in UTF-8, the password decrypted under key
// (written as stored when it cannot be), the category's name from categoryNames (id to name) or
// "未分类". A large export is cut into pieces decrypted side by side, each with its own cipher
// context; rows keep the records' order. progress hears the count of rows done now and then, from
// the user-interface thread.
namespace ExportRows {
SpreadsheetExchange::ExportTable build(const QList<DBHelper::ExportRecord>& records,
                                       const QHash<QByteArray, QByteArray>& categoryNames,
                                       const QByteArray& key, const SpreadsheetExchange::Progress& progress);
} // namespace ExportRows
