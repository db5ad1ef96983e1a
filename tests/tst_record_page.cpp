// The record page on a real vault: loads and selection, liked-only page, pin, favourite, delete and
// its undo, the save handlers, reorder, one-time codes under a set clock, and loads replaced while
// queued.
#include "base/clock.h"
#include "core/category_provider.h"
#include "core/database/db_helper.h"
#include "core/database/sqlite_connection.h"
#include "core/records/record_loader.h"
#include "core/records/record_order.h"
#include "core/records/record_store.h"
#include "core/records/record_text.h"
#include "core/records/record_totp_clock.h"
#include "pages/content/add_password.h"
#include "pages/content/category_tab_strip.h"
#include "pages/content/music_split_page.h"
#include "pages/content/page_toast.h"
#include "pages/content/record_detail_pane.h"
#include "pages/content/record_list_model.h"
#include "pages/content/record_list_pane.h"
#include "pages/content/record_list_source.h"
#include "pages/content/record_list_view.h"
#include "pages/content/record_row_delegate.h"
#include "pages/content/site_avatar_view.h"
#include "pages/melodrift_left_menu.h"
#include "skin/contrast.h"
#include "skin/skin_provider.h"
#include "utils/crypto_util.h"
#include "utils/device_key.h"
#include "utils/totp.h"
#include "widgets/dialog_frame.h"
#include "widgets/elided_label.h"
#include "widgets/hover_button.h"
#include "widgets/next_answer.h"
#include "widgets/skin_menu.h"

#include "support/await.h"
#include "support/fresh_vault.h"
#include "support/keychain_entry.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <QScopeGuard>

#include <memory>

namespace {
// A Base32 secret for the tests that need one-time codes. Most rows hold it encrypted. One data
// row of unreadableSecretIsNeverACode() stores it as plain text, so it must stay valid Base32 for
// a code to come out of it there.
const QString kSecret = QStringLiteral("JBFHX9CSUMMI2IFV");

// Waits for the asynchronous encryption to end, so a test can write the call straight into the
// arguments of insert(). It needs the device key that init() creates, so it cannot be used before
// init() has run, for instance in a _data function.
QString encrypt(const QString& plain) {
    return await(CryptoUtil::encrypt(plain));
}

// id, name, pinned, sort_order, liked, category, password (stored), totp (stored)
void insert(const QString& path, const QString& id, qint64 pinned = 0, qint64 sortOrder = 0, int liked = 0,
            const QVariant& category = QVariant(), const QString& password = QString(),
            const QString& totp = QString()) {
    // The row goes in through a connection of its own, past the record store, and nothing is
    // announced from here. A test that inserts behind a page already open has to call changed()
    // afterwards if that page is to show the row.
    SqliteConnection db(path);
    // The bound values follow the column list, not the parameters: insert(path, "b", 1, 5, 1,
    // "cat_work") means pinned 1, sort_order 5, liked 1, while the statement takes liked before
    // pinned and sort_order. Address and notes are empty and both times are fixed, so tests can
    // compare them as literals.
    db.execute(
        QStringLiteral(
            "INSERT INTO password (id, name, account, password, url, notes, category_id, "
            "update_time, created_time, liked, pinned, sort_order, totp_secret) "
            "VALUES (?, ?, ?, ?, '', '', ?, '2024-01-01 10:00:00', '2023-05-06 07:08:09', ?, ?, ?, ?)"),
        {id, QStringLiteral("Name ") + id, QStringLiteral("acc-") + id, password, category, liked, pinned,
         sortOrder, totp});
}

// Reads the row from the database file instead of asking the page, so it proves what was written,
// not what is displayed. An unknown id gives an empty map, which the tests use as the sign that a
// record is deleted or was never stored.
QVariantMap stored(const QString& path, const QString& id) {
    const auto rows = RawDb::query(path, QStringLiteral("SELECT * FROM password WHERE id = ?"), {id});
    return rows.isEmpty() ? QVariantMap() : rows.first();
}

// Takes the ids from the rows the page holds, in their order, so one comparison checks membership
// and order together. It says nothing about the database; stored() is there for that.
QStringList shownIds(const MusicSplitPage& page) {
    QStringList ids;
    for (const RecordRow& row : page.passwords())
        ids << row.id();
    return ids;
}

// Without a current toast this is an empty string, so comparing it with QString() checks that no
// message stands. It also lets a wait poll for a text before the toast exists.
QString toastText(QWidget* page) {
    PageToast* toast = PageToast::current(page);
    return toast ? toast->message() : QString();
}

// Several buttons may carry the same accessible name, and the first visible one is returned.
// isVisible() also requires the parents to be shown, so the page must be on screen first;
// otherwise the result is null, which the caller has to check.
HoverButton* buttonNamed(QWidget* root, const QString& name) {
    for (HoverButton* button : root->findChildren<HoverButton*>()) {
        if (button->accessibleName() == name && button->isVisible())
            return button;
    }
    return nullptr;
}

// One entry of a menu as drawn: its label, and the colours of its icon and its label's strokes
// (the pixels that stand out most from the menu's fill); separators as "-".
struct DrawnEntry {
    QString text;
    QColor icon;
    QColor label;
};

// Picks the pixel with the highest contrast to the fill, since the smoothed edges of a glyph are
// blends that lie nearer the fill than its core. The search starts at ratio 1, the value for equal
// luminance, and a later pixel must beat the best one, so ties keep the first. An area without
// ink, or of zero width, returns the fill itself.
QColor strongestInk(const QImage& image, const QRect& area, const QColor& fill) {
    QColor best = fill;
    double bestRatio = 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const double ratio = Contrast::ratio(pixel, fill);
            if (ratio > bestRatio) {
                bestRatio = ratio;
                best = pixel;
            }
        }
    }
    return best;
}

// Works from a picture of the menu as painted, so it sees the real icon and text colours whatever
// the actions were given. The fill has to be the colour lying under the entry of interest: with
// the highlight colour passed, only the highlighted entry's result means anything.
QList<DrawnEntry> drawnEntries(QMenu* menu, const QColor& fill) {
    QList<DrawnEntry> entries;
    const QImage image = menu->grab().toImage();
    // The grabbed image counts device pixels, while the action geometry is in logical ones. At a
    // ratio of 2, an entry area at (2, 2) of 100 x 20 is looked up at (4, 4) with 200 x 40;
    // without the scaling the wrong part of the picture would be read.
    const qreal scale = image.devicePixelRatio();
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            // A divider has no icon or label to sample, so both colours stay invalid. It still
            // takes a place in the list, which keeps the indexes in step with the expected
            // entries.
            entries.append({QStringLiteral("-"), {}, {}});
            continue;
        }
        // Two logical pixels are cut off on each side so that the edge of an entry, or of the menu
        // around it, is not taken for ink.
        const QRect item = menu->actionGeometry(action).adjusted(2, 2, -2, -2);
        const QRect pixels = QRectF(QPointF(item.topLeft()) * scale, QSizeF(item.size()) * scale).toRect();
        // The icon is the ink from the left up to the first gap of a few empty columns; the label
        // is the ink after it.
        auto inkInColumn = [&](int x) {
            for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
                // Asking for a ratio above 1.5 ignores pixels that differ only faintly from the
                // fill. A weaker limit would let a soft edge close the gap between icon and label
                // and merge the two.
                if (Contrast::ratio(image.pixelColor(x, y), fill) > 1.5)
                    return true;
            }
            return false;
        };
        // The gap is 4 logical pixels, so 6 columns at a ratio of 1.5. Narrower holes inside an
        // icon do not end it.
        const int gapColumns = qRound(4 * scale);
        int x = pixels.left();
        while (x <= pixels.right() && !inkInColumn(x))
            ++x;
        const int iconStart = x;
        // Counts the empty columns in a row and starts again at each column with ink. With the
        // icon in columns 10 to 25 and a gap of 4, the loop stops at x = 30 with empty = 4.
        int empty = 0;
        for (; x <= pixels.right() && empty < gapColumns; ++x)
            empty = inkInColumn(x) ? 0 : empty + 1;
        // Steps back over the empty run to the column just after the last ink: 30 - 4 = 26 in that
        // example, so the icon area starts at 10 and is 16 wide. If the entry ends before a full
        // gap is found, the subtraction still drops just the trailing empty columns.
        const int iconEnd = x - empty;
        while (x <= pixels.right() && !inkInColumn(x))
            ++x;
        const QRect iconArea(iconStart, pixels.top(), iconEnd - iconStart, pixels.height());
        // QRect::right() is the last column inside, hence the + 1. If no label was found, x is
        // already one past it and the width comes to 0, for which strongestInk() returns the fill.
        const QRect labelArea(x, pixels.top(), pixels.right() - x + 1, pixels.height());
        entries.append(
            {action->text(), strongestInk(image, iconArea, fill), strongestInk(image, labelArea, fill)});
    }
    return entries;
}

// Each channel may be off by up to 12, which leaves room for text smoothing that never quite
// reaches the full colour. The channels are judged one by one and alpha is ignored.
bool near(const QColor& a, const QColor& b) {
    return qAbs(a.red() - b.red()) <= 12 && qAbs(a.green() - b.green()) <= 12 &&
           qAbs(a.blue() - b.blue()) <= 12;
}

// The sum of the channel differences, from 0 to 765. It serves to ask which of two colours a drawn
// one is closer to, where near() would be too strict.
int distance(const QColor& a, const QColor& b) {
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}
} // namespace

// Qt Test runs init() and cleanup() around every test and around every row of a _data function, so
// each starts on an empty vault. The usual path is insert(), openPage(), one action on the page, a
// wait, and then checks on three sides: the rows shown, the rows stored and the toast. Category,
// search text, clock, skin and prepared answers live outside the page, so what a test sets there
// can reach the next one unless it is put back.
class TestRecordPage : public QObject {
    Q_OBJECT

    std::unique_ptr<FreshVault> vault;
    // The database file of the present vault, set by init(). The helpers above open it separately
    // from the page, so it is valid only between init() and cleanup().
    QString path;

    // A page loaded from the vault, shown, with its secrets decrypted.
    std::unique_ptr<MusicSplitPage> openPage(bool likedOnly = false, bool recentOnly = false) {
        // The caller owns the page, and it must go before the vault does; as a local of the test
        // it is destroyed before cleanup() runs.
        auto page = std::make_unique<MusicSplitPage>(likedOnly, recentOnly);
        page->resize(1000, 700);
        // Shown before the wait, because a page that is not shown loads nothing and would not
        // settle.
        page->show();
        settle(*page);
        return page;
    }

    // The texts the detail pane shows now: labels, chips and buttons.
    static QStringList paneTexts(MusicSplitPage& page) {
        // Collects the texts in one pass without running the event loop, so a call right after a
        // selection sees the pane exactly as that call left it.
        QStringList texts;
        for (QWidget* widget : page.detailPane()->findChildren<QWidget*>()) {
            // Asks whether the widget would be visible with the pane itself shown, so the answer
            // depends on what the pane has hidden and not on the window. Without this check, texts
            // left in hidden parts would be counted as shown.
            if (!widget->isVisibleTo(page.detailPane()))
                continue;
            if (auto* label = qobject_cast<QLabel*>(widget))
                texts << label->text();
            else if (auto* button = qobject_cast<QAbstractButton*>(widget))
                texts << button->text();
        }
        return texts;
    }

