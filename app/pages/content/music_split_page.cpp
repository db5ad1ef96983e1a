#include "pages/content/music_split_page.h"

#include "base/clock.h"
#include "base/console.h"
#include "base/lockwren_error.h"
#include "core/category_provider.h"
#include "core/database/db_helper.h"
#include "core/security_provider.h"
#include "desktop/secret_clipboard.h"
#include "pages/content/add_password.h"
#include "pages/content/category_tab_strip.h"
#include "pages/content/confirm_dialog.h"
#include "pages/content/edit_password.h"
#include "pages/content/page_toast.h"
#include "pages/content/record_detail_pane.h"
#include "pages/content/record_list_model.h"
#include "pages/content/record_list_pane.h"
#include "pages/content/record_logic.h"
#include "pages/content/site_icon_cache.h"
#include "pages/content/totp_bind_dialog.h"
#include "pages/search_box.h"
#include "skin/skin_provider.h"
#include "utils/crypto_util.h"
#include "utils/otpauth_uri.h"
#include "utils/shown_error_text.h"
#include "utils/totp.h"
#include "utils/url_menu.h"
#include "widgets/dialog_frame.h"
#include "widgets/icon_font.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QListView>
#include <QShortcut>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {
const QString kAll = QStringLiteral("all");

// Every column of one record, read on the database thread.
QCoro::Task<std::optional<StoredRecord>> readStored(QString id) {
    Database* db = co_await DBHelper::database();
    auto job = [id](SqliteConnection& connection) { return readStoredRecord(connection, id); };
    co_return co_await db->run(job);
}

// A stored text that looks like the field cipher's but did not decrypt.
bool unreadable(const QString& stored, const QString& decrypted) {
    return !stored.isEmpty() && decrypted == stored && stored.startsWith(QLatin1String("v1:"));
}
} // namespace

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

    m_totpTimer.setInterval(1000);
    connect(&m_totpTimer, &QTimer::timeout, this, &MusicSplitPage::totpTick);

    // Tab strip.
    connect(m_tabs, &CategoryTabStrip::tabClicked, this,
            [](const QString& id) { CategoryProvider::instance().setSelectedCategoryId(id); });
    connect(m_tabs, &CategoryTabStrip::addClicked, this, [this] { _showAddPasswordDialog(); });
    connect(m_tabs, &CategoryTabStrip::exportClicked, this,
            [this] { onExportExcel ? onExportExcel(this) : notifySpreadsheetPending(); });
    connect(m_tabs, &CategoryTabStrip::importClicked, this,
            [this] { onImportExcel ? onImportExcel(this) : notifySpreadsheetPending(); });
    connect(m_tabs, &CategoryTabStrip::templateClicked, this,
            [this] { onTemplateExcel ? onTemplateExcel(this) : notifySpreadsheetPending(); });

    // List pane.
    connect(m_list, &RecordListPane::rowActivated, this, &MusicSplitPage::selectRecord);
    connect(m_list, &RecordListPane::openClicked, this, &MusicSplitPage::openAddress);
    connect(m_list, &RecordListPane::likeClicked, this, [this](const QString& id) { _toggleLike(id); });
    connect(m_list, &RecordListPane::editRequested, this,
            [this](const QString& id) { _showEditPasswordDialog(id); });
    connect(m_list, &RecordListPane::deleteRequested, this, &MusicSplitPage::_deletePassword);
    connect(m_list, &RecordListPane::pinRequested, this, [this](const QString& id) { _pinPassword(id); });
    connect(m_list, &RecordListPane::reorderRequested, this,
            [this](const QString& id, int gap) { _onReorder(id, gap); });
    connect(m_list, &RecordListPane::enterPressed, this, [this] {
        if (!selectedId().isNull())
            _showEditPasswordDialog(selectedId());
    });
    connect(m_list, &RecordListPane::copyPressed, this, &MusicSplitPage::copyPassword);
    connect(m_list, &RecordListPane::deletePressed, this, [this] {
        if (!selectedId().isNull())
            _deletePassword(selectedId());
    });

    // Detail pane.
    connect(m_detail, &RecordDetailPane::likeClicked, this, [this] { _toggleLike(selectedId()); });
    connect(m_detail, &RecordDetailPane::editClicked, this,
            [this] { _showEditPasswordDialog(selectedId()); });
    connect(m_detail, &RecordDetailPane::copyRequested, this,
            [this](const QString& text, const QString& label) { _copyText(text, label, false); });
    connect(m_detail, &RecordDetailPane::copyPasswordClicked, this, &MusicSplitPage::copyPassword);
    connect(m_detail, &RecordDetailPane::openUrlClicked, this, [this] { openAddress(selectedId()); });
    connect(m_detail, &RecordDetailPane::revealClicked, this,
            [this] { setPasswordVisible(!m_passwordVisible); });
    connect(m_detail, &RecordDetailPane::copyAllClicked, this, &MusicSplitPage::_copyAllDetails);
    connect(m_detail, &RecordDetailPane::pinClicked, this, [this] { _pinPassword(selectedId()); });
    connect(m_detail, &RecordDetailPane::totpClicked, this, &MusicSplitPage::_showAddTotpDialog);
    connect(m_detail, &RecordDetailPane::deleteClicked, this, [this] { _deletePassword(selectedId()); });
    connect(m_detail, &RecordDetailPane::removeTotpClicked, this, &MusicSplitPage::_removeTotp);
    connect(m_detail, &RecordDetailPane::copyTotpClicked, this, [this] {
        if (m_totpCode)
            _copyText(*m_totpCode, QStringLiteral("验证码"), true);
    });

    // Keyboard: active only while this page is the one shown.
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        if (!DialogFrame::openDialogs(this).isEmpty() || SecurityProvider::instance().isLocked())
            return;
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

    connect(&CategoryProvider::instance(), &CategoryProvider::changed, this,
            &MusicSplitPage::followSharedState);
    connect(&SecurityProvider::instance(), &SecurityProvider::changed, this, [this] {
        if (SecurityProvider::instance().isLocked())
            return;
        const auto pending = std::exchange(m_afterUnlock, {});
        for (const auto& action : pending)
            action();
    });
    followSkin(this, [this] { m_list->view()->viewport()->update(); });

    // Deferred until construction is over: categories, then the first load.
    QTimer::singleShot(0, this, [this] {
        _loadCategories();
        followSharedState();
    });
}

