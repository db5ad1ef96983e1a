/*
 * Drives a complete HomePage window with synthetic mouse, key, wheel and input-method events and
 * checks the result in widget state, in the shared providers and in grabbed pixels. A click or
 * keystroke goes to a child widget; the tests then compare the page index held by CategoryProvider
 * with the one the window's page stack shows. The window is rebuilt for every test and data row,
 * while the provider singletons live for the whole run, so init() puts page, search query and skin
 * back to a known start. Hooks that tests place in global objects, such as the close handler,
 * outlive the window and have to be taken out again by the test that set them.
 */
#include "core/category_provider.h"
#include "core/security_provider.h"
#include "desktop/close_interception.h"
#include "desktop/tray_service.h"
#include "pages/app_root.h"
#include "pages/calculator_page.h"
#include "pages/category_page.h"
#include "pages/content/edit_password.h"
#include "pages/content/music_split_page.h"
#include "pages/content/record_detail_pane.h"
#include "pages/content/record_form.h"
#include "pages/health_page.h"
#include "pages/home.h"
#include "pages/login_page.h"
#include "pages/master_password_page.h"
#include "pages/melodrift_left_menu.h"
#include "pages/melodrift_top_bar.h"
#include "pages/password_generator_page.h"
#include "pages/profile_page.h"
#include "pages/search_box.h"
#include "pages/settings_page.h"
#include "pages/tools_page.h"
#include "pages/tshirt_page.h"
#include "skin/skin_provider.h"
#include "widgets/caption_button.h"
#include "widgets/card.h"
#include "widgets/dialog_frame.h"
#include "widgets/flat_button.h"
#include "widgets/hover_button.h"
#include "widgets/icon_font.h"
#include "widgets/message_bar.h"
#include "widgets/password_field.h"
#include "widgets/question_dialog.h"
#include "widgets/toast.h"
#include "widgets/update_dialog.h"

#include <QClipboard>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

namespace {
// The one provider shared by all tests and by the window under test: what is set here acts on the
// window at once and stays set until init() resets it.
CategoryProvider& nav() {
    return CategoryProvider::instance();
}

// Renders the widget with its children into an image instead of reading the screen, so covering
// windows don't matter. The point is in widget coordinates, which equal image pixels only at a
// device pixel ratio of 1.
QColor pixel(QWidget* widget, const QPoint& at) {
    return widget->grab().toImage().pixelColor(at);
}

QPoint centreOf(const QRect& r) {
    return r.center();
}
} // namespace

// Qt Test runs the private slots in order of declaration. A slot ending in _data supplies the rows
// for the slot of the same name without the suffix, and init() and cleanup() run around each row,
// not just around each function.
class TestHomeShell : public QObject {
    Q_OBJECT
    std::unique_ptr<HomePage> home;

    // Both helpers go through home on each call, so they follow a window that a test has rebuilt.
    // They must not be called while home is null.
    SearchBox* search() const { return home->topBar()->searchBox(); }
    MelodriftLeftMenu* menu() const { return home->leftMenu(); }

private Q_SLOTS:
    // Runs once, before any window exists. If a check in here fails, Qt Test skips all the tests,
    // which suits the two preconditions below.
    void initTestCase() {
        AppRoot::applyTheme();
        AppRoot::registerStateObjects();
        // Keeps the event loop running until the settings have arrived. Without the wait the next
        // line could judge the state before loading.
        QTRY_VERIFY(SecurityProvider::instance().settingsLoaded());
        // The lock button tests expect the dialog that asks for a master password to be set, so a
        // stored one would send them down another path.
        QVERIFY(!SecurityProvider::instance().hasMasterPassword());
    }

    // The providers are reset before the window is built, so construction already sees page 0, no
    // query and skin 2. Tests with fixed pixel positions also rely on the size of 1000 by 700.
    void init() {
        nav().setTabIndex(0);
        nav().setSearchQuery(QString());
        SkinProvider::instance().changeSkin(2);
        home = std::make_unique<HomePage>();
        home->resize(1000, 700);
        home->show();
        // Grabs, focus checks and synthetic clicks need a window that is really on display, not
        // just one that has been told to show.
        QVERIFY(QTest::qWaitForWindowExposed(home.get()));
    }

    // Also runs after a failed test, so a broken window never leaks into the next one. A test may
    // have reset home itself; resetting a null pointer does no harm.
    void cleanup() {
        home.reset();
        QTest::qWait(0); // let deferred deletions run
    }

    // Pins the page numbers. The other tests, and setTabIndex(), address pages by plain index, so
    // inserting or moving a page shifts the meaning of all those numbers.
    void pageStackHoldsThirteenPagesInOrder() {
        QStackedWidget* stack = home->pageStack();
        QCOMPARE(stack->count(), 13);
        // Indices 0, 4 and 5 share one class and differ only in two flags: neither set, liked
        // only, recent only. The cast gives null for another class, hence the null test before
        // each flag is read.
        auto records = [&](int i) { return qobject_cast<MusicSplitPage*>(home->page(i)); };
        QVERIFY(records(0) && !records(0)->likedOnly() && !records(0)->recentOnly());
        QVERIFY(qobject_cast<CategoryPage*>(home->page(1)));
        QVERIFY(qobject_cast<PasswordGeneratorPage*>(home->page(2)));
        QVERIFY(qobject_cast<ToolsPage*>(home->page(3)));
        QVERIFY(records(4) && records(4)->likedOnly() && !records(4)->recentOnly());
        QVERIFY(records(5) && !records(5)->likedOnly() && records(5)->recentOnly());
        QVERIFY(qobject_cast<CalculatorPage*>(home->page(6)));
        QVERIFY(qobject_cast<TshirtPage*>(home->page(7)));
        QVERIFY(qobject_cast<SettingsPage*>(home->page(8)));
        QVERIFY(qobject_cast<LoginPage*>(home->page(9)));
        QVERIFY(qobject_cast<ProfilePage*>(home->page(10)));
        QVERIFY(qobject_cast<MasterPasswordPage*>(home->page(11)));
        QVERIFY(qobject_cast<HealthPage*>(home->page(12)));
        QCOMPARE(stack->currentIndex(), 0);
        QCOMPARE(home->windowTitle(), QStringLiteral("Lockwren"));
    }

