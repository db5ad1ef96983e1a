/*
 * Runs the spreadsheet menu's template, export and import operations as coroutines started by
 * dispatch(). Each takes its Host by value, so the callbacks and the guarded page pointer stay in
 * the coroutine's own frame across every wait. The page may be destroyed during such a wait, so
 * toasts, dialogs and the reload check host.widget before they use it. Failures leave the try
 * block as a value and are shown afterwards, while a cancelled file dialog ends the operation
 * without a toast.
 */
#include "pages/content/spreadsheet_actions.h"

#include "base/clock.h"
#include "base/console.h"
#include "base/lockwren_error.h"
#include "core/category_provider.h"
#include "core/records/record_store.h"
#include "core/spreadsheet_exchange.h"
#include "core/xlsx/xlsx_writer.h"
#include "desktop/file_dialogs.h"
#include "utils/background_task.h"
#include "utils/shown_error_text.h"
#include "widgets/progress_count.h"

#include <QDir>

namespace {
// Does nothing once the page is gone or when it gave no toast, so callers may report after any
// wait without checking first.
void showToast(const SpreadsheetActions::Host& host, const QString& text, bool error) {
    if (host.widget && host.toast)
        host.toast(text, error);
}

// Shows the host's progress indicator for the lifetime of one operation.
class ProgressScope {
public:
    // Takes the host by non-const reference because an indicator looked up here is stored back in
    // host.progress. With neither an indicator nor a living page, m_indicator stays null and the
    // operation runs without showing progress.
    ProgressScope(SpreadsheetActions::Host& host, const QString& label) {
        if (!host.progress && host.widget)
            host.progress = ProgressCount::of(host.widget);
        m_indicator = host.progress;
        if (m_indicator)
            m_indicator->start(label);
    }
    // Runs on every way out of the scope, exceptions and early co_return included, so a started
    // indicator is also finished. The pointer is checked again because the indicator may have been
    // destroyed with its page meanwhile.
    ~ProgressScope() {
        if (m_indicator)
            m_indicator->finish();
    }
    // The returned function holds its own guarded pointer instead of this, so it may be called
    // after the scope has ended or the indicator is gone.
    SpreadsheetExchange::Progress callback() const {
        QPointer<ProgressCount> indicator = m_indicator;
        return [indicator](int done) {
            if (indicator)
                indicator->setCount(done);
        };
    }

private:
    QPointer<ProgressCount> m_indicator;
};

// Lets the export turn a record's category id into a name. If an id occurred twice, the later name
// would replace the earlier one.
QHash<QString, QString> categoryNamesById() {
    QHash<QString, QString> names;
    for (const QVariantMap& category : CategoryProvider::instance().categories())
        names.insert(category.value(QStringLiteral("id")).toString(),
                     category.value(QStringLiteral("name")).toString());
    return names;
}

// Tells every page and reloads this one's records, whatever the import's outcome: rows stored
// before a failure are in the vault too. Told first, the page's own reload is the one its list was
// about to ask for. Returns the reload's failure.
QCoro::Task<std::optional<QString>> refreshAfterImport(const SpreadsheetActions::Host& host) {
    RecordStore::instance().announceReplaced();
    std::optional<QString> failure;
    if (host.widget && host.reload) {
        // The reload's exception becomes a return value, because the caller weighs it against the
        // import's own outcome before it tells the user anything.
        try {
            co_await host.reload();
        } catch (const std::exception& e) {
            failure = errorText(e);
        }
    }
    co_return failure;
}

// Where the workbook went, and what it could not hold as the vault has it.
QString exportedToast(const QString& path, int undecryptable, const QStringList& tooLong) {
    // Limits the names, not the count. With 7 fields too long, the note gives the number 7, lists
    // the first five names and ends with " 等"; with 3, it lists all three.
    constexpr qsizetype kNamed = 5;
    QStringList notes{QStringLiteral("已保存到 ") + QDir::toNativeSeparators(path)};
    if (undecryptable > 0)
        notes << QStringLiteral("%1 个密码无法解密，已按原样写入").arg(undecryptable);
    if (!tooLong.isEmpty()) {
        QString named = tooLong.mid(0, kNamed).join(QStringLiteral("、"));
        if (tooLong.size() > kNamed)
            named += QStringLiteral(" 等");
        notes << QStringLiteral("%1 个字段超过 %2 个字符，未能写入: %3")
                     .arg(tooLong.size())
                     .arg(XlsxWriter::kMaxCellChars)
                     .arg(named);
    }
    return QStringLiteral("Excel 导出成功（") + notes.join(QStringLiteral("；")) + QStringLiteral("）");
}
} // namespace

QCoro::Task<void> SpreadsheetActions::_downloadExcelTemplate(Host host) {
    std::optional<QString> failure;
    try {
        const QString path =
            FileDialogs::saveFileName(host.widget, QStringLiteral("请选择模板保存位置"),
                                      QStringLiteral("password_import_template.xlsx"), kXlsxFilter);
        if (path.isEmpty())
            co_return;
        co_await SpreadsheetExchange::writeTemplate(path);
        showToast(host, QStringLiteral("模板下载成功"), false);
    } catch (const std::exception& e) {
        failure = shownErrorText(e);
    }
    if (failure)
        showToast(host, QStringLiteral("下载失败: ") + *failure, true);
}

