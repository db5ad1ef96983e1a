#include "core/export_rows.h"

#include "utils/crypto_util.h"
#include "utils/off_thread.h"

#include <QThread>
#include <QtConcurrent>

#include <atomic>
#include <memory>
#include <optional>

namespace {
constexpr int kProgressEvery = 250;
constexpr qsizetype kMinRowsPerPiece = 2000; // below this a thread of its own costs more than it saves

struct Piece {
    qsizetype begin = 0;
    qsizetype end = 0;
    QList<QByteArrayList> rows;
    int undecryptable = 0;
};
} // namespace

SpreadsheetExchange::ExportTable ExportRows::build(const QList<DBHelper::ExportRecord>& records,
                                                   const QHash<QByteArray, QByteArray>& categoryNames,
                                                   const QByteArray& key,
                                                   const SpreadsheetExchange::Progress& progress) {
    const QByteArray uncategorised = SpreadsheetExchange::kUncategorised.toUtf8();
    std::atomic<int> done{0};
    // Pieces report side by side and their reports may arrive out of turn: only a higher count shows.
    auto shown = std::make_shared<int>(0); // touched on the user-interface thread only
    auto fill = [&](Piece& piece) {
        std::optional<FieldOpener> opener;
        piece.rows.reserve(piece.end - piece.begin);
        for (qsizetype i = piece.begin; i < piece.end; ++i) {
            const DBHelper::ExportRecord& record = records.at(i);
            QByteArray password = record.password;
            if (!password.isEmpty()) {
                if (!opener)
                    opener.emplace(key);
                try {
                    password = opener->decryptUtf8(password);
                } catch (const std::exception&) {
                    ++piece.undecryptable; // written as stored
                }
            }
            piece.rows << QByteArrayList{
                record.name,        record.account,   password,
                record.url,         record.notes,     categoryNames.value(record.categoryId, uncategorised),
                record.createdTime, record.updateTime};
            const int count = ++done;
            if (progress && count % kProgressEvery == 0) {
                OffThread::toUiThread([progress, shown, count] {
                    if (count > *shown) {
                        *shown = count;
                        progress(count);
                    }
                });
            }
        }
    };

    const qsizetype cores = qMax(1, QThread::idealThreadCount());
    const qsizetype pieceCount = qBound<qsizetype>(1, records.size() / kMinRowsPerPiece, cores);
    QList<Piece> pieces(pieceCount);
    for (qsizetype p = 0; p < pieceCount; ++p) {
        pieces[p].begin = records.size() * p / pieceCount;
        pieces[p].end = records.size() * (p + 1) / pieceCount;
    }
    if (pieceCount == 1)
        fill(pieces.first());
    else
        QtConcurrent::blockingMap(pieces, fill);

    SpreadsheetExchange::ExportTable table;
    table.rows.reserve(records.size());
    for (Piece& piece : pieces) {
        table.rows.append(std::move(piece.rows));
        table.undecryptable += piece.undecryptable;
    }
    return table;
}
