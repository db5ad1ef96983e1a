#pragma once

#include <optional>

// Test seam for confirmation dialogs: a preset answer is taken by the next dialog that asks,
// which then decides at once without opening.
namespace NextAnswer {
void set(bool yes);
// The preset answer, once; none when nothing was preset (the dialog then opens).
std::optional<bool> take();
} // namespace NextAnswer