    // Waits until the page shows the current data version, category and search text.
    static bool settle(MusicSplitPage& page) {
        // The wait runs the event loop, which is what lets results queued by the database thread
        // arrive. It gives up after 10 seconds and returns false, so callers wrap it in QVERIFY.
        return QTest::qWaitFor([&] { return page.isSettled(); }, 10000);
    }

    // For changes made past the store, by RawDb or insert(): the page learns of them only through
    // this notice. The check inside returns from this helper alone, so after a failure the calling
    // test carries on to its own comparisons.
    static void changed(MusicSplitPage& page) {
        CategoryProvider::instance().notifyDataChanged();
        QVERIFY(settle(page));
    }

private Q_SLOTS:
    // The order matters: the vault has to exist before the database is opened, and the database
    // before insert() connects to its file by path.
    void init() {
        vault = std::make_unique<FreshVault>();
        await(DBHelper::database());
        // Created up front so that encrypt() and the page find a key.
        // failedSaveSaysSoAndReopensWithTheTypedData() removes the entry on purpose, which is one
        // more reason to ask for it before each test.
        await(DeviceKeyManager::getOrCreateKey());
        path = vault->databasePath();
        // These objects outlive a test. A category or search left over from the one before would
        // hide rows just inserted, and a clock still set would shift toasts and codes.
        CategoryProvider::instance().setSelectedCategoryId("all");
        CategoryProvider::instance().setSearchQuery("");
        Clock::clearTestNow();
    }

    void cleanup() {
        // Delivers pending events and deferred deletions while the vault is still there, so that
        // nothing left queued by the test runs against files already gone.
        QTest::qWait(0);
        vault.reset();
        // cleanup() also runs after a test that failed half way, so the clock returns to real time
        // even if that test never got to its end.
        Clock::clearTestNow();
    }

    void selectionStaysByIdAndFallsBackToTheFirst() {
        insert(path, "a", 0, 0);
        insert(path, "b", 0, 1);
        insert(path, "c", 0, 2);
        auto page = openPage();
        QCOMPARE(shownIds(*page), (QStringList{"a", "b", "c"}));
        QCOMPARE(page->selectedId(), QStringLiteral("a"));
        page->selectRecord("c");
        QVERIFY(QTest::qWaitFor([&] { return page->secretsReady(); }));
        // -1 sorts before the 0 of "a", so "c" goes from row 2 to row 0. A selection kept by row
        // number would now be on "b"; kept by id it follows the record.
        RawDb::execute(path, {"UPDATE password SET sort_order = -1 WHERE id = 'c'"});
        changed(*page);
        QCOMPARE(shownIds(*page), (QStringList{"c", "a", "b"}));
        QCOMPARE(page->selectedId(), QStringLiteral("c"));
        // A search that leaves it out hands the selection to the view's first record.
        CategoryProvider::instance().setSearchQuery("Name b");
        QVERIFY(settle(*page));
        QCOMPARE(shownIds(*page), QStringList{"b"});
        QCOMPARE(page->selectedId(), QStringLiteral("b"));
        CategoryProvider::instance().setSearchQuery("nothing like it");
        QVERIFY(settle(*page));
        QVERIFY(page->selectedPassword().isEmpty());
        // Null, not merely empty: with no row to select there is no id at all, and a QString that
        // is empty but not null would fail here.
        QVERIFY(page->selectedId().isNull());
    }

    void likedPageDropsARecordWhoseHeartIsCleared() {
        insert(path, "a", 0, 0, 1);
        insert(path, "b", 0, 1, 0);
        insert(path, "d", 0, 2, 1);
        auto page = openPage(/*likedOnly=*/true);
        QCOMPARE(shownIds(*page), (QStringList{"a", "d"}));
        // "d" is selected first so that the row to be dropped is also the selected one; the page
        // then has to find a new selection as well as remove the row.
        page->selectRecord("d");
        await(page->_toggleLike("d"));
        QVERIFY(settle(*page));
        QCOMPARE(shownIds(*page), QStringList{"a"});
        QCOMPARE(page->selectedId(), QStringLiteral("a"));
        // The row leaving the list is not proof of a write, so the stored flag is read too.
        QCOMPARE(stored(path, "d").value("liked").toInt(), 0);
    }

    void pinAndUnpinLeaveTheStoredOrder() {
        insert(path, "a", 0, 3);
        insert(path, "b", 0, 8);
        auto page = openPage();
        // The running task is kept instead of awaited, which allows a look at the page before the
        // write has ended.
        auto pinning = page->_pinPassword("b");
        QCOMPARE(toastText(page.get()), QString()); // only after the write
        await(std::move(pinning));
        QCOMPARE(toastText(page.get()), QStringLiteral("已置顶"));
        // Pinned rows come before all others whatever their number: "b" has sort_order 8 and "a"
        // has 3, yet "b" is first.
        QCOMPARE(shownIds(*page), (QStringList{"b", "a"}));
        QCOMPARE(stored(path, "b").value("pinned").toInt(), 1);
        QCOMPARE(stored(path, "b").value("sort_order").toInt(), 8);
        QVERIFY(settle(*page));
        await(page->_pinPassword("b"));
        QCOMPARE(toastText(page.get()), QStringLiteral("已取消置顶"));
        QCOMPARE(stored(path, "b").value("pinned").toInt(), 0);
        QCOMPARE(stored(path, "b").value("sort_order").toInt(), 8);
        // Unpinned, "b" falls behind "a" again because 8 is greater than 3. That works only since
        // pinning left its sort_order alone; had it been set to the top, the old place would be
        // lost.
        QCOMPARE(shownIds(*page), (QStringList{"a", "b"}));
        // A record that is gone: an error toast, nothing written.
        await(page->_pinPassword("gone"));
        QVERIFY(toastText(page.get()).startsWith(QStringLiteral("操作失败: ")));
        // The text alone is not enough: the toast must also be marked as an error.
        QVERIFY(PageToast::current(page.get())->isError());
    }

    void deleteOtherKeepsSelectionDeleteSelectedMovesIt() {
        insert(path, "a", 0, 0);
        insert(path, "b", 0, 1);
        insert(path, "c", 0, 2);
        auto page = openPage();
        page->selectRecord("b");
        // Gives the answer to the confirmation in advance, so no dialog waits for a click. It is
        // set again before every delete here; false stands for the user declining, after which the
        // row must still be stored.
        NextAnswer::set(false);
        page->_deletePassword("c");
        QVERIFY(!stored(path, "c").isEmpty());
        NextAnswer::set(true);
        page->_deletePassword("c");
        // _deletePassword() is not awaited, so its end is recognised by the toast.
        QVERIFY(QTest::qWaitFor([&] { return toastText(page.get()) == QStringLiteral("密码已删除"); }));
        QVERIFY(settle(*page));
        QCOMPARE(shownIds(*page), (QStringList{"a", "b"}));
        QCOMPARE(page->selectedId(), QStringLiteral("b"));
        NextAnswer::set(true);
        page->_deletePassword("b");
        // The toast of the first delete may still stand with the very same words and would end the
        // wait too early. The database and the size of the list are therefore asked first.
        QVERIFY(
            QTest::qWaitFor([&] { return stored(path, "b").isEmpty() && page->passwords().size() == 1; }));
        QVERIFY(QTest::qWaitFor([&] { return toastText(page.get()) == QStringLiteral("密码已删除"); }));
        QVERIFY(settle(*page));
        QCOMPARE(shownIds(*page), QStringList{"a"});
        QCOMPARE(page->selectedId(), QStringLiteral("a"));
        QVERIFY(stored(path, "b").isEmpty());
    }

    // The delete question dims the page to black at 40 %, lighter than other dialogs; the detail
    // header's site picture is a circle of radius 16.
    void deleteQuestionDimsLessAndTheHeaderAvatarIsSmall() {
        insert(path, "a", 0, 0);
        auto page = openPage();
        page->selectRecord("a");
        QVERIFY(settle(*page));
        auto* avatar = page->findChild<SiteAvatarView*>();
        QVERIFY(avatar);
        // A circle of radius 16 fills a square of 32 by 32.
        QCOMPARE(avatar->size(), QSize(32, 32));

        // A point near the page's corner, away from the dialog, so the picture shows nothing but
        // the dimming there.
        const QPoint corner(2, 2);
        const QColor before = page->grab().toImage().pixelColor(corner);
        page->_deletePassword("a");
        // No answer was prepared this time, so the question really opens and stays up to be looked
        // at.
        const QList<DialogFrame*> open = DialogFrame::openDialogs(page.get());
        QCOMPARE(open.size(), 1);
        const QColor dimmed = page->grab().toImage().pixelColor(corner);
        // Alpha 102 of 255 is 40 %, so each channel keeps 60 %: a value of 255 becomes 153. The
        // expected colour is worked out from the one grabbed before, which makes the check
        // independent of the skin.
        const QColor expected = Contrast::over(QColor(0, 0, 0, 102), before);
        // A difference of 2 per channel is allowed for rounding in the blend.
        QVERIFY2(qAbs(dimmed.red() - expected.red()) <= 2 && qAbs(dimmed.green() - expected.green()) <= 2 &&
                     qAbs(dimmed.blue() - expected.blue()) <= 2,
                 qPrintable(dimmed.name() + " != " + expected.name()));
        open.constFirst()->dismiss();
        // Dismissing the question counts as declining it, so nothing may have been deleted.
        QVERIFY(!stored(path, "a").isEmpty());
    }

    // The toast after a delete offers "撤销": a click on it stores the row again exactly as it was
    // (the store's own test compares every byte) and the list shows it in its old place again.
    void undoOfADeleteBringsTheRecordBack() {
        insert(path, "a", 0, 0);
        // "b" has a value other than the default in pinned, sort_order, liked, category, password
        // and code secret. A column forgotten by the undo would then show up in the comparison
        // with the saved row.
        insert(path, "b", 1, 5, 1, "cat_work", encrypt("b-password"), encrypt(kSecret));
        insert(path, "c", 0, 2);
        const QVariantMap before = stored(path, "b");
        auto page = openPage();
        QCOMPARE(shownIds(*page), (QStringList{"b", "a", "c"}));
        // With the clock held still, the life of the toast no longer depends on how fast the test
        // runs. It is set before the delete so that the toast starts its time at this moment.
        Clock::setTestNow(1'700'000'000'000LL);
        NextAnswer::set(true);
        page->_deletePassword("b");
        QVERIFY(QTest::qWaitFor([&] { return toastText(page.get()) == QStringLiteral("密码已删除"); }));
        QVERIFY(settle(*page));
        QCOMPARE(shownIds(*page), (QStringList{"a", "c"}));
        // A guarded pointer turns null when the toast is destroyed, which is how the end of the
        // test notices that it has really gone.
        QPointer<PageToast> toast = PageToast::current(page.get());
        QCOMPARE(toast->actionLabel(), QStringLiteral("撤销"));
        // A toast with an action has to take mouse clicks itself; with this attribute set they
        // would go to the widget beneath and the offer could not be used.
        QVERIFY(!toast->testAttribute(Qt::WA_TransparentForMouseEvents));
        // One millisecond before the end the offer must still stand.
        // undoIsOfferedForFiveSecondsOnly() takes the other side of the limit, the full duration.
        Clock::advanceTestNow(PageToast::kActionDurationMs - 1);
        toast->expireIfDue();
        QVERIFY(toast->isVisible());
        // Aimed at the action's own area, not at the middle of the toast, so the click has to hit
        // the word that offers the undo.
        QTest::mouseClick(toast, Qt::LeftButton, {}, toast->actionRect().center());
        // The toast goes with the click itself, while the row comes back later through the
        // database; hence the wait that follows.
        QVERIFY(!PageToast::current(page.get()));
        QVERIFY(QTest::qWaitFor([&] { return shownIds(*page) == QStringList{"b", "a", "c"}; }));
        // The maps hold all columns, including the stored cipher texts, so the undo has to put
        // back the stored text as it was.
        QCOMPARE(stored(path, "b"), before);
        QVERIFY(settle(*page));
        // Done once: the toast is gone and nothing else happens.
        QVERIFY(QTest::qWaitFor([&] { return !toast; }));
        QCOMPARE(toastText(page.get()), QString());
    }

