/*
 * Lists the vault's backups in a dialog and lets the user take a new one or restore the selected
 * one. open() shows the frame and starts reload(), which fills the list; takeNow() and
 * restoreRow() do their work while busy, reload the list and then show their result. These three
 * are coroutines, and the dialog can be closed while one is suspended, so each holds a QPointer to
 * it and checks that before touching members again.
 */
#include "pages/backups_dialog.h"

#include "base/lockwren_error.h"
#include "core/backup/vault_backups.h"
#include "core/category_provider.h"
#include "core/records/record_store.h"
#include "core/security_provider.h"
#include "pages/content/record_form.h"
#include "skin/app_theme.h"
#include "skin/skin_provider.h"
#include "widgets/card.h"
#include "widgets/dialog_frame.h"
#include "widgets/flat_button.h"
#include "widgets/hover_button.h"
#include "widgets/question_dialog.h"
#include "widgets/skin_label.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QLocale>
#include <QVBoxLayout>

namespace {
// Below 1 MB the size is in whole KB, rounded down but at least 1: 500 bytes give "1 KB", 2047
// bytes also "1 KB". From 1 MB on it has one decimal: 1572864 bytes give "1.5 MB".
QString sizeText(qint64 bytes) {
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg(qMax<qint64>(1, bytes / 1024));
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
}
} // namespace

// A negative record count marks a snapshot whose records could not be counted, and is shown as
// unreadable instead of as a number.
QString BackupsDialog::describe(const SnapshotInfo& info) {
    const QString records =
        info.recordCount < 0 ? QStringLiteral("无法读取") : QStringLiteral("%1 条记录").arg(info.recordCount);
    return QStringLiteral("%1 · %2 · %3 · %4")
        .arg(info.takenAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
             SnapshotCatalog::kindLabel(info.kind), records, sizeText(info.size));
}

BackupsDialog* BackupsDialog::open(QWidget* anyWidgetOfWindow) {
    auto* dialog = new BackupsDialog(anyWidgetOfWindow);
    dialog->m_frame->open();
    // Not awaited: the dialog is returned while the list may still be loading.
    dialog->reload();
    return dialog;
}

