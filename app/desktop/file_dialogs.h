#pragma once
// Stand-in until the shared file dialogs land on main (replaced by main's file at merge).
#include <QFileDialog>
#include <QString>
namespace FileDialogs {
inline QString& nextSlot() {
    static QString next;
    return next;
}
inline bool& hasNext() {
    static bool has = false;
    return has;
}
inline void setNextFileName(const QString& path) {
    nextSlot() = path;
    hasNext() = true;
}
inline QString take(const std::function<QString()>& ask) {
    if (hasNext()) {
        hasNext() = false;
        return nextSlot();
    }
    return ask();
}
inline QString openFileName(QWidget* parent, const QString& caption, const QString& filter) {
    return take([&] { return QFileDialog::getOpenFileName(parent, caption, QString(), filter); });
}
inline QString saveFileName(QWidget* parent, const QString& caption, const QString& defaultName,
                            const QString& filter) {
    return take([&] { return QFileDialog::getSaveFileName(parent, caption, defaultName, filter); });
}
} // namespace FileDialogs
