/*
 * Lays out the category tabs above a record list and a detail pane, and connects them to the
 * helpers that do the work: m_source fills m_model, m_selected reads the chosen record's secrets,
 * and m_actions edits, copies and deletes. The id selected in m_model is what the rest follows: a
 * change is passed to the list and to m_selected, whose changed signal rebuilds the detail view.
 * Category and search filter live in the shared CategoryProvider, so a tab click just sets it
 * there and the page reacts to its signals. Loading is asynchronous; m_shown and m_pendingReveal
 * carry the page over the gaps.
 */
#include "pages/content/music_split_page.h"

#include "core/category_provider.h"
#include "core/records/record_loader.h"
#include "core/security_provider.h"
#include "pages/content/category_tab_strip.h"
#include "pages/content/page_toast.h"
#include "pages/content/peer_export_dialog.h"
#include "pages/content/peer_import_dialog.h"
#include "pages/content/record_actions.h"
#include "pages/content/record_detail_pane.h"
#include "pages/content/record_list_model.h"
#include "pages/content/record_list_pane.h"
#include "pages/content/record_list_source.h"
#include "pages/content/selected_record.h"
#include "pages/content/site_icon_cache.h"
#include "pages/search_box.h"
#include "skin/skin_provider.h"
#include "utils/background_task.h"
#include "widgets/dialog_frame.h"
#include "widgets/icon_font.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QListView>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The selection that stands for every category. It is compared like an id but need not be in the
// provider's list, so the lookups below handle it before they search.
const QString kAll = QStringLiteral("all");
} // namespace