    // Each row is named after the item's title, but its value is the index 0 to 5. The test uses
    // that value both as menu position and as page number, so the first six pages must keep the
    // order of the menu.
    void menuClickShowsPageAndOnlyThatItemLooksSelected_data() {
        QTest::addColumn<int>("item");
        for (int i = 0; i < 6; ++i)
            QTest::addRow("%s", qPrintable(MelodriftLeftMenu::items().at(i).title)) << i;
    }
    void menuClickShowsPageAndOnlyThatItemLooksSelected() {
        QFETCH(int, item);
        // Starting at 8 also makes the click on item 0 a real change; from page 0 that row would
        // pass without the click doing anything.
        nav().setTabIndex(8); // start from a page that has no item
        QTest::mouseClick(menu(), Qt::LeftButton, {}, centreOf(menu()->itemRect(item)));
        QCOMPARE(nav().tabIndex(), item);
        QCOMPARE(home->pageStack()->currentIndex(), item);
        // The click leaves the pointer on the item. It is moved away so that no row is painted as
        // hovered and each can be only selected or plain.
        QTest::mouseMove(menu(), QPoint(100, menu()->height() - 5)); // pointer off the items
        const SkinItem& skin = currentSkin();
        for (int i = 0; i < 6; ++i) {
            const bool selected = i == item;
            QCOMPARE(menu()->look(i) == MelodriftLeftMenu::Look::Selected, selected);
            // A spot near the row's left edge where the plain fill is expected. For item 3, row 3
            // must show selectedColor there and the other five rows panelColor.
            const QPoint inside = menu()->itemRect(i).topLeft() + QPoint(6, 20);
            QCOMPARE(pixel(menu(), inside), selected ? skin.selectedColor : skin.panelColor);
        }
    }

    // init() left page 0 showing, so this click asks for the index already set. The provider must
    // not emit changed for it, or listeners would redo their work for nothing.
    void clickingTheShownItemChangesNothing() {
        QSignalSpy spy(&nav(), &CategoryProvider::changed);
        QTest::mouseClick(menu(), Qt::LeftButton, {}, centreOf(menu()->itemRect(0)));
        QCOMPARE(spy.count(), 0);
        QCOMPARE(nav().tabIndex(), 0);
    }

    // Index 8 lies beyond the six menu items, so no row may match the current page. Hover is
    // tracked separately from selection and has to keep working.
    void settingsPageShowsNoSelectedItemButHoverStillShows() {
        QTest::mouseClick(home->topBar()->settingsButton(), Qt::LeftButton);
        QCOMPARE(nav().tabIndex(), 8);
        QCOMPARE(home->pageStack()->currentIndex(), 8);
        QTest::mouseMove(menu(), centreOf(menu()->itemRect(2)));
        for (int i = 0; i < 6; ++i)
            QVERIFY(menu()->look(i) != MelodriftLeftMenu::Look::Selected);
        QCOMPARE(menu()->look(2), MelodriftLeftMenu::Look::Hovered);
        // The pointer stays on item 2 during the switch, so this also needs the hover state to
        // survive a skin change.
        SkinProvider::instance().changeSkin(0); // hover fill differs from the panel in this skin
        QCOMPARE(pixel(menu(), menu()->itemRect(2).topLeft() + QPoint(6, 20)), currentSkin().hoverColor);
    }

    // Goes straight from one row to the next without leaving the menu, so no leave event helps to
    // clear the first highlight.
    void movingFromItemToItemLeavesOneHovered() {
        QTest::mouseMove(menu(), centreOf(menu()->itemRect(1)));
        QCOMPARE(menu()->hoveredIndex(), 1);
        QTest::mouseMove(menu(), centreOf(menu()->itemRect(2)));
        QCOMPARE(menu()->hoveredIndex(), 2);
        // Adds one for each row that looks hovered. This catches a row that kept its highlight,
        // which hoveredIndex() alone would not reveal.
        int hovered = 0;
        for (int i = 0; i < 6; ++i)
            hovered += menu()->look(i) == MelodriftLeftMenu::Look::Hovered;
        QCOMPARE(hovered, 1);
        // The heading lies inside the menu but is no item, so the index must fall back to -1
        // rather than keep the last row.
        QTest::mouseMove(menu(), menu()->headingRect().center());
        QCOMPARE(menu()->hoveredIndex(), -1);
    }

    // Pages 7 and 8 have no menu item; these buttons reach them by way of the same page index.
    void topBarButtonsShowTheirPages() {
        QTest::mouseClick(home->topBar()->skinButton(), Qt::LeftButton);
        QCOMPARE(home->pageStack()->currentIndex(), 7);
        QTest::mouseClick(home->topBar()->settingsButton(), Qt::LeftButton);
        QCOMPARE(home->pageStack()->currentIndex(), 8);
    }

