#include "utils/device_key.h"
#include "utils/lockwren_error.h"

#include "support/await.h"

#include <QCoroTask>
#include <QTest>
#include <qt6keychain/keychain.h>

namespace {
// Writes a raw value into the key's entry, as another program (or damage) could.
void writeRawEntry(const QString& value) {
    QKeychain::WritePasswordJob job(DeviceKeyManager::kService);
    job.setAutoDelete(false);
    job.setKey(DeviceKeyManager::kEntry);
    job.setTextData(value);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    QMetaObject::invokeMethod(&job, &QKeychain::Job::start, Qt::QueuedConnection);
    loop.exec();
    QCOMPARE(job.error(), QKeychain::NoError);
}

QString readRawEntry() {
    QKeychain::ReadPasswordJob job(DeviceKeyManager::kService);
    job.setAutoDelete(false);
    job.setKey(DeviceKeyManager::kEntry);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    QMetaObject::invokeMethod(&job, &QKeychain::Job::start, Qt::QueuedConnection);
    loop.exec();
    return job.error() == QKeychain::NoError ? job.textData() : QString();
}
} // namespace

class TestDeviceKey : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void createdOnceThenReused() {
        QVERIFY(!await(DeviceKeyManager::getKey()).has_value());

        const QByteArray first = await(DeviceKeyManager::getOrCreateKey());
        QCOMPARE(first.size(), 32);
        const QString stored = readRawEntry();
        QCOMPARE(stored.size(), 44);
        QCOMPARE(QByteArray::fromBase64(stored.toLatin1()), first);

        const QByteArray second = await(DeviceKeyManager::getOrCreateKey());
        QCOMPARE(second, first);
        QCOMPARE(readRawEntry(), stored);
    }

    void keysAreRandom() {
        QVERIFY(DeviceKeyManager::_generateRandomBytes() != DeviceKeyManager::_generateRandomBytes());
    }

    void invalidBase64FailsAndIsKept() {
        writeRawEntry(QStringLiteral("not*base64!"));
        QVERIFY_THROWS_EXCEPTION(LockwrenError, await(DeviceKeyManager::getKey()));
        QVERIFY_THROWS_EXCEPTION(LockwrenError, await(DeviceKeyManager::getOrCreateKey()));
        QCOMPARE(readRawEntry(), QStringLiteral("not*base64!"));
    }
};

QTEST_GUILESS_MAIN(TestDeviceKey)
#include "tst_device_key.moc"
