#include "core/spreadsheet_exchange.h"

#include "core/category_provider.h"
#include "core/database/db_helper.h"
#include "core/xlsx/xlsx_reader.h"
#include "core/xlsx/xlsx_writer.h"
#include "utils/bulk_key.h"
#include "utils/clock.h"
#include "utils/console.h"
#include "utils/crypto_util.h"
#include "utils/off_thread.h"
#include "utils/secure_random.h"

#include <QSet>

#include <memory>

namespace {
constexpr int kProgressEvery = 250;
constexpr qint64 kCategoryIcon = 59530;         // E88A, the icon of the default category "其他"
constexpr qint64 kCategoryColor = 4288585374LL; // FF9E9E9E, its opaque grey
constexpr int kImportColumns = 6;               // A to F

QString text(const QVariantMap& row, const char* key) {
    return row.value(QString::fromLatin1(key)).toString();
}

// Rows of the import that wait for their batch; the password is still plain.
struct PendingRow {
    QList<QVariantMap> categories;
    QVariantMap record;
    QString plainPassword;
};

class Importer {
public:
    explicit Importer(SpreadsheetExchange::Progress progress) : m_progress(std::move(progress)) {}

    QCoro::Task<void> prepare() {
        co_await CategoryProvider::instance().loadCategories();
        for (const QVariantMap& category : CategoryProvider::instance().categories())
            m_categoryIdByName.insert(text(category, "name"), text(category, "id")); // later names win
        const QStringList categoryIds = co_await DBHelper::getCategoryIds();
        m_usedCategoryIds = QSet<QString>(categoryIds.cbegin(), categoryIds.cend());
        const QStringList passwordIds = co_await DBHelper::getPasswordIds();
        m_usedPasswordIds = QSet<QString>(passwordIds.cbegin(), passwordIds.cend());
    }

    // Queues one row; stores the queue when it is full.
    QCoro::Task<void> add(const XlsxRow& row) {
        const QString name = row.text(0);
        Console::line(QStringLiteral("正在导入第 %1 行: %2").arg(row.index).arg(name));
        QString categoryName = row.text(5);
        if (categoryName.isEmpty() || categoryName == SpreadsheetExchange::kAllCategoryName)
            categoryName = SpreadsheetExchange::kOtherCategory;

        const QDateTime now = Clock::currentDateTime();
        const QString timestamp = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QString millis = QString::number(now.toMSecsSinceEpoch());

        PendingRow pending;
        auto found = m_categoryIdByName.constFind(categoryName);
        QString categoryId;
        if (found != m_categoryIdByName.cend()) {
            categoryId = *found;
        } else {
            // Two categories made within one millisecond at the same count would share an id.
            categoryId = SpreadsheetExchange::uniqueId(QStringLiteral("cat_") + millis + QLatin1Char('_') +
                                                           QString::number(m_queued),
                                                       m_usedCategoryIds);
            pending.categories << QVariantMap{
                {QStringLiteral("id"), categoryId},          {QStringLiteral("name"), categoryName},
                {QStringLiteral("sort_order"), 99},          {QStringLiteral("is_active"), 1},
                {QStringLiteral("created_time"), timestamp}, {QStringLiteral("update_time"), timestamp},
                {QStringLiteral("icon"), kCategoryIcon},     {QStringLiteral("color"), kCategoryColor}};
            m_categoryIdByName.insert(categoryName, categoryId);
            m_categoryCreated = true;
        }
        // Rows with the same index on two worksheets, stored within one millisecond, would share an
        // id, and the second insert would silently replace the first.
        const QString id = SpreadsheetExchange::uniqueId(
            millis + QLatin1Char('_') + QString::number(row.index), m_usedPasswordIds);
        pending.record = QVariantMap{{QStringLiteral("id"), id},
                                     {QStringLiteral("name"), name},
                                     {QStringLiteral("account"), row.text(1)},
                                     {QStringLiteral("url"), row.text(3)},
                                     {QStringLiteral("notes"), row.text(4)},
                                     {QStringLiteral("category_id"), categoryId},
                                     {QStringLiteral("createdTime"), timestamp},
                                     {QStringLiteral("updateTime"), timestamp},
                                     {QStringLiteral("liked"), false},
                                     {QStringLiteral("sort_order"), 0}};
        pending.plainPassword = row.text(2);
        m_pending << std::move(pending);
        ++m_queued;
        if (m_pending.size() >= SpreadsheetExchange::kImportBatchRows)
            co_await flush();
    }

