#pragma once
// TEMPORARY STUB until the shared clipboard lands; deleted before merging main.
#include <QGuiApplication>
#include <QClipboard>
namespace SecretClipboard {
inline void copy(const QString& text) { QGuiApplication::clipboard()->setText(text); }
inline void clearIfOurs() {}
inline bool holdsOurs() { return false; }
inline constexpr int kClearAfterMs = 30000;
} // namespace SecretClipboard
