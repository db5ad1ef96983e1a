#pragma once

#include <functional>

// Interception of the main window's close request. While it is on, closing the window raises the
// close event (the tray hides the window) instead of ending the program; start-up switches it on
// and switches it off again when no tray can be installed, and so does the update installer step.
namespace CloseInterception {
void setEnabled(bool enabled);
bool isEnabled();

// What an intercepted close request does; nothing when unset.
void setHandler(std::function<void()> handler);

// Called by the window for each close request: true when it was intercepted (the handler ran and
// the window must stay), false when the window may close.
bool intercept();
} // namespace CloseInterception
