#pragma once

#include "core/update_service.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

// The observable lock state: whether a master password is set, whether the user interface is
// locked, and after how many idle minutes it locks itself. Also starts the run's one update check.
// Lives on the user-interface thread; its timers run there too.
class SecurityProvider : public QObject {
    Q_OBJECT
public:
    using UpdateCheck = std::function<QCoro::Task<std::optional<UpdateInfo>>()>;
    static constexpr int kDefaultAutoLockMinutes = 5;

    // Creation sets the defaults and starts init() without waiting for it (unless told not to).
    explicit SecurityProvider(QObject* parent = nullptr, bool startInit = true);
    ~SecurityProvider() override;

    static SecurityProvider& instance();

    int autoLockMinutes() const { return m_autoLockMinutes; }
    bool isLocked() const { return m_isLocked; }
    const std::optional<QString>& masterPasswordHash() const { return m_masterPasswordHash; }
    bool hasMasterPassword() const { return m_masterPasswordHash && !m_masterPasswordHash->isEmpty(); }
    bool updateTriggered() const { return m_updateTriggered; }
    // False until the stored master password has been read. The state is locked until then, and
    // after a failed read the next checkPassword reads the settings again.
    bool settingsLoaded() const { return m_settingsLoaded; }
    // True while the first read of the settings has neither succeeded nor failed.
    bool settingsPending() const { return !m_settingsLoaded && m_settingsError.isEmpty(); }
    // Why the settings could not be read ("Exception: ..."); empty once they have been read.
    const QString& settingsError() const { return m_settingsError; }
    // What the user is told while the settings are not known: "无法读取安全设置: " + error, or that
    // they are still being read. Empty once they have been read.
    QString settingsProblem() const;
    QString autoLockDescription() const { return describeAutoLock(m_autoLockMinutes); }
    // "不限" for -1, "5 分钟", "1 小时", "1 小时 30 分钟".
    static QString describeAutoLock(int minutes);

    // Reads the stored settings; locks when a master password exists. Never throws.
    QCoro::Task<void> init();
    void lock();
    // Does nothing while the stored master password is not known.
    void unlock();
    // Called on every use of the window (press, drag, wheel, key): the lock moves to a full period
    // after now.
    void resetLockTimer();
    // True when input is the master password. Never throws. A legacy clear-text value is replaced by
    // a hash of the same password after it has matched.
    QCoro::Task<bool> checkPassword(QString input);
    // Hashes and stores a new master password; the hash in memory changes only after the write
    // succeeded, and a failed write reaches the caller with nothing changed. Refused (throws)
    // while the stored one is not known, since it would replace a password nobody was asked for.
    QCoro::Task<void> setMasterPassword(QString password);
    // Applies at once and is stored in the background (a failed write goes unnoticed).
    void setAutoLockMinutes(int minutes);
    void dispose();

    // Set by the home shell to show the update dialog.
    std::function<void(const UpdateInfo&)> onUpdateAvailable;

    // Seams for tests: how long a "minute" and the update delay last, the check that runs, and the
    // timers themselves (null while not running).
    void setMinuteLengthMs(int ms) { m_minuteMs = ms; }
    void setUpdateDelayMs(int ms) { m_updateDelayMs = ms; }
    void setUpdateCheck(UpdateCheck check) { m_updateCheck = std::move(check); }
    QTimer* lockTimer() { return m_lockTimer.isActive() ? &m_lockTimer : nullptr; }
    QTimer* updateTimer() { return m_updateTimer.isActive() ? &m_updateTimer : nullptr; }

Q_SIGNALS:
    void changed();

private:
    // Reads the settings; false when the master password could not be read (the state is then locked).
    QCoro::Task<bool> _loadSettings();
    // Sets the lock flag without notifying.
    void _setLocked(bool locked);
    QCoro::Task<void> _replaceLegacyValue(QString password, QString legacy);
    void _triggerUpdateOnce();
    QCoro::Task<void> _runUpdateCheck();

    // Applies a stored time; values that would lock at once are replaced by the default.
    void _applyStoredMinutes(int minutes);

    int m_autoLockMinutes = kDefaultAutoLockMinutes;
    // Locked until the stored master password is known: one may exist.
    bool m_isLocked = true;
    std::optional<QString> m_masterPasswordHash;
    bool m_settingsLoaded = false;
    QString m_settingsError;
    QTimer m_lockTimer;
    QTimer m_updateTimer;
    bool m_updateTriggered = false;
    int m_minuteMs = 60 * 1000;
    int m_updateDelayMs = 3000;
    UpdateCheck m_updateCheck;
};
