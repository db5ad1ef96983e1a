#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QQueue>
#include <QString>

class QPainter;
class QRectF;

// Site icons of record addresses for the record lists and the detail pane, one entry per host.
// Asking for a host that is not known yet queues its lookup (a few run at a time) and answers
// "none yet"; ready(host) announces the end of each lookup.
class SiteIconCache : public QObject {
    Q_OBJECT
public:
    static constexpr int kConcurrentLookups = 4;

    static SiteIconCache& instance();

    // What an address's icon is kept under: its scheme and host ("http://router.lan"; an address
    // without a scheme gets https); "" when the address has no host. The icon is fetched with that
    // scheme.
    static QString hostOf(const QString& url);

    // The icon of such a host, or a null image (globe) while loading or when there is none.
    QImage icon(const QString& host);
    bool isSettled(const QString& host) const;

Q_SIGNALS:
    void ready(const QString& host);

private:
    void startNext();
    void finish(const QString& host, QImage image);

    struct Entry {
        bool settled = false;
        QImage image;
    };
    QHash<QString, Entry> m_entries;
    QQueue<QString> m_queue;
    int m_running = 0;
};

// The circular site icon, drawn the same way in the list rows and the detail pane.
namespace SiteAvatar {
void paint(QPainter& painter, const QRectF& circle, const QImage& icon, const QColor& globeFill,
           const QColor& globeColor);
}
