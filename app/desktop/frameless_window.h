#pragma once

#include <QPoint>

class QWidget;

// The window operations a frameless window needs, through the platform's own window facilities.
namespace FramelessWindow {
// Starts the system's window move for a press at the current pointer position. False when the
// system offers none; the caller then moves the window itself.
bool startSystemMove(QWidget* window);
void toggleMaximized(QWidget* window);
void minimize(QWidget* window);
// The system close command: goes through the window's close event (see CloseInterception).
void requestClose(QWidget* window);
// Shows a hidden or minimised window in front and gives it the keyboard focus.
void bringToFront(QWidget* window);
// Lets the window be resized from its edges although it has no frame.
void installEdgeResize(QWidget* window, int margin = 5);
} // namespace FramelessWindow
