/*
 * Carries out the record page's actions, from opening an address to binding one-time codes. A
 * typical action checks the lock, asks in a dialog, waits for RecordStore in a coroutine, then
 * updates the page and reports with a toast. The object is a child of the page and both may be
 * gone after a wait, so code that goes on to use them checks a QPointer first. Coroutines take
 * their arguments by value because they run on after the caller has returned. When a save fails
 * while the app is locked, reopening the dialog with the typed data waits in m_afterUnlock.
 */
#include "pages/content/record_actions.h"

#include "base/console.h"
#include "base/lockwren_error.h"
#include "core/category_provider.h"
#include "core/records/record_order.h"
#include "core/records/record_store.h"
#include "core/records/record_text.h"
#include "core/security_provider.h"
#include "desktop/secret_clipboard.h"
#include "pages/content/add_password.h"
#include "pages/content/confirm_dialog.h"
#include "pages/content/edit_password.h"
#include "pages/content/music_split_page.h"
#include "pages/content/record_list_model.h"
#include "pages/content/record_list_pane.h"
#include "pages/content/record_list_source.h"
#include "pages/content/selected_record.h"
#include "pages/content/totp_bind_dialog.h"
#include "utils/off_thread.h"
#include "utils/otpauth_uri.h"
#include "utils/shown_error_text.h"
#include "utils/url_menu.h"
#include "widgets/icon_font.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

RecordActions::RecordActions(MusicSplitPage* page) : QObject(page), m_page(page) {
    connect(&SecurityProvider::instance(), &SecurityProvider::changed, this, [this] {
        if (SecurityProvider::instance().isLocked())
            return;
        // The list is emptied before its actions run, so an action that calls whenUnlocked() again
        // adds to a fresh list and does not disturb this loop.
        const auto pending = std::exchange(m_afterUnlock, {});
        for (const auto& action : pending)
            action();
    });
}

void RecordActions::toast(const QString& message, char16_t icon, bool isError, PageToast::Action action) {
    m_page->_showCustomToast(message, icon, isError, std::move(action));
}

bool RecordActions::canOpenDialog() const {
    // Nothing opens over the lock screen (a key read that ends after auto-lock, say).
    return !SecurityProvider::instance().isLocked();
}

// Runs the action right away when unlocked. Otherwise the handler in the constructor runs it after
// the unlock, in the order the actions were added. That can be much later, so an action has to
// check its own pointers.
void RecordActions::whenUnlocked(std::function<void()> action) {
    if (canOpenDialog())
        action();
    else
        m_afterUnlock.append(std::move(action));
}

// ---- Row actions ---------------------------------------------------------------------------

void RecordActions::openAddress(const QString& id) {
    const RecordRow* row = m_page->model()->rowById(id);
    if (!row || !row->hasUrl())
        return;
    const QString url = row->url();
    // Having an address does not make it openable. One that fails this check is reported, while a
    // missing row or an empty address is passed over silently.
    if (!RecordLogic::isOpenableAddress(url)) {
        toast(QStringLiteral("无法打开该网址"), MaterialIcon::error, true);
        return;
    }
    UrlMenu::openDefault(url);
}

QCoro::Task<void> RecordActions::toggleLike(QString id) {
    RecordListModel* model = m_page->model();
    const int index = model->indexOfId(id);
    if (index < 0)
        co_return;
    // Shown at once; the store's change confirms it.
    RecordRow row = model->rows().at(index);
    // row is a copy, so the change reaches the list through setRow(). The value shown is also the
    // one sent to the store, which keeps a second toggle from depending on when the first was
    // written.
    row.liked = !row.liked;
    model->setRow(index, row);
    m_page->refreshDetail();
    try {
        co_await RecordStore::instance().setLiked(id, row.liked);
    } catch (const std::exception& e) {
        Console::line(QStringLiteral("更新收藏状态失败: ") + errorText(e));
    }
}