MusicSplitPage::~MusicSplitPage() {
    m_totpTimer.stop();
    RecordLoader::releaseLater(m_model->setRows({}, QString()));
}

void MusicSplitPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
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

QVariantMap MusicSplitPage::selectedPassword() const {
    const RecordRow* row = m_model->rowById(m_model->selectedId());
    if (!row)
        return QVariantMap();
    if (!m_selectedRecord || m_selectedRecord->row.idUtf8() != row->idUtf8())
        return row->toRecord(); // its other columns are still being read
    // The list row is the newer one for what it holds (a favourite or pin flipped here).
    StoredRecord merged = *m_selectedRecord;
    constexpr quint8 kStoredOnly =
        RecordRow::CategoryNull | RecordRow::UpdateTimeNull | RecordRow::CreatedTimeNull;
    merged.row = *row;
    merged.row.nulls = row->nulls | (m_selectedRecord->row.nulls & kStoredOnly);
    return merged.toRecord();
}

// ---- Loading -------------------------------------------------------------------------------

void MusicSplitPage::followSharedState() {
    const CategoryProvider& state = CategoryProvider::instance();
    m_tabs->setTabs(state.categories(), state.selectedCategoryId());
    _ensureValidSelection();
    if (m_lastCategoryId == state.selectedCategoryId() && m_lastSearchQuery == state.searchQuery() &&
        m_lastDataVersion == state.dataVersion()) {
        refreshDetail(); // a category's name may have changed
        return;
    }
    m_lastCategoryId = state.selectedCategoryId();
    m_lastSearchQuery = state.searchQuery();
    m_lastDataVersion = state.dataVersion();
    if (m_loadScheduled)
        return;
    m_loadScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_loadScheduled = false;
        _loadPasswordsByCategory(*m_lastCategoryId, *m_lastSearchQuery);
    });
}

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
    QTimer::singleShot(0, this, [] {
        CategoryProvider& provider = CategoryProvider::instance();
        provider.setSelectedCategoryId(kAll);
    });
}

