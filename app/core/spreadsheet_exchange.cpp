#include "core/spreadsheet_exchange.h"

#include "base/clock.h"
#include "base/console.h"
#include "core/backup/vault_backups.h"
#include "core/category_provider.h"
#include "core/database/db_helper.h"
#include "core/export_rows.h"
#include "core/records/record_import_sql.h"
#include "core/records/record_store.h"
#include "core/xlsx/xlsx_reader.h"
#include "core/xlsx/xlsx_writer.h"
#include "utils/bulk_key.h"
#include "utils/crypto_util.h"
#include "utils/off_thread.h"
#include "utils/secure_random.h"

#include <QSet>
#include <QtConcurrent>

#include <memory>
#include <optional>

namespace {
constexpr int kImportColumns = 6;               // A to F
constexpr qint64 kCategoryIcon = 59530;         // E88A, the icon of the default category "其他"
constexpr qint64 kCategoryColor = 4288585374LL; // FF9E9E9E, its opaque grey
constexpr int kFirstImportBatchRows = 250;

QString text(const QVariantMap& row, const char* key) {
    return row.value(QString::fromLatin1(key)).toString();
}

// What the import has decided so far. Only one batch job at a time touches it.
struct ImportPlan {
    QHash<QString, QString> categoryIdByName;
    QSet<QString> usedCategoryIds;
    QSet<QString> usedPasswordIds;
    int queued = 0;
    bool categoryCreated = false;
    // The local time text of the last second seen: formatting it for every row costs more than the
    // rest of the row together.
    qint64 timestampSecond = -1;
    QString timestamp;
};

// One item of the import in workbook order: a worksheet's console line or a row to store.
struct ImportItem {
    QString sheetLine;
    XlsxRow row;
};

struct PreparedBatch {
    QList<SqlStatement> statements;
    QList<qsizetype> rowEnds; // for each row, the end of its statements (its categories, then its record)
    QStringList ids;          // for each row, the id of its record
    int rows() const { return int(rowEnds.size()); }
};

// Turns rows into records with their ids, categories and encrypted passwords, and the statements
// that store them. Runs on a worker thread: none of it needs the user-interface thread.
PreparedBatch prepareBatch(const QList<ImportItem>& items, ImportPlan& plan, const BulkKey* key) {
    PreparedBatch batch;
    batch.statements.reserve(items.size());
    batch.rowEnds.reserve(items.size());
    // One draw of the random source for the whole batch: a nonce per row with a password.
    qsizetype withPassword = 0;
    for (const ImportItem& item : items) {
        if (item.sheetLine.isEmpty() && !item.row.text(2).isEmpty())
            ++withPassword;
    }
    const QByteArray nonces = SecureRandom::bytes(int(withPassword * CryptoUtil::kNonceLength));
    qsizetype nextNonce = 0;
    std::optional<FieldSealer> sealer;
    if (withPassword > 0)
        sealer.emplace(key->bytes());
    for (const ImportItem& item : items) {
        if (!item.sheetLine.isEmpty()) {
            Console::line(item.sheetLine);
            continue;
        }
        const XlsxRow& row = item.row;
        const QString name = row.text(0);
        Console::line(QStringLiteral("正在导入第 ") + QString::number(row.index) + QStringLiteral(" 行: ") +
                      name);
        QString categoryName = row.text(5);
        if (categoryName.isEmpty() || categoryName == SpreadsheetExchange::kAllCategoryName)
            categoryName = SpreadsheetExchange::kOtherCategory;

        const qint64 nowMs = Clock::currentMSecsSinceEpoch();
        const qint64 second = nowMs >= 0 ? nowMs / 1000 : (nowMs - 999) / 1000;
        if (second != plan.timestampSecond) {
            plan.timestampSecond = second;
            plan.timestamp =
                QDateTime::fromMSecsSinceEpoch(nowMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        }
        const QString& timestamp = plan.timestamp;
        const QString millis = QString::number(nowMs);

        auto found = plan.categoryIdByName.constFind(categoryName);
        QString categoryId;
        if (found != plan.categoryIdByName.cend()) {
            categoryId = *found;
        } else {
            // Two categories made within one millisecond at the same count would share an id.
            categoryId = SpreadsheetExchange::uniqueId(QStringLiteral("cat_") + millis + QLatin1Char('_') +
                                                           QString::number(plan.queued),
                                                       plan.usedCategoryIds);
            batch.statements << DBHelper::importCategoryStatement(
                SpreadsheetExchange::importedCategory(categoryId, categoryName, timestamp));
            plan.categoryIdByName.insert(categoryName, categoryId);
            plan.categoryCreated = true;
        }
        // Rows with the same index on two worksheets, stored within one millisecond, would share an
        // id, and the second insert would silently replace the first.
        RecordImportSql::Row record;
        record.id = SpreadsheetExchange::uniqueId(millis + QLatin1Char('_') + QString::number(row.index),
                                                  plan.usedPasswordIds);
        record.name = name;
        record.account = row.text(1);
        const QString plainPassword = row.text(2);
        if (!plainPassword.isEmpty()) {
            record.password = sealer->encrypt(plainPassword, nonces.mid(nextNonce, CryptoUtil::kNonceLength));
            nextNonce += CryptoUtil::kNonceLength;
        }
        record.url = row.text(3);
        record.notes = row.text(4);
        record.categoryId = categoryId;
        record.createdTime = timestamp;
        record.updateTime = timestamp;
        batch.statements << RecordImportSql::insert(record);
        batch.rowEnds << batch.statements.size();
        batch.ids << record.id;
        ++plan.queued;
    }
    return batch;
}

// Stores the workbook's rows in transactions of kImportBatchRows records. While one batch commits on
// the database thread, the next one is prepared on a worker thread; a batch is only stored once the
// one before it is, so a failure still leaves exactly the rows before the failing one.
class Importer {
public:
    explicit Importer(SpreadsheetExchange::Progress progress) : m_progress(std::move(progress)) {}

    QCoro::Task<void> prepare() {
        m_db = co_await DBHelper::database();
        co_await CategoryProvider::instance().loadCategories();
        for (const QVariantMap& category : CategoryProvider::instance().categories())
            m_plan->categoryIdByName.insert(text(category, "name"), text(category, "id")); // later names win
        const QStringList categoryIds = co_await DBHelper::getCategoryIds();
        m_plan->usedCategoryIds = QSet<QString>(categoryIds.cbegin(), categoryIds.cend());
        const QStringList passwordIds = co_await RecordStore::instance().recordIds();
        m_plan->usedPasswordIds = QSet<QString>(passwordIds.cbegin(), passwordIds.cend());
    }

    // A worksheet's console line, kept in order with the rows' lines.
    void addSheetLine(QString line) { m_items << ImportItem{std::move(line), {}}; }

    // Queues one row; hands the queue on when it is full.
    QCoro::Task<void> add(const XlsxRow& row) {
        m_items << ImportItem{QString(), row};
        for (const QString& cell : row.cells)
            m_bytesQueued += cell.size() * qsizetype(sizeof(QChar));
        // The first batch is small, so storing starts soon and overlaps the preparing of the next.
        const int batchRows =
            m_batchesSent == 0 ? kFirstImportBatchRows : SpreadsheetExchange::kImportBatchRows;
        if (++m_rowsQueued >= batchRows || m_bytesQueued >= SpreadsheetExchange::kImportBatchBytes)
            co_await flush();
    }

    // Stores everything queued and waits until it is stored.
    QCoro::Task<void> finish() {
        co_await flush();
        co_await finishStoring();
    }

    int imported() const { return m_imported; }
    const QStringList& added() const { return m_added; }
    // Only meaningful once no batch job runs.
    bool categoryCreated() const { return m_plan->categoryCreated; }

private:
    // Prepares the queued rows off the user-interface thread (meanwhile the previous batch commits),
    // then starts storing them once the previous batch is stored.
    QCoro::Task<void> flush() {
        if (m_items.isEmpty())
            co_return;
        QList<ImportItem> items = std::move(m_items);
        m_items.clear();
        m_rowsQueued = 0;
        m_bytesQueued = 0;
        std::optional<QString> failure;
        PreparedBatch batch;
        try {
            if (!m_key) {
                for (const ImportItem& item : items) {
                    if (item.sheetLine.isEmpty() && !item.row.text(2).isEmpty()) {
                        m_key = co_await BulkKey::read();
                        break;
                    }
                }
            }
            std::shared_ptr<ImportPlan> plan = m_plan;
            std::shared_ptr<const BulkKey> key = m_key;
            auto job = [items, plan, key]() { return prepareBatch(items, *plan, key.get()); };
            batch = co_await OffThread::run(job);
        } catch (const std::exception& e) {
            failure = errorText(e);
        }
        co_await finishStoring(); // a failure of the batch before wins: its rows come first
        if (failure)
            throw LockwrenError(*failure);
        if (batch.rowEnds.isEmpty())
            co_return;
        m_storingBatch = batch;
        m_storing.emplace(RecordStore::instance().writeBatch(std::move(batch.statements)));
        ++m_batchesSent;
    }

    // Waits for the batch being stored. If its transaction failed, its rows are stored one by one up
    // to the failing one, so every row before it stays, as when each row is written on its own.
    QCoro::Task<void> finishStoring() {
        if (!m_storing)
            co_return;
        QCoro::Task<qint64> storing = std::move(*m_storing);
        m_storing.reset();
        const PreparedBatch batch = std::move(m_storingBatch);
        m_storingBatch = {};
        bool batchFailed = false;
        try {
            co_await storing;
            m_imported += batch.rows();
            m_added << batch.ids;
        } catch (const std::exception&) {
            batchFailed = true;
        }
        if (batchFailed) {
            const int before = m_imported;
            qsizetype begin = 0;
            for (const qsizetype end : batch.rowEnds) {
                QList<SqlStatement> one = batch.statements.mid(begin, end - begin);
                co_await RecordStore::instance().writeBatch(
                    std::move(one)); // the failing row ends the import here
                m_added << batch.ids.at(m_imported - before);
                ++m_imported;
                begin = end;
            }
        }
        if (m_progress)
            m_progress(m_imported);
    }

    SpreadsheetExchange::Progress m_progress;
    Database* m_db = nullptr;
    std::shared_ptr<ImportPlan> m_plan = std::make_shared<ImportPlan>();
    QList<ImportItem> m_items;
    int m_rowsQueued = 0;
    qsizetype m_bytesQueued = 0;
    int m_batchesSent = 0;
    std::shared_ptr<const BulkKey> m_key;
    std::optional<QCoro::Task<qint64>> m_storing;
    PreparedBatch m_storingBatch; // kept to store row by row if the batch fails
    int m_imported = 0;
    QStringList m_added; // ids of the records stored, in order
};
} // namespace

std::optional<QString> SpreadsheetExchange::rowOverLimit(const QString& sheet, const XlsxRow& row,
                                                         qsizetype& importedChars) {
    static const char* const kFields[] = {"name", "account", "password", "address", "notes", "category name"};
    qsizetype rowChars = 0;
    for (int c = 0; c < kImportColumns; ++c) {
        const qsizetype length = row.text(c).size();
        rowChars += length;
        const qsizetype limit = c == 2   ? kMaxImportPasswordChars
                                : c == 4 ? kMaxImportNotesChars
                                         : kMaxImportFieldChars;
        if (length > limit)
            return QStringLiteral(
                       "Row %1 of worksheet \"%2\": the %3 (column %4) is longer than %5 characters, "
                       "the most an import takes")
                .arg(row.index + 1)
                .arg(sheet, QLatin1String(kFields[c]), QChar(u'A' + c))
                .arg(limit);
    }
    importedChars += rowChars;
    if (importedChars > kMaxImportTotalChars)
        return QStringLiteral(
                   "Row %1 of worksheet \"%2\": the workbook's texts are longer than %3 characters "
                   "together, the most an import takes")
            .arg(row.index + 1)
            .arg(sheet)
            .arg(kMaxImportTotalChars);
    return std::nullopt;
}

QString SpreadsheetExchange::uniqueId(const QString& base, QSet<QString>& used) {
    QString id = base;
    for (int n = 2; used.contains(id); ++n)
        id = base + QLatin1Char('-') + QString::number(n);
    used.insert(id);
    return id;
}

QVariantMap SpreadsheetExchange::importedCategory(const QString& id, const QString& name,
                                                  const QString& time) {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("sort_order"), 99},
            {QStringLiteral("is_active"), 1},
            {QStringLiteral("created_time"), time},
            {QStringLiteral("update_time"), time},
            {QStringLiteral("icon"), kCategoryIcon},
            {QStringLiteral("color"), kCategoryColor}};
}

