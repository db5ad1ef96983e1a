// The texts whose colours are ours to choose read at 4.5:1 or better in every skin; colours the
// design fixes are kept where they read at 3:1 and replaced by a readable shade only where not.
// Each is measured against what is really painted under it.
#include "core/security_provider.h"
#include "pages/app_root.h"
#include "pages/category_dialog.h"
#include "pages/content/add_password.h"
#include "pages/content/category_tab_strip.h"
#include "pages/content/confirm_dialog.h"
#include "pages/content/icon_button.h"
#include "pages/content/page_toast.h"
#include "pages/content/record_detail_pane.h"
#include "pages/lock_screen_page.h"
#include "pages/login_page.h"
#include "pages/master_password_page.h"
#include "pages/melodrift_left_menu.h"
#include "pages/password_generator_page.h"
#include "pages/settings_dialogs.h"
#include "pages/settings_page.h"
#include "pages/settings_row.h"
#include "pages/tshirt_page.h"
#include "skin/app_theme.h"
#include "skin/contrast.h"
#include "skin/skin_look.h"
#include "skin/skin_provider.h"
#include "widgets/card.h"
#include "widgets/dialog_frame.h"
#include "widgets/flat_button.h"
#include "widgets/hover_button.h"
#include "widgets/icon_font.h"
#include "widgets/password_field.h"
#include "widgets/progress_count.h"
#include "widgets/question_dialog.h"
#include "widgets/scroll_area.h"
#include "widgets/toast.h"
#include "widgets/update_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolTip>

namespace {
// Reads the palette role a QLabel draws its text with by default. The colour may be translucent,
// as the 80 % warning red is, so measure it with the background as the second argument of the
// ratio.
QColor textColourOf(const QWidget* label) {
    return label->palette().color(QPalette::WindowText);
}

// A window painted in the current skin's background, like the home shell.
class SkinWindow : public QWidget {
protected:
    // The skin is read at each paint, so a window grabbed after a skin change shows the new
    // background. The temporary painter ends with the statement, before the event handler returns.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), currentSkin().background); }
};

// Searches all descendants, visible or not, for an exact match of the text and returns the first
// one, or null. Callers check for null before they use the button.
FlatButton* buttonLabelled(const QWidget* parent, const QString& label) {
    for (FlatButton* candidate : parent->findChildren<FlatButton*>()) {
        if (candidate->text() == label)
            return candidate;
    }
    return nullptr;
}

// The painted colour just inside the left end of child, half way down (clear of its text and of
// rounded corners).
QColor paintedUnder(const QImage& shot, const QWidget* window, const QWidget* child) {
    // The window has to be an ancestor of the child, and the shot a grab of that same window.
    // Positions are in logical pixels, so they match the image at a device pixel ratio of 1.
    return shot.pixelColor(child->mapTo(window, QPoint(3, child->height() / 2)));
}

// Formats the failure messages with two decimals: "tool tip" and 4.5 give "tool tip: 4.50:1".
QString describe(const char* what, double ratio) {
    return QStringLiteral("%1: %2:1").arg(QLatin1String(what)).arg(ratio, 0, 'f', 2);
}

// The contrast of what is painted in area: its commonest colour is what the text lies on, its
// pixel farthest from that is the text's full stroke.
double paintedContrast(const QImage& shot, const QRect& area) {
    // Counts how often each colour occurs. With 900 white, 60 black and 40 grey pixels, white
    // becomes the fill and the result is 21, from black; the softened grey edge pixels do not
    // lower it.
    QHash<QRgb, int> counts;
    // bottom() and right() are the last row and column inside a QRect, hence the inclusive bounds.
    // The area has to lie within the shot.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[shot.pixel(x, y)];
    }
    // A colour that was not counted has the count 0, so the first colour visited replaces this
    // start value unless it is the same.
    QRgb fill = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > counts.value(fill))
            fill = it.key();
    }
    // Starts at 1, the ratio of a colour to itself, which is also the result for an area of one
    // colour or an empty one. Anything else painted in the area counts as text, so callers trim
    // the edges off first.
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = qMax(best, Contrast::ratio(QColor::fromRgb(it.key()), QColor::fromRgb(fill)));
    return best;
}

// Finds a widget by its label text or by its accessible name, which also reaches buttons that show
// only an icon. Hidden widgets are passed over, and a child is not visible until its window is
// shown, so show the window first.
QWidget* widgetShowing(QWidget* parent, const QString& text) {
    for (QWidget* candidate : parent->findChildren<QWidget*>()) {
        const auto* label = qobject_cast<QLabel*>(candidate);
        if (candidate->isVisible() &&
            ((label && label->text() == text) || candidate->accessibleName() == text))
            return candidate;
    }
    return nullptr;
}
} // namespace

