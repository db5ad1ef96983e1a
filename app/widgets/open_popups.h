#pragma once

class QWidget;

namespace OpenPopups {
// Closes what would otherwise stay above a cover laid over window: its pop-up menus and drop-down
// lists, tooltips, and the file and message dialogs opened from it (as if cancelled).
void closeAll(QWidget* window);
} // namespace OpenPopups
