#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

namespace Network {
// One manager for the whole run, owned by the application object.
QNetworkAccessManager& sharedManager();

// Replies are released through the event loop: a coroutine may resume inside one of their signals.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};
using ReplyHandle = std::unique_ptr<QNetworkReply, DeleteLater>;
} // namespace Network
