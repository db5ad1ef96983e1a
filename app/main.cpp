#include "core/startup.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {
QCoro::Task<void> start(QPointer<QWidget>* window) {
    co_await Startup::prepareServices();
    auto* w = new QWidget();
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowTitle(QStringLiteral("Lockwren"));
    w->setMinimumSize(1000, 700);
    w->resize(1000, 700);
    if (const QScreen* screen = w->screen())
        w->move(screen->availableGeometry().center() - w->rect().center());
    w->show();
    *window = w;
}
} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lockwren"));
    QPointer<QWidget> window;
    QTimer::singleShot(0, &app, [&window] { start(&window); });
    return QApplication::exec();
}
