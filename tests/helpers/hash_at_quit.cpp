// Starts several master password checks with the highest count a stored hash may carry, then
// quits at once. Quitting calls the checks off, so the program ends without waiting for them; it
// prints "quitting" first.
#include "utils/main_password_hash.h"

#include <QCoreApplication>
#include <QTimer>

#include <vector>

#include <cstdio>

namespace {
QCoro::Task<void> check(QString stored, int* finished) {
    const QString password = QStringLiteral("pw");
    auto pending = PasswordHash::verifyAsync(password, stored);
    co_await std::move(pending);
    ++*finished;
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QString salt = QString::fromLatin1(QByteArray(24, 's').toBase64(QByteArray::Base64UrlEncoding));
    const QString key = QString::fromLatin1(QByteArray(32, 'k').toBase64(QByteArray::Base64UrlEncoding));
    const QString slow =
        QStringLiteral("pbkdf2$%1$%2$%3").arg(PasswordHash::kMaxStoredIterations).arg(salt, key);
    int finished = 0;
    std::vector<QCoro::Task<void>> checks;
    for (int i = 0; i < 4; ++i)
        checks.push_back(check(slow, &finished));
    QTimer::singleShot(0, &app, [] {
        std::printf("quitting\n");
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    const int code = QCoreApplication::exec();
    // The called-off checks hand back their results; nothing is left running behind main.
    while (finished < int(checks.size()))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return code;
}
