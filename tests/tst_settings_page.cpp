// The settings page: its items, the auto-lock choice, feedback by e-mail and group, its dialogs
// and its toast.
#include "core/category_provider.h"
#include "core/database/db_helper.h"
#include "core/feedback_settings.h"
#include "core/security_provider.h"
#include "desktop/url_opener.h"
#include "pages/app_root.h"
#include "pages/settings_dialogs.h"
#include "pages/settings_page.h"
#include "pages/settings_row.h"
#include "utils/url_menu.h"
#include "widgets/card.h"
#include "widgets/dialog_frame.h"
#include "widgets/icon_toast.h"

#include "support/await.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>

namespace {
// The one provider shared by the page and the tests. A value set here stays for later tests, so a
// test that depends on the minutes sets them first.
SecurityProvider& security() {
    return SecurityProvider::instance();
}

// The tests rely on the order of IconToast::shown, oldest toast first: the copy test takes the
// e-mail toast with first() and the newer one with at(1) or last().
QStringList toastTexts(QWidget* window) {
    QStringList texts;
    for (IconToast* toast : IconToast::shown(window))
        texts << toast->text();
    return texts;
}

// Picks the labels by object name, so headings and button texts stay out. They come in the order
// of the object tree, which the exact comparisons below depend on.
QStringList lineTexts(QWidget* dialog) {
    QStringList texts;
    for (QLabel* label : dialog->findChildren<QLabel*>(QStringLiteral("dialogLine")))
        texts << label->text();
    return texts;
}

// Compares the whole text, which keeps 复制 apart from 复制群号. The first match wins, and the result is
// null when there is none.
QAbstractButton* buttonIn(QWidget* parent, const QString& text) {
    for (QAbstractButton* button : parent->findChildren<QAbstractButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}
} // namespace

// One page is built in initTestCase and used by all tests. They click its widgets and read the
// effect from the providers, the clipboard, the open dialogs and the toasts. Between tests only
// dialogs, toasts and the opener hooks are reset; the tab, the auto-lock minutes and the clipboard
// keep their values, so a test that needs a certain start sets it itself.
class TestSettingsPage : public QObject {
    Q_OBJECT
    std::unique_ptr<SettingsPage> page;

    // Also called in the middle of copiesAndToasts, to start its dialog part without toasts. It
    // does not close the auto-lock menu, so a test that opens the menu closes it too.
    void closeDialogs() {
        for (DialogFrame* dialog : DialogFrame::openDialogs(page.get()))
            dialog->dismiss();
        for (IconToast* toast : IconToast::shown(page.get()))
            toast->expire();
    }

private Q_SLOTS:
    void initTestCase() {
        AppRoot::applyTheme();
        // The stored settings arrive asynchronously. Waiting for them before building the page
        // keeps a late load from mixing with the values the tests set.
        QTRY_VERIFY(security().settingsLoaded());
        page = std::make_unique<SettingsPage>();
        page->resize(1000, 700);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    }

    // Qt Test runs this after each data row and also after a failed one, so leftover dialogs and
    // toasts are not counted in the next row.
    void cleanup() {
        closeDialogs();
        // The hooks of writingAnEmail capture its local variables by reference and must not stay
        // in place once it has returned.
        UrlOpener::setHooksForTests({}, {});
    }

    void cleanupTestCase() { page.reset(); }