// The model is created in the initialiser list because the list pane and the source are both built
// on it. The child widgets and helpers must all exist before the connections that follow, which
// use them as senders and receivers.
MusicSplitPage::MusicSplitPage(bool likedOnly, bool recentOnly, QWidget* parent)
    : QWidget(parent), m_likedOnly(likedOnly), m_recentOnly(recentOnly), m_model(new RecordListModel(this)) {
    setObjectName(QStringLiteral("MusicSplitPage"));
    m_model->setIconCache(&SiteIconCache::instance());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_tabs = new CategoryTabStrip(this);
    column->addWidget(m_tabs);
    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    m_list = new RecordListPane(m_model, this);
    row->addWidget(m_list);
    m_detail = new RecordDetailPane(this);
    row->addWidget(m_detail, 1);
    column->addLayout(row, 1);

    m_source = new RecordListSource(likedOnly, m_model, this);
    m_selected = new SelectedRecord(this);
    m_actions = new RecordActions(this);
    RecordActions* act = m_actions;

    // The list and the selection.
    connect(m_source, &RecordListSource::selectionChanged, this, [this] {
        // The list is brought in line first, then the secrets of the new selection are requested.
        // That request is a coroutine nobody waits for here; its results arrive later through the
        // signals of m_selected.
        m_list->syncSelection();
        _updateDecryptedPassword();
        revealPendingIfShown();
    });
    // A patch can move a row, so a record waiting to be revealed is scrolled to again at its new
    // place. Patches to other records are ignored.
    connect(m_source, &RecordListSource::rowPatched, this, [this](const QString& id) {
        if (id == m_pendingReveal)
            revealPendingIfShown();
    });
    connect(m_selected, &SelectedRecord::changed, this, &MusicSplitPage::refreshDetail);
    connect(m_selected, &SelectedRecord::totpChanged, this, [this] {
        m_detail->showTotp(m_selected->totpCode(), m_selected->totpSecondsLeft(), m_selected->totpBroken());
    });
    connect(m_selected, &SelectedRecord::opened, this, [this] {
        Q_EMIT refreshed();
        // The flag is cleared in the same step that reads it, so one request opens one dialog and
        // the next record opened does not bring it up again.
        if (std::exchange(m_totpDialogPending, false))
            _showAddTotpDialog();
    });

    // Tab strip.
    connect(m_tabs, &CategoryTabStrip::tabClicked, this,
            [](const QString& id) { CategoryProvider::instance().setSelectedCategoryId(id); });
    connect(m_tabs, &CategoryTabStrip::addClicked, this, [this] { _showAddPasswordDialog(); });
    connect(m_list, &RecordListPane::addFirstClicked, this, [this] { _showAddPasswordDialog(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, &MusicSplitPage::updateEmptyState);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &MusicSplitPage::updateEmptyState);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &MusicSplitPage::updateEmptyState);
    // The spreadsheet work is plugged in through the three callbacks onExportExcel, onImportExcel
    // and onTemplateExcel. While one is empty, its menu entry shows a notice; calling an empty
    // std::function would throw.
    connect(m_tabs, &CategoryTabStrip::exportClicked, this,
            [this] { onExportExcel ? onExportExcel(this) : notifySpreadsheetPending(); });
    connect(m_tabs, &CategoryTabStrip::importClicked, this,
            [this] { onImportExcel ? onImportExcel(this) : notifySpreadsheetPending(); });
    connect(m_tabs, &CategoryTabStrip::templateClicked, this,
            [this] { onTemplateExcel ? onTemplateExcel(this) : notifySpreadsheetPending(); });
    connect(m_tabs, &CategoryTabStrip::peerImportClicked, this,
            [this] { runInBackground(PeerImportDialog::start(this), QStringLiteral("导入失败: ")); });
    connect(m_tabs, &CategoryTabStrip::peerExportClicked, this, [this] { PeerExportDialog::open(this); });

    // List pane.
    connect(m_list, &RecordListPane::rowActivated, this, [this](const QString& id) {
        m_pendingReveal.clear(); // the user's choice wins over a record still to arrive
        selectRecord(id);
    });
    connect(m_list, &RecordListPane::openClicked, act, &RecordActions::openAddress);
    connect(m_list, &RecordListPane::likeClicked, act, [act](const QString& id) { act->toggleLike(id); });
    connect(m_list, &RecordListPane::editRequested, act,
            [act](const QString& id) { act->showEditDialog(id); });
    connect(m_list, &RecordListPane::deleteRequested, act, &RecordActions::askDelete);
    connect(m_list, &RecordListPane::pinRequested, act, [act](const QString& id) { act->pin(id); });
    connect(m_list, &RecordListPane::reorderRequested, act,
            [act](const QString& id, int gap) { act->reorder(id, gap); });
    // A null id means that nothing is selected, and the key press is then ignored. The delete key
    // below follows the same rule.
    connect(m_list, &RecordListPane::enterPressed, this, [this] {
        if (!selectedId().isNull())
            _showEditPasswordDialog(selectedId());
    });
    connect(m_list, &RecordListPane::copyPressed, act, &RecordActions::copyPassword);
    connect(m_list, &RecordListPane::deletePressed, this, [this] {
        if (!selectedId().isNull())
            _deletePassword(selectedId());
    });

    // Detail pane. Its "more" menu names the record it was opened on.
    connect(m_detail, &RecordDetailPane::likeClicked, this, [this] { _toggleLike(selectedId()); });
    connect(m_detail, &RecordDetailPane::editClicked, this,
            [this] { _showEditPasswordDialog(selectedId()); });
    connect(m_detail, &RecordDetailPane::copyRequested, act,
            [act](const QString& text, const QString& label) { act->copyText(text, label, false); });
    connect(m_detail, &RecordDetailPane::copyPasswordClicked, act, &RecordActions::copyPassword);
    connect(m_detail, &RecordDetailPane::openUrlClicked, this, [this] { openAddress(selectedId()); });
    connect(m_detail, &RecordDetailPane::revealClicked, this,
            [this] { setPasswordVisible(!m_selected->passwordVisible()); });
    connect(m_detail, &RecordDetailPane::copyAllClicked, act,
            [act](const QString& id) { act->copyAllDetails(id); });
    connect(m_detail, &RecordDetailPane::pinClicked, act, [act](const QString& id) { act->pin(id); });
    connect(m_detail, &RecordDetailPane::menuTotpClicked, act, &RecordActions::showTotpDialog);
    connect(m_detail, &RecordDetailPane::totpClicked, this, &MusicSplitPage::_showAddTotpDialog);
    connect(m_detail, &RecordDetailPane::deleteClicked, act, &RecordActions::askDelete);
    connect(m_detail, &RecordDetailPane::removeTotpClicked, act, &RecordActions::askRemoveTotp);
    connect(m_detail, &RecordDetailPane::copyTotpClicked, this, [this] {
        // The code is optional and may be gone by the time the click arrives, so it is checked
        // before it is dereferenced. The last argument marks the text as a secret.
        if (totpCode())
            _copyText(*totpCode(), QStringLiteral("验证码"), true);
    });

    // Keyboard: active only while this page is the one shown.
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        // Focus must not be pulled out of an open dialog, nor moved to the search box while the
        // vault is locked.
        if (!DialogFrame::openDialogs(this).isEmpty() || SecurityProvider::instance().isLocked())
            return;
        // The search box belongs to the window and not to this page, so it is looked up at each
        // use; if there is none, the shortcut does nothing.
        if (auto* box = window()->findChild<SearchBox*>()) {
            box->lineEdit()->setFocus(Qt::ShortcutFocusReason);
            box->lineEdit()->selectAll();
        }
    });
    auto* add = new QShortcut(QKeySequence::New, this);
    connect(add, &QShortcut::activated, this, [this] {
        if (DialogFrame::openDialogs(this).isEmpty())
            _showAddPasswordDialog();
    });

    const CategoryProvider& state = CategoryProvider::instance();
    connect(&state, &CategoryProvider::categoriesChanged, this, &MusicSplitPage::followCategories);
    connect(&state, &CategoryProvider::filterChanged, this, &MusicSplitPage::followCategories);
    followSkin(this, [this] { m_list->view()->viewport()->update(); });

    // Deferred until construction is over: categories, then the first load (once shown).
    QTimer::singleShot(0, this, [this] {
        // This returns at its first wait, so the next two lines do not depend on the categories
        // being there. The tabs show what the provider has now and are set again when
        // categoriesChanged arrives.
        _loadCategories();
        followCategories();
        m_source->start();
    });
}

