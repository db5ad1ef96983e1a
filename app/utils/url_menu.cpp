/*
 * Turns a text into a web address and hands it to the system's opener, trying a second opener when
 * the first reports false. Mail links take a shorter path: they are built here, checked for
 * validity and given to the system opener alone.
 */
#include "utils/url_menu.h"

#include "base/console.h"
#include "base/lockwren_error.h"
#include "desktop/url_opener.h"

#include <QUrl>

QString UrlMenu::normalize(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1String("http")))
        return trimmed;
    return QStringLiteral("https://") + trimmed;
}

QCoro::Task<void> UrlMenu::openDefault(QString text) {
    const QString address = normalize(text);
    if (address.isEmpty())
        co_return;
    const QUrl url(address);
    if (!url.isValid())
        co_return;
    // The caller sees no exception from either opener: both handlers end in a console line, the
    // second for what is not a std::exception.
    try {
        if (UrlOpener::openWithSystem(url))
            co_return;
        co_await UrlOpener::openWithFallback(url.toString(QUrl::FullyEncoded));
    } catch (const std::exception& e) {
        Console::line(QStringLiteral("打开浏览器异常: ") + errorText(e));
    } catch (...) {
        Console::line(QStringLiteral("打开浏览器异常: unknown error"));
    }
}

QUrl UrlMenu::mailtoAddress(const QString& address, const QString& subject) {
    const QByteArray text =
        "mailto:" + QUrl::toPercentEncoding(address, "@") + "?subject=" + QUrl::toPercentEncoding(subject);
    return QUrl::fromEncoded(text, QUrl::StrictMode);
}

bool UrlMenu::openMail(const QUrl& mailto) {
    return mailto.isValid() && UrlOpener::openWithSystem(mailto);
}
