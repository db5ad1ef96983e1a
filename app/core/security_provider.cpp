#include "core/security_provider.h"

#include "base/console.h"
#include "base/lockwren_error.h"
#include "core/database/db_helper.h"
#include "utils/main_password_hash.h"
#include "utils/shown_error_text.h"

#include <QPointer>

#include <algorithm>
#include <climits>

namespace {
// Stored without waiting; a failed write only means the old time returns at the next start.
QCoro::Task<void> storeAutoLockMinutes(int minutes) {
    try {
        co_await DBHelper::saveAutoLockMinutes(minutes);
    } catch (...) {
    }
}
} // namespace

SecurityProvider::SecurityProvider(QObject* parent, bool startInit) : QObject(parent) {
    m_lockTimer.setSingleShot(true);
    m_updateTimer.setSingleShot(true);
    connect(&m_lockTimer, &QTimer::timeout, this, &SecurityProvider::lock);
    connect(&m_updateTimer, &QTimer::timeout, this, [this] { _runUpdateCheck(); });
    if (startInit)
        init();
}

SecurityProvider::~SecurityProvider() = default;

SecurityProvider& SecurityProvider::instance() {
    static auto* provider = new SecurityProvider();
    return *provider;
}

QString SecurityProvider::describeAutoLock(int minutes) {
    if (minutes == -1)
        return QStringLiteral("不限");
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral(" 分钟");
    const int hours = minutes / 60;
    const int rest = minutes % 60;
    if (rest == 0)
        return QString::number(hours) + QStringLiteral(" 小时");
    return QString::number(hours) + QStringLiteral(" 小时 ") + QString::number(rest) +
           QStringLiteral(" 分钟");
}

QCoro::Task<void> SecurityProvider::init() {
    co_await _loadSettings();
}

QCoro::Task<bool> SecurityProvider::_loadSettings() {
    QPointer<SecurityProvider> self(this);
    bool passwordRead = false;
    std::optional<int> minutes;
    try {
        const std::optional<QString> stored = co_await DBHelper::getMasterPassword();
        if (!self)
            co_return false;
        m_masterPasswordHash = stored;
        m_settingsLoaded = passwordRead = true;
        m_settingsError.clear();
        minutes = co_await DBHelper::getAutoLockMinutes();
    } catch (const std::exception& e) {
        if (!self)
            co_return passwordRead;
        Console::line(QStringLiteral("安全设置加载失败: ") + errorText(e));
        if (!passwordRead)
            m_settingsError = shownErrorText(e);
        // Fail closed while the password is unknown: one may exist, and every page would open the
        // vault without it. Once it is known the lock applies as usual and the time keeps its value;
        // without a password, a lock left by an earlier failed read has nothing to guard any more.
        _setLocked(!passwordRead || hasMasterPassword());
        if (!m_isLocked)
            _triggerUpdateOnce();
        Q_EMIT changed();
        co_return passwordRead;
    }
    if (!self)
        co_return true;
    if (minutes)
        _applyStoredMinutes(*minutes);
    _setLocked(hasMasterPassword());
    if (!m_isLocked)
        _triggerUpdateOnce();
    Q_EMIT changed();
    co_return true;
}

void SecurityProvider::_applyStoredMinutes(int minutes) {
    // 0 or a negative time other than "never" would lock again right after every unlock.
    if (minutes == -1 || minutes > 0) {
        m_autoLockMinutes = minutes;
        return;
    }
    m_autoLockMinutes = kDefaultAutoLockMinutes;
    Console::line(QStringLiteral("自动锁定时间无效，改用 5 分钟: ") + QString::number(minutes));
}

QString SecurityProvider::settingsProblem() const {
    if (m_settingsLoaded)
        return QString();
    if (!m_settingsError.isEmpty())
        return QStringLiteral("无法读取安全设置: ") + m_settingsError;
    return QStringLiteral("安全设置尚未读取，请稍后再试");
}