QCoro::Task<void> MusicSplitPage::_loadCategories() {
    QPointer<MusicSplitPage> self(this);
    if (!CategoryProvider::instance().isLoaded())
        co_await CategoryProvider::instance().loadCategories();
    if (self)
        self->_ensureValidSelection();
}

QCoro::Task<void> MusicSplitPage::_loadPasswordsFromDB() {
    const CategoryProvider& state = CategoryProvider::instance();
    co_await _loadPasswordsByCategory(state.selectedCategoryId(), state.searchQuery());
}

QCoro::Task<void> MusicSplitPage::_loadPasswordsByCategory(QString categoryId, QString query) {
    QPointer<MusicSplitPage> self(this);
    const quint64 generation = ++m_loadGeneration;
    const int dataVersion = CategoryProvider::instance().dataVersion();
    const QFuture<std::optional<RecordLoader::Outcome>> future =
        m_loader.load(buildRecordQuery(m_likedOnly, categoryId, query), dataVersion);
    std::optional<RecordLoader::Outcome> outcome = co_await future;
    // Only the latest load of the page lands.
    if (!self || generation != self->m_loadGeneration || !outcome)
        co_return;
    if (!outcome->error.isEmpty()) {
        Console::line(QStringLiteral("Error loading passwords: ") + outcome->error);
        co_return;
    }
    // A list read while a move is being written would show the order without it for a moment;
    // the write's end loads again.
    if (self->m_reorderBusy) {
        self->m_loadSkipped = true;
        co_return;
    }
    self->m_landed = {categoryId, query, dataVersion, generation};
    self->applyRows(std::move(outcome->rows));
}

bool MusicSplitPage::isSettled() const {
    const CategoryProvider& state = CategoryProvider::instance();
    return !m_loadScheduled && m_secretsReady && m_landed.generation == m_loadGeneration &&
           m_landed.categoryId == state.selectedCategoryId() && m_landed.query == state.searchQuery() &&
           m_landed.dataVersion == state.dataVersion();
}

void MusicSplitPage::applyRows(RecordRows rows) {
    const int keep = RecordLogic::selectionAfterLoad(rows, m_model->selectedId());
    const QString selected = keep >= 0 ? rows.at(keep).id() : QString();
    RecordLoader::releaseLater(m_model->setRows(std::move(rows), selected, keep));
    ++m_loadsLanded;
    m_list->syncSelection();
    _updateDecryptedPassword();
}

void MusicSplitPage::selectRecord(const QString& id) {
    if (m_model->indexOfId(id) < 0)
        return;
    m_model->setSelectedId(id);
    m_list->syncSelection();
    _updateDecryptedPassword();
}

QCoro::Task<void> MusicSplitPage::_updateDecryptedPassword() {
    // Nothing of the previous selection may be shown or copied under the new one.
    const quint64 generation = ++m_selectionGeneration;
    m_secretsReady = false;
    m_passwordVisible = false;
    m_decryptedPassword.clear();
    m_passwordUnreadable = false;
    m_decryptedTotpSecret.clear();
    m_totpBroken = false;
    stopTotp();
    const QString id = m_model->selectedId();
    // A reload that keeps the selection shows its columns until they are read again.
    if (m_selectedRecord && (id.isNull() || m_selectedRecord->row.id() != id))
        m_selectedRecord.reset();
    refreshDetail();

    QPointer<MusicSplitPage> self(this);
    // The list holds no secrets: read the selected record's stored texts now.
    std::optional<StoredRecord> stored;
    if (!id.isNull()) {
        try {
            stored = co_await readStored(id);
        } catch (const std::exception& e) {
            Console::line(QStringLiteral("Error loading passwords: ") + errorText(e));
        }
        if (!self || generation != self->m_selectionGeneration)
            co_return;
    }
    m_selectedRecord = stored;
    const QString storedPassword = stored ? stored->password : QString();
    const QString storedSecret = stored ? stored->totpSecret : QString();
    const QString password = co_await CryptoUtil::safeDecrypt(storedPassword);
    if (!self || generation != self->m_selectionGeneration)
        co_return;
    const QString secret = co_await CryptoUtil::safeDecrypt(storedSecret);
    if (!self || generation != self->m_selectionGeneration)
        co_return;
    m_decryptedPassword = password;
    m_passwordUnreadable = unreadable(storedPassword, password);
    // A secret that did not decrypt is never used to compute codes.
    m_totpBroken = unreadable(storedSecret, secret);
    m_decryptedTotpSecret = m_totpBroken ? QString() : secret;
    stopTotp();
    if (!m_decryptedTotpSecret.isEmpty())
        _startTotpTimer();
    m_secretsReady = true;
    refreshDetail();
    Q_EMIT refreshed();
    if (m_totpDialogPending) {
        m_totpDialogPending = false;
        _showAddTotpDialog();
    }
}

