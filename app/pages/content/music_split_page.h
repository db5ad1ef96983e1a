#pragma once

#include "core/records/record_row.h"
#include "pages/content/page_toast.h"
#include "pages/content/record_detail_pane.h"

#include <QCoroTask>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class CategoryTabStrip;
class RecordActions;
class RecordListSource;
class SelectedRecord;
class RecordDetailPane;
class RecordListModel;
class RecordListPane;

// The vault's main page: category tabs on top, the record list on the left and the selected
// record's details on the right. Three instances live in the page stack: all records, liked ones
// (likedOnly) and the "最近添加" entry (recentOnly, which lists the same as all records).
class MusicSplitPage : public QWidget {
    Q_OBJECT
public:
    explicit MusicSplitPage(bool likedOnly = false, bool recentOnly = false, QWidget* parent = nullptr);
    ~MusicSplitPage() override;

    bool likedOnly() const { return m_likedOnly; }
    bool recentOnly() const { return m_recentOnly; }

    // The three spreadsheet entries of the tab strip's "more" menu. Until they are set, each shows a
    // toast saying the action is not available yet.
    std::function<void(MusicSplitPage*)> onExportExcel;
    std::function<void(MusicSplitPage*)> onImportExcel;
    std::function<void(MusicSplitPage*)> onTemplateExcel;

    // State, as the detail pane shows it.
    RecordListModel* model() const { return m_model; }
    const RecordRows& passwords() const;
    QVariantMap selectedPassword() const; // empty when none
    QString selectedId() const;
    const QString& decryptedPassword() const;
    bool passwordVisible() const;
    const QString& decryptedTotpSecret() const;
    const std::optional<QString>& totpCode() const;
    int totpSecondsLeft() const;
    bool totpTimerActive() const;
    bool totpSecretBroken() const;
    // True once the selection's secrets are decrypted (false in between).
    bool secretsReady() const;
    int loadsLanded() const;
    // The list holds the current category's and search text's rows with every change applied, and
    // the selection's secrets are decrypted.
    bool isSettled() const;

    CategoryTabStrip* tabStrip() const { return m_tabs; }
    RecordListPane* listPane() const { return m_list; }
    RecordDetailPane* detailPane() const { return m_detail; }
    RecordListSource* source() const { return m_source; }
    SelectedRecord* selection() const { return m_selected; }
    RecordActions* actions() const { return m_actions; }

    // Loading and selection.
    QCoro::Task<void> _loadPasswordsFromDB();
    QCoro::Task<void> _loadPasswordsByCategory(QString categoryId, QString query);
    QCoro::Task<void> _updateDecryptedPassword();
    void selectRecord(const QString& id);
    // Selects id once the list holds it: now when it does, else with the load already asked for.
    void selectWhenListed(const QString& id);
    // Brings a record just written into view once its row is listed; the selection stays as it is.
    void revealWhenShown(const QString& id);
    void setPasswordVisible(bool visible);
    void refreshDetail();
    // With no rows: what the detail pane says, and whether the list offers to add the first record
    // (only for an empty vault, not for a search, a category or favourites without matches).
    void updateEmptyState();

    // Row actions.
    QCoro::Task<void> _onReorder(QString id, int gap);
    QCoro::Task<void> _pinPassword(QString id);
    QCoro::Task<void> _toggleLike(QString id);
    void _deletePassword(QString id);
    void _showAddPasswordDialog(QVariantMap prefill = {});
    QCoro::Task<void> _showEditPasswordDialog(QString id, QVariantMap prefill = {});
    void openAddress(const QString& id);
    // Save handlers of the dialogs: seal, write, and on failure say so and reopen with the typed data.
    QCoro::Task<bool> saveNewRecord(QVariantMap record);
    QCoro::Task<bool> saveEditedRecord(QString id, QVariantMap record, QString storedPasswordIfUnreadable);

    // Detail pane.
    void _copyText(const QString& text, const QString& label, bool secret);
    void copyPassword();
    void _copyAllDetails();

    // One-time codes.
    void _showAddTotpDialog();
    QCoro::Task<bool> saveTotp(QString id, QString secret);
    void _removeTotp();
    QCoro::Task<void> removeTotpConfirmed(QString id);
    // One tick of the one-second refresh (the timer calls it; tests call it under a set clock).
    void totpTick();
    // Opens the binding dialog once the selection's secrets are open.
    void openTotpDialogWhenReady() { m_totpDialogPending = true; }

    // With an action, the toast offers it (a label and what it does) for a few seconds.
    void _showCustomToast(const QString& message, char16_t icon = 0, bool isError = false,
                          PageToast::Action action = {});

Q_SIGNALS:
    // After a load replaced the list and the selection's secrets were decrypted.
    void refreshed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void followCategories();
    void _ensureValidSelection();
    QCoro::Task<void> _loadCategories();
    QString categoryName(const QVariant& categoryId) const;
    void notifySpreadsheetPending();

    const bool m_likedOnly;
    const bool m_recentOnly;
    RecordListModel* m_model;
    CategoryTabStrip* m_tabs;
    RecordListPane* m_list;
    RecordDetailPane* m_detail;
    bool revealPendingIfShown();
    QString m_pendingReveal;
    DetailView m_shown; // what the detail pane last showed of a record whose columns were read
    RecordListSource* m_source;
    SelectedRecord* m_selected;
    RecordActions* m_actions;
    bool m_totpDialogPending = false;
};
