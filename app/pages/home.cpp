/*
 * Builds the main window and keeps it in step with two shared states. The tab index in
 * CategoryProvider decides the page: the menu and the top bar only write the index, and its change
 * signal brings control back to syncPage, which moves the stack and the menu. The lock state in
 * SecurityProvider works the same way through syncLock, which lays a lock screen over the window
 * or takes it away. The first paint queues one later step that installs the update hook and then
 * emits firstFrameDrawn.
 */
#include "pages/home.h"

#include "core/category_provider.h"
#include "core/security_provider.h"
#include "desktop/asset_files.h"
#include "desktop/close_interception.h"
#include "desktop/secret_clipboard.h"
#include "pages/calculator_page.h"
#include "pages/category_page.h"
#include "pages/content/import_undo_toast.h"
#include "pages/content/music_split_page.h"
#include "pages/content/spreadsheet_actions.h"
#include "pages/health_page.h"
#include "pages/lock_screen_page.h"
#include "pages/login_page.h"
#include "pages/master_password_page.h"
#include "pages/melodrift_left_menu.h"
#include "pages/melodrift_top_bar.h"
#include "pages/no_master_password_dialog.h"
#include "pages/password_generator_page.h"
#include "pages/profile_page.h"
#include "pages/settings_page.h"
#include "pages/tools_page.h"
#include "pages/tshirt_page.h"
#include "skin/skin_provider.h"
#include "widgets/open_popups.h"
#include "widgets/update_dialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

HomePage::HomePage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("HomePage"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("Lockwren"));
    setWindowIcon(QIcon(AssetFiles::path(QStringLiteral("icon.ico"))));

    // Holds everything except the lock screen, which is a child of the window itself. That lets
    // syncLock disable the whole shell with one call while the lock screen stays usable.
    m_content = new QWidget(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_content);

    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The callbacks only write the shared index or lock state; the window then reacts through the
    // signals connected below, so menu, buttons and code elsewhere take the same path.
    m_topBar = new MelodriftTopBar([] { CategoryProvider::instance().setTabIndex(Skins); },
                                   [] { CategoryProvider::instance().setTabIndex(Settings); },
                                   [this] { onLockPressed(); }, m_content);
    column->addWidget(m_topBar);

    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_leftMenu = new MelodriftLeftMenu(m_content);
    m_leftMenu->setOnItemSelected([](int index) { CategoryProvider::instance().setTabIndex(index); });
    row->addWidget(m_leftMenu);
    m_stack = new QStackedWidget(m_content);
    row->addWidget(m_stack, 1);
    column->addLayout(row, 1);
    // Needs m_stack to exist, and must come before the syncPage call below, which can only select
    // a page already in the stack.
    buildPages();

    connect(&CategoryProvider::instance(), &CategoryProvider::tabIndexChanged, this, &HomePage::syncPage);
    connect(&SecurityProvider::instance(), &SecurityProvider::changed, this, &HomePage::syncLock);
    followSkin(this);
    // The signals report later changes only, so the state that already holds is applied once by
    // hand. If the program starts locked, the lock screen is made here.
    syncPage();
    syncLock();
}

namespace {
// The pointer is taken by value and so lives in the coroutine itself; if the page is already gone,
// the task ends without doing anything.
QCoro::Task<void> reloadRecords(QPointer<MusicSplitPage> page) {
    if (page)
        co_await page->_loadPasswordsFromDB();
}

// The spreadsheet entries of a record page's "more" menu report through that page's toast.
MusicSplitPage* withSpreadsheetActions(MusicSplitPage* page) {
    // Turns one menu value into a handler for the page. The handler's callbacks hold a QPointer
    // because an export or import may report back after its page was destroyed; the message is
    // then dropped.
    const auto run = [](const QString& value) {
        return [value](MusicSplitPage* host) {
            QPointer<MusicSplitPage> self(host);
            SpreadsheetActions::Host actions{host,
                                             [self](const QString& text, bool error) {
                                                 if (self)
                                                     self->_showCustomToast(text, 0, error);
                                             },
                                             nullptr, [self] { return reloadRecords(self); },
                                             [self](const QString& text, ImportUndo undo) {
                                                 if (self)
                                                     ImportUndoToast::show(self, text, false, undo);
                                             }};
            SpreadsheetActions::dispatch(value, actions);
        };
    };
    page->onExportExcel = run(SpreadsheetActions::kExportValue);
    page->onImportExcel = run(SpreadsheetActions::kImportValue);
    page->onTemplateExcel = run(SpreadsheetActions::kTemplateValue);
    return page;
}
} // namespace

// The position in this list is the page's index in the stack and thus its tab index: HealthPage is
// the thirteenth entry, so it gets 12, the same as kPageIndex and Health in the Page enum. A page
// inserted in the middle shifts all later ones, and those constants must move with it.
void HomePage::buildPages() {
    // Created once, in the fixed order of the page index; all of them live as long as the shell.
    const QList<QWidget*> pages{
        withSpreadsheetActions(new MusicSplitPage()),
        new CategoryPage(),
        new PasswordGeneratorPage(),
        new ToolsPage(),
        withSpreadsheetActions(new MusicSplitPage(/*likedOnly=*/true)),
        withSpreadsheetActions(new MusicSplitPage(/*likedOnly=*/false, /*recentOnly=*/true)),
        new CalculatorPage(),
        new TshirtPage(),
        new SettingsPage(),
        new LoginPage(),
        new ProfilePage(),
        new MasterPasswordPage(),
        new HealthPage(),
    };
    // Compares only the number of pages, and only in builds with assertions on. Two swapped
    // entries pass unnoticed, and the static casts here and in showRecord would then point at the
    // wrong type.
    Q_ASSERT(pages.size() == kPageCount);
    // The pages were made without a parent; adding them hands their ownership to the stack.
    for (QWidget* page : pages)
        m_stack->addWidget(page);
    // A finding of the health check shows its record in the list of all records.
    connect(static_cast<HealthPage*>(pages[HealthPage::kPageIndex]), &HealthPage::recordChosen, this,
            [this](const QString& id) { showRecord(id); });
}

