#pragma once

class DialogFrame;
class QWidget;

// The dialog the lock button shows while no master password is set: "取消" closes it, "去设置"
// closes it and shows the master password page. A click outside closes it too.
namespace NoMasterPasswordDialog {
DialogFrame* open(QWidget* anyWidgetOfWindow);
}