QString MusicSplitPage::categoryName(const QVariant& categoryId) const {
    const QString id = categoryId.toString();
    if (id == kAll)
        return QStringLiteral("全部");
    for (const QVariantMap& category : CategoryProvider::instance().categories()) {
        if (category.value(QStringLiteral("id")).toString() == id)
            return category.value(QStringLiteral("name")).toString();
    }
    return QStringLiteral("未分类");
}

void MusicSplitPage::refreshDetail() {
    DetailView view;
    view.record = selectedPassword();
    if (!view.record.isEmpty())
        view.categoryName = categoryName(view.record.value(QStringLiteral("category_id")));
    view.password = m_decryptedPassword;
    view.passwordVisible = m_passwordVisible;
    view.totpCode = m_totpCode;
    view.totpSecondsLeft = m_totpSecondsLeft;
    view.totpBroken = m_totpBroken;
    m_detail->showView(view);
}

void MusicSplitPage::setPasswordVisible(bool visible) {
    m_passwordVisible = visible;
    refreshDetail();
}

// ---- One-time codes ------------------------------------------------------------------------

void MusicSplitPage::stopTotp() {
    m_totpTimer.stop();
    m_totpCode.reset();
    m_totpSecondsLeft = 30;
}

void MusicSplitPage::_startTotpTimer() {
    if (m_decryptedTotpSecret.isEmpty())
        return;
    _updateTotpCode();
    m_totpTimer.start();
}

void MusicSplitPage::_updateTotpCode() {
    if (m_model->selectedId().isNull() || m_decryptedTotpSecret.isEmpty())
        return;
    const qint64 now = Clock::currentMSecsSinceEpoch();
    m_totpStep = RecordLogic::totpStep(now);
    m_totpCode = TotpUtil::_calculateTotpAt(m_decryptedTotpSecret, now);
    m_detail->showTotp(m_totpCode, m_totpSecondsLeft, m_totpBroken);
}

void MusicSplitPage::totpTick() {
    if (!m_totpCode)
        return;
    m_totpSecondsLeft = RecordLogic::totpSecondsLeft(Clock::currentDateTime());
    // A late or skipped tick must not leave an expired code up: recompute whenever the step moved.
    if (m_totpSecondsLeft == 30 || RecordLogic::totpStep(Clock::currentMSecsSinceEpoch()) != m_totpStep)
        _updateTotpCode();
    m_detail->showTotp(m_totpCode, m_totpSecondsLeft, m_totpBroken);
}

void MusicSplitPage::_showAddTotpDialog() {
    const QString id = selectedId();
    if (id.isNull() || !canOpenDialog())
        return;
    // The dialog opens on the decrypted secret of this selection, never on a previous one's.
    if (!m_secretsReady) {
        m_totpDialogPending = true;
        return;
    }
    auto* dialog = new TotpBindDialog(this, m_decryptedTotpSecret);
    connect(dialog, &TotpBindDialog::submitted, this,
            [this, id](const QString& secret) { saveTotp(id, secret); });
    dialog->open();
}

