#pragma once

#include "core/records/record_store.h"
#include "core/records/removed_record.h"
#include "pages/content/page_toast.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

class MusicSplitPage;

// What the user does to records on one page: the dialogs, the confirmations, the calls to the
// store and the toasts that report them. Every action captures the id it was started for; the
// store's signals bring the changes back to every list.
class RecordActions : public QObject {
    Q_OBJECT
public:
    explicit RecordActions(MusicSplitPage* page);

    QCoro::Task<void> toggleLike(QString id);
    QCoro::Task<void> pin(QString id);
    void askDelete(QString id);
    void showAddDialog(QVariantMap prefill = {});
    QCoro::Task<void> showEditDialog(QString id, QVariantMap prefill = {});
    QCoro::Task<bool> saveNew(QVariantMap record);
    QCoro::Task<bool> saveEdited(QString id, QVariantMap record, QString storedPasswordIfUnreadable);
    QCoro::Task<void> reorder(QString id, int gap);
    void openAddress(const QString& id);

    void copyText(const QString& text, const QString& label, bool secret);
    void copyPassword();
    QCoro::Task<void> copyAllDetails(QString id);

    void showTotpDialog(QString id);
    QCoro::Task<bool> saveTotp(QString id, QString secret);
    void askRemoveTotp();
    QCoro::Task<void> removeTotpConfirmed(QString id);

    bool canOpenDialog() const;
    // Runs now, or once the vault is unlocked.
    void whenUnlocked(std::function<void()> action);

private:
    QCoro::Task<void> deleteConfirmed(QString id);
    QCoro::Task<void> undoDelete(RemovedRecord removed);
    QCoro::Task<void> openTotpDialogFor(QString id);
    // The stored record, opened, for a dialog; none after a toast that says why.
    QCoro::Task<std::optional<RecordStore::OpenedRecord>> openForDialog(QString id);
    void openTotpDialog(const QString& id, const QString& initial);
    void toast(const QString& message, char16_t icon = 0, bool isError = false,
               PageToast::Action action = {});

    MusicSplitPage* m_page;
    QList<std::function<void()>> m_afterUnlock;
};