    void itemsInOrder() {
        // The three lists run in parallel, so a new row needs an entry in each. Index 2, for
        // example, is 自动锁屏 with the subtitle about idle time and no chevron.
        const QStringList titles{"语言语言", "主密码修改", "自动锁屏", "备份与恢复", "关于应用",
                                 "软件介绍", "使用说明",   "反馈邮箱", "QQ 反馈群"};
        const QStringList subtitles{"简体中文",
                                    "定期修改主密码以保障账户安全",
                                    "在闲置一段时间后自动锁定",
                                    "查看、创建和恢复保险库的备份",
                                    "版本 v1.0.0",
                                    "了解密码管理器的核心功能",
                                    "快速上手，掌握加密与锁屏机制",
                                    FeedbackSettings::emailAddress(),
                                    "群号：" + FeedbackSettings::groupNumber()};
        const QList<bool> chevrons{true, true, false, true, true, true, true, false, false};
        QStringList shownTitles, shownSubtitles;
        QList<bool> shownChevrons;
        for (SettingsRow* row : page->rows()) {
            shownTitles << row->text();
            shownSubtitles << row->subtitleLabel()->text();
            shownChevrons << row->hasChevron();
        }
        QCOMPARE(shownTitles, titles);
        QCOMPARE(shownSubtitles, subtitles);
        QCOMPARE(shownChevrons, chevrons);

        // Section headings in order, each above its rows.
        QStringList headings;
        // Goes through all labels of the page and keeps those whose whole text is a heading. A
        // subtitle that merely contains 安全 is passed over, while a heading shown twice would make
        // the comparison fail.
        for (QLabel* label : page->findChildren<QLabel*>()) {
            const QString t = label->text();
            if (QStringList{"通用设置", "安全", "账户", "帮助", "意见反馈"}.contains(t))
                headings << t;
        }
        QCOMPARE(headings, (QStringList{"通用设置", "安全", "账户", "帮助", "意见反馈"}));
        QCOMPARE(page->autoLockChoice()->toolTip(), QStringLiteral("选择锁屏时间"));
    }

    void rowsDoTheirAction_data() {
        QTest::addColumn<QString>("title");
        // The tab expected after the click. The test starts on 8, so 8 means the row does not
        // navigate. An empty dialog name means that none may open.
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("language") << "语言语言" << 8 << "";
        QTest::newRow("about") << "关于应用" << 8 << "";
        QTest::newRow("auto-lock row") << "自动锁屏" << 8 << "";
        QTest::newRow("master password") << "主密码修改" << 11 << "";
        QTest::newRow("introduction") << "软件介绍" << 8 << "IntroductionDialog";
        QTest::newRow("guide") << "使用说明" << 8 << "GuideDialog";
        QTest::newRow("group") << "QQ 反馈群" << 8 << "GroupDialog";
    }

