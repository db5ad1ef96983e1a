/*
 * Runs the import dialog as two coroutines that share the dialog's state. read() parses the chosen
 * file off the user-interface thread, counts its duplicates and leaves the outcome in m_readout;
 * runImport() hands a copy of those records to RecordStore and then closes the dialog. m_reading
 * and m_importing keep the two from overlapping. setBusy() works out the enabled controls from
 * m_readout and m_importing, so both have to be up to date before it is called. The coroutines can
 * outlive the dialog, so after a wait they check a QPointer before touching its members.
 */
#include "pages/content/peer_import_dialog.h"

#include "base/lockwren_error.h"
#include "core/category_provider.h"
#include "core/peers/peer_import.h"
#include "desktop/file_dialogs.h"
#include "pages/content/import_undo_toast.h"
#include "pages/content/music_split_page.h"
#include "pages/content/record_form.h"
#include "pages/content/record_list_model.h"
#include "skin/app_theme.h"
#include "skin/contrast.h"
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

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMap>
#include <QVBoxLayout>

namespace {
// The last entry lets a file with another extension through, since start() has the format
// recognised from the content.
const QString kFileFilter =
    QStringLiteral("密码管理器导出文件 (*.csv *.xml *.json *.zip *.1pux *.kdbx);;所有文件 (*)");
constexpr int kNamedSkips = 3;
} // namespace

QCoro::Task<void> PeerImportDialog::start(QPointer<MusicSplitPage> page) {
    if (!page)
        co_return;
    const QString path =
        FileDialogs::openFileName(page, QStringLiteral("请选择其他密码管理器导出的文件"), kFileFilter);
    // The page is checked a second time because it may have been destroyed while the file dialog
    // was open.
    if (path.isEmpty() || !page)
        co_return;
    // The frame owns the dialog object, so nothing here deletes it. The frame is opened before the
    // read so that the user sees 正在读取… while the file is parsed.
    auto* dialog = new PeerImportDialog(page, path);
    dialog->m_frame->open();
    co_await dialog->read(PeerFormat::Unknown);
}

PeerImportDialog* PeerImportDialog::current(QWidget* anyWidgetOfWindow) {
    for (DialogFrame* frame : DialogFrame::openDialogs(anyWidgetOfWindow)) {
        // The constructor makes the dialog object a direct child of its frame, so searching one
        // level is enough and frames of other kinds are passed over.
        if (auto* dialog = frame->findChild<PeerImportDialog*>(QString(), Qt::FindDirectChildrenOnly))
            return dialog;
    }
    return nullptr;
}

