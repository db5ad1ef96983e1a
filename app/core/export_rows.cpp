/*
 * Builds export rows from blocks of records and joins the finished blocks into one table. Blocks
 * share a Context, whose atomic counter numbers the finished records across threads, while each
 * Piece belongs to its own call.
 */
#include "core/export_rows.h"

#include "utils/bulk_key.h"
#include "utils/crypto_util.h"
#include "utils/off_thread.h"

#include <algorithm>
#include <optional>

namespace {
constexpr int kProgressEvery = 250;

// The posted function holds its own copies of progress and shown, so it can still run after the
// context is gone. With 600 records, counts 250 and 500 are posted.
void reportProgress(ExportRows::Context& context, int count) {
    if (!context.progress || count % kProgressEvery != 0)
        return;
    // Blocks report side by side and their reports may arrive out of turn: only a higher count shows.
    OffThread::toUiThread([progress = context.progress, shown = context.shown, count] {
        if (count > *shown) {
            *shown = count;
            progress(count);
        }
    });
}
} // namespace

ExportRows::Piece ExportRows::build(const QList<DBHelper::ExportRecord>& records, Context& context) {
    Piece piece;
    const bool anyPassword =
        std::any_of(records.cbegin(), records.cend(),
                    [](const DBHelper::ExportRecord& r) { return !r.password.isEmpty(); });
    // Checked before any row is made, so the opener below can rely on the key.
    if (anyPassword && !context.key) {
        piece.needsKey = true;
        return piece;
    }
    static const QByteArray uncategorised = SpreadsheetExchange::kUncategorised.toUtf8();
    std::optional<FieldOpener> opener; // one cipher context for the block
    if (anyPassword)
        opener.emplace(context.key->bytes());
    piece.rows.reserve(records.size());
    for (const DBHelper::ExportRecord& record : records) {
        QByteArray password = record.password;
        if (!password.isEmpty()) {
            try {
                // If this throws, password keeps the stored bytes, and the record still gets its
                // row.
                password = opener->decryptUtf8(password);
            } catch (const std::exception&) {
                ++piece.undecryptable; // written as stored
            }
        }
        piece.rows << QByteArrayList{
            record.name,        record.account,
            password,           record.url,
            record.notes,       context.categoryNames.value(record.categoryId, uncategorised),
            record.createdTime, record.updateTime};
        // The atomic increment gives each record its own number, so no multiple of the interval is
        // hit twice.
        reportProgress(context, ++context.done);
    }
    return piece;
}

// needsKey is not carried into the table, so look at it before joining. Output order is the order
// of pieces.
SpreadsheetExchange::ExportTable ExportRows::join(QList<Piece> pieces) {
    SpreadsheetExchange::ExportTable table;
    qsizetype rows = 0;
    for (const Piece& piece : pieces)
        rows += piece.rows.size();
    table.rows.reserve(rows);
    for (Piece& piece : pieces) {
        table.rows.append(std::move(piece.rows));
        table.undecryptable += piece.undecryptable;
    }
    return table;
}
