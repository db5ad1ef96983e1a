#pragma once

#include "core/records/import_undo.h"

#include <QString>

class QWidget;

// The summary toast of an import on the record page, with "撤销导入" while the import can still be
// taken back. The button goes as soon as the vault changes; a click removes the import's records and
// says how many.
namespace ImportUndoToast {
void show(QWidget* page, const QString& message, bool isError, ImportUndo undo);
}