class TestReadableColours : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        AppRoot::applyTheme();
        AppRoot::registerStateObjects();
        // Keeps the event loop running until the settings are loaded, or fails after a timeout, so
        // the pages built by the tests do not start on settings that are still loading.
        QTRY_VERIFY(SecurityProvider::instance().settingsLoaded());
    }

    // Runs after each data row, also when a failed check has left the test early, so the tests
    // need not put the default skin back themselves.
    void cleanup() { SkinProvider::instance().changeSkin(SkinProvider::kDefaultSkinIndex); }

    void contrastFollowsTheGuidelines_data() {
        QTest::addColumn<QColor>("foreground");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<double>("expected");
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("same colour") << QColor(0x33, 0x33, 0x33) << QColor(0x33, 0x33, 0x33) << 1.0;
        QTest::newRow("grey 767676 on white") << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
        // This red has a relative luminance of about 0.22, so the ratio is 1.05 / 0.27, or 3.89:
        // enough for a graphic at 3:1 but not for text at 4.5:1.
        QTest::newRow("white on red EC4141") << QColor(Qt::white) << QColor(0xEC, 0x41, 0x41) << 3.89;
        // Translucent text is measured as painted: white at 50 % over black is grey 128.
        QTest::newRow("white 50 % on black") << colorAt(Qt::white, 50) << QColor(Qt::black) << 5.32;
    }

    void contrastFollowsTheGuidelines() {
        QFETCH(QColor, foreground);
        QFETCH(QColor, background);
        QFETCH(double, expected);
        // The expected values are given to two decimals, so the tolerance is 0.01: #767676 on
        // white really gives about 4.542.
        QVERIFY2(qAbs(Contrast::ratio(foreground, background) - expected) < 0.01,
                 qPrintable(QString::number(Contrast::ratio(foreground, background))));
        // A translucent foreground is blended over the background before it is measured, so
        // swapping the two would measure a different picture.
        if (foreground.alpha() == 255) // symmetric between opaque colours
            QCOMPARE(Contrast::ratio(background, foreground), Contrast::ratio(foreground, background));
    }

    void readableKeepsOrShadesTheColour_data() {
        QTest::addColumn<QColor>("preferred");
        QTest::addColumn<QColor>("background");
        // About 6:1, so this is the row in which the preferred colour has to come back unchanged.
        QTest::newRow("already readable") << QColor(0xB3, 0x26, 0x1E) << QColor(0xF5, 0xF5, 0xF7);
        QTest::newRow("red on dark") << QColor(0xB3, 0x26, 0x1E) << QColor(0x2A, 0x2A, 0x2A);
        QTest::newRow("red on red") << QColor(0xB3, 0x26, 0x1E) << QColor(0xEC, 0x41, 0x41);
        // White is at about 2.7:1 here and cannot get any lighter, so the readable shade has to be
        // a darker one.
        QTest::newRow("white on mid grey") << QColor(Qt::white) << QColor(0x9E, 0x9E, 0x9E);
    }

    void readableKeepsOrShadesTheColour() {
        QFETCH(QColor, preferred);
        QFETCH(QColor, background);
        const QColor result = Contrast::readable(preferred, background);
        QVERIFY(Contrast::ratio(result, background) >= Contrast::kText);
        // The table does not say which rows keep their colour; that is worked out from the ratio.
        // For the others only the readability of the result is checked.
        if (Contrast::ratio(preferred, background) >= Contrast::kText)
            QCOMPARE(result, preferred);
    }

    void textsReadInEverySkin_data() {
        QTest::addColumn<int>("skin");
        const QList<SkinItem> skins = SkinProvider::builtInSkins();
        for (int i = 0; i < skins.size(); ++i)
            QTest::newRow(skins.at(i).name.toUtf8().constData()) << i;
    }

    void textsReadInEverySkin() {
        QFETCH(int, skin);
        // Switched before anything is built, so each page, dialog and grid below is created under
        // the skin being tested.
        SkinProvider::instance().changeSkin(skin);

        // The lock screen's error line, on the lock screen as painted.
        LockScreenPage lock;
        lock.resize(800, 600);
        // grab() renders the page without showing it. The pixel near the corner should be bare
        // background, and the next line confirms that it is the skin's own colour.
        const QColor lockBackground = lock.grab().toImage().pixelColor(2, 2);
        QCOMPARE(lockBackground, currentSkin().background.color());
        auto* error = lock.findChild<QLabel*>(QStringLiteral("errorText"));
        QVERIFY(error);
        const double errorRatio = Contrast::ratio(textColourOf(error), lockBackground);
        QVERIFY2(errorRatio >= Contrast::kText, qPrintable(describe("lock screen error", errorRatio)));

        // The master password warning: the red accent at 80 % where it reads as text, else a readable
        // shade.
        SkinWindow window;
        window.resize(1000, 700);
        auto* masterPage = new MasterPasswordPage(&window);
        masterPage->setGeometry(window.rect());
        // The page covers the window, so this pixel is the window's background together with
        // whatever the page paints over it: the surface the warning lies on.
        const QColor pageBackground = window.grab().toImage().pixelColor(2, 2);
        auto* warning = masterPage->findChild<QLabel*>(QStringLiteral("warning"));
        QVERIFY(warning);
        const QColor fixedWarning = colorAt(QColor::fromRgba(AppTheme::kRedAccent), 80);
        const double warningRatio = Contrast::ratio(textColourOf(warning), pageBackground);
        const bool fixedReads = Contrast::ratio(fixedWarning, pageBackground) >= Contrast::kText;
        // Works in both directions: where the fixed red reads it must be used exactly, and where
        // it does not read it must have been replaced. Replacing a readable red fails as well.
        QCOMPARE(textColourOf(warning) == fixedWarning, fixedReads);
        QVERIFY2(warningRatio >= Contrast::kText,
                 qPrintable(describe("master password warning", warningRatio)));

        // The update dialog's failed state: its buttons' texts on the card and on the accent fill.
        const UpdateInfo offer{QStringLiteral("2.0.0"), QString(), QString(), QStringLiteral("修复若干问题")};
        auto* dialog = new UpdateDialog(&window, offer);
        dialog->open();
        const QImage shot = window.grab().toImage();
        // A point just below the card's top edge and 10 pixels past its rounded corner, where the
        // bare card is expected. The same point is used for the other dialogs below.
        const QPoint inCard = dialog->card()->mapTo(&window, QPoint(DialogFrame::kCardRadius + 10, 6));
        const QColor surface = shot.pixelColor(inCard);
        const double closeRatio = Contrast::ratio(dialog->closeButton()->textColor(), surface);
        QVERIFY2(closeRatio >= Contrast::kText, qPrintable(describe("关闭", closeRatio)));
        // A button's fill may be translucent, so it is blended over the card first; the text is
        // then measured against the colour that results.
        const QColor retryFill = Contrast::over(dialog->retryButton()->fill(), surface);
        const double retryRatio = Contrast::ratio(dialog->retryButton()->textColor(), retryFill);
        QVERIFY2(retryRatio >= Contrast::kText, qPrintable(describe("重试", retryRatio)));
        auto* errorLine = dialog->findChild<QLabel*>(QStringLiteral("errorLine"));
        QVERIFY(errorLine);
        const double lineRatio = Contrast::ratio(textColourOf(errorLine), surface);
        // The error line is held to the 3:1 limit, unlike the two buttons above, which need the
        // 4.5:1 for text.
        QVERIFY2(lineRatio >= Contrast::kGraphic, qPrintable(describe("update error line", lineRatio)));
        dialog->dismiss();

        // The dialogs' filled buttons: a label in the skin's accent pair on its fill, over the card
        // as painted. One dialog at a time, so the dimming is that of one.
        const QList<QPair<QString, std::function<DialogFrame*()>>> filled = {
            {QStringLiteral("立即更新"),
             [&] {
                 auto* update = new UpdateDialog(&window, offer);
                 update->open();
                 return update;
             }},
            {QStringLiteral("保存"),
             [&] {
                 auto* category = new CategoryDialog(&window, std::nullopt);
                 category->open();
                 return category;
             }},
            {QStringLiteral("我知道了"), [&] { return SettingsDialogs::openGuide(&window); }},
        };
        for (const auto& [label, openDialog] : filled) {
            DialogFrame* frame = openDialog();
            FlatButton* button = nullptr;
            for (FlatButton* candidate : frame->findChildren<FlatButton*>())
                button = candidate->text() == label ? candidate : button;
            // The pointer is still null when no button has this label, and the message then names
            // the label that was missing.
            QVERIFY2(button, qPrintable(label));
            const QImage painted = window.grab().toImage();
            const QColor card =
                painted.pixelColor(frame->card()->mapTo(&window, QPoint(DialogFrame::kCardRadius + 10, 6)));
            const QColor buttonFill = Contrast::over(button->fill(), card);
            const double ratio = Contrast::ratio(button->textColor(), buttonFill);
            QVERIFY2(ratio >= Contrast::kText, qPrintable(describe(label.toUtf8().constData(), ratio)));
            frame->dismiss();
        }

        // The skin page's check badge on the selected tile, and its check mark on the badge.
        SkinGrid grid;
        // The height is asked from the grid for this width, so that the tiles fit in the image
        // from which the badge is read.
        grid.resize(800, grid.heightForWidth(800));
        const QImage tiles = grid.grab().toImage();
        const QRect badge = grid.badgeRect(skin);
        // The middle of the badge's top edge, two pixels down. A circle fills its bounding
        // rectangle only near the middle of each side, and this spot is above the check mark.
        const QColor circle = tiles.pixelColor(badge.topLeft() + QPoint(badge.width() / 2, 2));
        const QColor tile = tiles.pixelColor(badge.left() - 4, badge.center().y());
        // Confirms that the sample beside the badge hit the tile of the current skin before it is
        // used as the surface the badge is measured on.
        QCOMPARE(tile, currentSkin().background.color());
        const double badgeRatio = Contrast::ratio(circle, tile);
        QVERIFY2(badgeRatio >= Contrast::kGraphic, qPrintable(describe("check badge", badgeRatio)));
        const QColor mark = SkinGrid::badgeColors(currentSkin()).mark;
        // Pixels nearer the mark's colour than the circle's: the check is drawn in that colour.
        auto distance = [](const QColor& a, const QColor& b) {
            // The sum of the differences in the three channels: 0 for equal colours, 765 between
            // black and white.
            return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
        };
        int markPixels = 0;
        for (int y = badge.top(); y <= badge.bottom(); ++y) {
            for (int x = badge.left(); x <= badge.right(); ++x) {
                const QColor pixel = tiles.pixelColor(x, y);
                // Adds 1 when the pixel is more than four times nearer to the mark than to the
                // circle. With a white mark on a black circle, grey 230 counts (75 < 172) and grey
                // 128 does not (381 against 96), so softened edges alone are not enough.
                markPixels += distance(pixel, mark) < distance(pixel, circle) / 4;
            }
        }
        QVERIFY(markPixels > 0);
        // The mark's colour comes from the grid's own choice and the circle's from the image. The
        // pixel count above is what ties the chosen colour to what was painted.
        const double markRatio = Contrast::ratio(mark, circle);
        QVERIFY2(markRatio >= Contrast::kGraphic, qPrintable(describe("check mark", markRatio)));
    }

    // Texts in colours the record page and the blue buttons fix, measured on what is painted under
    // them in each skin: a fill under white text deepens, a text on the skin's panel shades.
    void fixedColoursReadInEverySkin_data() {
        QTest::addColumn<int>("skin");
        QTest::addColumn<QString>("text");
        // Each text selects the page, dialog or toast that the test builds. A text without a
        // branch there leaves no widget to measure and fails the visibility check.
        const QStringList texts = {
            QStringLiteral("解锁"),     QStringLiteral("更新主密码"), QStringLiteral("立即登录"),
            QStringLiteral("编辑"),     QStringLiteral("确认删除"),   QStringLiteral("立即移除"),
            QStringLiteral("删除失败"), QStringLiteral("全部"),       QStringLiteral("工作")};
        const QList<SkinItem> skins = SkinProvider::builtInSkins();
        for (int i = 0; i < skins.size(); ++i) {
            for (const QString& text : texts)
                QTest::addRow("%s %s", qPrintable(skins.at(i).name), qPrintable(text)) << i << text;
        }
    }

    void fixedColoursReadInEverySkin() {
        QFETCH(int, skin);
        QFETCH(QString, text);
        SkinProvider::instance().changeSkin(skin);
        SkinWindow window;
        window.resize(1000, 700);
        QWidget* content = nullptr;
        QWidget* under = nullptr; // the widget whose left end shows the fill under the text
        // The text colour as the widget reports it, set together with the widget above. Only the
        // fill is read from the picture.
        QColor ink;
        if (text == QStringLiteral("解锁"))
            content = new LockScreenPage(&window);
        else if (text == QStringLiteral("更新主密码"))
            content = new MasterPasswordPage(&window);
        else if (text == QStringLiteral("立即登录"))
            content = new LoginPage(&window);
        else if (text == QStringLiteral("编辑")) {
            auto* pane = new RecordDetailPane(&window);
            DetailView view;
            view.record = {{QStringLiteral("id"), QStringLiteral("1")},
                           {QStringLiteral("title"), QStringLiteral("GitHub")}};
            view.categoryName = QStringLiteral("工作");
            pane->showView(view);
            content = pane;
        } else if (text == QStringLiteral("全部") || text == QStringLiteral("工作")) {
            auto* strip = new CategoryTabStrip(&window);
            // Only "工作" is passed in, so the "全部" tab has to come from the strip itself.
            strip->setTabs({{{QStringLiteral("id"), QStringLiteral("c1")},
                             {QStringLiteral("name"), QStringLiteral("工作")}}},
                           QStringLiteral("all"));
            for (CategoryTab* tab : strip->tabs()) {
                if (tab->text() == text) {
                    under = tab;
                    ink = tab->textColor();
                }
            }
            content = strip;
        }
        if (content) {
            content->setGeometry(window.rect());
            // The tab branch has already chosen its widget. The pages get here without one and are
            // searched for a button with the text as its label.
            if (!under) {
                FlatButton* button = buttonLabelled(content, text);
                QVERIFY2(button, qPrintable(text));
                under = button;
                ink = button->textColor();
            }
        }
        // The dialogs and the toast below are opened on a window that is already shown, and the
        // visibility check further down needs it shown for the pages too.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (text == QStringLiteral("确认删除") || text == QStringLiteral("立即移除")) {
            // A filled confirming button, and one in red text on the card.
            const bool filled = text == QStringLiteral("确认删除");
            // The last field decides whether the button is filled. Without a fill, the pixel
            // sampled inside the button is expected to show the card, which is what the red text
            // lies on.
            ConfirmDialog::Spec spec{
                MaterialIcon::delete_sweep, QColor::fromRgba(0xFFFF5252), true, QStringLiteral("确认"),
                QStringLiteral("确定吗？"), QStringLiteral("取消"),       text, filled};
            ConfirmDialog::ask(&window, spec, [](bool) {});
            FlatButton* button = buttonLabelled(&window, text);
            QVERIFY(button);
            under = button;
            ink = button->textColor();
        } else if (text == QStringLiteral("删除失败")) {
            under = PageToast::show(&window, text, MaterialIcon::error, true);
            ink = Qt::white; // the toast's message and icon
        }
        // Common guard for all branches: it catches a widget that was not created as well as one
        // that exists but is hidden.
        QVERIFY(under && under->isVisible());
        QCoreApplication::sendPostedEvents(); // lays the dialog's card out
        // The whole window is grabbed rather than the widget alone, so the sample includes
        // whatever lies behind a translucent or unfilled button.
        const QColor fill = paintedUnder(window.grab().toImage(), &window, under);
        const double measured = Contrast::ratio(ink, fill);
        QVERIFY2(measured >= Contrast::kText, qPrintable(describe(qPrintable(text), measured)));
    }

    // Texts and marks in a skin's own colours, where those do not read on every surface (white on
    // the light cards of "经典红", its red on its red): kept where they read at 3:1, else replaced.
    void skinColoursReadOnEverySurface_data() {
        QTest::addColumn<int>("skin");
        QTest::addColumn<QString>("text");
        // The texts are a mix of record values, captions, names of icon buttons and two messages.
        // The last two choose a toast and a progress count; the others are looked up in the
        // window.
        const QStringList texts = {QStringLiteral("GitHub"),     QStringLiteral("账号"),
                                   QStringLiteral("octocat"),    QStringLiteral("github.com"),
                                   QStringLiteral("切换收藏"),   QStringLiteral("添加密码"),
                                   QStringLiteral("已复制账号"), QStringLiteral("正在导入: 250 条")};
        const QList<SkinItem> skins = SkinProvider::builtInSkins();
        for (int i = 0; i < skins.size(); ++i) {
            for (const QString& text : texts)
                QTest::addRow("%s %s", qPrintable(skins.at(i).name), qPrintable(text)) << i << text;
        }
    }

    void skinColoursReadOnEverySurface() {
        QFETCH(int, skin);
        QFETCH(QString, text);
        SkinProvider::instance().changeSkin(skin);
        SkinWindow window;
        window.resize(1000, 700);
        auto* pane = new RecordDetailPane(&window);
        // The pane takes the left half and the strip the top of the right half, so neither covers
        // a text of the other.
        pane->setGeometry(0, 0, 500, 700);
        DetailView view;
        view.record = {{QStringLiteral("id"), QStringLiteral("1")},
                       {QStringLiteral("name"), QStringLiteral("GitHub")},
                       {QStringLiteral("account"), QStringLiteral("octocat")},
                       {QStringLiteral("url"), QStringLiteral("github.com")},
                       {QStringLiteral("liked"), true}};
        view.categoryName = QStringLiteral("工作");
        pane->showView(view);
        auto* strip = new CategoryTabStrip(&window);
        strip->setGeometry(500, 0, 500, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget* shown = nullptr;
        if (text == QStringLiteral("已复制账号")) {
            shown = Toast::show(&window, text);
        } else if (text.startsWith(QStringLiteral("正在导入"))) {
            // The widget is taken directly instead of being searched for by its text. The table
            // entry only selects this branch and names the failure, so keep its 250 in step with
            // the count set here.
            ProgressCount* count = ProgressCount::of(&window);
            count->setCount(250);
            count->show();
            shown = count;
        } else {
            shown = widgetShowing(&window, text);
        }
        QVERIFY2(shown && shown->isVisible(), qPrintable(text));
        // Delivers waiting layout requests before the widget's position is read; with an outdated
        // position the wrong part of the picture would be measured.
        QCoreApplication::sendPostedEvents();
        const QRect area(shown->mapTo(&window, QPoint(0, 0)), shown->size());
        // Two pixels are trimmed on each side so that a border or a neighbour is not taken for
        // text: a widget of 100 by 20 is measured over 96 by 16.
        const double measured = paintedContrast(window.grab().toImage(), area.adjusted(2, 2, -2, -2));
        QVERIFY2(measured >= Contrast::kGraphic, qPrintable(describe(qPrintable(text), measured)));
    }

    // Texts users met unreadable, measured as painted against what lies under them: body text at
    // 4.5:1 (labels, values, hints, buttons); a confirming "删除" never dimmer than its "取消"; a
    // filled accent button standing out from its card (3:1), so it does not look disabled.
    void namedTextsReadWherePainted_data() {
        QTest::addColumn<int>("skin");
        QTest::addColumn<QString>("text");
        // "123456", "17s" and "octocat" have to match the code, the seconds left and the account
        // that the last branch of the test puts into the record, since they are looked up by
        // exactly these words.
        const QStringList texts = {
            QStringLiteral("主密码修改"), QStringLiteral("定期修改主密码以保障账户安全"),
            QStringLiteral("123456"),     QStringLiteral("17s"),
            QStringLiteral("octocat"),    QStringLiteral("请输入确认新密码"),
            QStringLiteral("创建"),       QStringLiteral("删除")};
        const QList<SkinItem> skins = SkinProvider::builtInSkins();
        for (int i = 0; i < skins.size(); ++i) {
            for (const QString& text : texts)
                QTest::addRow("%s %s", qPrintable(skins.at(i).name), qPrintable(text)) << i << text;
        }
    }

    void namedTextsReadWherePainted() {
        QFETCH(int, skin);
        QFETCH(QString, text);
        SkinProvider::instance().changeSkin(skin);
        SkinWindow window;
        window.resize(1000, 700);
        QWidget* shown = nullptr;
        // Takes a new grab on each call, after pending layout work, so a measurement shows the
        // window as it is at that moment. One pixel is trimmed from each side of the widget.
        auto measure = [&window](QWidget* widget) {
            QCoreApplication::sendPostedEvents();
            const QRect area(widget->mapTo(&window, QPoint(0, 0)), widget->size());
            return paintedContrast(window.grab().toImage(), area.adjusted(1, 1, -1, -1));
        };
        if (text == QStringLiteral("主密码修改") || text.startsWith(QStringLiteral("定期"))) {
            auto* settings = new SettingsPage(&window);
            settings->setGeometry(window.rect());
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            SettingsRow* row = settings->row(QStringLiteral("主密码修改"));
            QVERIFY(row);
            // Both labels are cast to QWidget* so that the two arms of the conditional have one
            // common type.
            shown = text == QStringLiteral("主密码修改") ? static_cast<QWidget*>(row->titleLabel())
                                                         : static_cast<QWidget*>(row->subtitleLabel());
        } else if (text == QStringLiteral("请输入确认新密码")) {
            auto* page = new MasterPasswordPage(&window);
            page->setGeometry(window.rect());
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            shown = page->confirmField()->lineEdit(); // empty and unfocused: only its hint shows
            // Makes sure that the hint about to be measured is the one named by the row.
            QCOMPARE(page->confirmField()->lineEdit()->placeholderText(), text);
        } else if (text == QStringLiteral("创建")) {
            auto* dialog = new AddPasswordDialog(&window, {}, QStringLiteral("all"));
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            dialog->open();
            FlatButton* button = dialog->createButton();
            // The dialog has just been opened, so its layout has to be completed before the card
            // and the button are located in the picture.
            QCoreApplication::sendPostedEvents();
            const QImage painted = window.grab().toImage();
            const QColor card =
                painted.pixelColor(dialog->card()->mapTo(&window, QPoint(DialogFrame::kCardRadius + 10, 6)));
            // The fill and the card are read from the same picture, so any dimming of the window
            // is already in both colours.
            const QColor fill = paintedUnder(painted, &window, button);
            // Concerns the button's shape against its card. The readability of its label is a
            // separate question, measured at the end of the test with the higher limit.
            const double standsOut = Contrast::ratio(fill, card);
            QVERIFY2(standsOut >= Contrast::kGraphic,
                     qPrintable(describe("创建 fill on its card", standsOut)));
            shown = button;
        } else if (text == QStringLiteral("删除")) {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            auto asked =
                QuestionDialog::ask(&window, QStringLiteral("确认删除"),
                                    QStringLiteral("确定删除分类 \"工作\" ?"), QStringLiteral("删除"));
            FlatButton* cancel = buttonLabelled(&window, QStringLiteral("取消"));
            FlatButton* confirm = buttonLabelled(&window, text);
            QVERIFY(cancel && confirm);
            const double cancelRatio = measure(cancel);
            const double confirmRatio = measure(confirm);
            // Equal ratios pass; only a confirming button weaker than the cancel button fails. The
            // confirming button then still has to reach 4.5:1 on its own at the end of the test.
            QVERIFY2(confirmRatio >= cancelRatio,
                     qPrintable(describe("删除", confirmRatio) + QStringLiteral(" < ") +
                                describe("取消", cancelRatio)));
            shown = confirm;
        } else {
            auto* pane = new RecordDetailPane(&window);
            pane->setGeometry(window.rect());
            DetailView view;
            view.record = {{QStringLiteral("id"), QStringLiteral("1")},
                           {QStringLiteral("name"), QStringLiteral("GitHub")},
                           {QStringLiteral("account"), QStringLiteral("octocat")}};
            view.categoryName = QStringLiteral("工作");
            view.totpCode = QStringLiteral("123456");
            // The number has to agree with the "17s" in the table, which is looked up as a label
            // text or an accessible name.
            view.totpSecondsLeft = 17;
            pane->showView(view);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            shown = widgetShowing(&window, text);
        }
        QVERIFY2(shown && shown->isVisible(), qPrintable(text));
        // Shared by all branches, so each one has to leave its widget in place and visible in the
        // window.
        const double measured = measure(shown);
        QVERIFY2(measured >= Contrast::kText, qPrintable(describe(qPrintable(text), measured)));
    }

    // A check box, ticked or not, shows its box: its outline stands out from the card at 3:1.
    void checkBoxesShowTheirOutline_data() {
        QTest::addColumn<int>("skin");
        const QList<SkinItem> skins = SkinProvider::builtInSkins();
        for (int i = 0; i < skins.size(); ++i)
            QTest::newRow(skins.at(i).name.toUtf8().constData()) << i;
    }

    void checkBoxesShowTheirOutline() {
        QFETCH(int, skin);
        SkinProvider::instance().changeSkin(skin);
        SkinWindow window;
        window.resize(1000, 700);
        auto* page = new PasswordGeneratorPage(&window);
        page->setGeometry(window.rect());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QList<QCheckBox*> boxes = page->classBoxes();
        QVERIFY(!boxes.isEmpty());
        // One box is put into each state, so both drawings are covered. The first is ticked before
        // the last is cleared, which with two or more boxes leaves at least one ticked throughout.
        boxes.first()->setChecked(true);
        boxes.last()->setChecked(false);
        QCoreApplication::sendPostedEvents();
        const QImage shot = window.grab().toImage();
        for (QCheckBox* box : {boxes.first(), boxes.last()}) {
            QStyleOptionButton option;
            // Copies the box's size, state and palette into the option, from which the style works
            // out where it places the indicator.
            option.initFrom(box);
            const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
            // The indicator's left edge at half its height, away from the corners and converted to
            // window coordinates. The colour three pixels further left stands for the surface
            // around the box.
            const QPoint left = box->mapTo(&window, QPoint(indicator.left(), indicator.center().y()));
            const QColor outside = shot.pixelColor(left - QPoint(3, 0));
            double best = 1;
            // The outline may fall on the first or the second pixel column, depending on how its
            // edge is smoothed, so the stronger of the two counts.
            for (int dx = 0; dx <= 1; ++dx)
                best = qMax(best, Contrast::ratio(shot.pixelColor(left + QPoint(dx, 0)), outside));
            QVERIFY2(best >= Contrast::kGraphic,
                     qPrintable(describe(box->isChecked() ? "checked box" : "empty box", best)));
        }
    }

    // The widget the keyboard is on shows it in every skin: a mark that stands out (3:1) from what
    // was painted there before it had focus. A left menu item (the selected one, on its fill) and an
    // icon button of the record page.
    void keyboardFocusIsMarkedInEverySkin_data() {
        QTest::addColumn<int>("skin");
        const QList<SkinItem> skins = SkinProvider::builtInSkins();
        for (int i = 0; i < skins.size(); ++i)
            QTest::newRow(skins.at(i).name.toUtf8().constData()) << i;
    }

    void keyboardFocusIsMarkedInEverySkin() {
        QFETCH(int, skin);
        SkinProvider::instance().changeSkin(skin);
        SkinWindow window;
        window.resize(400, 300);
        auto* menu = new MelodriftLeftMenu(&window);
        menu->setGeometry(0, 0, MelodriftLeftMenu::kWidth, 300);
        HoverButton* button = makeIconButton(MaterialIcon::edit, 18, 30, QStringLiteral("编辑"), &window);
        button->move(260, 20);
        window.show();
        QApplication::setActiveWindow(&window);
        // Keyboard focus is given only within the active window, so the test waits for activation
        // and not just for the window to appear.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        for (QWidget* target : {static_cast<QWidget*>(menu), static_cast<QWidget*>(button)}) {
            // Takes the focus off the previous target, so that the "before" picture shows the next
            // one unfocused.
            window.setFocus();
            QCoreApplication::processEvents();
            const QImage before = window.grab().toImage();
            // The reason tells the widget that the focus came from the keyboard. A widget may draw
            // its mark for that case only.
            target->setFocus(Qt::TabFocusReason);
            QCoreApplication::processEvents();
            const QImage after = window.grab().toImage();
            // The item's rectangle is in the menu's coordinates, which equal the window's because
            // the menu sits at 0, 0. The button's geometry is already relative to the window.
            // Moving the menu would call for a conversion here.
            const QRect area = target == menu ? menu->itemRect(0) : button->geometry();
            // Compares each pixel with itself before the focus came: an unchanged one gives 1, and
            // a single pixel that reaches 3:1 is enough for a mark.
            double strongest = 1;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x)
                    strongest =
                        qMax(strongest, Contrast::ratio(after.pixelColor(x, y), before.pixelColor(x, y)));
            }
            QVERIFY2(strongest >= Contrast::kGraphic,
                     qPrintable(describe(target == menu ? "menu item focus" : "button focus", strongest)));
        }
    }

    // Scroll bars and tool tips follow the skin: a page's scroll bar handle stands out from the
    // page (3:1) as painted, and tool tips read (4.5:1) on their fill, which changes with the skin.
    void scrollBarsAndToolTipsFollowTheSkin_data() {
        QTest::addColumn<int>("skin");
        const QList<SkinItem> skins = SkinProvider::builtInSkins();
        for (int i = 0; i < skins.size(); ++i)
            QTest::newRow(skins.at(i).name.toUtf8().constData()) << i;
    }

    void scrollBarsAndToolTipsFollowTheSkin() {
        QFETCH(int, skin);
        SkinProvider::instance().changeSkin(skin);
        const QPalette tips = QToolTip::palette();
        // Tool tips share one palette for the whole application, so no tip has to be shown to
        // check it. Comparing its fill with the current look proves that the palette followed the
        // skin change.
        QCOMPARE(tips.color(QPalette::ToolTipBase), currentLook().tipFill);
        const double tipRatio =
            Contrast::ratio(tips.color(QPalette::ToolTipText), tips.color(QPalette::ToolTipBase));
        QVERIFY2(tipRatio >= Contrast::kText, qPrintable(describe("tool tip", tipRatio)));

        SkinWindow window;
        window.resize(400, 300);
        auto* content = new QWidget;
        // Content 2000 pixels high in a window of 300 forces the vertical scroll bar to appear.
        content->setMinimumHeight(2000);
        QScrollArea* scroll = createTransparentScrollArea(content, &window);
        scroll->setGeometry(window.rect());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::sendPostedEvents();
        QScrollBar* bar = scroll->verticalScrollBar();
        QVERIFY(bar->isVisible());
        const QImage shot = window.grab().toImage();
        // The handle sits at the top of the bar; the page shows left of the bar.
        const QPoint handle = bar->mapTo(&window, QPoint(bar->width() / 2, 12));
        // Ten pixels left of the bar and in the same row as the handle's sample, so the two differ
        // in what is painted there and not in height.
        const QPoint page = bar->mapTo(&window, QPoint(-10, 12));
        const double handleRatio = Contrast::ratio(shot.pixelColor(handle), shot.pixelColor(page));
        QVERIFY2(handleRatio >= Contrast::kGraphic, qPrintable(describe("scroll bar handle", handleRatio)));
    }

    void theSelectedMenuItemIsNeverOutshone_data() {
        QTest::addColumn<int>("skin");
        QTest::addColumn<int>("weight");
        // The number is the skin's position in the built-in list and the row's name only a label,
        // so reordering that list means changing these rows too.
        QTest::newRow("Melodrift云桌面版") << 0 << int(QFont::Medium);
        // The one row that expects bold: where hovering paints a brighter fill than selection
        // does, the heavier text keeps the selected item recognisable.
        QTest::newRow("经典红: hover fill brighter than the selected one") << 1 << int(QFont::Bold);
        QTest::newRow("酷炫黑") << 2 << int(QFont::Medium);
    }

    void theSelectedMenuItemIsNeverOutshone() {
        QFETCH(int, skin);
        QFETCH(int, weight);
        // The weight is worked out from the skin's data alone, so neither a menu nor a change of
        // the current skin is needed.
        QCOMPARE(MelodriftLeftMenu::selectedWeight(SkinProvider::builtInSkins().at(skin)), weight);
    }
};

QTEST_MAIN(TestReadableColours)
#include "tst_readable_colours.moc"
