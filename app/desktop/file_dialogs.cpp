#include "desktop/file_dialogs.h"

#include <QFileDialog>

#include <optional>

namespace {
std::optional<QString> nextName;

std::optional<QString> takeNext() {
    std::optional<QString> name = nextName;
    nextName.reset();
    return name;
}
} // namespace

void FileDialogs::setNextFileName(const QString& path) {
    nextName = path;
}

bool FileDialogs::hasNextFileName() {
    return nextName.has_value();
}

QString FileDialogs::openFileName(QWidget* parent, const QString& caption, const QString& filter) {
    if (std::optional<QString> preset = takeNext())
        return *preset;
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

QString FileDialogs::saveFileName(QWidget* parent, const QString& caption, const QString& defaultName,
                                  const QString& filter) {
    if (std::optional<QString> preset = takeNext())
        return *preset;
    return QFileDialog::getSaveFileName(parent, caption, defaultName, filter);
}