QCoro::Task<void> RecordActions::pin(QString id) {
    // Guards this object as well, since it is the page's child.
    QPointer<MusicSplitPage> page(m_page);
    try {
        // The toast follows the value the store returns, not the state shown before the click.
        const qint64 value = co_await RecordStore::instance().togglePin(id);
        if (!page)
            co_return;
        // This list shows the new place at once (the store's change reaches it again, and the rest).
        if (const RecordRow* shown = page->model()->rowById(id)) {
            // The row was looked up after the wait because the list may have changed meanwhile; if
            // it is no longer listed, only the toast appears. PinnedNull is cleared because pinned
            // now holds a value.
            RecordRow row = *shown;
            row.pinned = value;
            row.nulls &= quint8(~RecordRow::PinnedNull);
            page->source()->showChanged(row);
        }
        toast(value == 1 ? QStringLiteral("已置顶") : QStringLiteral("已取消置顶"), MaterialIcon::push_pin);
    } catch (const std::exception& e) {
        if (page)
            toast(QStringLiteral("操作失败: ") + shownErrorText(e), 0, true);
    }
}

void RecordActions::askDelete(QString id) {
    if (id.isNull() || !canOpenDialog())
        return;
    ConfirmDialog::Spec spec{MaterialIcon::delete_sweep,
                             QColor::fromRgba(0xFFFF5252),
                             true,
                             QStringLiteral("确认删除"),
                             QStringLiteral("确认要永久删除该密码记录吗？此操作无法还原。"),
                             QStringLiteral("先留着"),
                             QStringLiteral("确认删除"),
                             true};
    // The delete question dims the page less than other dialogs.
    spec.dimPercent = 40;
    // The answer may come after the page has closed, hence the weak pointer. The id is captured so
    // that the answer applies to this record even if the selection has moved on.
    QPointer<RecordActions> self(this);
    ConfirmDialog::ask(m_page, spec, [self, id](bool yes) {
        if (yes && self)
            self->deleteConfirmed(id);
    });
}

QCoro::Task<void> RecordActions::deleteConfirmed(QString id) {
    QPointer<RecordActions> self(this);
    RemovedRecord removed;
    // RecordGone is caught ahead of the general handler because its message is worth showing,
    // whereas other errors give a plain failure text. Either way the coroutine ends before an undo
    // is offered.
    try {
        removed = co_await RecordStore::instance().deleteRecord(id);
    } catch (const RecordGone& e) {
        // Nothing was deleted: say why rather than claim it.
        if (self)
            self->toast(QStringLiteral("删除失败: ") + shownErrorText(e), MaterialIcon::error, true);
        co_return;
    } catch (const std::exception&) {
        if (self)
            self->toast(QStringLiteral("删除失败"), MaterialIcon::error, true);
        co_return;
    }
    if (!self)
        co_return;
    // The stored row stays with the offer only: once it ends, the record is gone for good.
    PageToast::Action undo{QStringLiteral("撤销"), [self, removed] {
                               if (self)
                                   self->undoDelete(removed);
                           }};
    self->toast(QStringLiteral("密码已删除"), MaterialIcon::delete_, false, std::move(undo));
}

// Restores the record from what deleteRecord() returned. Success shows no toast of its own; a
// failure does, because the user asked for the record back.
QCoro::Task<void> RecordActions::undoDelete(RemovedRecord removed) {
    QPointer<RecordActions> self(this);
    try {
        co_await RecordStore::instance().restoreRecord(std::move(removed));
    } catch (const std::exception& e) {
        if (self)
            self->toast(QStringLiteral("撤销失败: ") + shownErrorText(e), MaterialIcon::error, true);
    }
}

void RecordActions::showAddDialog(QVariantMap prefill) {
    if (!canOpenDialog())
        return;
    const CategoryProvider& state = CategoryProvider::instance();
    auto* dialog = new AddPasswordDialog(m_page, state.categories(), state.selectedCategoryId(), prefill);
    connect(dialog, &AddPasswordDialog::submitted, this,
            [this](const QVariantMap& record) { saveNew(record); });
    dialog->open();
}

// Returns whether the record was stored. The dialog's handler does not wait for that answer, so
// failures are reported here.
QCoro::Task<bool> RecordActions::saveNew(QVariantMap record) {
    QPointer<RecordActions> self(this);
    try {
        co_await RecordStore::instance().addRecord(record);
        // The record must already carry its id under the key "id", since that is how the page is
        // told which row to reveal.
        if (self)
            self->m_page->revealWhenShown(record.value(QStringLiteral("id")).toString());
    } catch (const std::exception& e) {
        // The dialog is gone: say so and give the typed data back.
        if (self) {
            self->toast(QStringLiteral("保存失败: ") + shownErrorText(e), MaterialIcon::error, true);
            // showAddDialog() returns without effect while the app is locked, which would lose the
            // typed data if auto-lock set in during the save. Going through whenUnlocked() keeps
            // the data until the dialog can open.
            self->whenUnlocked([self, record] {
                if (self)
                    self->showAddDialog(record);
            });
        }
        co_return false;
    }
    co_return true;
}

