#pragma once

#include <QStringList>

#include <functional>

class DialogFrame;
class QWidget;

// The settings page's dialogs. Each opens over the window in the skin current at that moment,
// closes on a click outside, and deletes itself when closed.
namespace SettingsDialogs {
// The content lines of the introduction and the guide; "" stands for a gap.
QStringList introductionLines();
QStringList guideLines();

// "关于Lockwren": what the program is for, its version and a notice.
DialogFrame* openIntroduction(QWidget* anyWidgetOfWindow);
// "使用说明": how to use the program.
DialogFrame* openGuide(QWidget* anyWidgetOfWindow);
// The feedback group: its QR code and number; a click on the number runs copyNumber.
DialogFrame* openGroup(QWidget* anyWidgetOfWindow, std::function<void()> copyNumber);
} // namespace SettingsDialogs