QCoro::Task<bool> MusicSplitPage::saveTotp(QString id, QString typed) {
    QPointer<MusicSplitPage> self(this);
    // The dialog hands over secrets already taken out of authenticator addresses; a typed address
    // that reaches here is treated the same way.
    const OtpauthUri::Extraction input = OtpauthUri::extract(typed);
    if (input.kind == OtpauthUri::Extraction::Kind::Refused) {
        _showCustomToast(input.text, MaterialIcon::error, true);
        co_return false;
    }
    const QString secret =
        (input.kind == OtpauthUri::Extraction::Kind::Secret ? input.text : typed).trimmed().toUpper();
    try {
        QString stored;
        if (!secret.isEmpty())
            stored = co_await CryptoUtil::encrypt(secret);
        QVariantMap values{{QStringLiteral("totp_secret"), stored}};
        const qint64 changed = co_await DBHelper::updatePassword(id, values);
        if (changed == 0)
            throw LockwrenError(QStringLiteral("记录已不存在"));
    } catch (const std::exception& e) {
        if (self) {
            self->_showCustomToast(QStringLiteral("保存失败: ") + shownErrorText(e), MaterialIcon::error,
                                   true);
            self->whenUnlocked([self, id, typed] {
                if (!self || self->selectedId() != id)
                    return;
                auto* dialog = new TotpBindDialog(self, typed);
                connect(dialog, &TotpBindDialog::submitted, self,
                        [self, id](const QString& secret) { self->saveTotp(id, secret); });
                dialog->open();
            });
        }
        co_return false;
    }
    // Every page follows, whether or not this one is still there.
    CategoryProvider::instance().notifyDataChanged();
    if (self) {
        if (self->selectedId() == id) {
            self->stopTotp();
            self->refreshDetail();
        }
        self->_showCustomToast(secret.isEmpty() ? QStringLiteral("TOTP 已解绑")
                                                : QStringLiteral("TOTP 绑定成功"));
    }
    co_return true;
}

void MusicSplitPage::_removeTotp() {
    const QString id = selectedId();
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
    QPointer<MusicSplitPage> self(this);
    ConfirmDialog::ask(this, spec, [self, id](bool yes) {
        if (yes && self)
            self->removeTotpConfirmed(id);
    });
}

QCoro::Task<void> MusicSplitPage::removeTotpConfirmed(QString id) {
    QPointer<MusicSplitPage> self(this);
    try {
        QVariantMap values{{QStringLiteral("totp_secret"), QString()}};
        const qint64 changed = co_await DBHelper::updatePassword(id, values);
        if (changed == 0)
            throw LockwrenError(QStringLiteral("记录已不存在"));
    } catch (const std::exception& e) {
        if (self)
            self->_showCustomToast(QStringLiteral("解绑失败: ") + shownErrorText(e), MaterialIcon::error,
                                   true);
        co_return;
    }
    CategoryProvider::instance().notifyDataChanged();
    if (!self)
        co_return;
    if (self->selectedId() == id) {
        self->stopTotp();
        self->m_decryptedTotpSecret.clear();
        self->refreshDetail();
    }
    self->_showCustomToast(QStringLiteral("TOTP 已解绑"));
}

// ---- Copying -------------------------------------------------------------------------------

void MusicSplitPage::_copyText(const QString& text, const QString& label, bool secret) {
    if (secret)
        SecretClipboard::copy(text);
    else
        QGuiApplication::clipboard()->setText(text);
    _showCustomToast(label + QStringLiteral("已复制"), MaterialIcon::content_copy);
}

void MusicSplitPage::copyPassword() {
    if (selectedId().isNull() || !m_secretsReady)
        return;
    _copyText(m_decryptedPassword, QStringLiteral("密码"), true);
}

void MusicSplitPage::_copyAllDetails() {
    const QVariantMap record = selectedPassword();
    if (record.isEmpty() || !m_secretsReady)
        return;
    SecretClipboard::copy(RecordLogic::detailsText(record, m_decryptedPassword));
    _showCustomToast(QStringLiteral("详情信息已复制"), MaterialIcon::copy_all);
}

// ---- Row actions ---------------------------------------------------------------------------

void MusicSplitPage::openAddress(const QString& id) {
    const RecordRow* row = m_model->rowById(id);
    if (!row || !row->hasUrl())
        return;
    const QString url = row->url();
    if (!RecordLogic::isOpenableAddress(url)) {
        _showCustomToast(QStringLiteral("无法打开该网址"), MaterialIcon::error, true);
        return;
    }
    UrlMenu::openDefault(url);
}