    void rowsDoTheirAction() {
        QFETCH(QString, title);
        QFETCH(int, tab);
        QFETCH(QString, dialog);
        // The provider is shared and the master password row leaves it on 11, so each row starts
        // from 8 again.
        CategoryProvider::instance().setTabIndex(8);
        SettingsRow* row = page->row(title);
        QVERIFY(row);
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, row->height() / 2));
        QCOMPARE(CategoryProvider::instance().tabIndex(), tab);
        const QList<DialogFrame*> open = DialogFrame::openDialogs(page.get());
        QCOMPARE(open.size(), dialog.isEmpty() ? 0 : 1);
        // first() needs a list that is not empty. The size check above has already left the
        // function if the expected dialog is missing.
        if (!dialog.isEmpty())
            QCOMPARE(open.first()->objectName(), dialog);
        // Matters most for the auto-lock row: a click on the row itself, outside its field, must
        // not open the menu.
        QVERIFY(!page->autoLockMenu()->isVisible());
    }

    void autoLockMenuStoresAndShows_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("minutes");
        // The field can show a shorter text than the menu entry: 不限（从不） is stored as -1 and shown
        // as 不限.
        QTest::addColumn<QString>("shown");
        QTest::newRow("never") << "不限（从不）" << -1 << "不限";
        QTest::newRow("one hour") << "1 小时" << 60 << "1 小时";
        QTest::newRow("one minute") << "1 分钟" << 1 << "1 分钟";
        QTest::newRow("thirty minutes") << "30 分钟" << 30 << "30 分钟";
    }

    void autoLockMenuStoresAndShows() {
        QFETCH(QString, entry);
        QFETCH(int, minutes);
        QFETCH(QString, shown);
        // None of the data rows chooses 5, so each choice is a real change from a known start.
        security().setAutoLockMinutes(5);
        QMenu* menu = page->autoLockMenu();
        QCOMPARE(menu->parent(), static_cast<QObject*>(page.get()));
        QStringList entries;
        for (QAction* action : menu->actions())
            entries << action->text();
        QCOMPARE(entries, (QStringList{"1 分钟", "5 分钟", "10 分钟", "30 分钟", "1 小时", "不限（从不）"}));

        page->openAutoLockMenu();
        // It opens on the current value, so arrow keys and Enter start from there.
        QVERIFY(menu->activeAction());
        QCOMPARE(menu->activeAction()->text(), QStringLiteral("5 分钟"));
        // Cannot still be null at the trigger for the rows above, because the comparison of the
        // entries has already shown that each of their texts is in the menu.
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            QCOMPARE(action->isChecked(), action->text() == QStringLiteral("5 分钟"));
            if (action->text() == entry)
                chosen = action;
        }
        chosen->trigger();
        // Triggering an action from code does not close the menu as a click would, so it is closed
        // here.
        menu->close();
        QCOMPARE(security().autoLockMinutes(), minutes);
        QCOMPARE(page->autoLockChoice()->text(), shown);
        // The provider has the new value at once, but the database write finishes later, so this
        // polls. -99 stands for a read without a value; -1 would not do, being the stored form of
        // 不限.
        QTRY_COMPARE(await(DBHelper::getAutoLockMinutes()).value_or(-99), minutes);
        // The check mark must have moved: the chosen entry has it and 5 分钟 has lost it.
        for (QAction* action : menu->actions())
            QCOMPARE(action->isChecked(), action == chosen);
    }

    // None of these values is a menu entry. 90 is one hour and 30 left over, so both parts are
    // shown; 120 leaves 0 minutes and 45 has no full hour, so the empty part is dropped.
    void describesAnyStoredValue_data() {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("90") << 90 << "1 小时 30 分钟";
        QTest::newRow("120") << 120 << "2 小时";
        QTest::newRow("45") << 45 << "45 分钟";
    }

    void describesAnyStoredValue() {
        QFETCH(int, minutes);
        QFETCH(QString, shown);
        security().setAutoLockMinutes(minutes);
        QCOMPARE(page->autoLockChoice()->text(), shown);
        page->openAutoLockMenu();
        // An earlier test may have left an entry checked. With a value outside the menu no entry
        // may keep its mark.
        for (QAction* action : page->autoLockMenu()->actions())
            QVERIFY(!action->isChecked());
        page->autoLockMenu()->close();
    }

    void mailtoSubjectIsPercentEncoded() {
        const QUrl url = UrlMenu::mailtoAddress(QStringLiteral("help@example.com"),
                                                QStringLiteral("密码管理器 - 意见反馈"));
        // Each Chinese character becomes its three UTF-8 bytes, 密 for example %E5%AF%86. Spaces
        // must be %20, since mail programs may show a plus sign in a mailto subject as it is.
        QCOMPARE(url.toString(QUrl::FullyEncoded),
                 QStringLiteral(
                     "mailto:help@example.com?subject=%E5%AF%86%E7%A0%81%E7%AE%A1%E7%90%86%E5%99%A8%20-%20"
                     "%E6%84%8F%E8%A7%81%E5%8F%8D%E9%A6%88"));
        QCOMPARE(url.scheme(), QStringLiteral("mailto"));
        QCOMPARE(url.path(), QStringLiteral("help@example.com"));
    }

    void writingAnEmail_data() {
        QTest::addColumn<bool>("opens");
        // The toasts expected from one click. The test clicks twice and so compares with this list
        // doubled.
        QTest::addColumn<QStringList>("toasts");
        QTest::newRow("mail program") << true << QStringList{};
        QTest::newRow("none registered") << false << QStringList{"无法打开邮件客户端，请手动复制邮箱"};
    }

    void writingAnEmail() {
        QFETCH(bool, opens);
        QFETCH(QStringList, toasts);
        QList<QUrl> asked;
        // The first hook takes the place of opening the address: it records the URL and returns
        // whether that worked. QFAIL in the second leaves only the lambda, but still marks the
        // test as failed.
        UrlOpener::setHooksForTests(
            [&](const QUrl& url) {
                asked << url;
                return opens;
            },
            [](const UrlOpener::Command&) { QFAIL("no command is run for a mail address"); });
        // The button and the row do the same.
        QTest::mouseClick(buttonIn(page.get(), QStringLiteral("发邮件")), Qt::LeftButton);
        SettingsRow* row = page->row(QStringLiteral("反馈邮箱"));
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, row->height() / 2));
        const QUrl expected =
            UrlMenu::mailtoAddress(FeedbackSettings::emailAddress(), QStringLiteral("密码管理器 - 意见反馈"));
        // One request from the button and one from the row, with the same address and subject.
        QCOMPARE(asked, (QList<QUrl>{expected, expected}));
        QCOMPARE(toastTexts(page.get()), opens ? QStringList{} : (toasts + toasts));
        // A failure shows the error form.
        for (IconToast* toast : IconToast::shown(page.get()))
            QVERIFY(toast->isError());
    }

    void copiesAndToasts() {
        QClipboard* clipboard = QGuiApplication::clipboard();
        // Cleared first, so text left by an earlier copy cannot satisfy the check.
        clipboard->clear();
        QTest::mouseClick(buttonIn(page.get(), QStringLiteral("复制")), Qt::LeftButton);
        QCOMPARE(clipboard->text(), FeedbackSettings::emailAddress());
        QCOMPARE(toastTexts(page.get()), QStringList{"反馈邮箱 已复制"});
        IconToast* first = IconToast::shown(page.get()).first();
        QVERIFY(!first->isError());
        QCOMPARE(first->durationMs(), 2000);
        QVERIFY(first->isCountingDown());
        QCOMPARE(first->accessibleName(), QStringLiteral("反馈邮箱 已复制"));

        // The list's button: the number, a second toast on top of the first.
        QTest::mouseClick(buttonIn(page.get(), QStringLiteral("复制群号")), Qt::LeftButton);
        QCOMPARE(clipboard->text(), FeedbackSettings::groupNumber());
        QCOMPARE(toastTexts(page.get()), (QStringList{"反馈邮箱 已复制", "QQ群号 已复制"}));
        // The toasts differ in width, and halving an odd width rounds, so the centres may be one
        // pixel apart. The bottom edges must match exactly.
        const QRect second = IconToast::shown(page.get()).at(1)->geometry();
        QVERIFY(qAbs(second.center().x() - first->geometry().center().x()) <= 1);
        QCOMPARE(second.bottom(), first->geometry().bottom());
        // Ends the first toast by hand in place of waiting out its 2000 ms. Sending the deferred
        // deletions then carries out any pending delete without a return to the event loop, so the
        // pointer must not be used after that.
        first->expire();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(toastTexts(page.get()), QStringList{"QQ群号 已复制"});
        closeDialogs();

        // The pill of the group dialog: the same number, the toast above the dialog.
        clipboard->clear();
        QTest::mouseClick(buttonIn(page.get(), QStringLiteral("扫码入群")), Qt::LeftButton);
        const QList<DialogFrame*> open = DialogFrame::openDialogs(page.get());
        QCOMPARE(open.size(), 1);
        QAbstractButton* pill = open.first()->findChild<QAbstractButton*>(QStringLiteral("groupNumberPill"));
        QCOMPARE(pill->text(), "群号：" + FeedbackSettings::groupNumber());
        QTest::mouseClick(pill, Qt::LeftButton);
        QCOMPARE(clipboard->text(), FeedbackSettings::groupNumber());
        IconToast* toast = IconToast::shown(page.get()).last();
        QCOMPARE(toast->text(), QStringLiteral("QQ群号 已复制"));
        // Qt draws siblings in the order of the parent's child list, later ones on top, so a
        // higher index means that the toast lies over the dialog.
        const QObjectList stacking = page->children();
        QVERIFY(stacking.indexOf(toast) > stacking.indexOf(open.first()));
        // childAt skips widgets that are transparent to the mouse, so at the toast's own centre it
        // must find something else.
        QVERIFY(page->childAt(toast->geometry().center()) != toast); // it lets clicks through
    }

    void guideLinesExactly() {
        QTest::mouseClick(page->row(QStringLiteral("使用说明")), Qt::LeftButton, {}, QPoint(20, 20));
        // value(0) gives null for an empty list where first() would not be allowed, so a dialog
        // that fails to open is reported by the check below.
        DialogFrame* dialog = DialogFrame::openDialogs(page.get()).value(0);
        QVERIFY(dialog);
        QCOMPARE(dialog->card()->width(), 420);
        // The empty strings are lines as well: the gaps between the four groups must be labels
        // named dialogLine, or the lists differ in length.
        const QStringList expected{
            "🔐 安全提示",
            "• 请务必牢记您的主密码，一旦丢失将无法找回。",
            "• 建议定期导出备份数据，以防设备损坏或丢失。",
            "",
            "🚀 快速上手",
            "1. 首次使用请先设置主密码，用于保护所有数据。",
            "2. 点击“+”即可添加账号和密码信息。",
            "3. 可使用密码生成器创建高强度随机密码。",
            "",
            "🧩 实用功能",
            "• 支持 TOTP 动态验证码（如 Google Authenticator）。",
            "• 长按列表项目/分类项目可拖动排序，自定义管理顺序。",
            "• 点击网址图标可快速跳转到对应网站。",
            "• 快速检索：在顶部输入关键词即可快速检索。",
            "",
            "⚙️ 使用建议",
            "• 建议开启自动锁定，提升安全性。",
            "• 避免在公共设备上长时间保持解锁状态。",
        };
        QCOMPARE(lineTexts(dialog), expected);
        for (QLabel* label : dialog->findChildren<QLabel*>(QStringLiteral("dialogLine")))
            QVERIFY(label->alignment() & Qt::AlignLeft);
        QTest::mouseClick(buttonIn(dialog, QStringLiteral("我知道了")), Qt::LeftButton);
        // Checked without waiting, so the dialog has to leave the open list during the click
        // itself.
        QVERIFY(DialogFrame::openDialogs(page.get()).isEmpty());
    }

    void introductionLinesExactly() {
        QTest::mouseClick(page->row(QStringLiteral("软件介绍")), Qt::LeftButton, {}, QPoint(20, 20));
        DialogFrame* dialog = DialogFrame::openDialogs(page.get()).value(0);
        QVERIFY(dialog);
        QStringList all;
        // Takes all labels, not just the dialog lines, because the title and the sentence under it
        // are compared too and must come first in the object tree.
        for (QLabel* label : dialog->findChildren<QLabel*>())
            all << label->text();
        QCOMPARE(all.mid(0, 2), (QStringList{"关于Lockwren", "一款专注隐私与安全的本地密码管理工具"}));
        const QStringList lines = lineTexts(dialog);
        // Five lines are compared word for word. The sixth only has to hold some text, so its
        // wording can change without touching this test.
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines.mid(0, 5),
                 (QStringList{"🔒 本地存储：所有数据仅保存在您的设备中，不上传云端",
                              "🛡 加密保护：采用行业标准加密算法保护您的敏感信息",
                              "🎨 个性主题：支持多种界面风格，自由切换",
                              "⏱ 自动锁定：长时间未操作自动锁定，提升安全性", "版本：v1.0.0"}));
        QVERIFY(!lines.last().isEmpty());
        // A click outside the card closes it.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(DialogFrame::openDialogs(page.get()).isEmpty());
    }
};

// The Q_OBJECT class is defined in a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(TestSettingsPage)
#include "tst_settings_page.moc"
