#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class LockScreenPage;
class MelodriftLeftMenu;
class MelodriftTopBar;
class QStackedWidget;
struct UpdateInfo;

// The main window and the home shell in it: the top bar across the full width, the left menu
// below it and the page stack beside the menu, showing the page whose index the category state
// holds. While the lock state is locked a fresh lock screen covers all of it.
class HomePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageCount = 13;
    enum Page {
        AllRecords = 0,
        Categories = 1,
        Generator = 2,
        Tools = 3,
        LikedRecords = 4,
        RecentRecords = 5,
        Calculator = 6,
        Skins = 7,
        Settings = 8,
        Login = 9,
        Profile = 10,
        MasterPassword = 11,
        Health = 12,
    };

    explicit HomePage(QWidget* parent = nullptr);

    MelodriftTopBar* topBar() const { return m_topBar; }
    MelodriftLeftMenu* leftMenu() const { return m_leftMenu; }
    QStackedWidget* pageStack() const { return m_stack; }
    QWidget* page(int index) const;
    // Switches to the list of all records and selects the record there.
    QCoro::Task<void> showRecord(QString id);
    // The lock screen while locked, else nullptr.
    LockScreenPage* lockScreen() const;
    bool hasDrawnFirstFrame() const { return m_firstFrameDrawn; }

    // The top bar's lock button: lock at once with a master password, else offer to set one.
    void onLockPressed();
    // The update-offer hook: opens the update dialog, which outside clicks do not close.
    void offerUpdate(const UpdateInfo& info);

Q_SIGNALS:
    // Once, after the first frame has been drawn.
    void firstFrameDrawn();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildPages();
    void syncPage();
    void syncLock();
    void afterFirstFrame();

    QWidget* m_content;
    MelodriftTopBar* m_topBar;
    MelodriftLeftMenu* m_leftMenu;
    QStackedWidget* m_stack;
    QPointer<LockScreenPage> m_lockScreen;
    bool m_firstFrameDrawn = false;
};
