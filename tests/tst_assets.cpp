/*
 * Loads the shipped image files through AssetFiles::path and checks that they decode and have the
 * expected form; the QR code is also read back with an external program and compared with the
 * address in the settings.
 */
#include "core/feedback_settings.h"
#include "desktop/asset_files.h"

#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

// The images the program ships beside itself (build/bin/assets).
class TestAssets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void logoIsASquareImage() {
        const QImage logo(AssetFiles::path(QStringLiteral("logo.png")));
        QVERIFY(!logo.isNull());
        QCOMPARE(logo.width(), logo.height());
        QVERIFY(logo.width() >= 64);
        QVERIFY(logo.hasAlphaChannel());
    }

    void trayIconHoldsSeveralSizes() {
        QImageReader reader(AssetFiles::path(QStringLiteral("icon.ico")));
        QVERIFY2(reader.canRead(), qPrintable(reader.errorString()));
        QVERIFY(reader.imageCount() >= 4);
        QVERIFY(!QIcon(AssetFiles::path(QStringLiteral("icon.ico"))).isNull());
    }

    void groupQrCodeEncodesTheSetting() {
        const QString path = AssetFiles::path(QStringLiteral("img/qq_group_qr.png"));
        QVERIFY(!QImage(path).isNull());
        const QString reader = QStandardPaths::findExecutable(QStringLiteral("ZXingReader"));
        // Skipping here still leaves the decoding check above in force on machines without the
        // reader.
        if (reader.isEmpty())
            QSKIP("ZXingReader is not installed");
        QProcess process;
        process.start(reader, {path});
        // False as well when the program could not be started.
        QVERIFY(process.waitForFinished(10000));
        const QString output = QString::fromUtf8(process.readAllStandardOutput());
        // The quotes pin both ends, so a code whose text merely contains the address fails.
        QVERIFY2(output.contains(QLatin1Char('"') + FeedbackSettings::groupAddress() + QLatin1Char('"')),
                 qPrintable(output));
    }
};

QTEST_GUILESS_MAIN(TestAssets)
#include "tst_assets.moc"
