// Starts several master password checks with the highest count a stored hash may carry, then
// quits at once. The program must end without waiting for them; it prints "quitting" first.
#include "utils/main_password_hash.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QString salt = QString::fromLatin1(QByteArray(24, 's').toBase64(QByteArray::Base64UrlEncoding));
    const QString key = QString::fromLatin1(QByteArray(32, 'k').toBase64(QByteArray::Base64UrlEncoding));
    const QString slow = QStringLiteral("pbkdf2$%1$%2$%3").arg(PasswordHash::kMaxStoredIterations).arg(salt, key);
    QList<QCoro::Task<bool>> checks;
    for (int i = 0; i < 4; ++i)
        checks.append(PasswordHash::verifyAsync(QStringLiteral("pw"), slow));
    QTimer::singleShot(0, &app, [] {
        std::printf("quitting\n");
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}
