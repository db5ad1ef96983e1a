#pragma once

#include <QCoroTask>
#include <QString>

// Opening a record's address in the default browser.
class UrlMenu {
public:
    // Trimmed; "" stays ""; a text starting with "http" is kept, any other gets "https://" in front.
    static QString normalize(const QString& text);

    // Opens the address; failures print "打开浏览器异常: " + error and are not shown.
    static QCoro::Task<void> openDefault(QString text);
};