BackupsDialog::BackupsDialog(QWidget* anyWidgetOfWindow) : m_frame(new DialogFrame(anyWidgetOfWindow, 520)) {
    // The frame owns this object, so the dialog goes when the frame is deleted.
    setParent(m_frame);
    QVBoxLayout* body = m_frame->body();
    HoverButton* close = nullptr;
    body->addWidget(RecordDialogParts::titleRow(QStringLiteral("备份与恢复"), m_frame->card(), &close));
    connect(close, &QAbstractButton::clicked, m_frame.data(), &DialogFrame::dismiss);
    body->addWidget(
        new SkinLabel(QStringLiteral("每天首次启动、每次导入和恢复前自动备份；保留最近 10 份每日备份和 "
                                     "12 个月的每月一份。"),
                      AppTheme::font(12), m_frame->card(), &SkinItem::textColor, 60));
    m_list = new QListWidget(m_frame->card());
    m_list->setObjectName(QStringLiteral("snapshotList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMinimumHeight(220);
    m_list->setFont(AppTheme::font(13));
    body->addWidget(m_list, 1);
    m_status = new SkinLabel(QString(), AppTheme::font(12), m_frame->card(), &SkinItem::textColor, 70);
    m_status->setWordWrap(true);
    body->addWidget(m_status);
    auto* buttons = new QHBoxLayout();
    m_take = new FlatButton(QStringLiteral("立即备份"), m_frame->card());
    m_restore = new FlatButton(QStringLiteral("恢复所选"), m_frame->card());
    for (FlatButton* button : {m_take, m_restore}) {
        button->setPadding(16, 8);
        button->setRadius(8);
        buttons->addWidget(button);
    }
    body->addLayout(buttons);
    followSkin(m_frame, [this] {
        // Read on each call and not captured, so the colours come from the skin in use at that
        // moment.
        const SkinItem& skin = currentSkin();
        m_take->setColors(skin.accentColor, skin.onAccentColor, colorAt(skin.accentColor, 85));
        m_restore->setColors(skin.inputFillColor, skin.textColor, skin.hoverColor);
        QPalette palette = m_list->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, skin.textColor);
        palette.setColor(QPalette::Highlight, skin.selectedColor);
        palette.setColor(QPalette::HighlightedText, skin.onSelectedColor);
        m_list->setPalette(palette);
    });
    connect(m_take, &QAbstractButton::clicked, this, [this] { takeNow(); });
    // currentRow() is -1 when nothing is selected; restoreRow() ignores that.
    connect(m_restore, &QAbstractButton::clicked, this, [this] { restoreRow(m_list->currentRow()); });
}

// Disabling the buttons blocks clicks, while m_busy also stops direct calls to takeNow() and
// restoreRow().
void BackupsDialog::setBusy(bool busy) {
    m_busy = busy;
    m_take->setEnabled(!busy);
    m_restore->setEnabled(!busy);
    Q_EMIT busyChanged(busy);
}

QCoro::Task<void> BackupsDialog::reload() {
    QPointer<BackupsDialog> self(this);
    try {
        QList<SnapshotInfo> snapshots = co_await VaultBackups::list();
        if (!self)
            co_return;
        // m_snapshots and the list are filled in the same order, so a row number is also the index
        // that restoreRow() uses.
        m_snapshots = std::move(snapshots);
        m_list->clear();
        for (const SnapshotInfo& info : m_snapshots)
            m_list->addItem(describe(info));
        if (m_snapshots.isEmpty())
            m_status->setText(QStringLiteral("还没有备份"));
    } catch (const std::exception& e) {
        // A failed read leaves the earlier rows and m_snapshots as they were, still matching each
        // other.
        if (self)
            m_status->setText(QStringLiteral("读取备份失败: ") + errorText(e));
    }
}

QCoro::Task<void> BackupsDialog::takeNow() {
    if (m_busy)
        co_return;
    QPointer<BackupsDialog> self(this);
    setBusy(true);
    // Success and failure both end up as this one text, kept in the coroutine until the list has
    // been reloaded.
    QString message;
    try {
        const SnapshotInfo info = co_await VaultBackups::take(SnapshotCatalog::Kind::Manual);
        message = QStringLiteral("已备份: ") + describe(info);
    } catch (const std::exception& e) {
        message = errorText(e);
    }
    if (!self)
        co_return;
    setBusy(false);
    co_await reload();
    // Set after reload(), which may write its own text to the status line and would replace the
    // result.
    if (self)
        m_status->setText(message);
}

QCoro::Task<void> BackupsDialog::restoreRow(int row) {
    if (m_busy || row < 0 || row >= m_snapshots.size())
        co_return;
    QPointer<BackupsDialog> self(this);
    // A copy, because a reload during one of the waits below replaces m_snapshots.
    const SnapshotInfo chosen = m_snapshots.at(row);
    // -1 means the count is unknown. Failing to count does not stop the restore; the question then
    // names the vault without a number. With 12 records it says "当前的保险库（12 条记录）".
    qint64 current = -1;
    try {
        current = co_await RecordStore::instance().recordCount();
    } catch (const std::exception&) {
    }
    if (!self)
        co_return;
    const QString replaced = current < 0 ? QStringLiteral("当前的保险库")
                                         : QStringLiteral("当前的保险库（%1 条记录）").arg(current);
    const bool yes = co_await QuestionDialog::ask(
        m_frame, QStringLiteral("恢复备份"),
        QStringLiteral("%1将被 %2 的备份替换。当前的保险库会先另存为一份备份。")
            .arg(replaced, chosen.takenAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))),
        QStringLiteral("恢复"));
    // Dismissing the question and closing the dialog both end here, before anything has been
    // changed.
    if (!self || !yes)
        co_return;
    setBusy(true);
    QString message;
    // Set only once restore() has returned, so a failed restore skips the refresh of the shared
    // state below.
    bool restored = false;
    try {
        co_await VaultBackups::restore(chosen.path);
        restored = true;
        message = QStringLiteral("已恢复 %1 的备份")
                      .arg(chosen.takenAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    } catch (const std::exception& e) {
        message = QStringLiteral("恢复失败: ") + errorText(e);
    }
    // Comes before the check of self: the vault has been replaced even if the dialog is gone, and
    // the rest of the program must learn of it. Only locals and the shared providers are used
    // here, no members.
    if (restored) {
        // Categories, records and the stored settings all came from the snapshot.
        co_await CategoryProvider::instance().loadCategories();
        CategoryProvider::instance().notifyDataChanged();
        co_await SecurityProvider::instance().init();
    }
    if (!self)
        co_return;
    setBusy(false);
    // The list has changed too, since the vault being replaced is first saved as a backup, as the
    // question tells the user.
    co_await reload();
    if (self)
        m_status->setText(message);
}