// The rows are taken out here because the model is a child of the page: it still exists in this
// body and is deleted by QObject afterwards, which would free the rows on this thread.
MusicSplitPage::~MusicSplitPage() {
    // A large list takes a while to free: elsewhere.
    RecordLoader::releaseLater(m_model->setRows({}, QString()));
}

void MusicSplitPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_source->pageShown();
    // Keys go to the list unless the user is typing elsewhere (the search box switches pages too).
    if (!QApplication::focusWidget() || !QApplication::focusWidget()->isVisible())
        m_list->view()->setFocus();
}

const RecordRows& MusicSplitPage::passwords() const {
    return m_model->rows();
}

QString MusicSplitPage::selectedId() const {
    return m_model->selectedId();
}

// Starts from the model's row and lets m_selected make the record from it. refreshDetail() takes
// an empty map to mean that there is no record to show.
QVariantMap MusicSplitPage::selectedPassword() const {
    return m_selected->record(m_model->rowById(m_model->selectedId()));
}

const QString& MusicSplitPage::decryptedPassword() const {
    return m_selected->password();
}

bool MusicSplitPage::passwordVisible() const {
    return m_selected->passwordVisible();
}

const QString& MusicSplitPage::decryptedTotpSecret() const {
    return m_selected->totpSecret();
}

const std::optional<QString>& MusicSplitPage::totpCode() const {
    return m_selected->totpCode();
}

int MusicSplitPage::totpSecondsLeft() const {
    return m_selected->totpSecondsLeft();
}

bool MusicSplitPage::totpTimerActive() const {
    return m_selected->totpTimerActive();
}

bool MusicSplitPage::totpSecretBroken() const {
    return m_selected->totpBroken();
}

bool MusicSplitPage::secretsReady() const {
    return m_selected->secretsReady();
}

int MusicSplitPage::loadsLanded() const {
    return m_source->loadsLanded();
}

// The id comparison covers the moment when the model's selection has moved on but m_selected has
// not: with "b" selected in the model and "a" still held with its secrets ready, the first two
// checks alone could pass.
bool MusicSplitPage::isSettled() const {
    return m_source->isSettled() && m_selected->secretsReady() && m_selected->id() == m_model->selectedId();
}

// ---- Loading and selection -----------------------------------------------------------------

void MusicSplitPage::followCategories() {
    // Runs both when the categories change and when the filter changes, so the tabs' names and the
    // marked tab come from the same state.
    const CategoryProvider& state = CategoryProvider::instance();
    m_tabs->setTabs(state.categories(), state.selectedCategoryId());
    _ensureValidSelection();
    refreshDetail(); // a category's name may have changed
}

// Falls back to all records when the selected category no longer exists: with categories "a" and
// "b" and "c" selected, the loop finds no match and the selection is reset. Before the categories
// are loaded the check is skipped, since an empty list would reject a valid id.
void MusicSplitPage::_ensureValidSelection() {
    const CategoryProvider& state = CategoryProvider::instance();
    if (!state.isLoaded())
        return;
    const QString selected = state.selectedCategoryId();
    if (selected == kAll)
        return;
    for (const QVariantMap& category : state.categories()) {
        if (category.value(QStringLiteral("id")).toString() == selected)
            return;
    }
    // Put off to the event loop because this can run inside one of the provider's own signals, and
    // its state should not change again while other receivers are still being told.
    QTimer::singleShot(0, this, [] { CategoryProvider::instance().setSelectedCategoryId(kAll); });
}

