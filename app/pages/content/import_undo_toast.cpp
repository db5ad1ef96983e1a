/*
 * Shows the import's summary toast and, while the import can be undone, gives it an action button.
 * A click starts takeBack() in the background, which removes the records and reports the outcome
 * in a second toast.
 */
#include "pages/content/import_undo_toast.h"

#include "base/lockwren_error.h"
#include "core/category_provider.h"
#include "pages/content/page_toast.h"
#include "utils/background_task.h"
#include "utils/shown_error_text.h"
#include "widgets/icon_font.h"

#include <QPointer>

namespace {
// Both parameters are taken by value so that they live in the coroutine's frame across the wait.
QCoro::Task<void> takeBack(QPointer<QWidget> page, ImportUndo undo) {
    std::optional<QString> failure;
    int removed = 0;
    try {
        removed = co_await undo.undo();
    } catch (const std::exception& e) {
        failure = shownErrorText(e);
    }
    // The page may be destroyed during the wait. The undo has run by then; just its message is
    // dropped, for success and failure alike.
    if (!page)
        co_return;
    if (failure)
        PageToast::show(page, QStringLiteral("撤销失败: ") + *failure, MaterialIcon::check_circle, true);
    else
        PageToast::show(page, QStringLiteral("已撤销导入，移除 %1 条记录").arg(removed),
                        MaterialIcon::check_circle, false);
}
} // namespace

void ImportUndoToast::show(QWidget* page, const QString& message, bool isError, ImportUndo undo) {
    const char16_t icon = MaterialIcon::check_circle; // the page's toasts, errors too
    if (!undo.available()) {
        PageToast::show(page, message, icon, isError);
        return;
    }
    QPointer<QWidget> host(page);
    PageToast::Action action{ImportUndo::kLabel, [host, undo] {
                                 if (host)
                                     runInBackground(takeBack(host, undo), QStringLiteral("撤销失败: "));
                             }};
    PageToast* toast = PageToast::show(page, message, icon, isError, std::move(action));
    QPointer<PageToast> shown(toast);
    QObject::connect(&CategoryProvider::instance(), &CategoryProvider::dataVersionChanged, toast, [shown] {
        if (shown)
            shown->dropAction();
    });
}
