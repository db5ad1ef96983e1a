/*
 * Puts a secret on the clipboard with marks for clipboard managers, keeps its digest and starts a
 * one-shot timer. When the timer fires or a caller asks, the clipboard is cleared only if its text
 * still gives that digest. Digest and timer are shared by the whole process and belong to the
 * latest copy.
 */
#include "desktop/secret_clipboard.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

namespace {
// Only a digest of the copied text is held, so the secret does not linger in our memory.
QByteArray copiedDigest;

QByteArray digestOf(const QString& text) {
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
}

QTimer& clearTimer() {
    static QTimer* timer = [] {
        // The application owns the timer, so it must exist before the first use here.
        auto* t = new QTimer(QCoreApplication::instance());
        t->setSingleShot(true);
        t->setInterval(SecretClipboard::kClearAfterMs);
        QObject::connect(t, &QTimer::timeout, [] { SecretClipboard::clearIfOurs(); });
        return t;
    }();
    return *timer;
}

// The platform's marks that ask clipboard managers to leave the content alone.
void markAsSecret(QMimeData& data) {
#ifdef Q_OS_WIN
    const QByteArray zero(4, '\0'); // a DWORD 0
    data.setData(QStringLiteral(
                     "application/x-qt-windows-mime;value=\"ExcludeClipboardContentFromMonitorProcessing\""),
                 zero);
    data.setData(QStringLiteral("application/x-qt-windows-mime;value=\"CanIncludeInClipboardHistory\""),
                 zero);
    data.setData(QStringLiteral("application/x-qt-windows-mime;value=\"CanUploadToCloudClipboard\""), zero);
#else
    data.setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
#endif
}
} // namespace

void SecretClipboard::copy(const QString& text) {
    auto* data = new QMimeData;
    data->setText(text);
    markAsSecret(*data);
    // The clipboard takes ownership of data, which must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    copiedDigest = digestOf(text);
    // Starting a running timer begins its interval again, so a second copy gets the full 30
    // seconds.
    clearTimer().start();
}

bool SecretClipboard::holdsOurs() {
    return !copiedDigest.isEmpty() && digestOf(QGuiApplication::clipboard()->text()) == copiedDigest;
}

void SecretClipboard::clearIfOurs() {
    if (holdsOurs())
        QGuiApplication::clipboard()->clear();
    copiedDigest.clear();
    clearTimer().stop();
}

bool SecretClipboard::isClearScheduled() {
    return clearTimer().isActive();
}
