#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>

// Opening a record's address in the default browser.
class UrlMenu {
public:
    // Trimmed; "" stays ""; a text starting with "http" is kept, any other gets "https://" in front.
    static QString normalize(const QString& text);

    // Opens the address; failures print "打开浏览器异常: " + error and are not shown.
    static QCoro::Task<void> openDefault(QString text);

    // "mailto:" + address + "?subject=" + the subject as UTF-8, percent-encoded with spaces as %20
    // (a "+" would show literally in mail programs).
    static QUrl mailtoAddress(const QString& address, const QString& subject);
    // Hands a mailto address to the registered mail program; false when there is none.
    static bool openMail(const QUrl& mailto);
};