    // The offer lasts 5 s on the clock, and then the toast goes and the record stays deleted.
    void undoIsOfferedForFiveSecondsOnly() {
        insert(path, "a", 0, 0);
        insert(path, "b", 0, 1);
        auto page = openPage();
        Clock::setTestNow(1'700'000'000'000LL);
        NextAnswer::set(true);
        page->_deletePassword("b");
        QVERIFY(QTest::qWaitFor([&] { return toastText(page.get()) == QStringLiteral("密码已删除"); }));
        QPointer<PageToast> toast = PageToast::current(page.get());
        // Exactly at the full duration the time is already over: the limit itself counts as too
        // late.
        Clock::advanceTestNow(PageToast::kActionDurationMs);
        QVERIFY(!toast->triggerAction()); // a click that comes too late runs nothing
        QVERIFY(!PageToast::current(page.get()));
        QVERIFY(QTest::qWaitFor([&] { return !toast; }));
        QVERIFY(stored(path, "b").isEmpty());
        QVERIFY(settle(*page));
        QCOMPARE(shownIds(*page), QStringList{"a"});
        // Its timer ends it by the same clock.
        insert(path, "c", 0, 2);
        // The row was inserted past the store, so the page has to be told before it can delete it.
        changed(*page);
        NextAnswer::set(true);
        page->_deletePassword("c");
        QVERIFY(QTest::qWaitFor([&] { return toastText(page.get()) == QStringLiteral("密码已删除"); }));
        toast = PageToast::current(page.get());
        // The clock goes on from where the first half left it. The new toast took its start from
        // that later time, so one more full duration ends it too.
        Clock::advanceTestNow(PageToast::kActionDurationMs);
        // Calls the check that the timer would make instead of waiting for the timer, so the
        // outcome hangs on the set clock alone.
        toast->expireIfDue();
        QVERIFY(!toast->isVisible());
        // Once expired, a toast no longer counts as the current one, even if the object itself
        // still exists for a moment.
        QVERIFY(!PageToast::current(page.get()));
    }

    // An empty view says why it is empty: an empty vault keeps "暂无密码数据" and the list offers to
    // add the first record; a search, a category or the favourites without matches say so instead
    // and offer nothing, as the records are still there.
    void emptyViewSaysWhy_data() {
        // Each row gives the vault's state, the filter and the sentence expected. In the last
        // three the vault holds one record that the filter leaves out, which is what separates
        // "nothing matches" from "nothing there".
        QTest::addColumn<bool>("anyRecord");
        QTest::addColumn<bool>("likedOnly");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("said");
        QTest::newRow("empty vault") << false << false << "all"
                                     << ""
                                     << "暂无密码数据";
        QTest::newRow("search without match") << true << false << "all"
                                              << "没有这样的记录"
                                              << "没有找到匹配的密码";
        QTest::newRow("empty category") << true << false << "cat_email"
                                        << ""
                                        << "这个分类还没有密码";
        QTest::newRow("no favourites") << true << true << "all"
                                       << ""
                                       << "还没有收藏的密码";
    }

    void emptyViewSaysWhy() {
        QFETCH(bool, anyRecord);
        QFETCH(bool, likedOnly);
        QFETCH(QString, category);
        QFETCH(QString, search);
        QFETCH(QString, said);
        if (anyRecord)
            insert(path, "a", 0, 0, 0, "cat_work");
        // The filter is set before the page opens, so the first load already runs with it and no
        // unfiltered list appears in between.
        CategoryProvider::instance().setSelectedCategoryId(category);
        CategoryProvider::instance().setSearchQuery(search);
        auto page = openPage(likedOnly);
        QVERIFY(settle(*page));
        QCOMPARE(shownIds(*page), QStringList());
        QVERIFY(page->selectedPassword().isEmpty());
        QCOMPARE(page->detailPane()->emptyText(), said);
        QAbstractButton* addFirst = page->listPane()->addFirstButton();
        // The offer depends on whether the vault holds a record at all, not on whether the view is
        // empty.
        QCOMPARE(addFirst->isVisible(), !anyRecord);
        if (anyRecord) {
            // Back to everything: the record shows and nothing is offered.
            CategoryProvider::instance().setSelectedCategoryId("all");
            CategoryProvider::instance().setSearchQuery("");
            // The record is not a favourite, so on the liked page the list stays empty even with
            // category and search cleared. Waiting for "a" there would run into the time limit.
            if (!likedOnly) {
                QVERIFY(QTest::qWaitFor([&] { return shownIds(*page) == QStringList{"a"}; }));
                QVERIFY(!addFirst->isVisible());
            }
            return;
        }
        // The one action opens the new record dialog.
        QTest::mouseClick(addFirst, Qt::LeftButton);
        const QList<DialogFrame*> dialogs = DialogFrame::openDialogs(page.get());
        QCOMPARE(int(dialogs.size()), 1);
        QVERIFY(qobject_cast<AddPasswordDialog*>(dialogs.first()));
        dialogs.first()->dismiss();
    }

