#include "utils/network.h"

#include <QCoreApplication>
#include <QPointer>

QNetworkAccessManager& Network::sharedManager() {
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}