QStringList SpreadsheetExchange::templateHeader() {
    return {QStringLiteral("名称"), QStringLiteral("账号"), QStringLiteral("密码"),
            QStringLiteral("网址"), QStringLiteral("备注"), QStringLiteral("分类名称")};
}

QStringList SpreadsheetExchange::exportHeader() {
    return templateHeader() << QStringLiteral("创建日期") << QStringLiteral("更新日期");
}

QList<QStringList> SpreadsheetExchange::templateRows() {
    return {templateHeader(),
            {QStringLiteral("示例网站"), QStringLiteral("user@example.com"), QStringLiteral("123456"),
             QStringLiteral("https://www.example.com"), QStringLiteral("备注信息"), QStringLiteral("邮箱")}};
}

QCoro::Task<void> SpreadsheetExchange::writeTemplate(QString path) {
    auto write = [path]() {
        XlsxWriter writer(path);
        const int sheet = writer.addWorksheet(kTemplateSheet);
        // Typed values stay as typed: "0123" is not turned into 123, nor "3-4" into a date.
        writer.setTextColumns(sheet, 0, 5, 22);
        const QList<QStringList> rows = templateRows();
        for (int r = 0; r < rows.size(); ++r) {
            for (int c = 0; c < rows.at(r).size(); ++c)
                writer.writeText(sheet, r, c, rows.at(r).at(c));
        }
        writer.close();
    };
    co_await OffThread::run(write);
}