// Opens the dialog after reading the stored record. The lock is tested before the read and again
// after it, because it may have set in meanwhile. prefill carries the typed values when
// saveEdited() reopens the dialog.
QCoro::Task<void> RecordActions::showEditDialog(QString id, QVariantMap prefill) {
    if (!m_page->model()->rowById(id) || !canOpenDialog())
        co_return;
    QPointer<RecordActions> self(this);
    // The dialog edits the record as stored (the list holds no secrets, notes or timestamps).
    const std::optional<RecordStore::OpenedRecord> opened = co_await openForDialog(id);
    if (!self || !opened || !canOpenDialog())
        co_return;
    QVariantMap record = opened->stored.toRecord();
    // opened->password is separate from the stored row's own password field, so it goes in under
    // its own key.
    record.insert(QStringLiteral("realPassword"), opened->password);
    // When the stored password could not be read, its stored form is kept and handed to
    // updateRecord() along with the edit. Otherwise this string is empty.
    const QString unreadableStored = opened->passwordUnreadable ? opened->stored.password : QString();
    auto* dialog = new EditPasswordDialog(m_page, CategoryProvider::instance().categories(), record, prefill);
    connect(dialog, &EditPasswordDialog::submitted, this,
            [this, id, unreadableStored](const QVariantMap& edited) {
                saveEdited(id, edited, unreadableStored);
            });
    dialog->open();
}

