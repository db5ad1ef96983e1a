#pragma once

#include "core/database/db_helper.h"
#include "core/spreadsheet_exchange.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <atomic>
#include <memory>

class BulkKey;

// Turns stored records into export rows: columns A to H in UTF-8, the password decrypted (written as
// stored when it cannot be), the category's name or "未分类". Blocks of records are turned into rows
// side by side, on worker threads, while the rest are still being read.
namespace ExportRows {
// What every block of one export shares. key may be null when the vault had no password.
struct Context {
    QHash<QByteArray, QByteArray> categoryNames; // id to name
    std::shared_ptr<const BulkKey> key;
    SpreadsheetExchange::Progress progress;
    std::atomic<int> done{0};
    std::shared_ptr<int> shown = std::make_shared<int>(0); // user-interface thread only
};

struct Piece {
    QList<QByteArrayList> rows; // one per record, in the records' order
    int undecryptable = 0;
    bool needsKey = false; // a record holds a password but there is no key: no rows were made
};

// Reports the rows done to the context's progress now and then, from the user-interface thread.
Piece build(const QList<DBHelper::ExportRecord>& records, Context& context);

// The pieces' rows one after the other.
SpreadsheetExchange::ExportTable join(QList<Piece> pieces);
} // namespace ExportRows
