#pragma once

#include <QString>

// Copies of secrets (passwords, one-time codes, details texts). The content is marked for clipboard
// managers as a password (Windows: kept out of clipboard history and the cloud clipboard; KDE: the
// password-manager hint) and taken off the clipboard after kClearAfterMs, or when the vault locks,
// if the clipboard still holds what was copied here.
namespace SecretClipboard {
inline constexpr int kClearAfterMs = 30000;

void copy(const QString& text);
// Clears the clipboard if it still holds the last secret copied; forgets that secret either way.
void clearIfOurs();
// Whether the clipboard still holds the last secret copied.
bool holdsOurs();
// Whether the delayed clear is still pending (for tests: they call clearIfOurs instead of waiting).
bool isClearScheduled();
} // namespace SecretClipboard