namespace {
constexpr qsizetype kExportBlockRows = 1000;

// Reads the records and turns each block into rows on a worker thread as soon as it is read. Nothing
// when a block holds a password and the context has no key (one was stored meanwhile).
QCoro::Task<std::optional<SpreadsheetExchange::ExportTable>>
readExportRows(std::shared_ptr<ExportRows::Context> context) {
    auto pieces = std::make_shared<QList<QFuture<ExportRows::Piece>>>(); // filled on the database thread
    auto onBlock = [context, pieces](QList<DBHelper::ExportRecord> block) {
        auto build = [context, block]() { return ExportRows::build(block, *context); };
        pieces->append(QtConcurrent::run(build));
    };
    co_await RecordStore::instance().readForExport(kExportBlockRows, onBlock);
    QList<ExportRows::Piece> done;
    for (QFuture<ExportRows::Piece>& piece : *pieces) {
        done << co_await piece;
        if (done.last().needsKey)
            co_return std::nullopt;
    }
    co_return ExportRows::join(std::move(done));
}
} // namespace

QCoro::Task<SpreadsheetExchange::ExportTable>
SpreadsheetExchange::prepareExport(QHash<QString, QString> categoryNames, Progress progress) {
    auto makeContext = [&categoryNames, &progress](std::shared_ptr<const BulkKey> key) {
        auto context = std::make_shared<ExportRows::Context>();
        for (auto it = categoryNames.cbegin(); it != categoryNames.cend(); ++it)
            context->categoryNames.insert(it.key().toUtf8(), it.value().toUtf8());
        context->key = std::move(key);
        context->progress = progress;
        return context;
    };
    // The key is read before the records, so passwords are decrypted while records are still being
    // read. A key that cannot be read ends the export: a file of cipher texts would look like success.
    std::shared_ptr<const BulkKey> key;
    if (co_await RecordStore::instance().hasStoredPasswords())
        key = co_await BulkKey::read();
    std::shared_ptr<ExportRows::Context> context = makeContext(key);
    std::optional<ExportTable> table = co_await readExportRows(context);
    if (!table) {
        // A password was stored after the check: read again, with the key.
        key = co_await BulkKey::read();
        context = makeContext(key);
        table = co_await readExportRows(context);
        if (!table)
            throw LockwrenError(QStringLiteral("The passwords could not be read"));
    }
    co_return std::move(*table);
}

