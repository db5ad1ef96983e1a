// Copies of secrets: marked for clipboard managers and taken off the clipboard only while ours.
#include "desktop/secret_clipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>

class TestSecretClipboard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void copyMarksAndSchedulesClear() {
        SecretClipboard::copy(QStringLiteral("s3cret"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("s3cret"));
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data);
#ifndef Q_OS_WIN
        // The hint is the format by which clipboard managers on Linux desktops recognise a secret.
        // It is not checked on Windows.
        QCOMPARE(data->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
#endif
        QVERIFY(SecretClipboard::holdsOurs());
        QVERIFY(SecretClipboard::isClearScheduled());
        // Clears at once instead of waiting for the schedule, and the pending clear has to go with
        // it.
        SecretClipboard::clearIfOurs();
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
        QVERIFY(!SecretClipboard::isClearScheduled());
    }

    // Something the user copied since is left alone.
    void laterCopyIsKept() {
        SecretClipboard::copy(QStringLiteral("s3cret"));
        // Setting other text replaces the data that marked the clipboard as ours, so clearIfOurs()
        // has nothing to take away and "mine" stays.
        QGuiApplication::clipboard()->setText(QStringLiteral("mine"));
        QVERIFY(!SecretClipboard::holdsOurs());
        SecretClipboard::clearIfOurs();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("mine"));
    }
};

QTEST_MAIN(TestSecretClipboard)
#include "tst_secret_clipboard.moc"
