/*
 * Answers each request for a file name from the first source that applies: a preset name, the
 * system's dialog, or a skinned toolkit dialog run until it closes. The preset is shared by open
 * and save requests, and whichever comes first uses it up.
 */
#include "desktop/file_dialogs.h"

#include "skin/skin_look.h"
#include "skin/skin_palette.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QPointer>

#include <optional>

namespace {
// Unset means that a dialog is shown; set but empty stands for a cancelled one.
std::optional<QString> nextName;

std::optional<QString> takeNext() {
    std::optional<QString> name = nextName;
    nextName.reset();
    return name;
}

QString runSkinned(QWidget* parent, const QString& caption, const QString& filter, bool save,
                   const QString& defaultName) {
    // The pointer turns null when the dialog is destroyed during exec(), which keeps handling
    // events while it waits.
    QPointer<QFileDialog> dialog = FileDialogs::makeSkinnedDialog(parent, caption, filter, save, defaultName);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    // The parent may have gone while the dialog was open, and the dialog with it.
    if (!dialog)
        return {};
    // value(0) gives an empty string when nothing is selected. The name is read before the dialog
    // is deleted.
    const QString chosen = accepted ? dialog->selectedFiles().value(0) : QString();
    delete dialog.data();
    return chosen;
}
} // namespace

void FileDialogs::setNextFileName(const QString& path) {
    nextName = path;
}

bool FileDialogs::hasNextFileName() {
    return nextName.has_value();
}

bool FileDialogs::usesNativeDialogs() {
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

QFileDialog* FileDialogs::makeSkinnedDialog(QWidget* parent, const QString& caption, const QString& filter,
                                            bool save, const QString& defaultName) {
    auto* dialog = new QFileDialog(parent, caption, QString(), filter);
    // The item views recoloured below belong to the toolkit's dialog, so the native one is ruled
    // out first.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving accepts a name that does not exist yet; opening needs an existing file.
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (save && !defaultName.isEmpty())
        dialog->selectFile(defaultName);
    const QPalette palette = skinWindowPalette();
    dialog->setPalette(palette);
    // The file lists keep a highlight of their own unless told.
    for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>())
        view->setPalette(palette);
    dialog->setStyleSheet(currentLook().scrollBarSheet());
    return dialog;
}

QString FileDialogs::openFileName(QWidget* parent, const QString& caption, const QString& filter) {
    // Tests whether a preset is there, not its text, so an empty one is returned as well.
    if (std::optional<QString> preset = takeNext())
        return *preset;
    if (usesNativeDialogs())
        return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
    return runSkinned(parent, caption, filter, false, {});
}

QString FileDialogs::saveFileName(QWidget* parent, const QString& caption, const QString& defaultName,
                                  const QString& filter) {
    if (std::optional<QString> preset = takeNext())
        return *preset;
    // The third argument is a starting path; a file name in it is preselected.
    if (usesNativeDialogs())
        return QFileDialog::getSaveFileName(parent, caption, defaultName, filter);
    return runSkinned(parent, caption, filter, true, defaultName);
}