QCoro::Task<void> MusicSplitPage::_toggleLike(QString id) {
    const int index = m_model->indexOfId(id);
    if (index < 0)
        co_return;
    RecordRow row = m_model->rows().at(index);
    row.liked = !row.liked;
    m_model->setRow(index, row);
    refreshDetail();
    QPointer<MusicSplitPage> self(this);
    try {
        co_await DBHelper::updateLiked(id, row.liked);
    } catch (const std::exception& e) {
        Console::line(QStringLiteral("更新收藏状态失败: ") + errorText(e));
        co_return;
    }
    if (self)
        CategoryProvider::instance().notifyDataChanged();
}

QCoro::Task<void> MusicSplitPage::_pinPassword(QString id) {
    QPointer<MusicSplitPage> self(this);
    try {
        const RecordRow* row = m_model->rowById(id);
        if (!row)
            throw LockwrenError(QStringLiteral("记录不存在"));
        const bool wasPinned = row->pinned == 1;
        const qint64 value = wasPinned ? 0 : 1;
        QVariantMap values{{QStringLiteral("pinned"), value}};
        co_await DBHelper::updatePassword(id, values);
        if (!self)
            co_return;
        // A long list is re-sorted off the user-interface thread, on a copy that lands only when the
        // list has not changed meanwhile (a newer list is followed by a reload anyway).
        const quint64 revision = self->m_model->revision();
        auto resort = [rows = self->m_model->rows(), id, value]() mutable -> std::optional<RecordRows> {
            const int index = RecordLogic::indexOfId(rows, id);
            if (index < 0)
                return std::nullopt;
            rows[index].pinned = value;
            RecordLogic::sortByPinned(rows);
            return std::move(rows);
        };
        QFuture<std::optional<RecordRows>> sorting = QtConcurrent::run(std::move(resort));
        std::optional<RecordRows> sorted = co_await sorting;
        sorting = {};
        if (!self)
            co_return;
        if (sorted && self->m_model->revision() == revision) {
            RecordLoader::releaseLater(
                self->m_model->setRows(std::move(*sorted), self->m_model->selectedId()));
            self->m_list->syncSelection();
            self->refreshDetail();
        } else if (sorted) {
            RecordLoader::releaseLater(std::move(*sorted));
        }
        self->_showCustomToast(wasPinned ? QStringLiteral("已取消置顶") : QStringLiteral("已置顶"),
                               MaterialIcon::push_pin);
        CategoryProvider::instance().notifyDataChanged();
    } catch (const std::exception& e) {
        if (self)
            self->_showCustomToast(QStringLiteral("操作失败: ") + shownErrorText(e), 0, true);
    }
}

void MusicSplitPage::_deletePassword(QString id) {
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
    QPointer<MusicSplitPage> self(this);
    ConfirmDialog::ask(this, spec, [self, id](bool yes) {
        if (!yes || !self)
            return;
        [](QPointer<MusicSplitPage> page, QString recordId) -> QCoro::Task<void> {
            try {
                co_await DBHelper::deletePassword(recordId);
            } catch (const std::exception&) {
                if (page)
                    page->_showCustomToast(QStringLiteral("删除失败"), MaterialIcon::error, true);
                co_return;
            }
            if (page) {
                const int index = page->m_model->indexOfId(recordId);
                const bool wasSelected = page->selectedId() == recordId;
                if (index >= 0) {
                    if (wasSelected) {
                        RecordRows rows = page->m_model->rows();
                        rows.removeAt(index);
                        const QString next = rows.isEmpty() ? QString() : rows.first().id();
                        RecordLoader::releaseLater(page->m_model->setRows(std::move(rows), next));
                        page->m_list->syncSelection();
                        page->_updateDecryptedPassword();
                    } else {
                        page->m_model->removeRowAt(index);
                    }
                }
            }
            CategoryProvider::instance().notifyDataChanged();
            if (page)
                page->_showCustomToast(QStringLiteral("密码已删除"), MaterialIcon::delete_);
        }(self, id);
    });
}