QCoro::Task<void> MusicSplitPage::_loadCategories() {
    // The page can be destroyed while the categories load. The guarded pointer is the one thing
    // used after the wait, so no member is touched on a dead page.
    QPointer<MusicSplitPage> self(this);
    if (!CategoryProvider::instance().isLoaded())
        co_await CategoryProvider::instance().loadCategories();
    if (self)
        self->_ensureValidSelection();
}

QCoro::Task<void> MusicSplitPage::_loadPasswordsFromDB() {
    co_await m_source->loadCurrent();
}

QCoro::Task<void> MusicSplitPage::_loadPasswordsByCategory(QString categoryId, QString query) {
    co_await m_source->load(categoryId, query);
}

// Ids that are not in the list are ignored, so a selection made here always has a row. The model
// is set first because _updateDecryptedPassword() reads the id back from it.
void MusicSplitPage::selectRecord(const QString& id) {
    if (m_model->indexOfId(id) < 0)
        return;
    m_model->setSelectedId(id);
    m_list->syncSelection();
    _updateDecryptedPassword();
}

// Selects at once just when no load is under way. Otherwise even a listed id is handed to the
// source, since the rows about to land could replace both the list and a selection made now.
void MusicSplitPage::selectWhenListed(const QString& id) {
    if (m_source->isSettled() && m_model->indexOfId(id) >= 0)
        selectRecord(id);
    else
        m_source->selectOnNextLoad(id);
}

void MusicSplitPage::revealWhenShown(const QString& id) {
    m_pendingReveal = id;
    // An edited record is in the list already; it is brought into view again once its change has
    // moved it.
    revealPendingIfShown();
}

// Scrolls to the waiting record if it is listed and tells whether it did. A new record is usually
// not there on the first call: the id stays pending, and a later selectionChanged tries again.
// Once the source is settled the id is cleared, so that later updates do not pull the list back.
bool MusicSplitPage::revealPendingIfShown() {
    if (m_pendingReveal.isNull() || m_model->indexOfId(m_pendingReveal) < 0)
        return false;
    m_list->scrollToRecord(m_pendingReveal);
    // An edit's row moves when its patch lands: keep it until then.
    if (m_source->isSettled())
        m_pendingReveal.clear();
    return true;
}

QCoro::Task<void> MusicSplitPage::_updateDecryptedPassword() {
    co_await m_selected->select(m_model->selectedId());
}

QString MusicSplitPage::categoryName(const QVariant& categoryId) const {
    // Ids are compared as text, so a number 3 and a string "3" name the same category. A null id,
    // or one whose category is gone, ends at the last line as uncategorised.
    const QString id = categoryId.toString();
    if (id == kAll)
        return QStringLiteral("全部");
    for (const QVariantMap& category : CategoryProvider::instance().categories()) {
        if (category.value(QStringLiteral("id")).toString() == id)
            return category.value(QStringLiteral("name")).toString();
    }
    return QStringLiteral("未分类");
}

// The first matching case decides the text: a search wins over a category, and a category over the
// liked view. Searching "git" inside a category therefore speaks of no match, while a query of
// blanks counts as no search. Just the last branch, with no such filter in force, lets the list
// offer to add a first record.
void MusicSplitPage::updateEmptyState() {
    const CategoryProvider& state = CategoryProvider::instance();
    QString text = QStringLiteral("暂无密码数据");
    bool vaultEmpty = false;
    if (!state.searchQuery().trimmed().isEmpty())
        text = QStringLiteral("没有找到匹配的密码");
    else if (state.selectedCategoryId() != kAll)
        text = QStringLiteral("这个分类还没有密码");
    else if (m_likedOnly)
        text = QStringLiteral("还没有收藏的密码");
    else
        vaultEmpty = true;
    m_detail->setEmptyText(text);
    // An empty model says nothing before its list has landed.
    m_list->setOfferAddFirst(vaultEmpty && m_model->rowCount() == 0 && !m_source->awaitingRows());
}

