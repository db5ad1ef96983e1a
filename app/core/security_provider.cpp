// Placeholder: the full lock state (hashing, settings, update trigger) replaces this file.
#include "core/security_provider.h"

SecurityProvider::SecurityProvider(QObject* parent, bool) : QObject(parent) {
    m_lockTimer.setSingleShot(true);
}
SecurityProvider::~SecurityProvider() = default;
SecurityProvider& SecurityProvider::instance() {
    static auto* provider = new SecurityProvider();
    return *provider;
}
QString SecurityProvider::autoLockDescription() const { return {}; }
QCoro::Task<void> SecurityProvider::init() { co_return; }
void SecurityProvider::lock() {
    m_isLocked = true;
    Q_EMIT changed();
}
void SecurityProvider::unlock() {
    m_isLocked = false;
    Q_EMIT changed();
}
void SecurityProvider::resetLockTimer() {}
QCoro::Task<bool> SecurityProvider::checkPassword(QString) { co_return false; }
QCoro::Task<void> SecurityProvider::setMasterPassword(QString) { co_return; }
void SecurityProvider::setAutoLockMinutes(int minutes) { m_autoLockMinutes = minutes; }
void SecurityProvider::dispose() { m_lockTimer.stop(); }
void SecurityProvider::_triggerUpdateOnce() {}
