/*
 * Lets the user pick a format and writes the vault to a file in it. The constructor builds the
 * form inside a DialogFrame, which owns the dialog object, and the export button starts
 * runExport(). That method copies what it needs, dismisses the frame and hands over to
 * exportVault(), which reads the records, asks for a path, writes on a worker and reports through
 * the page's toast. Because the page can disappear during any wait, it is held as a QPointer and
 * tested again before each use.
 */
#include "pages/content/peer_export_dialog.h"

#include "base/clock.h"
#include "base/lockwren_error.h"
#include "core/category_provider.h"
#include "core/peers/peer_export.h"
#include "core/records/record_store.h"
#include "desktop/file_dialogs.h"
#include "pages/content/music_split_page.h"
#include "pages/content/record_form.h"
#include "skin/app_theme.h"
#include "skin/skin_look.h"
#include "skin/skin_provider.h"
#include "utils/off_thread.h"
#include "utils/shown_error_text.h"
#include "widgets/card.h"
#include "widgets/dialog_frame.h"
#include "widgets/flat_button.h"
#include "widgets/hover_button.h"
#include "widgets/progress_count.h"
#include "widgets/skin_label.h"
#include "widgets/skin_menu.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
// Builds a copy of the names keyed by category id, so the read that follows does not depend on the
// provider's list. If an id occurs twice, the later name wins.
QHash<QString, QString> categoryNamesById() {
    QHash<QString, QString> names;
    for (const QVariantMap& category : CategoryProvider::instance().categories())
        names.insert(category.value(QStringLiteral("id")).toString(),
                     category.value(QStringLiteral("name")).toString());
    return names;
}
} // namespace

PeerExportDialog* PeerExportDialog::open(MusicSplitPage* page) {
    auto* dialog = new PeerExportDialog(page);
    dialog->m_frame->open();
    return dialog;
}

// Looks for the dialog as a direct child of each open frame, since the constructor parents it
// there; the frame itself is a plain DialogFrame. Returns nullptr when no open frame in the window
// holds one.
PeerExportDialog* PeerExportDialog::current(QWidget* anyWidgetOfWindow) {
    for (DialogFrame* frame : DialogFrame::openDialogs(anyWidgetOfWindow)) {
        if (auto* dialog = frame->findChild<PeerExportDialog*>(QString(), Qt::FindDirectChildrenOnly))
            return dialog;
    }
    return nullptr;
}

PeerExportDialog::PeerExportDialog(MusicSplitPage* page) : m_page(page), m_frame(new DialogFrame(page, 440)) {
    setParent(m_frame);
    m_frame->setObjectName(QStringLiteral("PeerExportDialog"));
    QWidget* card = m_frame->card();
    QVBoxLayout* body = m_frame->body();
    body->setSpacing(12);
    // Filled in by titleRow() and connected below, together with the cancel button, to the frame's
    // dismiss.
    HoverButton* close = nullptr;
    body->addWidget(RecordDialogParts::titleRow(QStringLiteral("导出为其他格式"), card, &close));
    auto* formatRow = new QHBoxLayout();
    formatRow->addWidget(new SkinLabel(QStringLiteral("格式"), AppTheme::font(14), card));
    m_format = new QComboBox(card);
    m_format->setObjectName(QStringLiteral("peerExportFormat"));
    m_format->setAccessibleName(QStringLiteral("格式"));
    m_format->setFont(AppTheme::font(14));
    // Each entry carries its Kind as an int, which runExport() casts back, so the order and
    // wording of the entries can change without affecting the export.
    m_format->addItem(QStringLiteral("KeePass 2 XML"), int(Kind::KeePassXml));
    m_format->addItem(QStringLiteral("浏览器 CSV (Chrome、Edge、Firefox)"), int(Kind::BrowserCsv));
    formatRow->addWidget(m_format, 1);
    body->addLayout(formatRow);
    m_warning = new SkinLabel(kWarning, AppTheme::font(14, QFont::DemiBold), card, &SkinItem::titleColor);
    m_warning->setObjectName(QStringLiteral("peerExportWarning"));
    m_warning->setWordWrap(true);
    body->addWidget(m_warning);
    auto* buttons = new QHBoxLayout();
    auto* cancel = new FlatButton(QStringLiteral("取消"), card);
    m_export = RecordDialogParts::accentButton(QStringLiteral("导出"), card);
    buttons->addWidget(cancel);
    buttons->addWidget(m_export, 1);
    body->addSpacing(4);
    body->addLayout(buttons);
    // The skin is read inside the callback rather than captured, so each run applies the colours
    // current at that time. The palette starts from the combo box's own, which leaves the roles
    // not listed here as they were.
    followSkin(m_frame, [this, cancel] {
        const SkinItem& skin = currentSkin();
        cancel->setColors(Qt::transparent, currentLook().dialogCancel, AppTheme::hoverTint());
        QPalette palette = m_format->palette();
        for (QPalette::ColorRole role : {QPalette::Button, QPalette::Base, QPalette::Window})
            palette.setColor(role, skin.inputFillColor);
        for (QPalette::ColorRole role : {QPalette::ButtonText, QPalette::Text, QPalette::WindowText})
            palette.setColor(role, skin.inputTextColor);
        palette.setColor(QPalette::Highlight, skin.selectedColor);
        palette.setColor(QPalette::HighlightedText, skin.onSelectedColor);
        m_format->setPalette(palette);
        styleComboPopup(m_format);
    });
    connect(close, &QAbstractButton::clicked, m_frame.data(), &DialogFrame::dismiss);
    connect(cancel, &QAbstractButton::clicked, m_frame.data(), &DialogFrame::dismiss);
    // The returned task is dropped on purpose: a QCoro task starts at once and continues without
    // its handle.
    connect(m_export, &QAbstractButton::clicked, this, [this] { runExport(); });
}