PeerImportDialog::PeerImportDialog(MusicSplitPage* page, QString path)
    : m_page(page), m_path(std::move(path)), m_frame(new DialogFrame(page, 480)) {
    setParent(m_frame);
    m_frame->setObjectName(QStringLiteral("PeerImportDialog"));
    QWidget* card = m_frame->card();
    QVBoxLayout* body = m_frame->body();
    body->setSpacing(12);
    HoverButton* close = nullptr;
    body->addWidget(RecordDialogParts::titleRow(QStringLiteral("从其他密码管理器导入"), card, &close));
    auto* file =
        new SkinLabel(QFileInfo(m_path).fileName(), AppTheme::font(13), card, &SkinItem::textColor, 70);
    file->setWordWrap(true);
    body->addWidget(file);

    auto* formatRow = new QHBoxLayout();
    formatRow->addWidget(new SkinLabel(QStringLiteral("格式"), AppTheme::font(14), card));
    m_format = new QComboBox(card);
    m_format->setObjectName(QStringLiteral("peerFormat"));
    m_format->setFont(AppTheme::font(14));
    m_format->setPlaceholderText(QStringLiteral("请选择格式"));
    m_format->setAccessibleName(QStringLiteral("请选择格式"));
    // The format travels as an int in the item data: read() looks it up with findData() as the
    // same type, and the activated handler casts it back.
    for (PeerFormat format : PeerImport::choosableFormats())
        m_format->addItem(PeerImport::formatName(format), QVariant::fromValue(int(format)));
    formatRow->addWidget(m_format, 1);
    body->addLayout(formatRow);

    m_preview = new SkinLabel(QString(), AppTheme::font(14), card);
    m_preview->setObjectName(QStringLiteral("peerPreview"));
    m_preview->setWordWrap(true);
    m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->addWidget(m_preview);
    m_skipDuplicates = new QCheckBox(QStringLiteral("跳过完全相同的记录"), card);
    m_skipDuplicates->setChecked(true);
    m_skipDuplicates->setFont(AppTheme::font(14));
    body->addWidget(m_skipDuplicates);
    m_status = new SkinLabel(QString(), AppTheme::font(13), card);
    m_status->setObjectName(QStringLiteral("peerStatus"));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->addWidget(m_status);

    auto* buttons = new QHBoxLayout();
    m_cancel = new FlatButton(QStringLiteral("取消"), card);
    m_import = RecordDialogParts::accentButton(QStringLiteral("导入"), card);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_import, 1);
    body->addSpacing(4);
    body->addLayout(buttons);
    // Nothing can be imported until read() has produced a readout; setBusy(false) then enables the
    // button.
    m_import->setEnabled(false);
    followSkin(m_frame, [this] { applySkin(); });

    // During an import, closing only asks it to stop. The dialog stays until runImport() has its
    // result and dismisses it.
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (m_importing)
            cancelImport();
        else
            m_frame->dismiss();
    });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (m_importing)
            cancelImport();
        else
            m_frame->dismiss();
    });
    connect(m_import, &QAbstractButton::clicked, this, [this] { runImport(); });
    // activated is emitted for a choice by the user and not for setCurrentIndex(), so read() can
    // show the recognised format without starting another read.
    connect(m_format, &QComboBox::activated, this,
            [this](int index) { read(PeerFormat(m_format->itemData(index).toInt())); });
}

// A readout can be large, so it is handed to OffThread instead of being freed with the other
// members.
PeerImportDialog::~PeerImportDialog() {
    OffThread::release(std::move(m_readout));
}

void PeerImportDialog::applySkin() {
    const SkinItem& skin = currentSkin();
    const SkinLook& look = currentLook();
    m_cancel->setColors(Qt::transparent, look.dialogCancel, AppTheme::hoverTint());
    QPalette palette = m_format->palette();
    palette.setColor(QPalette::Button, skin.inputFillColor);
    palette.setColor(QPalette::Base, skin.inputFillColor);
    palette.setColor(QPalette::Window, skin.inputFillColor);
    palette.setColor(QPalette::ButtonText, skin.inputTextColor);
    palette.setColor(QPalette::Text, skin.inputTextColor);
    palette.setColor(QPalette::WindowText, skin.inputTextColor);
    palette.setColor(QPalette::Highlight, skin.selectedColor);
    palette.setColor(QPalette::HighlightedText, skin.onSelectedColor);
    m_format->setPalette(palette);
    styleComboPopup(m_format);
    // The check box sits directly on the card, so its text and tick colours are made readable
    // against the card's colour, while the combo box above uses the skin's input colours as they
    // are.
    QPalette box = m_skipDuplicates->palette();
    box.setColor(QPalette::WindowText, Contrast::readable(skin.textColor, look.dialogCard));
    box.setColor(QPalette::Base, look.dialogCard);
    box.setColor(QPalette::Text, Contrast::readable(skin.accentColor, look.dialogCard));
    box.setColor(QPalette::Window, look.dialogCard);
    m_skipDuplicates->setPalette(box);
}

// Called with true when a read or an import begins and with false when a read ends. The import
// button also needs a readout, so it stays disabled after a failed read. A read alone leaves the
// frame dismissible, which is why read() must expect the dialog to be gone.
void PeerImportDialog::setBusy(bool busy) {
    m_import->setEnabled(!busy && m_readout);
    m_format->setEnabled(!busy);
    m_skipDuplicates->setEnabled(!busy);
    // An import under way is cancelled, never left behind by a click outside.
    m_frame->setDismissible(!m_importing);
}