// Returns whether the edit was stored. storedPasswordIfUnreadable comes from showEditDialog() and
// is passed on to the store unchanged.
QCoro::Task<bool> RecordActions::saveEdited(QString id, QVariantMap record,
                                            QString storedPasswordIfUnreadable) {
    QPointer<RecordActions> self(this);
    bool gone = false;
    try {
        co_await RecordStore::instance().updateRecord(id, record, storedPasswordIfUnreadable);
        if (self)
            self->m_page->revealWhenShown(id);
    } catch (const std::exception& e) {
        gone = dynamic_cast<const RecordGone*>(&e) != nullptr;
        if (self) {
            self->toast(QStringLiteral("保存失败: ") + shownErrorText(e), MaterialIcon::error, true);
            // A record that is gone has no dialog to go back to (it would only say so again).
            if (!gone) {
                // The row is looked up when the action runs, since the record may have left the
                // list while the app was locked. showEditDialog() then reads the record afresh and
                // gets the typed values as prefill.
                self->whenUnlocked([self, id, record] {
                    if (self && self->m_page->model()->rowById(id))
                        self->showEditDialog(id, record);
                });
            }
        }
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> RecordActions::reorder(QString id, int gap) {
    RecordListSource* source = m_page->source();
    RecordListPane* list = m_page->listPane();
    RecordListModel* model = m_page->model();
    // One renumbering at a time; the drag carries its record's id, not a row number. A list showing
    // only its head cannot be renumbered until the whole has landed.
    if (source->reorderBusy() || source->showsHeadOnly())
        co_return;
    const int from = model->indexOfId(id);
    if (from < 0)
        co_return;
    // The list shows the move at once; which stored rows it changes is worked out off the
    // user-interface thread (a long view takes a while), from the list before and after.
    RecordRows before = model->rows();
    RecordLogic::ReorderPlan plan = RecordLogic::moveRow(before, from, gap);
    // newIndex and a copy of the rows are taken before plan.rows is moved into the source.
    const int newIndex = plan.newIndex;
    RecordRows after = plan.rows;
    source->showRows(std::move(plan.rows));
    list->syncSelection();
    m_page->refreshDetail();
    // Set before the first wait, so that a second call is turned away by the check at the top
    // until this move has been written.
    source->setReorderBusy(true);
    list->setReorderEnabled(false);
    QPointer<MusicSplitPage> page(m_page);
    QString failure;
    try {
        // Moving both lists into the job leaves no copy in this coroutine to be freed on the
        // user-interface thread. The lambda is mutable because it clears its own captures.
        auto findChanges = [before = std::move(before), after = std::move(after), from, newIndex]() mutable {
            QList<RecordLogic::OrderChange> changes =
                RecordLogic::orderChanges(before, after, from, newIndex);
            // The lists are let go here, off the user-interface thread.
            before = {};
            after = {};
            return changes;
        };
        QList<RecordLogic::OrderChange> changes = co_await OffThread::run(findChanges);
        // All rows or none: a failure leaves the stored order as it was.
        co_await RecordStore::instance().reorder(std::move(changes));
    } catch (const std::exception& e) {
        failure = shownErrorText(e);
    }
    if (!page)
        co_return;
    source->setReorderBusy(false);
    // Matters only after a success, because the failure path loads the list in any case.
    const bool heldBack = source->takeHeldBack();
    if (!failure.isEmpty()) {
        // A move key pressed meanwhile was meant for the order that could not be stored.
        list->dropQueuedMove();
        // Comes after the queue has been emptied, since enabling would run a queued move.
        list->setReorderEnabled(true);
        toast(QStringLiteral("操作失败: ") + failure, 0, true);
        // Show the stored order again.
        source->loadCurrent();
        co_return;
    }
    if (heldBack)
        source->loadCurrent();
    // Runs a move key pressed while this one was being written.
    list->setReorderEnabled(true);
}

// ---- Copying -------------------------------------------------------------------------------

void RecordActions::copyText(const QString& text, const QString& label, bool secret) {
    // A secret goes through SecretClipboard, other text straight to the system clipboard. label
    // starts the toast, so 密码 gives 密码已复制.
    if (secret)
        SecretClipboard::copy(text);
    else
        QGuiApplication::clipboard()->setText(text);
    toast(label + QStringLiteral("已复制"), MaterialIcon::content_copy);
}

void RecordActions::copyPassword() {
    const SelectedRecord* selected = m_page->selection();
    // Before secretsReady() the password may not be there yet, so nothing is copied and no toast
    // claims it was.
    if (m_page->selectedId().isNull() || !selected->secretsReady())
        return;
    copyText(selected->password(), QStringLiteral("密码"), true);
}

// Copies from the page's own data when id is the selected record and otherwise opens the record in
// the store. Both ways use SecretClipboard because the text is built with the password.
QCoro::Task<void> RecordActions::copyAllDetails(QString id) {
    const SelectedRecord* selected = m_page->selection();
    if (!id.isNull() && id == m_page->selectedId()) {
        const QVariantMap record = m_page->selectedPassword();
        if (record.isEmpty() || !selected->secretsReady())
            co_return;
        SecretClipboard::copy(RecordLogic::detailsText(record, selected->password()));
        toast(QStringLiteral("详情信息已复制"), MaterialIcon::copy_all);
        co_return;
    }
    if (id.isNull())
        co_return;
    // The menu was opened on a record that is no longer the selected one.
    QPointer<RecordActions> self(this);
    std::optional<RecordStore::OpenedRecord> opened;
    try {
        opened = co_await RecordStore::instance().openRecord(id);
    } catch (const std::exception& e) {
        Console::line(QStringLiteral("Error loading passwords: ") + errorText(e));
    }
    // A failed read has been logged and a missing record gives an empty result; in both cases
    // nothing is copied.
    if (!self || !opened)
        co_return;
    SecretClipboard::copy(RecordLogic::detailsText(opened->stored.toRecord(), opened->password));
    toast(QStringLiteral("详情信息已复制"), MaterialIcon::copy_all);
}

// ---- One-time codes ------------------------------------------------------------------------

void RecordActions::showTotpDialog(QString id) {
    if (id.isNull() || !canOpenDialog())
        return;
    const SelectedRecord* selected = m_page->selection();
    // The selection supplies the secret of the selected record, so no separate read is started.
    // Other records go through openTotpDialogFor().
    if (id == m_page->selectedId()) {
        // The dialog opens on the decrypted secret of this selection, never on a previous one's.
        if (!selected->secretsReady()) {
            m_page->openTotpDialogWhenReady();
            return;
        }
        openTotpDialog(id, selected->totpSecret());
        return;
    }
    openTotpDialogFor(id);
}

QCoro::Task<void> RecordActions::openTotpDialogFor(QString id) {
    QPointer<RecordActions> self(this);
    const std::optional<RecordStore::OpenedRecord> opened = co_await openForDialog(id);
    // openForDialog() has already told the user about a failure, so an empty result simply ends
    // here. The lock is tested again because it may have set in during the read.
    if (self && opened && canOpenDialog())
        openTotpDialog(id, opened->totpSecret);
}

// Opens a record for a dialog and reports both ways of getting nothing: a missing record, which
// openRecord() returns as empty, and an exception. Callers see an empty optional either way and
// need no message of their own.
QCoro::Task<std::optional<RecordStore::OpenedRecord>> RecordActions::openForDialog(QString id) {
    QPointer<RecordActions> self(this);
    std::optional<RecordStore::OpenedRecord> opened;
    QString failure;
    try {
        opened = co_await RecordStore::instance().openRecord(id);
        if (!opened)
            failure = QStringLiteral("记录已不存在");
    } catch (const std::exception& e) {
        failure = QStringLiteral("操作失败: ") + shownErrorText(e);
    }
    if (self && !failure.isEmpty())
        self->toast(failure, MaterialIcon::error, true);
    co_return opened;
}

// initial is the decrypted secret, or the text typed before when saveTotp() reopens the dialog.
// The handler keeps id, so the input is saved to the record the dialog was opened for.
void RecordActions::openTotpDialog(const QString& id, const QString& initial) {
    auto* dialog = new TotpBindDialog(m_page, initial);
    connect(dialog, &TotpBindDialog::submitted, this,
            [this, id](const QString& secret) { saveTotp(id, secret); });
    dialog->open();
}

QCoro::Task<bool> RecordActions::saveTotp(QString id, QString typed) {
    QPointer<RecordActions> self(this);
    // The dialog hands over secrets already taken out of authenticator addresses; a typed address
    // that reaches here is treated the same way.
    const OtpauthUri::Extraction input = OtpauthUri::extract(typed);
    // A refused address ends here before the store is touched, with input.text as the message
    // shown.
    if (input.kind == OtpauthUri::Extraction::Kind::Refused) {
        toast(input.text, MaterialIcon::error, true);
        co_return false;
    }
    // If extract() yields no secret, the typed text is used. Trimming and upper-casing turn "
    // abcd2345 " into ABCD2345; a text that ends up empty is reported as unbound below.
    const QString secret =
        (input.kind == OtpauthUri::Extraction::Kind::Secret ? input.text : typed).trimmed().toUpper();
    try {
        co_await RecordStore::instance().setTotpSecret(id, secret);
    } catch (const std::exception& e) {
        if (self) {
            self->toast(QStringLiteral("保存失败: ") + shownErrorText(e), MaterialIcon::error, true);
            // Reopens with the text as typed, not the normalised secret, and only if the same
            // record is still selected when the action runs.
            self->whenUnlocked([self, id, typed] {
                if (self && self->m_page->selectedId() == id)
                    self->openTotpDialog(id, typed);
            });
        }
        co_return false;
    }
    if (self) {
        // selection() stands for whatever is selected now, so it is reset only if that is still
        // the record just saved.
        if (self->m_page->selectedId() == id)
            self->m_page->selection()->resetTotp(false);
        self->toast(secret.isEmpty() ? QStringLiteral("TOTP 已解绑") : QStringLiteral("TOTP 绑定成功"));
    }
    co_return true;
}

void RecordActions::askRemoveTotp() {
    // The id is fixed when the question is asked, so a selection that changes before the answer
    // does not redirect the removal.
    const QString id = m_page->selectedId();
    if (id.isNull() || !canOpenDialog())
        return;
    ConfirmDialog::Spec spec{MaterialIcon::warning,
                             QColor::fromRgba(0xFFF44336),
                             false,
                             QStringLiteral("确认解绑"),
                             QStringLiteral("确定要移除此账号的 TOTP 二维码密钥吗？"),
                             QStringLiteral("取消"),
                             QStringLiteral("立即移除"),
                             false};
    QPointer<RecordActions> self(this);
    ConfirmDialog::ask(m_page, spec, [self, id](bool yes) {
        if (yes && self)
            self->removeTotpConfirmed(id);
    });
}

QCoro::Task<void> RecordActions::removeTotpConfirmed(QString id) {
    QPointer<RecordActions> self(this);
    try {
        // Removal is stored as an empty secret, the same call saveTotp() makes for empty input.
        co_await RecordStore::instance().setTotpSecret(id, QString());
    } catch (const std::exception& e) {
        if (self)
            self->toast(QStringLiteral("解绑失败: ") + shownErrorText(e), MaterialIcon::error, true);
        co_return;
    }
    if (!self)
        co_return;
    // A different record selected by now keeps its one-time code state; the toast still confirms
    // the removal.
    if (m_page->selectedId() == id)
        m_page->selection()->resetTotp(true);
    toast(QStringLiteral("TOTP 已解绑"));
}