QCoro::Task<void> SpreadsheetActions::_exportToExcel(Host host) {
    std::optional<QString> failure;
    try {
        // Declared outside the inner block so that the rows outlive the ProgressScope. The
        // indicator is thus finished before the save dialog opens.
        SpreadsheetExchange::ExportTable table;
        {
            ProgressScope progress(host, QStringLiteral("正在导出"));
            table = co_await SpreadsheetExchange::prepareExport(categoryNamesById(), progress.callback());
        }
        if (table.rows.isEmpty()) {
            showToast(host, QStringLiteral("暂无密码可导出"), true);
            co_return;
        }
        // The page may have closed while the table was prepared. Without it there is no parent for
        // the dialog, so the export is dropped.
        if (!host.widget)
            co_return;
        const QString defaultName =
            QStringLiteral("passwords_export_%1.xlsx").arg(Clock::currentMSecsSinceEpoch());
        const QString path = FileDialogs::saveFileName(host.widget, QStringLiteral("请选择保存位置"),
                                                       defaultName, kXlsxFilter);
        if (path.isEmpty())
            co_return;
        // Read before the table is moved into writeExport(), since the toast needs the number
        // after the table has been given away.
        const int undecryptable = table.undecryptable;
        const QStringList tooLong = co_await SpreadsheetExchange::writeExport(path, std::move(table));
        showToast(host, exportedToast(path, undecryptable, tooLong), false);
    } catch (const std::exception& e) {
        failure = shownErrorText(e);
    }
    if (failure)
        showToast(host, QStringLiteral("导出失败: ") + *failure, true);
}

QCoro::Task<void> SpreadsheetActions::_importFromExcel(Host host) {
    Console::line(QStringLiteral("开始选择导入文件..."));
    // Kept outside the try block because the refresh below has to be awaited after a failure too,
    // and C++ does not allow co_await inside a catch handler.
    std::optional<LockwrenError> failure;
    int imported = 0;
    QStringList added;
    try {
        const QString path =
            FileDialogs::openFileName(host.widget, QStringLiteral("请选择要导入的 Excel 文件"), kXlsxFilter);
        if (path.isEmpty()) {
            Console::line(QStringLiteral("用户取消了文件选择"));
            co_return;
        }
        Console::line(QStringLiteral("正在读取文件: ") + path);
        // Lives inside the try block, so the indicator is finished before a handler runs and
        // before the page reloads.
        ProgressScope progress(host, QStringLiteral("正在导入"));
        QCoro::Task<XlsxWorkbook> reading = SpreadsheetExchange::readWorkbook(path); // starts at once
        imported =
            co_await SpreadsheetExchange::importWorkbook(std::move(reading), progress.callback(), &added);
    } catch (const SpreadsheetExchange::ImportFailure& e) {
        // This handler keeps the number of records stored before the import stopped. In the
        // general handler below, imported stays 0.
        failure = e;
        imported = e.imported();
    } catch (const std::exception& e) {
        failure = LockwrenError(errorText(e));
    }
    const std::optional<QString> reloadFailure = co_await refreshAfterImport(host);
    // If both the import and the reload failed, the toast keeps the import's error and the
    // reload's goes only to the console. A reload failure alone becomes the reported error.
    if (reloadFailure && failure)
        Console::line(QStringLiteral("加载密码失败: ") + *reloadFailure);
    else if (reloadFailure)
        failure = LockwrenError(*reloadFailure); // the records are stored, but the page does not show them
    if (failure) {
        // A C++ exception carries no stack trace, and recording one at every throw would cost every
        // failure: the message is all this line can give.
        Console::line(QStringLiteral("导入抛出异常: ") + failure->message());
        QString text = QStringLiteral("导入失败: ") + shownErrorText(*failure);
        // An import that stops after 120 records adds "（已导入 120 条记录）", so the user knows that part
        // of the file is in the vault.
        if (imported > 0)
            text += QStringLiteral("（已导入 %1 条记录）").arg(imported);
        showToast(host, text, true);
        co_return;
    }
    const QString done = QStringLiteral("成功导入 %1 条记录").arg(imported);
    // Undo needs a living page, a callback for it and at least one added record. Otherwise the
    // plain toast reports the count.
    if (host.widget && host.undoToast && !added.isEmpty())
        host.undoToast(done, ImportUndo(added));
    else
        showToast(host, done, false);
}

// At most one branch runs, so the host is moved once, into the coroutine that then owns it.
void SpreadsheetActions::dispatch(const QString& value, Host host) {
    if (value == kExportValue)
        runInBackground(_exportToExcel(std::move(host)), QStringLiteral("导出失败: "));
    else if (value == kImportValue)
        runInBackground(_importFromExcel(std::move(host)), QStringLiteral("导入失败: "));
    else if (value == kTemplateValue)
        runInBackground(_downloadExcelTemplate(std::move(host)), QStringLiteral("下载失败: "));
}
