/*
 * Keeps one program-wide switch and one handler; intercept() tests the switch first, so a handler
 * set while it is off is kept but not run.
 */
#include "desktop/close_interception.h"

namespace {
bool g_enabled = false;
std::function<void()>& handler() {
    static std::function<void()> h;
    return h;
}
} // namespace

void CloseInterception::setEnabled(bool enabled) {
    g_enabled = enabled;
}
bool CloseInterception::isEnabled() {
    return g_enabled;
}
void CloseInterception::setHandler(std::function<void()> h) {
    handler() = std::move(h);
}

bool CloseInterception::intercept() {
    if (!g_enabled)
        return false;
    // Without a handler the request still counts as intercepted.
    if (handler())
        handler()();
    return true;
}
