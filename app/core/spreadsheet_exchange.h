#pragma once

#include "base/lockwren_error.h"
#include "core/xlsx/xlsx_workbook.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

// The workbook side of the record page's spreadsheet menu: the import template, the export of the
// whole vault and the import of records. No widgets here; reading, encryption and writing run off the
// user-interface thread, and the vault's device key is read once per export or import.
namespace SpreadsheetExchange {
// Rows handled so far, reported on the user-interface thread.
using Progress = std::function<void(int done)>;

inline const QString kTemplateSheet = QStringLiteral("Template");
inline const QString kExportSheet = QStringLiteral("Passwords");
inline const QString kUncategorised = QStringLiteral("未分类");
inline const QString kOtherCategory = QStringLiteral("其他");
inline const QString kAllCategoryName = QStringLiteral("全部");
inline const QString kNameHeader = QStringLiteral("名称");
// Import rows are stored in transactions of this many records, or fewer when their texts are long.
constexpr int kImportBatchRows = 2000;
constexpr qsizetype kImportBatchBytes = 16 * 1024 * 1024; // of cell text, as held in memory

// What one import may take: far above any real password or note, far below what a small hostile
// workbook (one long shared string used by every row) would make of the vault. A workbook with a row
// over a limit is refused, the limit named, before anything is stored.
constexpr qsizetype kMaxImportPasswordChars = 64 * 1024;
constexpr qsizetype kMaxImportNotesChars = 1024 * 1024;
constexpr qsizetype kMaxImportFieldChars = 64 * 1024; // name, account, address, category name
constexpr qsizetype kMaxImportTotalChars = 128LL * 1024 * 1024;

// Why a row may not be imported, or nothing when it may; importedChars is the text of the rows
// before it and grows by the row's.
std::optional<QString> rowOverLimit(const QString& sheet, const XlsxRow& row, qsizetype& importedChars);

QStringList templateHeader();
QStringList exportHeader();
// Rows 1 and 2 of the template.
QList<QStringList> templateRows();

// Writes the template workbook to path, replacing a file there only once the new one is complete.
QCoro::Task<void> writeTemplate(QString path);

struct ExportTable {
    QList<QByteArrayList> rows; // one per record, columns A to H in UTF-8; empty when the vault has none
    int undecryptable = 0;      // passwords written as stored because they could not be decrypted
};
// Reads every record (getAllPasswords order) and turns it into an export row; categoryNames maps
// category id to name. Fails, writing nothing, when the device key cannot be read.
QCoro::Task<ExportTable> prepareExport(QHash<QString, QString> categoryNames, Progress progress = {});
// Writes the table; returns the fields too long for a cell of the format, which are left empty, each
// named by its row number and column header ("第 5 行 备注").
QCoro::Task<QStringList> writeExport(QString path, ExportTable table);

// The workbook's worksheets, columns A to F only.
QCoro::Task<XlsxWorkbook> readWorkbook(QString path);

// An import that stopped: the records stored before the failure stay in the vault.
class ImportFailure : public LockwrenError {
public:
    ImportFailure(const QString& message, int imported) : LockwrenError(message), m_imported(imported) {}
    int imported() const { return m_imported; }

private:
    int m_imported;
};

// Imports every worksheet's rows of the workbook reading gives (console lines as it goes), creating
// categories for unknown names. Returns the number of records stored; fails with ImportFailure (also
// when the workbook cannot be read: then with nothing stored). addedIds, when given, receives the ids
// of the records stored, in order, whatever the outcome; it must outlive the import.
QCoro::Task<int> importWorkbook(QCoro::Task<XlsxWorkbook> reading, Progress progress = {},
                                QStringList* addedIds = nullptr);

// "base", or "base-2", "base-3", ... : the first that is not in used; it is then added to used.
QString uniqueId(const QString& base, QSet<QString>& used);

// The row of a category an import makes for a name the vault does not have: placed last, with the
// icon and grey of the default category "其他".
QVariantMap importedCategory(const QString& id, const QString& name, const QString& time);
} // namespace SpreadsheetExchange