// Builds the text line by line. With 120 records and 4 duplicates the first line is 共 120 条记录，其中 4
// 条与已有记录完全相同; for 0 or -1 duplicates the second half is left out.
QString PeerImportDialog::preview(const PeerReadout& readout, int duplicates) {
    QStringList lines;
    QString count = QStringLiteral("共 %1 条记录").arg(readout.records.size());
    if (duplicates > 0)
        count += QStringLiteral("，其中 %1 条与已有记录完全相同").arg(duplicates);
    lines << count;
    if (!readout.encoding.isEmpty())
        lines << QStringLiteral("文本编码: ") + readout.encoding;
    if (!readout.skipped.isEmpty()) {
        // Grouped by reason, in the order the reasons first occur, each naming a few items.
        QList<PeerSkipKind> order;
        // The map sorts by the kind's number, so order is needed to remember which reason came
        // first.
        QMap<int, QStringList> items;
        for (const PeerSkip& skip : readout.skipped) {
            if (!items.contains(int(skip.kind)))
                order << skip.kind;
            items[int(skip.kind)] << skip.item;
        }
        lines << QStringLiteral("未导入的条目:");
        for (PeerSkipKind kind : order) {
            const QStringList& named = items.value(int(kind));
            QString line = QStringLiteral("· %1 %2 项").arg(PeerImport::skipKindName(kind)).arg(named.size());
            // The list is cut before unnamed items are dropped, while the count and 等 go by the
            // full list. Five items named A, (empty), B, C, D give 5 项（A、B 等）.
            QStringList shown = named.mid(0, kNamedSkips);
            shown.removeAll(QString());
            if (!shown.isEmpty())
                line += QStringLiteral("（%1%2）")
                            .arg(shown.join(QStringLiteral("、")),
                                 named.size() > kNamedSkips ? QStringLiteral(" 等") : QString());
            if (kind == PeerSkipKind::UnsupportedOneTimeCode)
                line += QStringLiteral("，记录本身会导入");
            lines << line;
        }
    }
    return lines.join(QLatin1Char('\n'));
}

QCoro::Task<void> PeerImportDialog::read(PeerFormat format) {
    // A request made while a read or an import is running is ignored, not queued.
    if (m_importing || m_reading)
        co_return;
    QPointer<PeerImportDialog> self(this);
    m_reading = true;
    // The old result is dropped before the new read, so a failure cannot leave the records of an
    // earlier format ready to import.
    OffThread::release(std::move(m_readout));
    m_duplicates = -1;
    m_status->clear();
    m_preview->setText(QStringLiteral("正在读取…"));
    setBusy(true);

    const QString path = m_path;
    // The job holds copies of the path and the format and no pointer to the dialog, so it can
    // still finish after the dialog is closed.
    auto job = [path, format]() {
        return std::make_shared<const PeerReadout>(PeerImport::readFile(path, format));
    };
    std::shared_ptr<const PeerReadout> readout;
    std::optional<QString> failure;
    try {
        readout = co_await OffThread::run(job);
    } catch (const std::exception& e) {
        failure = errorText(e); // the reader's own message names what is wrong, and where
    }
    // Duplicates of the vault's records, as the import will find them.
    int duplicates = -1;
    std::optional<QString> compareFailure;
    if (readout) {
        try {
            PeerDuplicates vault = co_await RecordStore::instance().duplicateKeys();
            auto seen = std::make_shared<PeerDuplicates>(std::move(vault));
            // The keys are moved out of the shared holder into a local, so they are destroyed in
            // the job when the count returns.
            auto count = [seen, readout]() {
                PeerDuplicates keys = std::move(*seen);
                int found = 0;
                for (const PeerRecord& record : readout->records)
                    found += keys.checkAndAdd(record) ? 1 : 0;
                return found;
            };
            duplicates = co_await OffThread::run(count);
        } catch (const std::exception& e) {
            // A failed comparison does not fail the read: the readout is kept, duplicates stays -1
            // and the import remains possible.
            compareFailure = errorText(e);
        }
    }
    // If the dialog was closed during a wait, its members no longer exist and only the local
    // readout is left to let go.
    if (!self) {
        OffThread::release(std::move(readout));
        co_return;
    }
    m_reading = false;
    m_readout = std::move(readout);
    m_duplicates = duplicates;
    // After a success the box shows the format found, otherwise the one asked for. For a value
    // with no entry findData() returns -1, and the box shows its placeholder.
    const PeerFormat shown = m_readout ? m_readout->format : format;
    m_format->setCurrentIndex(m_format->findData(QVariant::fromValue(int(shown))));
    if (failure) {
        m_preview->clear();
        m_status->setText(*failure);
    } else {
        m_preview->setText(preview(*m_readout, m_duplicates));
        if (compareFailure)
            m_status->setText(QStringLiteral("无法与已有记录比较: ") + *compareFailure);
    }
    setBusy(false);
}