QCoro::Task<QStringList> SpreadsheetExchange::writeExport(QString path, ExportTable table) {
    auto write = [path, table]() {
        XlsxWriter writer(path);
        const int sheet = writer.addWorksheet(kExportSheet);
        writer.setColumnWidth(sheet, 0, 7, 22);
        const QStringList header = exportHeader();
        for (int c = 0; c < header.size(); ++c)
            writer.writeText(sheet, 0, c, header.at(c));
        QStringList tooLong;
        for (int r = 0; r < table.rows.size(); ++r) {
            const QByteArrayList& row = table.rows.at(r);
            for (int c = 0; c < row.size(); ++c) {
                if (!writer.writeUtf8(sheet, r + 1, c, row.at(c)))
                    tooLong << QStringLiteral("第 %1 行 %2").arg(r + 2).arg(header.value(c));
            }
        }
        writer.close();
        return tooLong;
    };
    co_return co_await OffThread::run(write);
}

QCoro::Task<XlsxWorkbook> SpreadsheetExchange::readWorkbook(QString path) {
    auto read = [path]() {
        XlsxReader::Options options;
        options.sheets.columnLimit = kImportColumns;
        return XlsxReader::readFile(path, options);
    };
    co_return co_await OffThread::run(read);
}

QCoro::Task<int> SpreadsheetExchange::importWorkbook(QCoro::Task<XlsxWorkbook> reading, Progress progress,
                                                     QStringList* addedIds) {
    Importer importer(std::move(progress));
    std::optional<QString> failure;
    // The vault's ids and categories are loaded while the workbook is still being read.
    try {
        // A copy of the vault as it was comes first; without it nothing is imported.
        co_await VaultBackups::take(SnapshotCatalog::Kind::BeforeImport);
        co_await importer.prepare();
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    XlsxWorkbook workbook;
    try {
        workbook = co_await std::move(reading);
    } catch (const std::exception& e) {
        failure = errorText(e); // what went wrong first, had the workbook been read before anything else
    }
    auto imports = [](const XlsxRow& row) {
        if (row.index < 1)
            return false; // the header row
        const QString name = row.text(0);
        return !name.isEmpty() && name != kNameHeader; // also a header row repeated further down
    };
    // A workbook with a row over a limit is refused before anything is stored.
    if (!failure) {
        qsizetype importedChars = 0;
        for (const XlsxSheet& sheet : workbook.sheets) {
            for (const XlsxRow& row : sheet.rows) {
                if (!failure && imports(row))
                    failure = rowOverLimit(sheet.name, row, importedChars);
            }
        }
    }
    try {
        if (!failure) {
            for (const XlsxSheet& sheet : workbook.sheets) {
                importer.addSheetLine(
                    QStringLiteral("正在处理表格: %1, 总行数: %2").arg(sheet.name).arg(sheet.rowCount));
                for (const XlsxRow& row : sheet.rows) {
                    if (imports(row))
                        co_await importer.add(row);
                }
            }
            co_await importer.finish();
        }
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (addedIds)
        *addedIds = importer.added();
    if (failure) {
        if (importer.categoryCreated())
            co_await CategoryProvider::instance().loadCategories();
        throw ImportFailure(*failure, importer.imported());
    }
    if (importer.categoryCreated())
        co_await CategoryProvider::instance().loadCategories();
    Console::line(QStringLiteral("导入完成，共 %1 条记录").arg(importer.imported()));
    co_return importer.imported();
}
