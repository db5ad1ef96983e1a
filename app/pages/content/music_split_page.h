#pragma once

#include "pages/content/record_loader.h"
#include "pages/content/record_row.h"

#include <QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class CategoryTabStrip;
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
    const QString& decryptedPassword() const { return m_decryptedPassword; }
    bool passwordVisible() const { return m_passwordVisible; }
    const QString& decryptedTotpSecret() const { return m_decryptedTotpSecret; }
    const std::optional<QString>& totpCode() const { return m_totpCode; }
    int totpSecondsLeft() const { return m_totpSecondsLeft; }
    bool totpTimerActive() const { return m_totpTimer.isActive(); }
    bool totpSecretBroken() const { return m_totpBroken; }
    // True once the selection's secrets are decrypted (false in between).
    bool secretsReady() const { return m_secretsReady; }
    int loadsLanded() const { return m_loadsLanded; }
    // The latest load has landed for the current category, search text and data version, and the
    // selection's secrets are decrypted.
    bool isSettled() const;

    CategoryTabStrip* tabStrip() const { return m_tabs; }
    RecordListPane* listPane() const { return m_list; }
    RecordDetailPane* detailPane() const { return m_detail; }

    // Loading and selection.
    QCoro::Task<void> _loadPasswordsFromDB();
    QCoro::Task<void> _loadPasswordsByCategory(QString categoryId, QString query);
    QCoro::Task<void> _updateDecryptedPassword();
    void selectRecord(const QString& id);
    void setPasswordVisible(bool visible);

    // Row actions.
    QCoro::Task<void> _onReorder(QString id, int gap);
    QCoro::Task<void> _pinPassword(QString id);
    QCoro::Task<void> _toggleLike(QString id);
    void _deletePassword(QString id);
    void _showAddPasswordDialog(QVariantMap prefill = {});
    QCoro::Task<void> _showEditPasswordDialog(QString id, QVariantMap prefill = {});
    void openAddress(const QString& id);
    // Save handlers of the dialogs: encrypt, write, and on failure say so and reopen with the typed data.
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

    void _showCustomToast(const QString& message, char16_t icon = 0, bool isError = false);

Q_SIGNALS:
    // After a load replaced the list and the selection's secrets were decrypted.
    void refreshed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void followSharedState();
    void _ensureValidSelection();
    QCoro::Task<void> _loadCategories();
    void applyRows(RecordRows rows);
    void refreshDetail();
    void _startTotpTimer();
    void _updateTotpCode();
    void stopTotp();
    QString categoryName(const QVariant& categoryId) const;
    bool canOpenDialog() const;
    void whenUnlocked(std::function<void()> action);
    void notifySpreadsheetPending();

    const bool m_likedOnly;
    const bool m_recentOnly;
    RecordListModel* m_model;
    CategoryTabStrip* m_tabs;
    RecordListPane* m_list;
    RecordDetailPane* m_detail;
    RecordLoader m_loader;

    std::optional<QString> m_lastCategoryId;
    std::optional<QString> m_lastSearchQuery;
    std::optional<int> m_lastDataVersion;
    bool m_loadScheduled = false;
    quint64 m_loadGeneration = 0;
    int m_loadsLanded = 0;
    struct Landed {
        QString categoryId;
        QString query;
        int dataVersion = -1;
        quint64 generation = 0;
    } m_landed;

    quint64 m_selectionGeneration = 0;
    // Every column of the selected record, once read (the list rows hold only what the list shows).
    std::optional<StoredRecord> m_selectedRecord;
    bool m_secretsReady = false;
    QString m_decryptedPassword;
    bool m_passwordUnreadable = false;
    bool m_passwordVisible = false;
    QString m_decryptedTotpSecret;
    bool m_totpBroken = false;
    std::optional<QString> m_totpCode;
    int m_totpSecondsLeft = 30;
    qint64 m_totpStep = 0;
    QTimer m_totpTimer;
    bool m_totpDialogPending = false;

    bool m_reorderBusy = false;
    bool m_loadSkipped = false; // a load landed while a move was being written
    QList<std::function<void()>> m_afterUnlock;
};