    // The rows start on pages with and without a menu item. The last one starts on page 0 and
    // shows that typing there leaves the page alone.
    void typingShowsAllRecords_data() {
        QTest::addColumn<int>("startPage");
        QTest::newRow("calculator") << 6;
        QTest::newRow("liked records") << 4;
        QTest::newRow("recent records") << 5;
        QTest::newRow("master password page") << 11;
        QTest::newRow("all records stays") << 0;
    }
    // One typed character must reach the provider as the query and also bring up page 0. From the
    // calculator, for instance, the index goes from 6 to 0 on the first key.
    void typingShowsAllRecords() {
        QFETCH(int, startPage);
        nav().setTabIndex(startPage);
        QTest::keyClicks(search()->lineEdit(), QStringLiteral("a"));
        QCOMPARE(nav().searchQuery(), QStringLiteral("a"));
        QCOMPARE(nav().tabIndex(), 0);
        QCOMPARE(home->pageStack()->currentIndex(), 0);
        QVERIFY(search()->clearButton()->isVisible());
    }

    void clearIconNeverChangesPage() {
        QTest::keyClicks(search()->lineEdit(), QStringLiteral("ab"));
        // Set after typing, because typing itself moves to page 0. Otherwise the test could not
        // tell whether the clear icon had changed the page.
        nav().setTabIndex(4);
        QTest::mouseClick(search()->clearButton(), Qt::LeftButton);
        QCOMPARE(nav().searchQuery(), QString());
        QCOMPARE(nav().tabIndex(), 4);
        QCOMPARE(search()->text(), QString());
        QVERIFY(!search()->clearButton()->isVisible());
    }

    // The counterpart of the clear icon: the query ends up empty in both cases, but an edit in the
    // field counts as typing and leads from page 6 back to page 0.
    void deletingTheLastCharacterIsAChangeLikeAnyOther() {
        QTest::keyClicks(search()->lineEdit(), QStringLiteral("a"));
        nav().setTabIndex(6);
        QTest::keyClick(search()->lineEdit(), Qt::Key_Backspace);
        QCOMPARE(nav().searchQuery(), QString());
        QCOMPARE(nav().tabIndex(), 0);
        QVERIFY(!search()->clearButton()->isVisible());
    }

    // Here the change travels the other way, from the provider into the box. Updating the text
    // must not be taken for typing, or page 3 would be replaced by page 0.
    void aQueryClearedElsewhereEmptiesTheBox() {
        QTest::keyClicks(search()->lineEdit(), QStringLiteral("mail"));
        nav().setTabIndex(3);
        nav().setSearchQuery(QString());
        QCOMPARE(search()->text(), QString());
        QVERIFY(!search()->clearButton()->isVisible());
        QCOMPARE(nav().tabIndex(), 3);
    }