void SecurityProvider::_setLocked(bool locked) {
    m_isLocked = locked;
    if (locked)
        m_lockTimer.stop(); // no idle timer runs while locked
}

void SecurityProvider::lock() {
    _setLocked(true);
    Q_EMIT changed();
}

void SecurityProvider::unlock() {
    if (!m_settingsLoaded)
        return; // nothing was checked against an unknown password
    _setLocked(false);
    Q_EMIT changed();
    resetLockTimer();
    _triggerUpdateOnce();
}

void SecurityProvider::resetLockTimer() {
    m_lockTimer.stop();
    if (m_autoLockMinutes == -1 || !hasMasterPassword() || m_isLocked)
        return;
    // A stored time beyond what a Qt timer can hold (about 24 days) waits that long instead.
    const qint64 ms = qint64(m_autoLockMinutes) * m_minuteMs;
    m_lockTimer.start(int(std::clamp<qint64>(ms, 0, INT_MAX)));
}

QCoro::Task<bool> SecurityProvider::checkPassword(QString input) {
    QPointer<SecurityProvider> self(this);
    if (!m_settingsLoaded) {
        const bool loaded = co_await _loadSettings();
        if (!self || !loaded)
            co_return false;
    }
    const std::optional<QString> stored = m_masterPasswordHash;
    if (!stored)
        co_return false;
    if (stored->contains(QLatin1Char('$')))
        co_return co_await PasswordHash::verifyAsync(input, *stored);
    // A clear-text value written by an older version.
    if (*stored != input)
        co_return false;
    if (!stored->isEmpty())
        co_await _replaceLegacyValue(input, *stored);
    co_return true;
}

QCoro::Task<void> SecurityProvider::_replaceLegacyValue(QString password, QString legacy) {
    QPointer<SecurityProvider> self(this);
    try {
        const QString hash = co_await PasswordHash::hashAsync(password);
        co_await DBHelper::saveMasterPassword(hash);
        if (self && m_masterPasswordHash == legacy)
            m_masterPasswordHash = hash;
    } catch (const std::exception& e) {
        // The clear-text value stays and still unlocks; the next unlock tries again.
        Console::line(QStringLiteral("主密码升级失败: ") + errorText(e));
    }
}

QCoro::Task<void> SecurityProvider::setMasterPassword(QString password) {
    QPointer<SecurityProvider> self(this);
    if (!m_settingsLoaded)
        throw LockwrenError(settingsProblem());
    const QString hash = co_await PasswordHash::hashAsync(password);
    if (!self)
        co_return;
    // Held in memory only once stored: a hash that is not on disk would guard the vault only until
    // the next start. A failed write leaves the previous state as it was.
    co_await DBHelper::saveMasterPassword(hash);
    if (!self)
        co_return;
    m_masterPasswordHash = hash;
    Q_EMIT changed();
    resetLockTimer();
}

void SecurityProvider::setAutoLockMinutes(int minutes) {
    m_autoLockMinutes = minutes;
    Q_EMIT changed();
    resetLockTimer();
    storeAutoLockMinutes(minutes);
}

void SecurityProvider::dispose() {
    m_lockTimer.stop();
}

void SecurityProvider::_triggerUpdateOnce() {
    if (m_updateTriggered)
        return;
    m_updateTriggered = true;
    m_updateTimer.start(m_updateDelayMs);
}

QCoro::Task<void> SecurityProvider::_runUpdateCheck() {
    QPointer<SecurityProvider> self(this);
    try {
        const UpdateCheck check = m_updateCheck ? m_updateCheck : UpdateCheck(&UpdateService::checkUpdate);
        auto pending = check();
        const std::optional<UpdateInfo> info = co_await std::move(pending);
        if (!self || !info)
            co_return;
        // The hook as it is set now; the home shell installs it after its first frame.
        const auto hook = onUpdateAvailable;
        if (hook)
            hook(*info);
    } catch (const std::exception& e) {
        Console::line(QStringLiteral("检查更新异常: ") + errorText(e));
    } catch (...) {
    }
}