    // Ctrl+Z takes the offer from the keyboard while it stands, once; afterwards it does nothing.
    void undoOfADeleteByKeyboard() {
        insert(path, "a", 0, 0);
        insert(path, "b", 0, 1);
        auto page = openPage();
        // A shortcut is delivered only in the active window, so the key press below would be lost
        // without this and the wait after it.
        page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page.get()));
        Clock::setTestNow(1'700'000'000'000LL);
        NextAnswer::set(true);
        page->_deletePassword("b");
        QVERIFY(QTest::qWaitFor([&] { return toastText(page.get()) == QStringLiteral("密码已删除"); }));
        // The tool tip starts with the action's word and opens a bracket after it, where the
        // keyboard shortcut is told.
        QVERIFY(PageToast::current(page.get())->toolTip().startsWith(QStringLiteral("撤销 (")));
        QTest::keyClick(page.get(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(!PageToast::current(page.get()));
        QVERIFY(QTest::qWaitFor([&] { return shownIds(*page) == QStringList{"a", "b"}; }));
        QVERIFY(!stored(path, "b").isEmpty());
        QVERIFY(settle(*page));

        NextAnswer::set(true);
        page->_deletePassword("b");
        QVERIFY(QTest::qWaitFor([&] { return toastText(page.get()) == QStringLiteral("密码已删除"); }));
        // Nothing calls expireIfDue() here: the key has to respect the end of the offer by the
        // clock, not just by whether a toast is still up.
        Clock::advanceTestNow(PageToast::kActionDurationMs);
        QTest::keyClick(page.get(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(settle(*page));
        QVERIFY(stored(path, "b").isEmpty());
        QCOMPARE(shownIds(*page), QStringList{"a"});
    }

    // Undo while a record with the same id was stored since: an error toast, nothing overwritten.
    void undoThatCannotBeDoneSaysSo() {
        insert(path, "a", 0, 0);
        auto page = openPage();
        Clock::setTestNow(1'700'000'000'000LL);
        NextAnswer::set(true);
        page->_deletePassword("a");
        QVERIFY(QTest::qWaitFor([&] { return toastText(page.get()) == QStringLiteral("密码已删除"); }));
        // The new row has sort_order 9 and the deleted one had 0, so the number tells afterwards
        // which of the two is in the table.
        insert(path, "a", 0, 9);
        // True means the offer was taken in time. That the undo itself fails becomes known only
        // later, through the second toast.
        QVERIFY(PageToast::current(page.get())->triggerAction());
        QVERIFY(
            QTest::qWaitFor([&] { return toastText(page.get()).startsWith(QStringLiteral("撤销失败: ")); }));
        QVERIFY(PageToast::current(page.get())->isError());
        QCOMPARE(stored(path, "a").value("sort_order").toInt(), 9);
    }

    void addKeepsTheSelectionAndStoresThePasswordEncrypted() {
        insert(path, "a", 0, 0);
        insert(path, "b", 0, 1);
        auto page = openPage();
        // "b" is not the first row, so a selection that stays can be told from one that fell back
        // to the top.
        page->selectRecord("b");
        // The page's records use names of their own, such as realPassword and updateTime, not the
        // column names. The password is handed over in plain text; encrypting it is the job of the
        // save.
        QVariantMap record{{"id", "n1"},
                           {"name", "New"},
                           {"account", "me"},
                           {"realPassword", "pw1"},
                           {"url", ""},
                           {"notes", ""},
                           {"category_id", QVariant()},
                           {"createdTime", "2024-05-01 10:00:00"},
                           {"updateTime", "2024-05-01 10:00:00"},
                           {"liked", false}};
        QVERIFY(await(page->saveNewRecord(record)));
        QVERIFY(settle(*page));
        QTRY_VERIFY(shownIds(*page).contains("n1"));
        QCOMPARE(page->selectedId(), QStringLiteral("b"));
        const QString storedPassword = stored(path, "n1").value("password").toString();
        // The prefix shows that the column holds the encrypted form. The decryption below then
        // shows that it is this password and not just any cipher text.
        QVERIFY(storedPassword.startsWith("v1:"));
        QCOMPARE(await(CryptoUtil::decrypt(storedPassword)), QStringLiteral("pw1"));
    }

    // A record just written is scrolled into view wherever the list had been scrolled to (a new
    // one once its row arrives, an edited one after its change has moved it); the selection stays.
    void aWrittenRecordIsShown() {
        // Enough rows that they cannot all fit in the view. The number is padded to two digits, so
        // the ids run from r00 to r39 in the same order as their sort_order.
        for (int i = 0; i < 40; ++i)
            insert(path, QStringLiteral("r%1").arg(i, 2, 10, QLatin1Char('0')), 0, i);
        auto page = openPage();
        QListView* list = page->listPane()->view();
        // An id that is not in the list yet yields an invalid index and thus false, so the same
        // test also serves while the row is still on its way. The whole row must lie in the
        // viewport; a part of it is not enough.
        auto shownWhole = [&](const QString& id) {
            const QModelIndex index = list->model()->index(page->model()->indexOfId(id), 0);
            return index.isValid() && list->viewport()->rect().contains(list->visualRect(index));
        };
        list->scrollToBottom();
        QVariantMap record{{"id", "n1"},
                           {"name", "New"},
                           {"account", "me"},
                           {"realPassword", "pw1"},
                           {"url", ""},
                           {"notes", ""},
                           {"category_id", QVariant()},
                           {"createdTime", "2024-05-01 10:00:00"},
                           {"updateTime", "2024-05-01 10:00:00"},
                           {"liked", false}};
        const QString selectedBefore = page->selectedId();
        QVERIFY(await(page->saveNewRecord(record)));
        QTRY_VERIFY(shownWhole("n1"));
        QCOMPARE(page->selectedId(), selectedBefore);

        // Another record is selected than the one to be edited, and the list is sent to its top
        // while r39 is at its end. Scrolling to the written row and keeping the selection are then
        // two separate results.
        page->selectRecord("r20");
        list->scrollToTop();
        QVariantMap edited = page->selectedPassword();
        edited["realPassword"] = "pw";
        edited["name"] = "Renamed";
        QVERIFY(await(page->saveEditedRecord("r39", edited, QString())));
        QTRY_VERIFY(shownWhole("r39"));
        QCOMPARE(page->selectedId(), QStringLiteral("r20"));
    }

    // Texts without break points never push a control out of the window at its smallest size (the
    // record page's area of a 1000x700 window): the detail pane, the new record dialog and the
    // edit dialog keep every button inside; one-line values elide with the whole text in their
    // tool tip and are copied whole; notes wrap inside their card.
    void longTextsKeepEveryControlInside_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("notes");
        // The two long texts strain the layout in different ways: the Latin one offers no place to
        // break, and the Han one may break between characters but each of them is wide.
        const QString latin = QString(160, QLatin1Char('x'));
        const QString han = QString(90, QChar(0x5BC6));
        QTest::newRow("latin without spaces") << latin << latin + "@example.com"
                                              << "https://example.com/" + latin << latin + latin;
        QTest::newRow("han") << han << han << "https://例子.中国/" + han << han + han;
        // Without an address the row for it has nothing to show, which is why the count of elided
        // values below asks for 3 and not 4.
        QTest::newRow("short with long notes") << "GitHub"
                                               << "octocat"
                                               << "" << QString(400, QLatin1Char('k'));
    }

    void longTextsKeepEveryControlInside() {
        QFETCH(QString, name);
        QFETCH(QString, account);
        QFETCH(QString, url);
        QFETCH(QString, notes);
        // Written out here because insert() derives name and account from the id and leaves
        // address and notes empty, which are the very values this test is about.
        SqliteConnection(path).execute(
            QStringLiteral(
                "INSERT INTO password (id, name, account, password, url, notes, category_id, "
                "update_time, created_time, liked, pinned, sort_order) VALUES ('long', ?, ?, ?, ?, "
                "?, 'cat_work', '2024-01-01 10:00:00', '2023-05-06 07:08:09', 0, 0, 0)"),
            {name, account, encrypt(account + "-password-" + account), url, notes});
        // Built by hand, as openPage() fixes the size at 1000 x 700. What the page really gets is
        // less: the menu's width is taken off and the height is 700 - 65 = 635.
        auto page = std::make_unique<MusicSplitPage>(false, false);
        page->resize(1000 - MelodriftLeftMenu::kWidth, 700 - 65);
        page->show();
        QVERIFY(settle(*page));
        QVERIFY(QTest::qWaitFor([&] { return page->secretsReady(); }));
        // The password is shown in plain text so that its long value takes part in the layout; its
        // masked form might be shorter and hide an overflow.
        page->setPasswordVisible(true);
        // Lets the pending layout requests take effect, so the geometry read next is the final
        // one.
        QCoreApplication::processEvents();
        auto everyButtonInside = [&](QWidget* root) {
            QStringList outside;
            const QRect window = page->rect();
            for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
                if (!button->isVisible())
                    continue;
                // Translates the button's place into the page's coordinates, through all the
                // widgets between. mapTo() needs the page to be an ancestor, which holds for the
                // dialogs too, as they are looked up among the page's.
                const QRect place(button->mapTo(page.get(), QPoint()), button->size());
                if (!window.contains(place))
                    outside << (button->accessibleName().isEmpty() ? button->text()
                                                                   : button->accessibleName());
            }
            return outside;
        };
        QStringList outside = everyButtonInside(page->detailPane());
        QVERIFY2(outside.isEmpty(), qPrintable("detail pane: " + outside.join(", ")));
        QVERIFY(page->detailPane()->width() <= page->width());
        // One-line values: elided, whole in the tool tip; the account is copied whole.
        int elided = 0;
        for (QLabel* label : page->detailPane()->findChildren<QLabel*>()) {
            // ElidedLabel has no meta-object of its own: findChildren would take any label for one.
            auto* value = dynamic_cast<ElidedLabel*>(label);
            if (!value || !value->isVisible())
                continue;
            ++elided;
            // The value has to end before its parent's right edge. A label that was laid out too
            // wide would be cut off there instead of being elided.
            QVERIFY(value->geometry().right() < value->parentWidget()->width());
            // Elision drops a part of the text, so the tool tip is where the whole of it can still
            // be read.
            QCOMPARE(value->toolTip(), value->fullText());
        }
        QVERIFY(elided >= 3); // name, account, password (and the address where there is one)
        // The button is found by its accessible name, and the loop ends at the first match so that
        // the copy runs once.
        for (HoverButton* button : page->detailPane()->findChildren<HoverButton*>()) {
            if (button->accessibleName() == QStringLiteral("复制账号")) {
                button->click();
                break;
            }
        }
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), account);
        // The dialogs, opened with the long record.
        page->_showAddPasswordDialog({{"name", name}, {"account", account}, {"url", url}, {"notes", notes}});
        // The dialog may come up only after a pass of the event loop, so the count is polled. Each
        // dialog is dismissed before the next is opened, which keeps the expected number at 1.
        QTRY_COMPARE(DialogFrame::openDialogs(page.get()).size(), 1);
        QCoreApplication::processEvents();
        outside = everyButtonInside(DialogFrame::openDialogs(page.get()).constFirst());
        QVERIFY2(outside.isEmpty(), qPrintable("new record dialog: " + outside.join(", ")));
        DialogFrame::openDialogs(page.get()).constFirst()->dismiss();
        page->_showEditPasswordDialog("long");
        QTRY_COMPARE(DialogFrame::openDialogs(page.get()).size(), 1);
        QCoreApplication::processEvents();
        outside = everyButtonInside(DialogFrame::openDialogs(page.get()).constFirst());
        QVERIFY2(outside.isEmpty(), qPrintable("edit dialog: " + outside.join(", ")));
        DialogFrame::openDialogs(page.get()).constFirst()->dismiss();
    }

    void editWritesOnlyWhatTheDialogOwns() {
        // Starts with values that differ from everything the edit below hands in: pinned 1,
        // sort_order 7, liked 1 and a code secret.
        insert(path, "e", 1, 7, 1, QVariant(), encrypt("old"), encrypt(kSecret));
        auto page = openPage();
        QVariantMap record = page->selectedPassword();
        record["realPassword"] = "new";
        record["name"] = "Renamed";
        // From here the record contradicts the row in four columns the edit dialog does not own.
        // The save has to ignore them; writing the whole map would clear the heart, the pin, the
        // place in the order and the code.
        record["liked"] = false;
        record["pinned"] = 0;
        record["sort_order"] = 0;
        record["totp_secret"] = "";
        // The change time is taken from the record, unlike the creation time, which must come out
        // as stored.
        record["updateTime"] = "2025-01-01 00:00:00";
        QVERIFY(await(page->saveEditedRecord("e", record, QString())));
        const QVariantMap row = stored(path, "e");
        QCOMPARE(row.value("name").toString(), QStringLiteral("Renamed"));
        QCOMPARE(await(CryptoUtil::decrypt(row.value("password").toString())), QStringLiteral("new"));
        QCOMPARE(row.value("created_time").toString(), QStringLiteral("2023-05-06 07:08:09"));
        QCOMPARE(row.value("update_time").toString(), QStringLiteral("2025-01-01 00:00:00"));
        QCOMPARE(row.value("liked").toInt(), 1);
        QCOMPARE(row.value("pinned").toInt(), 1);
        QCOMPARE(row.value("sort_order").toInt(), 7);
        QCOMPARE(await(CryptoUtil::decrypt(row.value("totp_secret").toString())), kSecret);
    }

    void editLeavesAnUnreadablePasswordAsStored() {
        // Has the form of an encrypted value but cannot be opened, so the page has no plain text
        // to show for it.
        const QString broken = QStringLiteral("v1:AAAAAAAAAAAAAAAA:BBBBBBBBBBBBBBBBBBBBBB==");
        insert(path, "u", 0, 0, 0, QVariant(), broken);
        auto page = openPage();
        QCOMPARE(page->decryptedPassword(), broken); // shown as stored
        QVariantMap record = page->selectedPassword();
        record["realPassword"] = broken;
        record["name"] = "Still";
        // The password handed back is the same as the third argument and as the stored text, so it
        // has not been changed. It must be left as it is: encrypting it would bury the original
        // under a second layer.
        QVERIFY(await(page->saveEditedRecord("u", record, broken)));
        QCOMPARE(stored(path, "u").value("password").toString(), broken);
    }

    void failedSaveSaysSoAndReopensWithTheTypedData() {
        insert(path, "a", 0, 0);
        auto page = openPage();
        // Without the key entry the password cannot be encrypted, which makes the save fail before
        // a row is written.
        KeychainEntry::remove();
        QVariantMap record{{"id", "n2"}, {"name", "Typed"}, {"account", "me"}, {"realPassword", "pw"}};
        QVERIFY(!await(page->saveNewRecord(record)));
        QVERIFY(toastText(page.get()).startsWith(QStringLiteral("保存失败: ")));
        QVERIFY(PageToast::current(page.get())->isError());
        QVERIFY(stored(path, "n2").isEmpty());
        // The add dialog has to be open again after the failure, so that the user need not start
        // over.
        const QList<DialogFrame*> dialogs = DialogFrame::openDialogs(page.get());
        QCOMPARE(int(dialogs.size()), 1);
        QVERIFY(qobject_cast<AddPasswordDialog*>(dialogs.first()));
        dialogs.first()->dismiss();
        // An edit whose record vanished meanwhile writes nothing and says so.
        await(DeviceKeyManager::getOrCreateKey());
        // Taken while the record still exists; the row is then deleted past the page, which goes
        // on believing it is there.
        QVariantMap edit = page->selectedPassword();
        RawDb::execute(path, {"DELETE FROM password WHERE id = 'a'"});
        QVERIFY(!await(page->saveEditedRecord("a", edit, QString())));
        QVERIFY(toastText(page.get()).startsWith(QStringLiteral("保存失败: ")));
        QVERIFY(toastText(page.get()).endsWith(QStringLiteral("记录已不存在")));
        QVERIFY(stored(path, "a").isEmpty());
        // Nothing tries to reopen it (that would only replace the message): a read queued after any
        // such attempt has ended, and the message stands.
        await(DBHelper::getAllPasswords());
        QVERIFY(toastText(page.get()).endsWith(QStringLiteral("记录已不存在")));
        QVERIFY(toastText(page.get()).startsWith(QStringLiteral("保存失败: ")));
        QVERIFY(DialogFrame::openDialogs(page.get()).isEmpty());
    }

    void reorderWritesTheViewOnlyInOneGo() {
        // The view is the work category, so "x" with sort_order 5 sits between "b" and "c" in the
        // table but is not part of the list being renumbered.
        insert(path, "a", 1, 0, 0, "cat_work");
        insert(path, "b", 0, 1, 0, "cat_work");
        insert(path, "x", 0, 5, 0, "cat_email");
        insert(path, "c", 0, 9, 0, "cat_work");
        CategoryProvider::instance().setSelectedCategoryId("cat_work");
        auto page = openPage();
        QCOMPARE(shownIds(*page), (QStringList{"a", "b", "c"}));
        auto reordering = page->_onReorder("c", 0);              // to the top above a pinned record: pinned
        // Checked before the task is awaited: the list takes the new order first and the write
        // follows.
        QCOMPARE(shownIds(*page), (QStringList{"c", "a", "b"})); // at once
        await(std::move(reordering));
        QVERIFY(settle(*page));
        QCOMPARE(shownIds(*page), (QStringList{"c", "a", "b"}));
        // The view is numbered afresh from 0 in its new order: c 0, a 1, b 2. The old numbers 0, 1
        // and 9 are not reused.
        QCOMPARE(stored(path, "c").value("sort_order").toInt(), 0);
        QCOMPARE(stored(path, "c").value("pinned").toInt(), 1);
        QCOMPARE(stored(path, "a").value("sort_order").toInt(), 1);
        QCOMPARE(stored(path, "b").value("sort_order").toInt(), 2);
        QCOMPARE(stored(path, "x").value("sort_order").toInt(), 5); // outside the view
    }

    void reorderThatFailsLeavesTheStoredOrder() {
        insert(path, "a", 0, 0);
        insert(path, "b", 0, 1);
        insert(path, "c", 0, 2);
        auto page = openPage();
        // The last row's write fails: nothing of the renumbering may stay.
        RawDb::execute(path, {"CREATE TRIGGER no_b BEFORE UPDATE ON password WHEN NEW.id = 'b' "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END"});
        // The new order would be c 0, a 1, b 2. With "b" refused, the writes of "c" and "a" have
        // to be taken back as well.
        await(page->_onReorder("c", 0));
        QVERIFY(toastText(page.get()).startsWith(QStringLiteral("操作失败: ")));
        // The list may already show the new order when the failure comes, so the return to the
        // stored one is waited for.
        QVERIFY(QTest::qWaitFor([&] { return shownIds(*page) == QStringList{"a", "b", "c"}; }));
        QCOMPARE(shownIds(*page), (QStringList{"a", "b", "c"}));
        // 2 and 0 are the numbers from before the move; a write done row by row would have left 0
        // and 1 behind.
        QCOMPARE(stored(path, "c").value("sort_order").toInt(), 2);
        QCOMPARE(stored(path, "a").value("sort_order").toInt(), 0);
    }

    // Ctrl+Up/Down (or Alt+Shift+Up/Down) on the list move the selected record one place, by the
    // rules and the single write of a drop there.
    void keysMoveTheSelectedRecord_data() {
        QTest::addColumn<QList<int>>("pinned"); // of a, b, c, stored in that order
        QTest::addColumn<QString>("selected");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QList<int>>("pinnedAfter"); // of a, b, c
        // Kept as plain ints, since that is the type of the column; the test turns them back into
        // modifiers.
        const int ctrl = Qt::ControlModifier, altShift = Qt::AltModifier | Qt::ShiftModifier;
        // "b" goes from row 1 to row 2 and "c" moves up. With nothing pinned around it, no pin
        // changes.
        QTest::newRow("down in the middle") << QList<int>{0, 0, 0} << "b" << int(Qt::Key_Down) << ctrl
                                            << QStringList{"a", "c", "b"} << QList<int>{0, 0, 0};
        QTest::newRow("up between two pinned pins it")
            << QList<int>{1, 1, 0} << "c" << int(Qt::Key_Up) << ctrl << QStringList{"a", "c", "b"}
            << QList<int>{1, 1, 1};
        QTest::newRow("down to the bottom under an unpinned one unpins it")
            << QList<int>{1, 1, 0} << "b" << int(Qt::Key_Down) << altShift << QStringList{"a", "c", "b"}
            << QList<int>{1, 0, 0};
        QTest::newRow("up to the top over a pinned one pins it")
            << QList<int>{1, 0, 0} << "b" << int(Qt::Key_Up) << altShift << QStringList{"b", "a", "c"}
            << QList<int>{1, 1, 0};
    }

    void keysMoveTheSelectedRecord() {
        QFETCH(QList<int>, pinned);
        QFETCH(QString, selected);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QStringList, order);
        QFETCH(QList<int>, pinnedAfter);
        const QStringList ids{"a", "b", "c"};
        // The numbers start at 10, so after the move any value from 0 to 2 must come from the
        // renumbering and none can be a leftover.
        for (int i = 0; i < ids.size(); ++i)
            insert(path, ids[i], pinned[i], 10 + i);
        auto page = openPage();
        page->selectRecord(selected);
        QVERIFY(QTest::qWaitFor([&] { return page->secretsReady(); }));
        QListView* list = page->listPane()->view();
        QTest::keyClick(list, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(shownIds(*page), order); // at once
        // The last row is the one to watch: it ends with 2, which no row had before. As the order
        // is written in one go, the others are in place once it is.
        QVERIFY(QTest::qWaitFor([&] { return stored(path, order.last()).value("sort_order").toInt() == 2; }));
        QVERIFY(settle(*page));
        QCOMPARE(shownIds(*page), order);
        for (int i = 0; i < order.size(); ++i)
            QCOMPARE(stored(path, order[i]).value("sort_order").toInt(), i);
        for (int i = 0; i < ids.size(); ++i)
            QCOMPARE(stored(path, ids[i]).value("pinned").toInt(), pinnedAfter[i]);
        // The moved record stays selected and current, so the next key moves it again.
        QCOMPARE(page->selectedId(), selected);
        // The current row has to move along with the selection, because the keyboard acts on it.
        QCOMPARE(list->currentIndex().row(), order.indexOf(selected));
    }

    // A move key pressed while the previous move is being written is not lost: the latest such key
    // runs once the write has ended.
    void aMoveKeyDuringAWriteRunsAfterIt_data() {
        // The first Down gives b, a, c. In the first row the second Down then gives b, c, a. In
        // the second row just the Up survives and gives a, b, c; had the second Down run as well,
        // the end would be b, a, c.
        QTest::addColumn<QList<int>>("keys"); // with Ctrl; the first one moves "a" at once
        QTest::addColumn<QStringList>("order");
        QTest::newRow("one more down")
            << QList<int>{Qt::Key_Down, Qt::Key_Down} << QStringList{"b", "c", "a"};
        QTest::newRow("only the latest runs")
            << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up} << QStringList{"a", "b", "c"};
    }
    void aMoveKeyDuringAWriteRunsAfterIt() {
        QFETCH(QList<int>, keys);
        QFETCH(QStringList, order);
        insert(path, "a", 0, 10);
        insert(path, "b", 0, 11);
        insert(path, "c", 0, 12);
        auto page = openPage();
        page->selectRecord("a");
        QVERIFY(QTest::qWaitFor([&] { return page->secretsReady(); }));
        QListView* list = page->listPane()->view();
        // The database thread is held, so the first move is still being written when the others come.
        QSemaphore gate;
        // The job blocks the database thread until the semaphore is released, and everything
        // queued after it waits. The task has to be awaited before the semaphore goes out of
        // scope, as the job uses it by reference.
        auto held = DBHelper::_runOnDatabaseThread([&gate] { gate.acquire(); });
        QTest::keyClick(list, Qt::Key(keys.first()), Qt::ControlModifier);
        QCOMPARE(shownIds(*page), (QStringList{"b", "a", "c"}));
        for (int i = 1; i < keys.size(); ++i)
            QTest::keyClick(list, Qt::Key(keys.at(i)), Qt::ControlModifier);
        QCOMPARE(shownIds(*page), (QStringList{"b", "a", "c"})); // the others wait for the write
        // One release for the one acquire: the held job ends, then the first move is written, then
        // the waiting key runs.
        gate.release();
        await(std::move(held));
        // Both ends are checked because the first write already satisfies one of them. After b, a,
        // c the row "b" has 0, which is also its final number in b, c, a; only "a" having 2 shows
        // that the second move was written.
        QVERIFY(QTest::qWaitFor([&] {
            return stored(path, order.first()).value("sort_order").toInt() == 0 &&
                   stored(path, order.last()).value("sort_order").toInt() == 2;
        }));
        QVERIFY(settle(*page));
        QCOMPARE(shownIds(*page), order);
        for (int i = 0; i < order.size(); ++i)
            QCOMPARE(stored(path, order[i]).value("sort_order").toInt(), i);
        QCOMPARE(page->selectedId(), QStringLiteral("a"));
    }

    // Nothing moves past either end, other keys on the list do not reorder, and a move that cannot
    // be written says so and shows the stored order again.
    void keysThatCannotMoveWriteNothing() {
        // The numbers 10 and 11 serve as the trace: any renumbering, even one that keeps the
        // order, would turn them into 0 and 1.
        insert(path, "a", 0, 10);
        insert(path, "b", 0, 11);
        auto page = openPage();
        QListView* list = page->listPane()->view();
        // The page opened with its first row selected, so this key has no row above to move to.
        QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier); // "a" is at the top
        page->selectRecord("b");
        QVERIFY(QTest::qWaitFor([&] { return page->secretsReady(); }));
        QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier); // "b" is at the bottom
        // Shift alone and Alt alone are not the move keys; the two have to be held together.
        QTest::keyClick(list, Qt::Key_Up, Qt::ShiftModifier);
        QTest::keyClick(list, Qt::Key_Up, Qt::AltModifier);
        QVERIFY(settle(*page));
        QCOMPARE(shownIds(*page), (QStringList{"a", "b"}));
        QCOMPARE(stored(path, "a").value("sort_order").toInt(), 10);
        QCOMPARE(stored(path, "b").value("sort_order").toInt(), 11);

        RawDb::execute(path, {"CREATE TRIGGER no_a BEFORE UPDATE ON password WHEN NEW.id = 'a' "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END"});
        // Selected again, whatever the two keys before did to the current row.
        page->selectRecord("b");
        QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier);
        QVERIFY(
            QTest::qWaitFor([&] { return toastText(page.get()).startsWith(QStringLiteral("操作失败: ")); }));
        QVERIFY(QTest::qWaitFor([&] { return shownIds(*page) == QStringList{"a", "b"}; }));
        QCOMPARE(stored(path, "b").value("sort_order").toInt(), 11);
    }

    // Each pop-up menu of the page: its entries in order, dividers, and the colour each icon and
    // label is drawn in, readable on the menu and on a highlighted entry in every skin.
    void menusDrawTheirEntries_data() {
        QTest::addColumn<int>("skin");
        QTest::addColumn<QString>("menu"); // strip, row or detail
        QTest::addColumn<bool>("pinned");
        // per entry: label, icon colour, label colour ("text" or "red"); "-" for a divider
        QTest::addColumn<QStringList>("entries");
        // Each expected entry is its label and two colour roles joined by "|". The roles are names
        // instead of colours because the actual values depend on the skin.
        const QStringList strip{"导出为 Excel|text|text",  "-", "从 Excel 导入|text|text",
                                "下载导入模板|text|text",  "-", "从其他密码管理器导入|text|text",
                                "导出为其他格式|text|text"};
        // The entries both record menus hold come in one order, "删除" last and red in both.
        const QStringList rowPinned{"编辑|text|text", "取消置顶|red|red", "删除|red|red"};
        const QStringList detailPinned{"复制详情信息|text|text", "-", "取消置顶|red|red",
                                       "双重验证 (TOTP)|text|text", "删除|red|red"};
        // The pinned menus hold both a red entry and plain ones, so they are run in every built-in
        // skin. For the unpinned ones it is the labels that differ, and the first skin is enough.
        for (int skin = 0; skin < SkinProvider::builtInSkins().size(); ++skin) {
            const QByteArray name = QByteArray::number(skin);
            QTest::newRow(("strip, skin " + name).constData()) << skin << "strip" << false << strip;
            QTest::newRow(("row, pinned, skin " + name).constData()) << skin << "row" << true << rowPinned;
            QTest::newRow(("detail, pinned, skin " + name).constData())
                << skin << "detail" << true << detailPinned;
        }
        QTest::newRow("row, unpinned")
            << 0 << "row" << false << QStringList{"编辑|text|text", "置顶|text|text", "删除|red|red"};
        QTest::newRow("detail, unpinned") << 0 << "detail" << false
                                          << QStringList{"复制详情信息|text|text", "-", "置顶|text|text",
                                                         "双重验证 (TOTP)|text|text", "删除|red|red"};
    }

    void menusDrawTheirEntries() {
        QFETCH(int, skin);
        QFETCH(QString, menu);
        QFETCH(bool, pinned);
        QFETCH(QStringList, entries);
        // The skin belongs to the whole application. The guard puts the old one back even when a
        // check fails and leaves the test early.
        const int skinBefore = SkinProvider::instance().selectedSkinIndex();
        SkinProvider::instance().changeSkin(skin);
        auto restoreSkin = qScopeGuard([skinBefore] { SkinProvider::instance().changeSkin(skinBefore); });
        // The pin has to be stored before the page opens, since it decides whether the menu offers
        // to set or to clear it.
        insert(path, "a", pinned ? 1 : 0, 0);
        auto page = openPage();
        // The widget that holds the opening button, so that a button of the same name elsewhere on
        // the page is not taken.
        QWidget* owner = menu == "strip" ? static_cast<QWidget*>(page->tabStrip())
                         : menu == "row" ? static_cast<QWidget*>(page->listPane())
                                         : static_cast<QWidget*>(page->detailPane());
        SkinMenu* shown = menu == "strip" ? page->tabStrip()->moreMenu()
                          : menu == "row" ? page->listPane()->rowMenu()
                                          : page->detailPane()->moreMenu();
        const QString opener = menu == "strip" ? "更多操作" : menu == "row" ? "记录操作" : "更多";
        HoverButton* button = buttonNamed(owner, opener);
        QVERIFY(button);
        button->click();
        // A menu that is not on screen yet would be grabbed without its final size and place.
        QVERIFY(QTest::qWaitFor([&] { return shown->isVisible(); }));

        const SkinItem& item = currentSkin();
        const SkinMenu::Colors colors = SkinMenu::colors(item);
        const QList<DrawnEntry> drawn = drawnEntries(shown, colors.background);
        // The last entry highlighted, as the keyboard leaves it: the fill shows, the label keeps its colour.
        shown->setActiveAction(shown->actions().last());
        // The last entry now lies on the highlight, so that colour is passed as the fill. The
        // other entries of this reading still lie on the normal background and are thrown away.
        const DrawnEntry highlighted = drawnEntries(shown, colors.highlight).last();
        // Closed before the checks begin, so that a failed one does not leave a pop-up open over
        // the following tests.
        shown->close();
        // The highlight itself has to stand out from the menu, or the chosen entry could not be
        // seen.
        QVERIFY(Contrast::ratio(colors.highlight, colors.background) >= SkinMenu::kHighlightContrast);
        QVERIFY2(near(highlighted.label, drawn.last().label), qPrintable(highlighted.label.name()));
        // Compared before the loop, which uses the same index for both lists.
        QCOMPARE(drawn.size(), entries.size());
        for (int i = 0; i < entries.size(); ++i) {
            // "-" splits into a single part, so the loop must skip a divider before it reads the
            // roles at 1 and 2.
            const QStringList expected = entries[i].split('|');
            const DrawnEntry& entry = drawn[i];
            QCOMPARE(entry.text, expected[0]);
            if (expected[0] == "-")
                continue;
            // Turns a role into the colour wished for, before it is fitted to the skin: a fixed
            // opaque red, or the skin's own text colour.
            const auto preferred = [&](const QString& role) {
                return role == "red" ? QColor::fromRgba(0xFFFF5252) : item.textColor;
            };
            const auto other = [](const QString& role) {
                return role == "red" ? QString("text") : QString("red");
            };
            // The wished colour goes through the same readable() step as the menu's colours,
            // because a skin may not offer enough contrast for the plain red or text colour. Icons
            // are held to kGraphic and labels to kText.
            const QColor icon = SkinMenu::readable(preferred(expected[1]), item, Contrast::kGraphic);
            const QColor otherIcon =
                SkinMenu::readable(preferred(other(expected[1])), item, Contrast::kGraphic);
            const QColor label = SkinMenu::readable(preferred(expected[2]), item, Contrast::kText);
            // Scaled icons rarely cover a whole pixel: nearer the expected colour than the other one.
            QVERIFY2(distance(entry.icon, icon) < distance(entry.icon, otherIcon),
                     qPrintable(entry.text + " icon " + entry.icon.name()));
            QVERIFY2(near(entry.label, label), qPrintable(entry.text + " label " + entry.label.name()));
            QVERIFY2(Contrast::ratio(entry.label, colors.background) >= Contrast::kText,
                     qPrintable(entry.text));
            // Uses the computed label colour, not the drawn one: the same colour has to be
            // readable on the highlight too, as a highlighted entry keeps it.
            QVERIFY(Contrast::ratio(label, colors.highlight) >= Contrast::kText);
        }
        // The two colours of the page differ wherever the skin lets them.
        if (entries.join(' ').contains("|red|red"))
            QVERIFY(!near(SkinMenu::readable(QColor::fromRgba(0xFFFF5252), item, Contrast::kText),
                          SkinMenu::readable(item.textColor, item, Contrast::kText)));
    }

    void codeShowsAtOnceCountsDownAndFollowsTheStep() {
        // 10 s into a 30-second step.
        const qint64 t0 = 1'700'000'010'000LL - (1'700'000'010'000LL % 30000) + 10000;
        // Set before the page opens, since the first code is worked out as soon as the secret is
        // decrypted. The time is a whole step plus 10 s, so 20 s are left.
        Clock::setTestNow(t0);
        insert(path, "t", 0, 0, 0, QVariant(), encrypt("pw"), encrypt(kSecret));
        auto page = openPage();
        QCOMPARE(page->totpCode().value_or(QString()), TotpUtil::_calculateTotpAt(kSecret, t0));
        QCOMPARE(page->totpSecondsLeft(), 20); // before any tick
        QVERIFY(page->totpTimerActive());
        Clock::setTestNow(t0 + 1000);
        // The tick is called by hand. With the clock standing still, a tick from the real timer in
        // between would give the same numbers.
        page->totpTick();
        QCOMPARE(page->totpSecondsLeft(), 19);
        QCOMPARE(page->totpCode().value_or(QString()), TotpUtil::_calculateTotpAt(kSecret, t0));
        // 10 s + 20 s is exactly one step, so the count starts again at 30 and not at 0, and the
        // code must be the one of the new step.
        Clock::setTestNow(t0 + 20000); // the next step begins
        page->totpTick();
        QCOMPARE(page->totpSecondsLeft(), 30);
        QCOMPARE(page->totpCode().value_or(QString()), TotpUtil::_calculateTotpAt(kSecret, t0 + 20000));
        // Ticks that skip :00 and :30 (a busy or sleeping machine) still never leave an old code up.
        Clock::setTestNow(t0 + 20000 + 47000);
        page->totpTick();
        // 10 s + 67 s is 77 s, which is 17 s into a step, so 13 are left. The jump passed two step
        // limits without a tick on either, so the code has to be worked out from the time, not
        // from a counter reaching zero.
        QCOMPARE(page->totpSecondsLeft(), 13);
        QCOMPARE(page->totpCode().value_or(QString()), TotpUtil::_calculateTotpAt(kSecret, t0 + 67000));
    }

    void secretsFollowTheSelectionNeverAnother() {
        insert(path, "x", 0, 0, 0, QVariant(), encrypt("x-password"), encrypt(kSecret));
        insert(path, "y", 0, 1, 0, QVariant(), encrypt("y-password"));
        auto page = openPage();
        QVERIFY(page->totpCode());
        // Makes the password visible under "x", so that the check after the switch can show that
        // the new record starts masked.
        page->setPasswordVisible(true);
        page->selectRecord("y");
        // At once: nothing of x is left under y.
        QVERIFY(!page->passwordVisible());
        // Empty before the decryption of "y" is done: no value is better than that of the record
        // before.
        QCOMPARE(page->decryptedPassword(), QString());
        QVERIFY(!page->totpCode());
        // Going back and forth at once leaves decryptions under way for both records, and the
        // result for "x" may come when "y" is already selected.
        page->selectRecord("x");
        page->selectRecord("y");
        QVERIFY(QTest::qWaitFor([&] { return page->secretsReady(); }));
        // One more key-store round trip: a stale decrypt of x would have landed before it ends.
        QCOMPARE(await(CryptoUtil::safeDecrypt(encrypt("z"))), QStringLiteral("z"));
        // Hands over results that have arrived but are still queued, so a late one would be seen
        // by the checks below.
        QCoreApplication::processEvents();
        QCOMPARE(page->decryptedPassword(), QStringLiteral("y-password"));
        QVERIFY(!page->totpCode());
        // "y" has no code secret, so the timer started for "x" has to be stopped and the secret
        // cleared.
        QVERIFY(!page->totpTimerActive());
        QCOMPARE(page->decryptedTotpSecret(), QString());
    }

    // Between a selection and the read of its stored columns the pane never shows placeholders for
    // what the record has: it keeps the record shown before (its secrets masked) until the read
    // lands, then shows the new one whole.
    void theDetailWaitsForTheNextRecordsRead() {
        insert(path, "x", 0, 0, 0, "cat_work", encrypt("x-password"));
        insert(path, "y", 0, 1, 0, "cat_email", encrypt("y-password"));
        auto page = openPage();
        QVERIFY(QTest::qWaitFor([&] { return page->secretsReady(); }));
        page->setPasswordVisible(true);
        // Proves first that an unmasked password is among the texts collected; otherwise its
        // absence further down would mean nothing.
        QVERIFY(paneTexts(*page).contains(QStringLiteral("x-password")));
        page->selectRecord("y");
        // Read straight after the selection, before the event loop runs again, so the result for
        // "y" cannot have arrived yet.
        const QStringList meanwhile = paneTexts(*page);
        // The words shown for a record without a category and without a time. Both records have
        // each of these, so they would be wrong at any moment here.
        for (const QString& placeholder : {QStringLiteral("未分类"), QStringLiteral("未知时间")})
            QVERIFY2(!meanwhile.contains(placeholder), qPrintable(meanwhile.join(" | ")));
        QVERIFY2(meanwhile.contains(QStringLiteral("Name x")), qPrintable(meanwhile.join(" | ")));
        QVERIFY(!meanwhile.contains(QStringLiteral("x-password")));
        QVERIFY(QTest::qWaitFor([&] { return page->secretsReady(); }));
        const QStringList landed = paneTexts(*page);
        QVERIFY2(landed.contains(QStringLiteral("Name y")), qPrintable(landed.join(" | ")));
        // The name of the category of "y", whose row came with the read. It shows that more than
        // the title was replaced.
        QVERIFY(landed.contains(QStringLiteral("邮箱")));
        QVERIFY(!landed.contains(QStringLiteral("Name x")));
        for (const QString& placeholder : {QStringLiteral("未分类"), QStringLiteral("未知时间")})
            QVERIFY2(!landed.contains(placeholder), qPrintable(landed.join(" | ")));
    }

    void unreadableSecretIsNeverACode_data() {
        QTest::addColumn<QString>("stored");
        // Broken and without a code are two things: the last row has no secret at all, which gives
        // no code but is no fault either.
        QTest::addColumn<bool>("broken");
        QTest::addColumn<bool>("code");
        QTest::newRow("cipher text that does not open")
            << "v1:AAAAAAAAAAAAAAAA:BBBBBBBBBBBBBBBBBBBBBB==" << true << false;
        QTest::newRow("plain Base32 from an old vault") << kSecret << false << true;
        QTest::newRow("none") << "" << false << false;
    }
    void unreadableSecretIsNeverACode() {
        // This local hides the function stored() for the rest of the test, so the row cannot be
        // read back by that name here.
        QFETCH(QString, stored);
        QFETCH(bool, broken);
        QFETCH(bool, code);
        insert(path, "s", 0, 0, 0, QVariant(), QString(), stored);
        auto page = openPage();
        QCOMPARE(page->totpSecretBroken(), broken);
        QCOMPARE(page->totpCode().has_value(), code);
        // The timer runs only for a code that is shown; with a broken secret it would have nothing
        // to count down.
        QCOMPARE(page->totpTimerActive(), code);
    }

    void bindingAndUnbindingWriteTheSelectedRecord() {
        insert(path, "a", 0, 0);
        insert(path, "b", 0, 1);
        auto page = openPage();
        // The link carries the secret in lower case with an encoded space. It is stored in upper
        // case with the space kept, so what reads it later has to accept spaces, as the code below
        // confirms.
        QVERIFY(await(page->saveTotp("a", "otpauth://totp/Ex:me?secret=jbsw%20y3dpehpk3pxp&issuer=Ex")));
        QCOMPARE(toastText(page.get()), QStringLiteral("TOTP 绑定成功"));
        QVERIFY(settle(*page));
        QCOMPARE(await(CryptoUtil::decrypt(stored(path, "a").value("totp_secret").toString())),
                 QStringLiteral("JBSW Y3DPEHPK3PXP"));
        QVERIFY(page->totpCode());
        // A link that is turned down returns false and shows an error instead of binding something
        // the page could not compute.
        QVERIFY(!await(page->saveTotp("a", "otpauth://totp/Ex:me?secret=AB&digits=8")));
        QVERIFY(PageToast::current(page.get())->isError());
        NextAnswer::set(true);
        // Takes no id: it works on the selected record, here "a", after the answer prepared above.
        page->_removeTotp();
        QVERIFY(QTest::qWaitFor([&] { return toastText(page.get()) == QStringLiteral("TOTP 已解绑"); }));
        QVERIFY(settle(*page));
        // Unbinding empties the column, so a read of the row finds no secret to decrypt.
        QCOMPARE(stored(path, "a").value("totp_secret").toString(), QString());
        QVERIFY(!page->totpCode());
        QCOMPARE(stored(path, "b").value("totp_secret").toString(), QString());
    }

    void copiesAndToasts() {
        insert(path, "a", 0, 0, 0, QVariant(), encrypt("pw-a"));
        // insert() leaves both fields empty, so they are filled here, before the page opens and
        // reads the row.
        RawDb::execute(path, {"UPDATE password SET url = 'mail.example', notes = 'n' WHERE id = 'a'"});
        auto page = openPage();
        page->copyPassword();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("pw-a"));
        QCOMPARE(toastText(page.get()), QStringLiteral("密码已复制"));
        page->_copyAllDetails();
        // The details are one line per field in a fixed order, with the password in plain text, as
        // the copy is meant to be pasted elsewhere.
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("名称: Name a\n网址: mail.example\n账号: acc-a\n密码: pw-a\n备注: n"));
        QCOMPARE(toastText(page.get()), QStringLiteral("详情信息已复制"));
        // One toast at a time.
        QCOMPARE(int(page->window()->findChildren<PageToast*>().size()), 1);
        // The spreadsheet entries say they are not there yet until they are wired.
        Q_EMIT page->tabStrip()->exportClicked();
        QCOMPARE(toastText(page.get()), QStringLiteral("Excel 功能尚未开放"));
        bool called = false;
        // A handler set on the page takes over the import entry; the signal has to reach it
        // straight away, since the flag is checked without a wait.
        page->onImportExcel = [&](MusicSplitPage*) { called = true; };
        Q_EMIT page->tabStrip()->importClicked();
        QVERIFY(called);
    }

    // A list longer than one layout pass keeps its selected row in view across a reload, also when
    // that row is laid out only in a later pass.
    void aSelectedRowDeepInALongListStaysInView() {
        // Two full layout passes and 10 rows more, so that a row 5 from the end is in the third
        // pass. With a batch of 100, for example, that is row 205 of 210.
        const int count = RecordListView::kLayoutBatch * 2 + 10;
        {
            // The block ends the connection before the page opens. One transaction around all the
            // inserts means a single commit instead of one for each row.
            SqliteConnection db(path);
            db.execute(QStringLiteral("BEGIN"));
            for (int i = 0; i < count; ++i)
                db.execute(QStringLiteral("INSERT INTO password (id, name, account, password, sort_order) "
                                          "VALUES (?, ?, '', '', ?)"),
                           {QStringLiteral("r%1").arg(i), QStringLiteral("Row %1").arg(i), i});
            db.execute(QStringLiteral("COMMIT"));
        }
        // The search leaves just the deep row, so it becomes the selected one without any
        // scrolling. Clearing the search later then puts it far down in a long list.
        CategoryProvider::instance().setSearchQuery(QStringLiteral("Row %1").arg(count - 5));
        auto page = openPage();
        auto* list = static_cast<RecordListView*>(page->listPane()->view());
        QScrollBar* bar = list->verticalScrollBar();
        const int deep = count - 5;
        const QString id = QStringLiteral("r%1").arg(deep);
        QCOMPARE(shownIds(*page), QStringList{id});
        // A row that has not been laid out yet has no valid rectangle, so this stays false until
        // the layout has reached it and the list has scrolled.
        auto inView = [&] {
            const QRect rect = list->visualRect(page->model()->index(deep));
            return rect.isValid() && rect.top() >= 0 && rect.bottom() < list->viewport()->height();
        };
        // Back to every row: the selected one is scrolled to once the layout has reached it.
        CategoryProvider::instance().setSearchQuery(QString());
        QVERIFY(settle(*page));
        QCOMPARE(page->selectedId(), id);
        QVERIFY(QTest::qWaitFor(inView));
        QCOMPARE(list->currentIndex().row(), deep);
        // Scrolled past where scrolling to the row puts it, the position holds through a reload.
        bar->setValue(bar->value() + 3 * RecordRowDelegate::kRowHeight);
        QVERIFY(inView());
        // Remembered after the scroll by three rows: the selected row is still in view, but not
        // where scrolling to it would put it. The reload has to keep this value and not choose its
        // own.
        const int position = bar->value();
        changed(*page);
        // The full scroll range exists only when all rows are laid out; before that the bar could
        // not hold so deep a position.
        QVERIFY(QTest::qWaitFor([&] { return list->isLaidOut(); }));
        QCOMPARE(bar->value(), position);
        QCOMPARE(page->selectedId(), id);
        QVERIFY(inView());
    }

    void aReplacedLoadNeverLands() {
        insert(path, "a", 0, 0);
        insert(path, "b", 0, 1);
        auto page = openPage();
        // Counters are compared with their values from before. Those of the loader are not tied to
        // this page and may already have been raised by other tests.
        const int landed = page->loadsLanded();
        const int skipped = RecordLoader::queriesSkipped();
        // The database thread is held, so both loads are still queued when the second replaces the
        // first (a fast query could otherwise end before the second is asked for).
        QSemaphore gate;
        auto held = DBHelper::_runOnDatabaseThread([&gate] { gate.acquire(); });
        // The first load would show "a" alone and the second shows both, so the list tells which
        // of them landed.
        page->_loadPasswordsByCategory("all", "Name a");
        page->_loadPasswordsByCategory("all", "");
        gate.release();
        await(std::move(held));
        QVERIFY(QTest::qWaitFor([&] { return page->loadsLanded() > landed; }));
        // Every job queued before has ended once this one has.
        await(DBHelper::database());
        QCoreApplication::processEvents();
        // Exactly one more: a second landing would mean that the replaced load was delivered too,
        // even if the right list came last.
        QCOMPARE(page->loadsLanded(), landed + 1);
        QCOMPARE(shownIds(*page), (QStringList{"a", "b"}));
        QCOMPARE(RecordLoader::queriesSkipped(), skipped + 1); // the first never ran
    }

    // A change reaches a shown list as a change: the list then holds what a reload would show, and
    // the selection is where a reload would put it, without a reload.
    void changesPatchTheListAsAReloadWould_data() {
        QTest::addColumn<bool>("likedOnly");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("selected");
        // The change is a verb and its argument, as in "like d"; for "add" the argument is the
        // category, and "reorder" has none.
        QTest::addColumn<QString>("change");
        QTest::newRow("heart cleared on the liked page") << true << "all"
                                                         << ""
                                                         << "d"
                                                         << "like d";
        QTest::newRow("heart set on the liked page's filter") << true << "all"
                                                              << ""
                                                              << "a"
                                                              << "like b";
        QTest::newRow("heart on the all page") << false << "all"
                                               << ""
                                               << "b"
                                               << "like b";
        QTest::newRow("pin moves to the top") << false << "all"
                                              << ""
                                              << "b"
                                              << "pin d";
        QTest::newRow("unpin moves back") << false << "all"
                                          << ""
                                          << "p"
                                          << "pin p";
        QTest::newRow("pin in a category") << false << "cat_work"
                                           << ""
                                           << "a"
                                           << "pin d";
        QTest::newRow("edit that leaves the search") << false << "all"
                                                     << "Name"
                                                     << "a"
                                                     << "rename a";
        // Nothing is selected at first because no name matches yet. The renamed record is the
        // first to appear, and the page has to select it.
        QTest::newRow("edit that enters the search") << false << "all"
                                                     << "Other"
                                                     << ""
                                                     << "rename a";
        QTest::newRow("edit that leaves the category") << false << "cat_work"
                                                       << ""
                                                       << "b"
                                                       << "move b";
        QTest::newRow("delete of the selected row") << false << "all"
                                                    << ""
                                                    << "b"
                                                    << "delete b";
        QTest::newRow("delete of another row") << false << "all"
                                               << ""
                                               << "b"
                                               << "delete c";
        QTest::newRow("add outside the category") << false << "cat_work"
                                                  << ""
                                                  << "a"
                                                  << "add email";
        QTest::newRow("add inside the category") << false << "cat_work"
                                                 << ""
                                                 << "d"
                                                 << "add work";
        QTest::newRow("add on the liked page") << true << "all"
                                               << ""
                                               << "a"
                                               << "add work";
        QTest::newRow("binding a code") << false << "all"
                                        << ""
                                        << "c"
                                        << "totp c";
        QTest::newRow("reorder") << false << "all"
                                 << ""
                                 << "c"
                                 << "reorder";
    }
    void changesPatchTheListAsAReloadWould() {
        QFETCH(bool, likedOnly);
        QFETCH(QString, category);
        QFETCH(QString, search);
        QFETCH(QString, selected);
        QFETCH(QString, change);
        // Shown in full the order is p, a, b, c, d: "p" leads because it is pinned, though its
        // number 5 is the highest. Liked are a, c and d; the work category holds a, b and d.
        insert(path, "a", 0, 0, 1, "cat_work");
        insert(path, "b", 0, 1, 0, "cat_work");
        insert(path, "c", 0, 2, 1, "cat_email");
        insert(path, "d", 0, 3, 1, "cat_work");
        insert(path, "p", 1, 5, 0, "cat_email");
        CategoryProvider::instance().setSelectedCategoryId(category);
        CategoryProvider::instance().setSearchQuery(search);
        auto page = openPage(likedOnly);
        if (!selected.isEmpty()) {
            page->selectRecord(selected);
            QVERIFY(settle(*page));
        }
        // Taken after the page has settled, so any load from here on must come from the change
        // itself.
        const int landed = page->loadsLanded();
        RecordStore& store = RecordStore::instance();
        // The part after the first space; for "reorder" it is empty and not used.
        const QString id = change.section(' ', 1);
        const QString kind = change.section(' ', 0, 0);
        if (kind == "like") {
            await(page->_toggleLike(id));
        } else if (kind == "pin") {
            await(page->_pinPassword(id));
        } else if (kind == "rename" || kind == "move") {
            // These changes go to the store and not through the page, so the page can learn of
            // them only from what the store reports.
            QVariantMap record = await(store.openRecord(id))->stored.toRecord();
            if (kind == "rename")
                record["name"] = "Other";
            else
                record["category_id"] = "cat_email";
            await(store.updateRecord(id, record, QString()));
        } else if (kind == "delete") {
            await(store.deleteRecord(id));
        } else if (kind == "add") {
            // For an add the argument is the category, and the id is always "n". Its sort_order of
            // 1 is the same as that of "b", so the place among equals has to match a reload as
            // well. It is not liked, so the liked page must leave it out.
            QVariantMap record{{"id", "n"},
                               {"name", "Name n"},
                               {"account", "acc-n"},
                               {"realPassword", "pw"},
                               {"category_id", id == "work" ? "cat_work" : "cat_email"},
                               {"createdTime", "2024-01-01 10:00:00"},
                               {"updateTime", "2024-01-01 10:00:00"},
                               {"sort_order", 1},
                               {"liked", false}};
            await(store.addRecord(record));
        } else if (kind == "totp") {
            await(page->saveTotp(id, kSecret));
        } else if (kind == "reorder") {
            await(page->_onReorder("c", 0));
        }
        QVERIFY(settle(*page));
        // Without this the test could pass by simply loading again, and the comparison with a
        // reload would say nothing.
        QCOMPARE(page->loadsLanded(), landed); // changed in place, not loaded again
        // A fresh page reads everything from the database and so gives the list to compare with;
        // no orders have to be written down for each row.
        auto reloaded = openPage(likedOnly);
        QCOMPARE(shownIds(*page), shownIds(*reloaded));
        const QStringList ids = shownIds(*reloaded);
        // The selection stays if its row is still shown, otherwise the first row takes over, or
        // nothing if the list is empty. After "delete b" the list is p, a, c, d and the selection
        // goes to "p".
        const QString expected = ids.contains(selected) ? selected : ids.value(0);
        QCOMPARE(page->selectedId(), expected);
        if (!expected.isEmpty()) {
            reloaded->selectRecord(expected);
            QVERIFY(settle(*reloaded));
            // Compares all the fields of the selected record, so a value left from before the
            // change would be found, not just a wrong order.
            QCOMPARE(page->selectedPassword(), reloaded->selectedPassword());
        }
        if (kind == "totp")
            QVERIFY(page->totpCode().has_value());
    }

    void aHiddenPageLoadsWhenShownAndNeverShowsAnOlderList() {
        insert(path, "a", 0, 0, 1);
        insert(path, "b", 0, 1, 0);
        insert(path, "c", 0, 2, 1);
        auto all = openPage();
        // Built but not shown (another page of the stack is in front): nothing is loaded.
        auto liked = std::make_unique<MusicSplitPage>(true);
        liked->resize(1000, 700);
        // Gives the event loop time to run a load, if one had been asked for; the zero below then
        // means that none was.
        QTest::qWait(20);
        QCOMPARE(liked->loadsLanded(), 0);
        QVERIFY(liked->passwords().isEmpty());
        liked->show();
        QVERIFY(settle(*liked));
        QCOMPARE(shownIds(*liked), (QStringList{"a", "c"}));
        // Not the first row, so that after the return it can be told whether the selection was
        // kept.
        liked->selectRecord("c");
        QVERIFY(settle(*liked));
        liked->hide();
        // Changes while it is hidden: its rows go at the first one.
        await(all->_toggleLike("b"));
        // Checked right after the change, while the page is hidden: its rows are dropped, not
        // patched, so that it cannot come up with an old list.
        QVERIFY(liked->passwords().isEmpty());
        await(RecordStore::instance().deleteRecord("a"));
        // All the names begin with it, so the search takes nothing away; it is one more change the
        // hidden page has to catch up with.
        CategoryProvider::instance().setSearchQuery("Name");
        QVERIFY(settle(*all));
        QVERIFY(liked->passwords().isEmpty());
        liked->show();
        QVERIFY(liked->passwords().isEmpty()); // nothing older while the load runs
        // ...and no word about an empty vault either: the pane stays blank until the list lands.
        QVERIFY(!liked->detailPane()->emptyTextShown());
        QVERIFY(!liked->listPane()->addFirstButton()->isVisible());
        QVERIFY(settle(*liked));
        // "b" was liked and "a" deleted while the page was hidden, and one load brings in both.
        QCOMPARE(shownIds(*liked), (QStringList{"b", "c"}));
        QCOMPARE(liked->selectedId(), QStringLiteral("c")); // kept, as a reload keeps it
    }

    // A long list shows its top first, selected, and then the whole; nothing is renumbered from the
    // top alone.
    void aLongListShowsItsHeadFirst() {
        QStringList values;
        // The same number fills the id, the name and the sort_order, padded to three digits, so
        // r000 to r449 sort alike by id and by order. As a sort_order, 005 is read as the number
        // 5.
        for (int i = 0; i < 450; ++i)
            values << QStringLiteral("('r%1', 'Name %1', 'acc', '', %1, '2024-01-01 10:00:00')")
                          .arg(i, 3, 10, QLatin1Char('0'));
        RawDb::execute(
            path, {"INSERT INTO password (id, name, account, password, sort_order, update_time) VALUES " +
                   values.join(',')});
        // Declared before the page: its end resets the model once more.
        QList<int> shownRows;
        QList<bool> headOnly;
        // Not built by openPage(), which shows the page at once: the connection below has to be
        // made before the first load starts.
        auto page = std::make_unique<MusicSplitPage>();
        page->resize(1000, 700);
        // Notes the size and state at each reset of the model, since the short list is replaced
        // too soon to be caught by polling from outside.
        connect(page->model(), &QAbstractItemModel::modelReset, page.get(), [&] {
            shownRows << page->model()->rowCount();
            headOnly << page->source()->showsHeadOnly();
            if (page->source()->showsHeadOnly())
                page->_onReorder("r000", 5); // refused: the rows beyond are not known yet
        });
        page->show();
        QVERIFY(settle(*page));
        // The first 200 rows, then all 450, in exactly two resets.
        QCOMPARE(shownRows, (QList<int>{200, 450}));
        QCOMPARE(headOnly, (QList<bool>{true, false}));
        QCOMPARE(page->selectedId(), QStringLiteral("r000"));
        QCOMPARE(shownIds(*page).mid(0, 3), (QStringList{"r000", "r001", "r002"}));
        // Still 0, so the move to place 5 asked for during the first reset was refused. Had it
        // run, the view would have been numbered from the first 200 rows alone.
        QCOMPARE(RawDb::query(path, "SELECT sort_order FROM password WHERE id = 'r000'")[0]
                     .value("sort_order")
                     .toInt(),
                 0);
    }

    void pagesShareOneQueryForOneView() {
        insert(path, "a", 0, 0);
        auto all = openPage();
        auto recent = openPage(false, true);
        // Read after both pages have loaded, so that their first loads are not counted.
        const int before = RecordLoader::queriesRun();
        const int landedAll = all->loadsLanded();
        const int landedRecent = recent->loadsLanded();
        CategoryProvider::instance().notifyDataChanged();
        // Both have to receive a result before the queries are counted; one page alone would leave
        // open whether the other still starts one.
        QVERIFY(QTest::qWaitFor(
            [&] { return all->loadsLanded() > landedAll && recent->loadsLanded() > landedRecent; }));
        // One query for two pages. Both show all records without a filter, so the same rows serve
        // both.
        QCOMPARE(RecordLoader::queriesRun(), before + 1);
        QCOMPARE(shownIds(*all), shownIds(*recent));
    }
};

// Provides main() with the application object that the widgets need. As the class is defined in
// this source file, the generated .moc has to be included after it, or its slots would have no
// meta-object code to link with.
QTEST_MAIN(TestRecordPage)
#include "tst_record_page.moc"