QCoro::Task<void> PeerExportDialog::runExport() {
    const Kind kind = Kind(m_format->currentData().toInt());
    QPointer<MusicSplitPage> page = m_page;
    m_frame->dismiss(); // deletes this dialog later: nothing of it is used below
    co_await exportVault(page, kind);
}

// The parameters are taken by value because they must outlive the caller across the waits.
// Failures from reading, formatting or writing end in one error toast at the bottom, while an
// empty vault, a cancelled file dialog or a vanished page returns early.
QCoro::Task<void> PeerExportDialog::exportVault(QPointer<MusicSplitPage> page, Kind kind) {
    std::optional<QString> failure;
    try {
        std::shared_ptr<const RecordStore::PeerVault> vault;
        {
            // The indicator has its own QPointer, as it can vanish during the read. Each start()
            // is matched by one finish(), on success and before rethrowing, so it has ended before
            // the file dialog opens.
            QPointer<ProgressCount> indicator(page ? ProgressCount::of(page) : nullptr);
            if (indicator)
                indicator->start(QStringLiteral("正在导出"));
            try {
                vault = co_await RecordStore::instance().readForPeers(categoryNamesById());
            } catch (...) {
                if (indicator)
                    indicator->finish();
                throw;
            }
            if (indicator)
                indicator->finish();
        }
        if (vault->records.isEmpty()) {
            if (page)
                page->_showCustomToast(QStringLiteral("暂无密码可导出"), 0, true);
            co_return;
        }
        // The file dialog needs the page as its parent, so without it nothing is written.
        if (!page)
            co_return;
        const bool xml = kind == Kind::KeePassXml;
        // The millisecond time keeps successive suggestions apart, for example
        // passwords_export_1700000000000.xml.
        const QString defaultName = QStringLiteral("passwords_export_%1.%2")
                                        .arg(Clock::currentMSecsSinceEpoch())
                                        .arg(xml ? QStringLiteral("xml") : QStringLiteral("csv"));
        const QString path = FileDialogs::saveFileName(page, QStringLiteral("请选择保存位置"), defaultName,
                                                       xml ? QStringLiteral("KeePass 2 XML (*.xml)")
                                                           : QStringLiteral("CSV 文件 (*.csv)"));
        if (path.isEmpty())
            co_return;
        // Copied now, because vault is moved from just below and the success message still needs
        // the count.
        const int undecryptable = vault->undecryptable;
        // The job takes the records, so they are freed on its worker.
        auto box = std::make_shared<std::shared_ptr<const RecordStore::PeerVault>>(std::move(vault));
        // The extra shared_ptr level lets a const call of the lambda empty the box, and copies of
        // the lambda share that box. Otherwise the lambda kept in this coroutine would hold the
        // records until after the final toast.
        auto write = [box, path, xml]() {
            const std::shared_ptr<const RecordStore::PeerVault> held = std::move(*box);
            PeerExport::writePrivately(path, xml ? PeerExport::keePassXml(held->records)
                                                 : PeerExport::browserCsv(held->records));
        };
        co_await OffThread::run(write);
        // If the page went away during the write, the finished file stays and only the message is
        // skipped.
        if (!page)
            co_return;
        // The bracket opened here is closed when the toast is shown, so the optional clause about
        // undecryptable fields falls inside it.
        QString text = QStringLiteral("导出成功（已保存到 ") + QDir::toNativeSeparators(path);
        if (undecryptable > 0)
            text +=
                QStringLiteral("；%1 个字段无法解密，密码已按原样写入，验证码密钥未写入").arg(undecryptable);
        page->_showCustomToast(text + QStringLiteral("）"));
    } catch (const std::exception& e) {
        failure = shownErrorText(e);
    }
    if (failure && page)
        page->_showCustomToast(QStringLiteral("导出失败: ") + *failure, 0, true);
}