// Rebuilds the whole view from the current state and can be called at any time. If "a" is shown
// and "b" is selected with its secrets still coming, "a" stays with its password and code removed;
// when they are ready, a further call shows "b". A reload of the record already shown skips that
// step.
void MusicSplitPage::refreshDetail() {
    updateEmptyState();
    DetailView view;
    view.record = selectedPassword();
    if (!view.record.isEmpty() && !m_selected->secretsReady() &&
        m_shown.record.value(QStringLiteral("id")) != view.record.value(QStringLiteral("id"))) {
        // The new selection's category and times are still being read: rather than placeholders
        // for what it has, the pane keeps the record it shows, its secrets masked, or stays blank.
        DetailView kept = m_shown;
        // The kept record is no longer the selected one, so its secrets must not stay on screen
        // beside the new selection.
        kept.password.clear();
        kept.passwordVisible = false;
        kept.totpCode.reset();
        kept.pending = kept.record.isEmpty();
        // m_shown is not overwritten with the masked copy, so the next call still compares ids
        // with the last view that was shown in full.
        m_detail->showView(kept);
        return;
    }
    if (!view.record.isEmpty())
        view.categoryName = categoryName(view.record.value(QStringLiteral("category_id")));
    view.password = m_selected->password();
    view.passwordVisible = m_selected->passwordVisible();
    view.totpCode = m_selected->totpCode();
    view.totpSecondsLeft = m_selected->totpSecondsLeft();
    view.totpBroken = m_selected->totpBroken();
    // No record while the list is still coming: a blank pane, not a message about the vault.
    view.pending = view.record.isEmpty() && m_source->awaitingRows();
    // Remembered for the id comparison above and as the view to keep while the next selection is
    // being read.
    m_shown = view;
    m_detail->showView(view);
}

void MusicSplitPage::setPasswordVisible(bool visible) {
    m_selected->setPasswordVisible(visible);
}

// ---- Actions (RecordActions does the work) -------------------------------------------------

QCoro::Task<void> MusicSplitPage::_onReorder(QString id, int gap) {
    // The coroutine wrappers in this section take their arguments by value, so ids and maps stay
    // alive in the wrapper's frame until m_actions is done, even if the caller's own are gone by
    // then.
    co_await m_actions->reorder(id, gap);
}

QCoro::Task<void> MusicSplitPage::_pinPassword(QString id) {
    co_await m_actions->pin(id);
}

QCoro::Task<void> MusicSplitPage::_toggleLike(QString id) {
    co_await m_actions->toggleLike(id);
}

void MusicSplitPage::_deletePassword(QString id) {
    m_actions->askDelete(id);
}

void MusicSplitPage::_showAddPasswordDialog(QVariantMap prefill) {
    m_actions->showAddDialog(prefill);
}

QCoro::Task<void> MusicSplitPage::_showEditPasswordDialog(QString id, QVariantMap prefill) {
    co_await m_actions->showEditDialog(id, prefill);
}

void MusicSplitPage::openAddress(const QString& id) {
    m_actions->openAddress(id);
}

QCoro::Task<bool> MusicSplitPage::saveNewRecord(QVariantMap record) {
    co_return co_await m_actions->saveNew(record);
}

QCoro::Task<bool> MusicSplitPage::saveEditedRecord(QString id, QVariantMap record,
                                                   QString storedPasswordIfUnreadable) {
    co_return co_await m_actions->saveEdited(id, record, storedPasswordIfUnreadable);
}

void MusicSplitPage::_copyText(const QString& text, const QString& label, bool secret) {
    m_actions->copyText(text, label, secret);
}

void MusicSplitPage::copyPassword() {
    m_actions->copyPassword();
}

void MusicSplitPage::_copyAllDetails() {
    m_actions->copyAllDetails(selectedId());
}

void MusicSplitPage::_showAddTotpDialog() {
    // The selection is read at the moment of the call; later changes to it do not redirect the
    // dialog.
    m_actions->showTotpDialog(selectedId());
}

QCoro::Task<bool> MusicSplitPage::saveTotp(QString id, QString secret) {
    co_return co_await m_actions->saveTotp(id, secret);
}

void MusicSplitPage::_removeTotp() {
    m_actions->askRemoveTotp();
}

QCoro::Task<void> MusicSplitPage::removeTotpConfirmed(QString id) {
    co_await m_actions->removeTotpConfirmed(id);
}

void MusicSplitPage::totpTick() {
    m_selected->tick();
}

// ---- Toast ---------------------------------------------------------------------------------

void MusicSplitPage::_showCustomToast(const QString& message, char16_t icon, bool isError,
                                      PageToast::Action action) {
    // Zero stands for no icon given. The default is the same for errors, which are told apart by
    // isError alone.
    if (icon == 0)
        icon = MaterialIcon::check_circle;
    PageToast::show(this, message, icon, isError, std::move(action));
}

void MusicSplitPage::notifySpreadsheetPending() {
    _showCustomToast(QStringLiteral("Excel 功能尚未开放"), MaterialIcon::description);
}