// Raises the flag shared with the store and returns at once; runImport() keeps waiting for the
// result. Before the first import the flag is null and nothing happens.
void PeerImportDialog::cancelImport() {
    if (m_cancelFlag)
        m_cancelFlag->store(true);
}

// A failure takes precedence over a cancel. For 40 imported and 3 skipped the text is 成功导入 40
// 条记录，跳过 3 条完全相同的记录; the skipped part also follows the other two texts.
QString PeerImportDialog::summary(const RecordStore::PeerImportResult& result) {
    QString text;
    if (result.failure)
        text = QStringLiteral("导入失败: ") + *result.failure +
               QStringLiteral("（已导入 %1 条记录）").arg(result.imported);
    else if (result.cancelled)
        text = QStringLiteral("已取消导入，已导入 %1 条记录").arg(result.imported);
    else
        text = QStringLiteral("成功导入 %1 条记录").arg(result.imported);
    if (result.duplicates > 0)
        text += QStringLiteral("，跳过 %1 条完全相同的记录").arg(result.duplicates);
    return text;
}

QCoro::Task<void> PeerImportDialog::runImport() {
    if (!m_readout || m_importing || m_reading)
        co_return;
    QPointer<PeerImportDialog> self(this);
    // Copied to a local because m_page dies with the dialog, while the closing toast still needs
    // the page.
    QPointer<MusicSplitPage> page = m_page;
    m_importing = true;
    // A new flag for this run, so an earlier cancel cannot carry over.
    m_cancelFlag = std::make_shared<std::atomic<bool>>(false);
    m_status->clear();
    setBusy(true);
    QPointer<ProgressCount> indicator(ProgressCount::of(m_frame->card()));
    indicator->start(QStringLiteral("正在导入"));
    const RecordStore::Progress progress = [self, indicator](int done) {
        if (indicator)
            indicator->setCount(done);
        if (self)
            Q_EMIT self->progressed(done);
    };
    RecordStore::PeerImportResult result;
    std::optional<QString> failure;
    try {
        // The readout is shared and const, so the store is given a copy it can take over.
        QList<PeerRecord> records = m_readout->records;
        const bool skipDuplicates = m_skipDuplicates->isChecked();
        const RecordStore::CancelFlag cancel = m_cancelFlag;
        result = co_await RecordStore::instance().importPeerRecords(std::move(records), skipDuplicates,
                                                                    progress, cancel);
    } catch (const std::exception& e) {
        // An exception ends in the plain failure toast below. A failure reported in result.failure
        // comes with a count of what was imported before it and goes into the summary instead.
        failure = shownErrorText(e);
    }
    if (indicator)
        indicator->finish();
    if (self) {
        m_importing = false;
        m_frame->dismiss();
    }
    if (!page)
        co_return;
    if (failure) { // nothing was stored
        page->_showCustomToast(QStringLiteral("导入失败: ") + *failure, 0, true);
        co_return;
    }
    if (!result.addedIds.isEmpty()) {
        // The new records in view, the first one selected.
        CategoryProvider& state = CategoryProvider::instance();
        // Category and search are reset before the selection, since either could filter the new
        // records out of the list.
        state.setSelectedCategoryId(CategoryProvider::kAllCategories);
        state.setSearchQuery(QString());
        // The store's announcement already asked every shown list to load once; that load selects it.
        page->selectWhenListed(result.addedIds.first());
    }
    // Reached after a cancel or a partial failure too, with the undo built from the ids that were
    // added.
    ImportUndoToast::show(page, summary(result), result.failure.has_value(), ImportUndo(result.addedIds));
}