bool MusicSplitPage::canOpenDialog() const {
    // Nothing opens over the lock screen (a key read that ends after auto-lock, say).
    return !SecurityProvider::instance().isLocked();
}

void MusicSplitPage::whenUnlocked(std::function<void()> action) {
    if (canOpenDialog())
        action();
    else
        m_afterUnlock.append(std::move(action));
}

void MusicSplitPage::_showAddPasswordDialog(QVariantMap prefill) {
    if (!canOpenDialog())
        return;
    const CategoryProvider& state = CategoryProvider::instance();
    auto* dialog = new AddPasswordDialog(this, state.categories(), state.selectedCategoryId(), prefill);
    connect(dialog, &AddPasswordDialog::submitted, this,
            [this](const QVariantMap& record) { saveNewRecord(record); });
    dialog->open();
}

QCoro::Task<bool> MusicSplitPage::saveNewRecord(QVariantMap record) {
    QPointer<MusicSplitPage> self(this);
    try {
        const QString encrypted =
            co_await CryptoUtil::encrypt(record.value(QStringLiteral("realPassword")).toString());
        QVariantMap row = record;
        row.insert(QStringLiteral("password"), encrypted);
        co_await DBHelper::insertPassword(row);
    } catch (const std::exception& e) {
        // The dialog is gone: say so and give the typed data back.
        if (self) {
            self->_showCustomToast(QStringLiteral("保存失败: ") + shownErrorText(e), MaterialIcon::error,
                                   true);
            self->whenUnlocked([self, record] {
                if (self)
                    self->_showAddPasswordDialog(record);
            });
        }
        co_return false;
    }
    // The raised data version reloads every page, this one included; the selection stays.
    CategoryProvider::instance().notifyDataChanged();
    co_return true;
}

QCoro::Task<void> MusicSplitPage::_showEditPasswordDialog(QString id, QVariantMap prefill) {
    if (!m_model->rowById(id) || !canOpenDialog())
        co_return;
    QPointer<MusicSplitPage> self(this);
    // The dialog edits the record as stored (the list holds no secrets, notes or timestamps).
    std::optional<StoredRecord> read;
    try {
        read = co_await readStored(id);
    } catch (const std::exception& e) {
        if (self)
            self->_showCustomToast(QStringLiteral("操作失败: ") + shownErrorText(e), MaterialIcon::error,
                                   true);
        co_return;
    }
    if (!self)
        co_return;
    if (!read) {
        self->_showCustomToast(QStringLiteral("记录已不存在"), MaterialIcon::error, true);
        co_return;
    }
    QVariantMap record = read->toRecord();
    const QString stored = read->password;
    const QString plain = co_await CryptoUtil::safeDecrypt(stored);
    if (!self || !self->canOpenDialog())
        co_return;
    record.insert(QStringLiteral("realPassword"), plain);
    const QString unreadableStored = unreadable(stored, plain) ? stored : QString();
    auto* dialog = new EditPasswordDialog(self, CategoryProvider::instance().categories(), record, prefill);
    connect(dialog, &EditPasswordDialog::submitted, self,
            [self, id, unreadableStored](const QVariantMap& edited) {
                if (self)
                    self->saveEditedRecord(id, edited, unreadableStored);
            });
    dialog->open();
}

QCoro::Task<bool> MusicSplitPage::saveEditedRecord(QString id, QVariantMap record,
                                                   QString storedPasswordIfUnreadable) {
    QPointer<MusicSplitPage> self(this);
    bool gone = false;
    try {
        const QString typed = record.value(QStringLiteral("realPassword")).toString();
        // A stored password that could not be read and was left as shown stays exactly as stored.
        QString password = storedPasswordIfUnreadable;
        if (storedPasswordIfUnreadable.isEmpty() || typed != storedPasswordIfUnreadable)
            password = co_await CryptoUtil::encrypt(typed);
        QVariantMap row = record;
        row.insert(QStringLiteral("id"), id);
        row.insert(QStringLiteral("password"), password);
        // A heart click, a reorder or a code binding during the save must not be undone.
        for (const char* key : {"liked", "sort_order", "pinned", "totp_secret"})
            row.remove(QLatin1String(key));
        const qint64 changed = co_await DBHelper::updatePassword(id, row);
        gone = changed == 0;
        if (gone)
            throw LockwrenError(QStringLiteral("记录已不存在"));
    } catch (const std::exception& e) {
        if (self) {
            self->_showCustomToast(QStringLiteral("保存失败: ") + shownErrorText(e), MaterialIcon::error,
                                   true);
            // A record that is gone has no dialog to go back to (it would only say so again).
            if (gone)
                co_return false;
            self->whenUnlocked([self, id, record] {
                if (self && self->m_model->rowById(id))
                    self->_showEditPasswordDialog(id, record);
            });
        }
        co_return false;
    }
    CategoryProvider::instance().notifyDataChanged();
    co_return true;
}

