#include "base/lockwren_error.h"
#include "utils/device_key.h"

#include "support/await.h"
#include "support/keychain_entry.h"

#include <QCoroTask>
#include <QTest>

class TestDeviceKey : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void createdOnceThenReused() {
        QVERIFY(!await(DeviceKeyManager::getKey()).has_value());

        const QByteArray first = await(DeviceKeyManager::getOrCreateKey());
        QCOMPARE(first.size(), 32);
        const QString stored = KeychainEntry::read().value_or(QString());
        QCOMPARE(stored.size(), 44);
        QCOMPARE(QByteArray::fromBase64(stored.toLatin1()), first);

        const QByteArray second = await(DeviceKeyManager::getOrCreateKey());
        QCOMPARE(second, first);
        QCOMPARE(KeychainEntry::read(), std::optional<QString>(stored));
    }

    void removedEntryGetsNewKey() {
        const QByteArray old = await(DeviceKeyManager::getOrCreateKey());
        KeychainEntry::remove();
        QVERIFY(!await(DeviceKeyManager::getKey()).has_value());
        const QByteArray fresh = await(DeviceKeyManager::getOrCreateKey());
        QCOMPARE(fresh.size(), 32);
        QVERIFY(fresh != old);
        QCOMPARE(KeychainEntry::read(), std::optional<QString>(QString::fromLatin1(fresh.toBase64())));
    }

    void keysAreRandom() {
        QVERIFY(DeviceKeyManager::_generateRandomBytes() != DeviceKeyManager::_generateRandomBytes());
    }

    void invalidBase64FailsAndIsKept() {
        KeychainEntry::write(QStringLiteral("not*base64!"));
        QVERIFY_THROWS_EXCEPTION(LockwrenError, await(DeviceKeyManager::getKey()));
        QVERIFY_THROWS_EXCEPTION(LockwrenError, await(DeviceKeyManager::getOrCreateKey()));
        QCOMPARE(KeychainEntry::read(), std::optional<QString>(QStringLiteral("not*base64!")));
    }
};

QTEST_GUILESS_MAIN(TestDeviceKey)
#include "tst_device_key.moc"
