#pragma once

#include <QString>

class QFileDialog;
class QWidget;

// Every open and save dialog of the program goes through here. An empty result means the user
// cancelled. Tests preset the next answer instead of showing a dialog.
namespace FileDialogs {
// The next dialog returns path (empty = cancelled) without opening.
void setNextFileName(const QString& path);
bool hasNextFileName();

QString openFileName(QWidget* parent, const QString& caption, const QString& filter);
QString saveFileName(QWidget* parent, const QString& caption, const QString& defaultName,
                     const QString& filter);

// Whether the system's own dialog is shown (Windows), else the toolkit's, in the skin's colours
// and the toolkit's Chinese texts.
bool usesNativeDialogs();
// The toolkit's dialog as the two functions above show it where no native one is used: an open
// dialog, or a save dialog when defaultName is given. The caller owns it.
QFileDialog* makeSkinnedDialog(QWidget* parent, const QString& caption, const QString& filter, bool save,
                               const QString& defaultName = {});
} // namespace FileDialogs