    // Encrypts the queued passwords off the user-interface thread and stores the rows in one
    // transaction. If that fails, the rows are stored one by one up to the failing one, so every row
    // before it stays, as when each row is written on its own.
    QCoro::Task<void> flush() {
        if (m_pending.isEmpty())
            co_return;
        QList<PendingRow> rows = std::move(m_pending);
        m_pending.clear();
        if (!m_key) {
            for (const PendingRow& row : rows) {
                if (!row.plainPassword.isEmpty()) {
                    m_key = co_await BulkKey::read();
                    break;
                }
            }
        }
        std::shared_ptr<const BulkKey> key = m_key;
        auto encrypt = [rows, key]() {
            QList<DBHelper::ImportEntry> entries;
            entries.reserve(rows.size());
            for (const PendingRow& row : rows) {
                QVariantMap record = row.record;
                record.insert(
                    QStringLiteral("password"),
                    row.plainPassword.isEmpty()
                        ? QString()
                        : CryptoUtil::encryptWithKey(row.plainPassword, key->bytes(),
                                                     SecureRandom::bytes(CryptoUtil::kNonceLength)));
                entries << DBHelper::ImportEntry{row.categories, record};
            }
            return entries;
        };
        const QList<DBHelper::ImportEntry> entries = co_await OffThread::run(encrypt);
        bool batchFailed = false;
        try {
            co_await DBHelper::insertImportBatch(entries);
            m_imported += int(entries.size());
        } catch (const std::exception&) {
            batchFailed = true;
        }
        if (batchFailed) {
            for (const DBHelper::ImportEntry& entry : entries) {
                QList<DBHelper::ImportEntry> one{entry};
                co_await DBHelper::insertImportBatch(one); // the failing row ends the import here
                ++m_imported;
            }
        }
        if (m_progress)
            m_progress(m_imported);
    }

    int imported() const { return m_imported; }
    bool categoryCreated() const { return m_categoryCreated; }

private:
    SpreadsheetExchange::Progress m_progress;
    QHash<QString, QString> m_categoryIdByName;
    QSet<QString> m_usedCategoryIds;
    QSet<QString> m_usedPasswordIds;
    QList<PendingRow> m_pending;
    std::shared_ptr<const BulkKey> m_key;
    int m_queued = 0;
    int m_imported = 0;
    bool m_categoryCreated = false;
};
} // namespace

QString SpreadsheetExchange::uniqueId(const QString& base, QSet<QString>& used) {
    QString id = base;
    for (int n = 2; used.contains(id); ++n)
        id = base + QLatin1Char('-') + QString::number(n);
    used.insert(id);
    return id;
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

QCoro::Task<SpreadsheetExchange::ExportTable>
SpreadsheetExchange::prepareExport(QHash<QString, QString> categoryNames, Progress progress) {
    const QList<QVariantMap> records = co_await DBHelper::getAllPasswords();
    if (records.isEmpty())
        co_return ExportTable{};
    std::shared_ptr<const BulkKey> key;
    for (const QVariantMap& record : records) {
        if (!text(record, "password").isEmpty()) {
            // A key that cannot be read ends the export: a file of cipher texts would look like success.
            key = co_await BulkKey::read();
            break;
        }
    }
    auto build = [records, categoryNames, key, progress]() {
        ExportTable table;
        table.rows.reserve(records.size());
        for (qsizetype i = 0; i < records.size(); ++i) {
            const QVariantMap& record = records.at(i);
            QString password = text(record, "password");
            if (!password.isEmpty()) {
                try {
                    password = CryptoUtil::decryptWithKey(password, key->bytes());
                } catch (const std::exception&) {
                    ++table.undecryptable; // written as stored
                }
            }
            table.rows << QStringList{text(record, "name"),
                                      text(record, "account"),
                                      password,
                                      text(record, "url"),
                                      text(record, "notes"),
                                      categoryNames.value(text(record, "category_id"), kUncategorised),
                                      text(record, "created_time"),
                                      text(record, "update_time")};
            if (progress && (i + 1) % kProgressEvery == 0) {
                const int done = int(i + 1);
                OffThread::toUiThread([progress, done] { progress(done); });
            }
        }
        return table;
    };
    co_return co_await OffThread::run(build);
}

QCoro::Task<void> SpreadsheetExchange::writeExport(QString path, ExportTable table) {
    auto write = [path, table]() {
        XlsxWriter writer(path);
        const int sheet = writer.addWorksheet(kExportSheet);
        writer.setColumnWidth(sheet, 0, 7, 22);
        const QStringList header = exportHeader();
        for (int c = 0; c < header.size(); ++c)
            writer.writeText(sheet, 0, c, header.at(c));
        for (int r = 0; r < table.rows.size(); ++r) {
            const QStringList& row = table.rows.at(r);
            for (int c = 0; c < row.size(); ++c)
                writer.writeText(sheet, r + 1, c, row.at(c));
        }
        writer.close();
    };
    co_await OffThread::run(write);
}

QCoro::Task<XlsxWorkbook> SpreadsheetExchange::readWorkbook(QString path) {
    auto read = [path]() {
        XlsxReader::Options options;
        options.columnLimit = kImportColumns;
        return XlsxReader::readFile(path, options);
    };
    co_return co_await OffThread::run(read);
}

QCoro::Task<int> SpreadsheetExchange::importWorkbook(XlsxWorkbook workbook, Progress progress) {
    Importer importer(std::move(progress));
    std::optional<QString> failure;
    try {
        co_await importer.prepare();
        for (const XlsxSheet& sheet : workbook.sheets) {
            Console::line(QStringLiteral("正在处理表格: %1, 总行数: %2").arg(sheet.name).arg(sheet.rowCount));
            for (const XlsxRow& row : sheet.rows) {
                if (row.index < 1)
                    continue; // the header row
                const QString name = row.text(0);
                if (name.isEmpty() || name == kNameHeader)
                    continue; // also a header row repeated further down
                co_await importer.add(row);
            }
        }
        co_await importer.flush();
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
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