QCoro::Task<void> MusicSplitPage::_onReorder(QString id, int gap) {
    // One renumbering at a time; the drag carries its record's id, not a row number.
    if (m_reorderBusy)
        co_return;
    const int from = m_model->indexOfId(id);
    if (from < 0)
        co_return;
    // The list shows the move at once; which stored rows it changes is worked out off the
    // user-interface thread (a long view takes a while), from the list before and after.
    RecordRows before = m_model->rows();
    RecordLogic::ReorderPlan plan = RecordLogic::moveRow(before, from, gap);
    const int newIndex = plan.newIndex;
    RecordRows after = plan.rows;
    RecordLoader::releaseLater(m_model->setRows(std::move(plan.rows), m_model->selectedId()));
    m_list->syncSelection();
    refreshDetail();
    m_reorderBusy = true;
    m_list->setReorderEnabled(false);
    QPointer<MusicSplitPage> self(this);
    QString failure;
    bool wrote = false;
    try {
        auto build = [before = std::move(before), after = std::move(after), from, newIndex]() mutable {
            QList<SqlStatement> statements;
            const QList<RecordLogic::OrderChange> changes =
                RecordLogic::orderChanges(before, after, from, newIndex);
            statements.reserve(changes.size());
            const QString sql = QStringLiteral("UPDATE password SET sort_order = ?, pinned = ? WHERE id = ?");
            for (const RecordLogic::OrderChange& change : changes)
                statements.append({sql, {change.sortOrder, change.pinned, change.id}});
            // The lists are let go here, off the user-interface thread.
            before = {};
            after = {};
            return statements;
        };
        QFuture<QList<SqlStatement>> built = QtConcurrent::run(std::move(build));
        QList<SqlStatement> statements = co_await built;
        built = {}; // the statements are now held here only, and freed on the database thread
        if (!statements.isEmpty()) {
            Database* db = co_await DBHelper::database();
            // All rows or none: a failure leaves the stored order as it was.
            co_await db->transaction(std::move(statements));
            wrote = true;
        }
    } catch (const std::exception& e) {
        failure = shownErrorText(e);
    }
    if (self) {
        self->m_reorderBusy = false;
        if (wrote)
            self->m_loadSkipped = false; // the raised data version loads again
        if (!failure.isEmpty()) {
            self->m_loadSkipped = false;
            // A move key pressed meanwhile was meant for the order that could not be stored.
            self->m_list->dropQueuedMove();
            self->m_list->setReorderEnabled(true);
            self->_showCustomToast(QStringLiteral("操作失败: ") + failure, 0, true);
            // Show the stored order again.
            self->_loadPasswordsFromDB();
            co_return;
        }
    }
    if (wrote)
        CategoryProvider::instance().notifyDataChanged();
    else if (self && std::exchange(self->m_loadSkipped, false))
        self->_loadPasswordsFromDB();
    // Runs a move key pressed while this one was being written.
    if (self)
        self->m_list->setReorderEnabled(true);
}

// ---- Toast ---------------------------------------------------------------------------------

void MusicSplitPage::_showCustomToast(const QString& message, char16_t icon, bool isError) {
    if (icon == 0)
        icon = MaterialIcon::check_circle;
    PageToast::show(this, message, icon, isError);
}

void MusicSplitPage::notifySpreadsheetPending() {
    _showCustomToast(QStringLiteral("Excel 功能尚未开放"), MaterialIcon::description);
}