// The id is taken by value because it is used after the co_await, when a reference to the signal's
// argument could be dangling.
QCoro::Task<void> HomePage::showRecord(QString id) {
    QPointer<MusicSplitPage> records(static_cast<MusicSplitPage*>(page(0)));
    CategoryProvider& state = CategoryProvider::instance();
    // Category and search are reset before the reload, so that a filter left from earlier does not
    // keep the wanted record out of the list.
    state.setSelectedCategoryId(QStringLiteral("all"));
    state.setSearchQuery(QString());
    state.setTabIndex(0);
    // The selection must wait for the reload, since the record has to be in the list first. The
    // page may be destroyed meanwhile, hence the check before it is used again.
    co_await records->_loadPasswordsFromDB();
    if (records)
        records->selectRecord(id);
}

// Gives nullptr for an index outside the stack, so callers with a computed index must check the
// result.
QWidget* HomePage::page(int index) const {
    return m_stack->widget(index);
}

LockScreenPage* HomePage::lockScreen() const {
    return m_lockScreen.data();
}

void HomePage::syncPage() {
    const int index = CategoryProvider::instance().tabIndex();
    // An index without a page, such as -1 or 13, leaves the current page showing, but the menu is
    // still told the index.
    if (index >= 0 && index < m_stack->count())
        m_stack->setCurrentIndex(index);
    m_leftMenu->setSelectedIndex(index);
}

// Compares the lock state with whether a lock screen exists and acts only when they differ. It can
// therefore run on each change signal: locked with a screen present, or unlocked without one, does
// nothing.
void HomePage::syncLock() {
    const bool locked = SecurityProvider::instance().isLocked();
    if (locked && !m_lockScreen) {
        // A copied secret does not outlive the unlocked session.
        SecretClipboard::clearIfOurs();
        // A menu, tooltip or file dialog would stay above the lock screen.
        OpenPopups::closeAll(this);
        m_lockScreen = new LockScreenPage(this);
        // No layout manages the lock screen, so its size is set here and again in resizeEvent.
        m_lockScreen->setGeometry(rect());
        // Nothing beneath the lock screen can be used, shortcuts included.
        m_content->setEnabled(false);
        m_lockScreen->show();
        m_lockScreen->raise();
    } else if (!locked && m_lockScreen) {
        m_lockScreen->hide();
        // Deletion is deferred because this can run inside the lock screen's own attemptUnlock,
        // which calls unlock(); deleting at once would destroy the page under its running code.
        m_lockScreen->deleteLater();
        // The QPointer would clear itself only when the deferred deletion happens. Clearing it now
        // lets a new locking before that moment build a fresh screen.
        m_lockScreen = nullptr;
        m_content->setEnabled(true);
    }
}

// Locking only changes the state; the lock screen appears through syncLock. Without a master
// password there would be nothing to unlock with, so the dialog opens instead.
void HomePage::onLockPressed() {
    SecurityProvider& security = SecurityProvider::instance();
    if (security.hasMasterPassword()) {
        security.lock();
        return;
    }
    NoMasterPasswordDialog::open(this);
}

void HomePage::offerUpdate(const UpdateInfo& info) {
    auto* dialog = new UpdateDialog(this, info);
    dialog->open();
    // An offer that arrives while locked waits beneath the lock screen.
    if (m_lockScreen) {
        // The dialog was opened last, so the lock screen is brought back to the front. Its focus
        // proxy passes the focus on to the password field.
        m_lockScreen->raise();
        m_lockScreen->setFocus();
    }
}

void HomePage::afterFirstFrame() {
    QPointer<HomePage> self(this);
    // Installed once for the life of the program; an offer that comes when the shell is gone
    // opens nothing.
    SecurityProvider::instance().onUpdateAvailable = [self](const UpdateInfo& info) {
        if (self)
            self->offerUpdate(info);
    };
    // Emitted after the hook is set, so whatever a listener starts in response finds the hook in
    // place.
    Q_EMIT firstFrameDrawn();
}

void HomePage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), currentSkin().background);
    // The flag is set before the timer is queued, so further repaints cannot queue the step twice.
    // The zero timer runs it from the event loop, after this paint has returned.
    if (!m_firstFrameDrawn) {
        m_firstFrameDrawn = true;
        QTimer::singleShot(0, this, &HomePage::afterFirstFrame);
    }
}

void HomePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_lockScreen)
        m_lockScreen->setGeometry(rect());
}

// Maximizing, minimizing and restoring arrive here as window state changes; the top bar is
// refreshed to match the new state.
void HomePage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        m_topBar->refresh();
}

// A true result means the close was taken over: ignoring the event keeps the window open.
void HomePage::closeEvent(QCloseEvent* event) {
    if (CloseInterception::intercept()) {
        event->ignore();
        return;
    }
    event->accept();
}
