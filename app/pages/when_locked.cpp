/*
 * Checks the lock state at each change notice, so notices that arrive while unlocked do nothing.
 */
#include "pages/when_locked.h"

#include "core/security_provider.h"

void whenLocked(QObject* context, std::function<void()> run) {
    SecurityProvider& security = SecurityProvider::instance();
    QObject::connect(&security, &SecurityProvider::changed, context, [&security, run = std::move(run)] {
        if (security.isLocked())
            run();
    });
}
