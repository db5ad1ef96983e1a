#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include "core/records/import_undo.h"
#include "widgets/progress_count.h"

// The three entries of the record page's "more" menu: save the import template, export the vault,
// import records. Each runs on its own, reports only through the page's toast and console lines, and
// drops its results when the page is gone. A page wires its menu with one line:
//     SpreadsheetActions::dispatch(value, {this, toastFn, nullptr, reloadFn});
namespace SpreadsheetActions {
using ToastFn = std::function<void(const QString& text, bool error)>;
using ReloadFn = std::function<QCoro::Task<void>()>;
// The page's toast offering to take an import back.
using UndoToastFn = std::function<void(const QString& text, ImportUndo undo)>;

struct Host {
    QPointer<QWidget> widget;         // parent of the file dialogs and of the progress indicator
    ToastFn toast;                    // the page's toast, normal or error form
    QPointer<ProgressCount> progress; // null: the host's own indicator
    ReloadFn reload;                  // the page's reload of its records; may be empty
    UndoToastFn undoToast;            // may be empty: the import's toast then offers no undo
};

inline const QString kExportValue = QStringLiteral("export_excel");
inline const QString kImportValue = QStringLiteral("import_excel");
inline const QString kTemplateValue = QStringLiteral("template_excel");
inline const QString kXlsxFilter = QStringLiteral("Excel 文件 (*.xlsx)");

QCoro::Task<void> _downloadExcelTemplate(Host host);
QCoro::Task<void> _exportToExcel(Host host);
QCoro::Task<void> _importFromExcel(Host host);

// Starts the operation for a menu value; any other value does nothing.
void dispatch(const QString& value, Host host);
} // namespace SpreadsheetActions
