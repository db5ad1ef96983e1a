#pragma once

#include <QString>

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
} // namespace FileDialogs
