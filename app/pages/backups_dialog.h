#pragma once

#include "core/backup/vault_snapshots.h"
#include "widgets/dialog_frame.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

class FlatButton;
class QLabel;
class QListWidget;

// "备份与恢复" from the settings page: the vault's snapshots (time, kind, record count, size), a
// button that takes one now, and restoring the chosen one after a confirmation that names what will
// be replaced. After a restore every page reloads and the restored settings apply.
class BackupsDialog : public QObject {
    Q_OBJECT
public:
    // Opens the dialog over the window of anyWidgetOfWindow.
    static BackupsDialog* open(QWidget* anyWidgetOfWindow);

    DialogFrame* frame() const { return m_frame; }
    QListWidget* list() const { return m_list; }
    FlatButton* takeButton() const { return m_take; }
    FlatButton* restoreButton() const { return m_restore; }
    QLabel* statusLabel() const { return m_status; }
    const QList<SnapshotInfo>& snapshots() const { return m_snapshots; }

    QCoro::Task<void> reload();
    QCoro::Task<void> takeNow();
    // Restores the snapshot at row of the list (asks first).
    QCoro::Task<void> restoreRow(int row);

    // "2026-12-14 09:30:05 · 每日 · 120 条记录 · 1.2 MB"
    static QString describe(const SnapshotInfo& info);

Q_SIGNALS:
    void busyChanged(bool busy);

private:
    explicit BackupsDialog(QWidget* anyWidgetOfWindow);
    void setBusy(bool busy);

    QPointer<DialogFrame> m_frame;
    QListWidget* m_list;
    FlatButton* m_take;
    FlatButton* m_restore;
    QLabel* m_status;
    QList<SnapshotInfo> m_snapshots;
    bool m_busy = false;
};