    // Characters with a meaning in SQL or in LIKE patterns have to arrive unchanged. The backslash
    // row is four characters long once C++ has read the escapes, and the 10000 characters stay
    // below QLineEdit's default limit of 32767.
    void anySearchTextIsTaken_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("percent") << QStringLiteral("%");
        QTest::newRow("underscore") << QStringLiteral("_");
        QTest::newRow("quotes") << QStringLiteral("a'b\"c`");
        QTest::newRow("sql-like") << QStringLiteral("' OR 1=1 --");
        QTest::newRow("backslash") << QStringLiteral("\\%_\\");
        QTest::newRow("emoji and CJK") << QStringLiteral("密码🔑");
        QTest::newRow("10000 characters") << QString(10000, QLatin1Char('x'));
    }
    // Pasting brings the whole text in as one edit, so CJK, emoji and the long row need no key
    // event per character. Box and provider must both hold exactly the text that was copied.
    void anySearchTextIsTaken() {
        QFETCH(QString, text);
        nav().setTabIndex(2);
        QGuiApplication::clipboard()->setText(text);
        search()->lineEdit()->setFocus();
        QTest::keySequence(search()->lineEdit(), QKeySequence::Paste);
        QCOMPARE(search()->text(), text);
        QCOMPARE(nav().searchQuery(), text);
        QCOMPARE(nav().tabIndex(), 0);
        QVERIFY(search()->clearButton()->isVisible());
    }

    // The first column is either the word outside or the start of a button's object name: cancel
    // finds cancelButton, goSet finds goSetButton. The second is the page expected afterwards.
    void lockWithoutMasterPasswordOffersToSetOne_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("pageAfter");
        QTest::newRow("取消") << QStringLiteral("cancel") << 3;
        QTest::newRow("click outside") << QStringLiteral("outside") << 3;
        QTest::newRow("去设置") << QStringLiteral("goSet") << 11;
    }
    // Starts on page 3, so that staying put and moving on to page 11 give different results.
    // Whichever way the dialog is closed, the program must remain unlocked.
    void lockWithoutMasterPasswordOffersToSetOne() {
        QFETCH(QString, how);
        QFETCH(int, pageAfter);
        nav().setTabIndex(3);
        QTest::mouseClick(home->topBar()->lockButton(), Qt::LeftButton);
        QVERIFY(!SecurityProvider::instance().isLocked());
        QVERIFY(!home->lockScreen());
        const QList<DialogFrame*> dialogs = DialogFrame::openDialogs(home.get());
        QCOMPARE(dialogs.size(), 1);
        DialogFrame* dialog = dialogs.first();
        QCOMPARE(dialog->objectName(), QStringLiteral("NoMasterPasswordDialog"));
        QCOMPARE(dialog->geometry(), home->rect()); // dims the whole window
        QCOMPARE(dialog->card()->width(), 360);
        // The texts are gathered from all labels in the dialog, so the check depends neither on
        // their order nor on their object names.
        QStringList texts;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            texts << label->text();
        QVERIFY(texts.contains(QStringLiteral("未设置主密码")));
        QVERIFY(texts.contains(QStringLiteral("请先设置主密码以开启锁定功能，保护您的数据安全。")));

        // Attached before the click, since a spy records only what is emitted after it was
        // created.
        QSignalSpy closed(dialog, &DialogFrame::dismissed);
        // The dialog fills the window while its card is only 360 wide, so a click at (10, 10) is
        // meant for the dimmed area beside the card.
        if (how == QLatin1String("outside"))
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(10, 10));
        else
            QTest::mouseClick(dialog->findChild<FlatButton*>(how + QStringLiteral("Button")), Qt::LeftButton);
        QCOMPARE(closed.count(), 1);
        // Gives work queued by the dismissal one turn of the event loop before the list of open
        // dialogs has to be empty.
        QTest::qWait(0);
        QVERIFY(DialogFrame::openDialogs(home.get()).isEmpty());
        QCOMPARE(nav().tabIndex(), pageAfter);
        QVERIFY(!SecurityProvider::instance().isLocked());
    }

    // Pages are built once and then only switched, so drafts and an opened eye survive leaving the
    // page. Locking is the exception: it hides a revealed password again, as
    // lockingClosesMenusAndHidesRevealedPasswords() shows.
    void pagesKeepTheirStateAcrossSwitches() {
        auto* login = qobject_cast<LoginPage*>(home->page(9));
        auto* master = qobject_cast<MasterPasswordPage*>(home->page(11));
        nav().setTabIndex(9);
        QTest::keyClicks(login->accountField()->lineEdit(), QStringLiteral("someone"));
        nav().setTabIndex(11);
        QTest::keyClicks(master->newField()->lineEdit(), QStringLiteral("typed"));
        QTest::mouseClick(master->newField()->eyeButton(), Qt::LeftButton);
        for (int page : {0, 7, 4, 2})
            nav().setTabIndex(page);
        nav().setTabIndex(9);
        // The same pointer as at the start proves that the page was not rebuilt; equal text alone
        // could also come from restoring it.
        QCOMPARE(home->page(9), login);
        QCOMPARE(login->accountField()->lineEdit()->text(), QStringLiteral("someone"));
        nav().setTabIndex(11);
        QCOMPARE(master->newField()->text(), QStringLiteral("typed"));
        QVERIFY(!master->isObscured());
    }

    // The row values are positions in SkinProvider's list of skins.
    void skinChangeRecoloursTheBars_data() {
        QTest::addColumn<int>("skin");
        QTest::newRow("Melodrift云桌面版") << 0;
        QTest::newRow("经典红") << 1;
        QTest::newRow("酷炫黑") << 2;
    }
    // The last row picks the skin init() has already set, so it checks the starting colours; the
    // other two go through a real change.
    void skinChangeRecoloursTheBars() {
        QFETCH(int, skin);
        SkinProvider::instance().changeSkin(skin);
        const SkinItem& item = SkinProvider::instance().skins().at(skin);
        MelodriftTopBar* bar = home->topBar();
        QCOMPARE(bar->height(), 65);
        QCOMPARE(bar->width(), home->width());
        const QPoint empty(search()->geometry().left() - 12, 4); // left of the search box
        QCOMPARE(pixel(bar, empty), item.panelColor);
        QCOMPARE(pixel(menu(), QPoint(100, menu()->height() - 4)), item.panelColor);
        QCOMPARE(menu()->width(), 200);
        // With a bar 65 high and a menu 200 wide, (600, 400) falls in the page area, where the
        // window background must show through.
        QCOMPARE(pixel(home.get(), QPoint(600, 400)), item.background.color());
    }

    // A page that is not showing gets no paint events, so its colours have to be updated by the
    // skin change itself. The field's palette is therefore read while the page is still hidden.
    void hiddenPagesFollowTheSkinToo() {
        auto* login = qobject_cast<LoginPage*>(home->page(9));
        QVERIFY(!login->isVisible());
        SkinProvider::instance().changeSkin(0);
        const QColor expected = currentSkin().textColor;
        QCOMPARE(login->accountField()->lineEdit()->palette().color(QPalette::Text), expected);
        nav().setTabIndex(9);
        auto* heading = login->findChildren<QLabel*>().first();
        QCOMPARE(heading->palette().color(QPalette::WindowText), expected);
    }

    void skinPageMovesBorderAndBadge() {
        nav().setTabIndex(7);
        auto* page = qobject_cast<TshirtPage*>(home->page(7));
        SkinGrid* grid = page->grid();
        // The width should be 1.2 times the height, but rectangles hold whole pixels. The
        // tolerance takes up the rounding: a tile 100 high may be 118.5 to 121.5 wide.
        QVERIFY(qAbs(grid->tileRect(0).width() - 1.2 * grid->tileRect(0).height()) <= 1.5);
        // Grabs the grid afresh on each call, so the same lambda serves before and after the
        // click. The spot is one where the badge's circle shows, not the mark on it.
        auto badgeColour = [&](int i) { return pixel(grid, grid->badgeRect(i).topLeft() + QPoint(11, 2)); };
        const QColor red = QColor::fromRgba(0xFFFF3A3A);
        QCOMPARE(badgeColour(2), red);
        QVERIFY(badgeColour(1) != red);

        QSignalSpy spy(&SkinProvider::instance(), &SkinProvider::changed);
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->tileRect(1).center());
        // One click must give exactly one notification; a second would make all listeners recolour
        // twice.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(SkinProvider::instance().selectedSkinIndex(), 1);
        // On the red tile the badge takes that skin's accent pair, the red would not stand out.
        QCOMPARE(badgeColour(1), SkinGrid::badgeColors(SkinProvider::instance().skins().at(1)).circle);
        // Repeats the check with a fixed colour, because the line above takes its expectation from
        // the code under test.
        QCOMPARE(badgeColour(1), QColor(Qt::white));
        QVERIFY(badgeColour(2) != red);
        // The border is white around the chosen preview only.
        QCOMPARE(pixel(grid, grid->previewRect(1).topLeft() + QPoint(grid->previewRect(1).width() / 2, 1)),
                 QColor(Qt::white));
        // Each tile keeps its own preview colours.
        const QPoint previewSpot(10, grid->previewRect(0).height() - 12);
        // Skin 1 is current by now, so tiles 0 and 2 are both checked while not chosen. The spot
        // is 10 from the left and 12 up from the bottom of the preview.
        QCOMPARE(pixel(grid, grid->previewRect(0).topLeft() + previewSpot), QColor::fromRgba(0xFFF5F5F7));
        QCOMPARE(pixel(grid, grid->previewRect(2).topLeft() + previewSpot), QColor::fromRgba(0xFF2A2A2A));
    }

    // The window from init() has already been shown, so it is dropped and the hook emptied. Only
    // then can a new window show when it installs the hook.
    void firstFrameInstallsTheUpdateOffer() {
        SecurityProvider& security = SecurityProvider::instance();
        home.reset();
        security.onUpdateAvailable = nullptr;
        home = std::make_unique<HomePage>();
        // Must exist before show(), or an early signal would be missed and the wait below would
        // run into its timeout.
        QSignalSpy firstFrame(home.get(), &HomePage::firstFrameDrawn);
        // Building the window alone must not install the hook, as an offer could then open a
        // dialog over a window that has drawn nothing yet.
        QVERIFY(!security.onUpdateAvailable);
        home->show();
        QVERIFY(firstFrame.wait());
        QCOMPARE(firstFrame.count(), 1);
        QVERIFY(home->hasDrawnFirstFrame());
        QVERIFY(bool(security.onUpdateAvailable));
        UpdateInfo info{QStringLiteral("2.0.0"), QStringLiteral("http://127.0.0.1:9/x.exe"), QString(64, '0'),
                        QStringLiteral("新功能")};
        // Calling the hook by hand opens the dialog without any update check having run.
        security.onUpdateAvailable(info);
        const QList<DialogFrame*> dialogs = DialogFrame::openDialogs(home.get());
        QCOMPARE(dialogs.size(), 1);
        auto* dialog = qobject_cast<UpdateDialog*>(dialogs.first());
        QVERIFY(dialog);
        // Unlike the dialog behind the lock button, this one must not count as dismissible.
        QVERIFY(!dialog->isDismissible());
        // Once the shell is gone an offer opens nothing.
        home.reset();
        security.onUpdateAvailable(info);
        // The hook sits in a singleton and outlives the window, so it is emptied here rather than
        // left for the next test.
        security.onUpdateAvailable = nullptr;
    }

    void withoutATrayHostClosingEndsTheWindow() {
        // Interception is switched on first, so that the check below shows installTray() turning
        // it off again when there is no tray. If it stayed on, closing would go to the handler and
        // the window could not be ended.
        AppRoot::interceptWindowClose();
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable()); // offscreen has no tray host
        AppRoot::installTray(home.get());
        QVERIFY(!CloseInterception::isEnabled());
        QVERIFY(home->close());
        QVERIFY(!home->isVisible());
    }

    // While interception is on, the close button must only call the handler: one call, and the
    // window stays visible.
    void closeRequestIsInterceptedWhileOn() {
        int handled = 0;
        CloseInterception::setEnabled(true);
        CloseInterception::setHandler([&handled] { ++handled; });
        QTest::mouseClick(home->topBar()->closeButton(), Qt::LeftButton);
        QCOMPARE(handled, 1);
        QVERIFY(home->isVisible());
        // The handler refers to a local variable, so it must be removed before this function
        // returns; a later close would otherwise write to a dead variable.
        CloseInterception::setHandler({});
        CloseInterception::setEnabled(false);
    }

    // The path has to be worked out from the current directory at the time of the call, so the
    // test moves into an empty temporary one. The icon file itself need not exist.
    void trayIconIsLookedUpUnderTheWorkingDirectory() {
        QTemporaryDir dir;
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        const QString path = TrayService::iconPath();
        // The working directory belongs to the whole process. It is put back before the
        // comparison, because a failing QCOMPARE returns at once and would leave the process in a
        // directory about to be deleted.
        QDir::setCurrent(before);
        QCOMPARE(path, QDir(dir.path()).filePath(QStringLiteral("assets/icon.ico")));
    }

    // Rows are made before init() runs, when there is no window to measure. (0, 0) therefore
    // serves as a marker that the test replaces with a real position.
    void draggingTheLogoOrAnEmptyPartMovesTheWindow_data() {
        QTest::addColumn<QPoint>("start");
        QTest::newRow("logo") << QPoint(30, 32);
        QTest::newRow("beside the search box") << QPoint(0, 0); // filled in below
    }
    void draggingTheLogoOrAnEmptyPartMovesTheWindow() {
        QFETCH(QPoint, start);
        MelodriftTopBar* bar = home->topBar();
        if (start.isNull())
            start = QPoint(search()->geometry().left() - 12, 30);
        home->move(100, 100);
        // Moving a window may take effect only after some events, so the start position is awaited
        // before the drag. Otherwise the late move could spoil the result.
        QTRY_COMPARE(home->pos(), QPoint(100, 100));
        QTest::mousePress(bar, Qt::LeftButton, {}, start);
        QTest::mouseMove(bar, start + QPoint(60, 40));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, start + QPoint(60, 40));
        // The pointer travels by (60, 40), so the window must go from (100, 100) to (160, 140).
        QTRY_COMPARE(home->pos(), QPoint(160, 140));
    }

    void doubleClickOnEmptyBarTogglesMaximised() {
        MelodriftTopBar* bar = home->topBar();
        // Measured at normal size and used again when maximised, so the spot must be free bar in
        // both layouts.
        const QPoint empty(search()->geometry().left() - 12, 30);
        QTest::mouseDClick(bar, Qt::LeftButton, {}, empty);
        QTRY_VERIFY(home->isMaximized());
        QTest::mouseDClick(bar, Qt::LeftButton, {}, empty);
        QTRY_VERIFY(!home->isMaximized());
    }

    // Window state changes can arrive late, hence the polling; the button's glyph must follow the
    // state in both directions. Minimising comes last, as nothing can be clicked in the window
    // after it.
    void captionButtonsMinimiseMaximiseAndRestore() {
        MelodriftTopBar* bar = home->topBar();
        QTest::mouseClick(bar->maximizeButton(), Qt::LeftButton);
        QTRY_VERIFY(home->isMaximized());
        QTRY_VERIFY(bar->maximizeButton()->showsRestoreGlyph());
        QTest::mouseClick(bar->maximizeButton(), Qt::LeftButton);
        QTRY_VERIFY(!home->isMaximized());
        QTRY_VERIFY(!bar->maximizeButton()->showsRestoreGlyph());
        QTest::mouseClick(bar->minimizeButton(), Qt::LeftButton);
        QTRY_VERIFY(home->isMinimized());
    }

    // Same movement as in the drag test, but begun on the search box. The box has to keep the
    // mouse events to itself, or the bar below would move or maximise the window.
    void theSearchCapsuleIsNoDragArea() {
        const QPoint onIcon(20, search()->height() / 2); // the search icon, left of the field
        // Makes sure the press lands beside the text field, which would swallow the mouse on its
        // own and prove nothing about the icon.
        QVERIFY(!search()->lineEdit()->geometry().contains(onIcon));
        home->move(100, 100);
        QTRY_COMPARE(home->pos(), QPoint(100, 100));
        QTest::mousePress(search(), Qt::LeftButton, {}, onIcon);
        QTest::mouseMove(search(), onIcon + QPoint(60, 40));
        QTest::mouseRelease(search(), Qt::LeftButton, {}, onIcon + QPoint(60, 40));
        QTest::mouseDClick(search(), Qt::LeftButton, {}, onIcon);
        // That something does not happen can't be polled for, so a wrong move gets 50 ms to show
        // up.
        QTest::qWait(50);
        QCOMPARE(home->pos(), QPoint(100, 100));
        QVERIFY(!home->isMaximized());
        // Pressing the icon is not merely ignored: it must put the cursor into the field.
        QVERIFY(search()->lineEdit()->hasFocus());
    }

    void signInPageDoesNothing() {
        auto* login = qobject_cast<LoginPage*>(home->page(9));
        nav().setTabIndex(9);
        QTest::keyClicks(login->accountField()->lineEdit(), QStringLiteral("me@example.com"));
        QTest::keyClicks(login->passwordField()->lineEdit(), QStringLiteral("secret"));
        // Created after the page switch above, which emits changed itself and would be counted.
        QSignalSpy navigation(&nav(), &CategoryProvider::changed);
        QTest::mouseClick(login->loginButton(), Qt::LeftButton);
        QCOMPARE(navigation.count(), 0);
        QVERIFY(DialogFrame::openDialogs(home.get()).isEmpty());
        QVERIFY(!MessageBar::current(home.get()));
        // The typed password must also stay masked after the click.
        QCOMPARE(login->passwordField()->lineEdit()->echoMode(), QLineEdit::Password);
    }

    void toastFloatsAndGoesAway() {
        Toast* toast = Toast::show(home->page(0), QStringLiteral("已复制"), 50);
        // A QPointer turns null when its object is deleted, so the last check waits for the toast
        // to be destroyed, not just hidden. It is shown for only 50 ms to keep that short.
        QPointer<Toast> alive(toast);
        QVERIFY(toast->isVisible());
        QCOMPARE(toast->text(), QStringLiteral("已复制"));
        // Clicks pass through to the page, so a toast never blocks what lies under it.
        QVERIFY(toast->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(home->page(0)->rect().contains(toast->geometry()));
        const QImage picture = toast->grab().toImage();
        // Three pixels below the top edge and halfway across: away from the corners, where the
        // card's plain colour is expected.
        QCOMPARE(picture.pixelColor(picture.width() / 2, 3), currentSkin().cardColor);
        QTRY_VERIFY(!alive);
    }

    // Called with a page, show() still attaches the bar to the window. A second call from the
    // window itself finds that bar and changes its text, so two messages never lie on top of each
    // other.
    void messageBarSpansTheBottomAndReplacesItsText() {
        MessageBar* bar = MessageBar::show(home->page(3), QStringLiteral("第一条"));
        QCOMPARE(bar->parentWidget(), home.get());
        QCOMPARE(bar->geometry().bottom(), home->rect().bottom());
        QCOMPARE(bar->width(), home->width());
        QCOMPARE(MessageBar::show(home.get(), QStringLiteral("第二条")), bar);
        QCOMPARE(MessageBar::current(home.get())->text(), QStringLiteral("第二条"));
        QCOMPARE(bar->durationMs(), MessageBar::kDurationMs);
    }

    void everyUseOfTheWindowRestartsTheIdleTimer() {
        int restarts = 0;
        const auto listener =
            std::make_unique<PointerActivityListener>(home.get(), [&restarts] { ++restarts; });
        // Installed on the application, the filter sees the events of all widgets and must itself
        // decide which belong to the window. Destroying the listener at the end of the test
        // removes it again.
        qApp->installEventFilter(listener.get());
        QWidget* spot = home->page(0);
        const QPoint at(120, 120);

        // Built by hand to be sure that no button is held. Merely moving the pointer must not
        // count as use, in contrast to the drag further down.
        QMouseEvent hover(QEvent::MouseMove, at, spot->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(spot, &hover);
        QCOMPARE(restarts, 0);

        // An angle of 120 is one notch of an ordinary wheel.
        QWheelEvent wheel(at, spot->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(spot, &wheel);
        QVERIFY(restarts > 0);
        // From here on the count is compared with its last value and only has to grow, since one
        // action can send several events, such as press and release.
        int before = restarts;
        QTest::keyClick(search()->lineEdit(), Qt::Key_A);
        QVERIFY(restarts > before);
        before = restarts;
        // Text composed by an input method (Chinese) arrives without key presses.
        QInputMethodEvent composed;
        composed.setCommitString(QStringLiteral("密码"));
        QApplication::sendEvent(search()->lineEdit(), &composed);
        QVERIFY(restarts > before);

        before = restarts;
        QTest::mousePress(spot, Qt::LeftButton, {}, at);
        QVERIFY(restarts > before);
        before = restarts;
        QTest::mouseMove(spot, at + QPoint(30, 0)); // dragging
        QVERIFY(restarts > before);
        before = restarts;
        // The release adds nothing: the press and the drag have already restarted the timer.
        QTest::mouseRelease(spot, Qt::LeftButton, {}, at + QPoint(30, 0));
        QCOMPARE(restarts, before);

        // A dialog over the window and a menu opened from it are part of it; another window is not.
        QTest::mouseClick(home->topBar()->lockButton(), Qt::LeftButton);
        DialogFrame* dialog = DialogFrame::openDialogs(home.get()).value(0);
        QVERIFY(dialog);
        before = restarts;
        QTest::mousePress(dialog->card(), Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(restarts > before);
        QTest::mouseRelease(dialog->card(), Qt::LeftButton, {}, QPoint(10, 10));
        before = restarts;
        QTest::keyClick(dialog->card(), Qt::Key_Tab);
        QVERIFY(restarts > before);
        // Closed before going on, so that the following events are not sent while a dialog covers
        // the window.
        dialog->dismiss();
        // A menu is a top-level window of its own, so comparing windows alone would miss it; its
        // parent ties it to this one.
        QMenu popup(home->page(0));
        popup.addAction(QStringLiteral("一"));
        before = restarts;
        QTest::keyClick(&popup, Qt::Key_Down);
        QVERIFY(restarts > before);
        // Has no parent, so nothing connects it with the window and neither click nor key may
        // count.
        QWidget other;
        other.resize(100, 100);
        other.show();
        before = restarts;
        QTest::mouseClick(&other, Qt::LeftButton);
        QTest::keyClick(&other, Qt::Key_A);
        QCOMPARE(restarts, before);
    }

    // Every eye in the program: an open eye offers to show the hidden password, a struck-out one to
    // hide it again.
    void oneEyeConvention() {
        const char16_t open = MaterialIcon::visibility, struck = MaterialIcon::visibility_off;
        PasswordField field;
        RecordTextField recordField(RecordTextField::Kind::Password, RecordIcon::lock,
                                    QStringLiteral("密码"));
        RecordDetailPane pane;
        DetailView view;
        view.record = {{QStringLiteral("id"), QStringLiteral("1")},
                       {QStringLiteral("name"), QStringLiteral("x")}};
        view.password = QStringLiteral("s3cret");
        // Finds the button by its accessible name, which is one of two depending on the state. It
        // is looked up again after each showView(), so no old pointer is used; null means the pane
        // has no eye.
        auto paneEye = [&pane] {
            for (HoverButton* button : pane.findChildren<HoverButton*>()) {
                if (button->accessibleName() == QStringLiteral("显示密码") ||
                    button->accessibleName() == QStringLiteral("隐藏密码"))
                    return button;
            }
            return static_cast<HoverButton*>(nullptr);
        };
        // The flags run in opposite directions: obscured means hidden, passwordVisible means
        // shown, hence the negation. With hidden true all three must carry the open eye and the
        // name that offers to show.
        for (const bool hidden : {true, false}) {
            field.setObscured(hidden);
            recordField.setObscured(hidden);
            view.passwordVisible = !hidden;
            pane.showView(view);
            const QList<HoverButton*> eyes{field.eyeButton(), recordField.eyeButton(), paneEye()};
            for (HoverButton* eye : eyes) {
                QVERIFY(eye);
                const QStringList owners{QStringLiteral("password field"),
                                         QStringLiteral("record dialog field"),
                                         QStringLiteral("detail pane")};
                // The message names the failing owner by position, so owners must stay in the
                // order of eyes: index 2, for instance, is the detail pane.
                QVERIFY2(eye->glyph() == (hidden ? open : struck), qPrintable(owners.at(eyes.indexOf(eye))));
                QCOMPARE(eye->accessibleName(),
                         hidden ? QStringLiteral("显示密码") : QStringLiteral("隐藏密码"));
            }
        }
    }

    void escapeClosesTheTopmostDialogOnlyAndFocusComesBack() {
        QLineEdit* field = search()->lineEdit();
        // Sets the place to which focus has to return once both dialogs are gone.
        field->setFocus();
        QTest::mouseClick(home->topBar()->lockButton(), Qt::LeftButton); // "未设置主密码"
        const QList<DialogFrame*> first = DialogFrame::openDialogs(home.get());
        QCOMPARE(first.size(), 1);
        auto asked = QuestionDialog::ask(home.get(), QStringLiteral("确认删除"), QStringLiteral("确定吗？"),
                                         QStringLiteral("删除"));
        QCOMPARE(DialogFrame::openDialogs(home.get()).size(), 2);
        // The key goes to whatever has the focus, as with a real keyboard. It works only if the
        // newer dialog took the focus when it opened.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(DialogFrame::openDialogs(home.get()), first);
        // The older dialog must have the focus now, on itself or on a child, or the second Escape
        // would go astray.
        QVERIFY(first.first()->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == first.first());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(DialogFrame::openDialogs(home.get()).isEmpty());
        // The keyboard is back where it was.
        QCOMPARE(QApplication::focusWidget(), field);
    }

    // Three things are open when the lock falls: a revealed field on a page, a revealed password
    // in a dialog and a menu. The menu must go, while the two drafts stay but are masked.
    void lockingClosesMenusAndHidesRevealedPasswords() {
        SecurityProvider& security = SecurityProvider::instance();
        auto* page = qobject_cast<MasterPasswordPage*>(home->page(11));
        nav().setTabIndex(11);
        QTest::keyClicks(page->newField()->lineEdit(), QStringLiteral("neu"));
        QTest::mouseClick(page->newField()->eyeButton(), Qt::LeftButton);
        QVERIFY(!page->isObscured());

        QVariantMap record{{QStringLiteral("id"), QStringLiteral("1")},
                           {QStringLiteral("name"), QStringLiteral("GitHub")},
                           {QStringLiteral("realPassword"), QStringLiteral("s3cret")}};
        QPointer<EditPasswordDialog> dialog = new EditPasswordDialog(home.get(), {}, record);
        dialog->open();
        RecordTextField* password = dialog->form()->passwordField();
        QTest::mouseClick(password->eyeButton(), Qt::LeftButton);
        QVERIFY(!password->isObscured());
        password->editor()->setFocus();
        // Appends to the stored password, which gives s3cret! as the draft to look for after
        // unlocking.
        QTest::keyClicks(password->editor(), QStringLiteral("!"));

        QPointer<QMenu> popup = new QMenu(home->page(0));
        popup->setAttribute(Qt::WA_DeleteOnClose);
        popup->addAction(QStringLiteral("删除"));
        popup->popup(home->mapToGlobal(QPoint(300, 300)));
        // The menu must really be open first, or the check after locking would pass without
        // meaning anything.
        QTRY_VERIFY(popup && popup->isVisible());

        // Locks directly through the provider. The lock button would only open its dialog here, as
        // no master password is set.
        security.lock();
        QVERIFY(home->lockScreen());
        // The menu deletes itself on closing, so a null pointer counts as closed too.
        QTRY_VERIFY(!popup || !popup->isVisible());
        // An open popup takes mouse and keyboard input, so none may remain once the lock screen is
        // up.
        QVERIFY(!QApplication::activePopupWidget());
        QVERIFY(page->isObscured());
        QVERIFY(page->newField()->isObscured());
        QVERIFY(dialog);
        QVERIFY(password->isObscured());

        security.unlock();
        QVERIFY(!home->lockScreen());
        // The drafts stay, hidden.
        QVERIFY(dialog && dialog->isVisible());
        // Locking masks the text but must not discard it, and unlocking must not reveal it again
        // on its own.
        QCOMPARE(password->text(), QStringLiteral("s3cret!"));
        QVERIFY(password->isObscured());
        QCOMPARE(page->newField()->text(), QStringLiteral("neu"));
        QVERIFY(page->isObscured());
        dialog->dismiss();
        page->newField()->clear();
    }

    // Hover state flips at once, while the colours run to their end values over the transition. So
    // isHovered() is checked directly and the icon colour is polled.
    void hoverButtonFadesInAndOut() {
        HoverButton* lock = home->topBar()->lockButton();
        QCOMPARE(HoverButton::kTransitionMs, 120);
        QCOMPARE(lock->currentIconColor(), currentSkin().textColor);
        QCOMPARE(lock->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseMove(lock);
        QVERIFY(lock->isHovered());
        QTRY_COMPARE(lock->currentIconColor(), QColor::fromRgba(0xFFFF5252));
        QCOMPARE(lock->currentFill(), colorAt(Qt::black, 8));
        QTest::mouseMove(menu(), QPoint(100, 400));
        QVERIFY(!lock->isHovered());
        QTRY_COMPARE(lock->currentIconColor(), currentSkin().textColor);
        // Only alpha is compared, because the colour of a fully transparent fill cannot be seen.
        QCOMPARE(lock->currentFill().alpha(), 0);
    }
};

// Supplies main() with a QApplication, which widgets need. The include below it is required
// because a Q_OBJECT class is defined in a source file instead of a header.
QTEST_MAIN(TestHomeShell)
#include "tst_home_shell.moc"
