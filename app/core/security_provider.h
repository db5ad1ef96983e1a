#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

struct UpdateInfo;

// The observable lock state: whether a master password is set, whether the user interface is
// locked, and after how many idle minutes it locks itself. Also starts the run's one update check.
class SecurityProvider : public QObject {
    Q_OBJECT
public:
    // Creation sets the defaults and starts init() without waiting for it (unless told not to).
    explicit SecurityProvider(QObject* parent = nullptr, bool startInit = true);
    ~SecurityProvider() override;

    static SecurityProvider& instance();

    int autoLockMinutes() const { return m_autoLockMinutes; }
    bool isLocked() const { return m_isLocked; }
    const std::optional<QString>& masterPasswordHash() const { return m_masterPasswordHash; }
    bool hasMasterPassword() const { return m_masterPasswordHash && !m_masterPasswordHash->isEmpty(); }
    bool updateTriggered() const { return m_updateTriggered; }
    QString autoLockDescription() const;

    QCoro::Task<void> init();
    void lock();
    void unlock();
    void resetLockTimer();
    QCoro::Task<bool> checkPassword(QString input);
    QCoro::Task<void> setMasterPassword(QString password);
    void setAutoLockMinutes(int minutes);
    void dispose();

    // Set by the home shell to show the update dialog.
    std::function<void(const UpdateInfo&)> onUpdateAvailable;

    // Seams for tests: how long a "minute" and the update delay last, and the timers themselves.
    void setMinuteLengthMs(int ms) { m_minuteMs = ms; }
    void setUpdateDelayMs(int ms) { m_updateDelayMs = ms; }
    QTimer* lockTimer() { return m_lockTimer.isActive() ? &m_lockTimer : nullptr; }

Q_SIGNALS:
    void changed();

private:
    void _triggerUpdateOnce();

    int m_autoLockMinutes = 5;
    bool m_isLocked = false;
    std::optional<QString> m_masterPasswordHash;
    QTimer m_lockTimer;
    bool m_updateTriggered = false;
    int m_minuteMs = 60 * 1000;
    int m_updateDelayMs = 3000;
};
