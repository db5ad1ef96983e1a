// Runs the start-up steps that come before the first window in a process of its own (SQLite is
// bound once per process), then encrypts one field. Console lines go to standard output; the
// probe's own lines start with "probe: ". Tests copy it next to (or away from) a SQLite library.
#include "base/console.h"
#include "base/lockwren_error.h"
#include "core/startup.h"
#include "utils/crypto_util.h"

#include <QCoreApplication>
#include <QTimer>

namespace {
QCoro::Task<void> probe() {
    try {
        co_await Startup::prepareServices();
        Console::line(QStringLiteral("probe: services prepared"));
        try {
            co_await CryptoUtil::encrypt(QStringLiteral("probe"));
            Console::line(QStringLiteral("probe: encrypt ok"));
        } catch (const std::exception& e) {
            Console::line(QStringLiteral("probe: encrypt failed: ") + errorText(e));
        }
    } catch (const std::exception& e) {
        Console::line(QStringLiteral("probe: unexpected error: ") + errorText(e));
    }
    QCoreApplication::exit(0);
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTimer::singleShot(0, &app, [] { probe(); });
    return QCoreApplication::exec();
}
