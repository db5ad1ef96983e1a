/*
 * Checks QR decoding level by level: from a picture file to its text, from pixels to a grey
 * buffer, from that buffer through the Scanwick binding, and at the raw decode_qr export of the
 * built library. Most pictures are made by qrencode and reshaped by Qt or ImageMagick, so the
 * decoder is tested against codes it did not write. An empty result means that no text was found,
 * while failures to read the file or load the library also leave a console line. The library
 * candidates and the loaded library outlive a single test, so cleanup() resets both.
 */
#include "base/lockwren_error.h"
#include "core/new_dll/scanwick.h"
#include "utils/totp.h"

#include "support/await.h"
#include "support/console_capture.h"

#include <QImage>
#include <QImageReader>
#include <QLibrary>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
// A bare secret, not an otpauth address: the decoder must return whatever text the code holds,
// without judging it.
const QString kShortSecret = QStringLiteral("JBFHX9CSUMMI2IFV");
// Start of the console line for a failed decode. The tests compare just this prefix, since the
// reason after it depends on the system.
const QString kDecodeFailed = QStringLiteral("TOTP 二维码解码失败: ");

// The library in the build tree, for the tests that inspect or load it without going through the
// binding's own search.
QString libraryPath() {
    return QStringLiteral(LOCKWREN_BINARY_DIR "/bin/") +
           Platform::sharedLibraryFileName(QStringLiteral("scanwick"));
}

// Runs a tool and fails the test when it does not succeed.
bool run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) {
    QProcess process;
    process.start(program, arguments);
    // A tool that is not installed never starts, which also makes waitForFinished return false.
    // The caller gets false and has to check it, as this function cannot end the test by itself.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning().noquote() << program << arguments << process.readAllStandardError();
        return false;
    }
    // The output is set on success alone; after a failure the caller's array keeps what it had.
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

// A stand-in for decode_qr that records what it was given and answers with a set text.
struct FakeExport {
    // Everything is static because a plain function pointer carries no object. The values stay
    // from one test to the next, so a test sets answers and answer before it decodes.
    static inline QByteArray seen;
    static inline int seenWidth = 0;
    static inline int seenHeight = 0;
    // Room for 63 bytes and the closing zero. qstrcpy does not check the size, so answers must
    // stay short; the longest one here takes 29 bytes with its zero.
    static inline char answer[64] = {};
    static inline bool answers = true;

    static const char* decodeQr(const uint8_t* pixels, int32_t width, int32_t height) {
        // Copies the bytes, since the buffer belongs to the caller. The width is widened before
        // multiplying so that the product is not limited to 32 bits.
        seen = QByteArray(reinterpret_cast<const char*>(pixels), qsizetype(width) * height);
        seenWidth = width;
        seenHeight = height;
        // Null is how the export says that it found no code.
        return answers ? answer : nullptr;
    }
};

// Waits for the asynchronous decode, so tests can compare the result at once.
std::optional<QString> decode(const QString& path) {
    return await(TotpUtil::decodeQr(path));
}
} // namespace

class TestQrDecode : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Forms the path without creating anything; one test relies on this to name a file that does
    // not exist.
    QString file(const QString& name) const { return m_dir.filePath(name); }

    // A QR code made by qrencode, as PNG.
    QString qrPng(const QString& name, const QString& text) {
        // An empty path reports failure. A second call with the same name overwrites the picture,
        // which happens for each row of a data-driven test.
        const QString path = file(name);
        if (!run(QStringLiteral("qrencode"),
                 {QStringLiteral("-s"), QStringLiteral("4"), QStringLiteral("-o"), path, text}))
            return {};
        return path;
    }

    // The same picture in another format, written by Qt (BMP, JPEG, WebP) or ImageMagick (GIF).
    QString converted(const QString& png, const QString& format, const QString& name) {
        // The names passed in have no extension, so the format is given explicitly: as a prefix
        // for ImageMagick, as an argument for Qt.
        const QString path = file(name);
        // Qt reads GIF but does not write it.
        if (format == QLatin1String("gif")) {
            if (!run(QStringLiteral("convert"), {png, QStringLiteral("gif:") + path}))
                return {};
        } else if (!QImage(png).save(path, format.toLatin1().constData())) {
            // save() also fails when Qt has no writer for the format, for example when an image
            // plugin is not installed.
            return {};
        }
        return path;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Runs after each test and each data row, also when a check ended the test early, so a
    // replaced library path cannot leak into the next one. The reset drops the library held so
    // far, and the next decode loads it from the default candidates.
    void cleanup() {
        Scanwick::_setLibraryCandidatesForTests(std::nullopt);
        TotpUtil::_resetZxingForTests();
    }

    void everyImageTypeByContent_data() {
        QTest::addColumn<QString>("format");
        // The file names do not tell the type: the content does.
        QTest::newRow("png") << "png";
        QTest::newRow("bmp") << "bmp";
        QTest::newRow("gif") << "gif";
        QTest::newRow("jpeg") << "jpeg";
        QTest::newRow("webp") << "webp";
    }
    void everyImageTypeByContent() {
        QFETCH(QString, format);
        const QString png = qrPng(QStringLiteral("short.png"), kShortSecret);
        QVERIFY(!png.isEmpty());
        const QString path =
            format == QLatin1String("png") ? png : converted(png, format, QStringLiteral("short-") + format);
        QVERIFY(!path.isEmpty());
        QFile renamed(path);
        const QString misleading = file(QStringLiteral("picture-") + format + QStringLiteral(".txt"));
        // QFile::copy refuses to overwrite, so a leftover of the same name has to go first.
        QFile::remove(misleading);
        QVERIFY(renamed.copy(misleading));
        const QByteArray expectedType = format == QLatin1String("jpeg") ? "jpeg" : format.toLatin1();
        // Confirms the premise before decoding: despite the .txt name, Qt recognises the intended
        // format from the content.
        QCOMPARE(QImageReader::imageFormat(misleading), expectedType);

        // Starts capturing before the decode, since a successful one must print nothing.
        ConsoleCapture console;
        QCOMPARE(decode(misleading), std::optional<QString>(kShortSecret));
        QVERIFY(console.lines().isEmpty());
    }

    void longAddressComesBackWhole() {
        // Percent escapes, separators, a raw space and raw Chinese characters must all come back
        // as written: %E7%A4%BA stays escaped, and 测试 stays unescaped.
        const QString address =
            QStringLiteral("otpauth://totp/%E7%A4%BA%E4%BE%8B:alice@example.com?secret=JBFHX9CSUMMI2IFV"
                           "&issuer=Example%20Co&algorithm=SHA1&digits=6&period=30&label=测试 空格");
        const QString png = qrPng(QStringLiteral("long.png"), address);
        QVERIFY(!png.isEmpty());
        QCOMPARE(decode(png), std::optional<QString>(address));
    }

    void firstFrameOfAnAnimation() {
        const QString first = qrPng(QStringLiteral("frame1.png"), QStringLiteral("FIRSTFRAMEAAAAAA"));
        const QString second = qrPng(QStringLiteral("frame2.png"), QStringLiteral("SECONDFRAMEBBBBB"));
        const QString animation = file(QStringLiteral("animation.gif"));
        // The order of the inputs is the order of the frames. Both texts are 16 capitals, so the
        // frames have the same size and differ in content alone.
        QVERIFY(run(QStringLiteral("convert"), {QStringLiteral("-delay"), QStringLiteral("50"), first, second,
                                                QStringLiteral("gif:") + animation}));
        QCOMPARE(decode(animation), std::optional<QString>(QStringLiteral("FIRSTFRAMEAAAAAA")));
    }

    // Which of the two codes is returned is left open; the test just rules out an empty result and
    // a mixture.
    void twoCodesGiveOneOfThem() {
        const QImage left(qrPng(QStringLiteral("left.png"), QStringLiteral("LEFTCODEAAAAAAAA")));
        const QImage right(qrPng(QStringLiteral("right.png"), QStringLiteral("RIGHTCODEBBBBBBB")));
        // The 40 extra pixels are a white gap that keeps the codes apart. Two pictures 116 wide
        // would make 272, with the right one starting at 156.
        QImage both(left.width() + right.width() + 40, qMax(left.height(), right.height()),
                    QImage::Format_RGB32);
        // A new QImage holds undefined pixels, so the gap and any uneven edge must be painted
        // first.
        both.fill(Qt::white);
        QPainter painter(&both);
        painter.drawImage(0, 0, left);
        painter.drawImage(left.width() + 40, 0, right);
        painter.end();
        const QString path = file(QStringLiteral("both.png"));
        QVERIFY(both.save(path));

        const std::optional<QString> text = decode(path);
        QVERIFY(text.has_value());
        QVERIFY2(*text == QLatin1String("LEFTCODEAAAAAAAA") || *text == QLatin1String("RIGHTCODEBBBBBBB"),
                 qPrintable(*text));
    }

    void oneDimensionalBarcodeGivesNone() {
        const QString path = file(QStringLiteral("code128.png"));
        QVERIFY(run(QStringLiteral("ZXingWriter"), {QStringLiteral("Code128"), kShortSecret, path}));
        // A reader of every format does find it.
        QByteArray found;
        // A control: it proves that the barcode is readable, so the empty result below comes from
        // the limit to QR codes and not from a bad picture.
        QVERIFY(run(QStringLiteral("ZXingReader"), {path}, &found));
        QVERIFY(found.contains("Format:     Code128"));

        ConsoleCapture console;
        QCOMPARE(decode(path), std::nullopt);
        // Finding no QR code is an ordinary result, not a failure, so nothing is printed.
        QVERIFY(console.lines().isEmpty());
    }

    void alphaIsIgnored_data() {
        QTest::addColumn<QRgb>("background");
        QTest::addColumn<bool>("found");
        // Transparent pixels count by the colour they store.
        QTest::newRow("transparent, storing black") << qRgba(0, 0, 0, 0) << false;
        // White stored under full transparency gives grey 255 against the black modules at 0, so
        // the code can be read. With black stored there, both are 0 and no contrast is left.
        QTest::newRow("transparent, storing white") << qRgba(255, 255, 255, 0) << true;
    }
    void alphaIsIgnored() {
        QFETCH(QRgb, background);
        QFETCH(bool, found);
        const QImage code = QImage(qrPng(QStringLiteral("alpha-source.png"), kShortSecret))
                                .convertToFormat(QImage::Format_RGB32);
        // Not the premultiplied format, which would turn each fully transparent pixel into black
        // and make the two rows alike.
        QImage image(code.size(), QImage::Format_ARGB32);
        // Dark pixels become opaque black and the rest take the background under test. 128 splits
        // the range in the middle, which is enough for a picture that is black and white.
        for (int y = 0; y < code.height(); ++y)
            for (int x = 0; x < code.width(); ++x)
                image.setPixel(x, y, qGray(code.pixel(x, y)) < 128 ? qRgba(0, 0, 0, 255) : background);
        const QString path = file(QStringLiteral("alpha.png"));
        QVERIFY(image.save(path));
        // The file really stores the colour under the transparency.
        QCOMPARE(QImage(path).convertToFormat(QImage::Format_ARGB32).pixel(0, 0), background);

        QCOMPARE(decode(path).has_value(), found);
        if (found)
            QCOMPARE(decode(path), std::optional<QString>(kShortSecret));
    }

    void greyIsTheRoundedDownMean() {
        QImage image(4, 1, QImage::Format_ARGB32);
        image.setPixel(0, 0, qRgba(255, 255, 254, 255)); // 764 / 3 = 254.67
        image.setPixel(1, 0, qRgba(200, 100, 0, 0));     // alpha ignored
        // 2 / 3 is 0.67: dropping the fraction gives 0 where rounding would give 1. The
        // half-transparent alpha does not change it.
        image.setPixel(2, 0, qRgba(1, 1, 0, 128));
        image.setPixel(3, 0, qRgba(30, 60, 90, 255));
        // The means are 254, 100, 0 and 60. The length is passed because the third byte is zero
        // and would otherwise end the text early.
        QCOMPARE(TotpUtil::_greyBuffer(image), QByteArray("\xfe\x64\x00\x3c", 4));
    }

    // 16 is one whole step with no rest, 37 is two steps and 5 pixels, 53 is three steps and 5
    // pixels.
    void greyOfWideRowsMatchesTheMeanPerPixel_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("width");
        // Widths around the sixteen pixels handled at once, so whole steps and the rest are both seen.
        QTest::newRow("RGB32, 16 wide") << int(QImage::Format_RGB32) << 16;
        QTest::newRow("RGB32, 37 wide") << int(QImage::Format_RGB32) << 37;
        QTest::newRow("ARGB32, 53 wide") << int(QImage::Format_ARGB32) << 53;
    }
    void greyOfWideRowsMatchesTheMeanPerPixel() {
        QFETCH(int, format);
        QFETCH(int, width);
        QImage image(width, 3, QImage::Format(format));
        QByteArray expected;
        // A fixed seed gives the same colours on every run, so a failure can be repeated.
        quint32 seed = 12345;
        // The unsigned state wraps at 32 bits by design, and the upper half is used because the
        // low bits of such a generator repeat quickly. From 12345 the first state is 3554416254,
        // its upper half 54236, and the low byte of that 220.
        auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < width; ++x) {
                // The extremes first (every channel 255 and 0), then arbitrary colours and alphas.
                const int corner = y * width + x;
                const int r = corner == 0 ? 255 : corner == 1 ? 0 : int(next() & 0xFF);
                const int g = corner == 0 ? 255 : corner == 1 ? 0 : int(next() & 0xFF);
                const int b = corner == 0 ? 255 : corner == 1 ? 0 : int(next() & 0xFF);
                image.setPixel(x, y,
                               qRgba(r, g, b, format == QImage::Format_RGB32 ? 255 : int(next() & 0xFF)));
                // One byte per pixel, row after row without padding: 37 by 3 gives 111 bytes. The
                // largest sum, 765, gives 255, so the mean always fits a byte.
                expected.append(char((r + g + b) / 3));
            }
        }
        QCOMPARE(TotpUtil::_greyBuffer(image), expected);
    }

    void successiveDecodesEachGiveTheirOwnText() {
        const QString first = qrPng(QStringLiteral("one.png"), QStringLiteral("ONEONEONEONEONE2"));
        const QString second = qrPng(QStringLiteral("two.png"), QStringLiteral("TWOTWOTWOTWOTWO3"));
        // Both decodes finish before either result is compared, so a first text that merely
        // pointed into the library's buffer would show up as the second.
        const std::optional<QString> a = decode(first);
        const std::optional<QString> b = decode(second);
        QCOMPARE(a, std::optional<QString>(QStringLiteral("ONEONEONEONEONE2")));
        QCOMPARE(b, std::optional<QString>(QStringLiteral("TWOTWOTWOTWOTWO3")));
    }

    void noImageGivesNoneSilently() {
        // The name claims a picture and the content even holds an otpauth address, but neither may
        // be taken for a QR code.
        const QString path = file(QStringLiteral("notes.png"));
        QFile text(path);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("otpauth://totp/not-a-picture?secret=JBFHX9CSUMMI2IFV\n");
        // Closing writes the buffered text to disk before the decoder opens the file.
        text.close();
        ConsoleCapture console;
        QCOMPARE(decode(path), std::nullopt);
        QVERIFY(console.lines().isEmpty());
    }

    // Unlike a file that is no picture, one that cannot be read is reported, with exactly one
    // line.
    void unreadableFileGivesNoneWithConsoleLine() {
        ConsoleCapture console;
        QCOMPARE(decode(file(QStringLiteral("does-not-exist.png"))), std::nullopt);
        QCOMPARE(console.lines().size(), 1);
        QVERIFY(console.lines().first().startsWith(kDecodeFailed));
    }

    void missingLibraryGivesNoneWithConsoleLine() {
        const QString png = qrPng(QStringLiteral("for-missing.png"), kShortSecret);
        Scanwick::_setLibraryCandidatesForTests(
            Platform::LibraryCandidates{file(QStringLiteral("nowhere/libscanwick.so")),
                                        QStringLiteral("libscanwick_missing_for_tests.so")});
        // An earlier test may have left the real library loaded, and the new candidates would then
        // not be tried.
        TotpUtil::_resetZxingForTests();
        {
            // The inner scope ends the capture before the second decode below.
            ConsoleCapture console;
            QCOMPARE(decode(png), std::nullopt);
            QCOMPARE(console.lines().size(), 1);
            QVERIFY(console.lines().first().startsWith(kDecodeFailed));
            // More than the prefix must be there: the line has to give a reason.
            QVERIFY(console.lines().first().size() > kDecodeFailed.size());
        }
        // A failed load is tried again at the next decode.
        Scanwick::_setLibraryCandidatesForTests(std::nullopt);
        // There is deliberately no reset before this decode, so success shows that the failed load
        // was not remembered.
        QCOMPARE(decode(png), std::optional<QString>(kShortSecret));
    }

    void libraryWithoutTheExportFails() {
        // Any shared library without decode_qr: the ZXing library itself.
        QByteArray lddOutput;
        QVERIFY(run(QStringLiteral("ldd"), {libraryPath()}, &lddOutput));
        QString zxingPath;
        for (const QByteArray& line : lddOutput.split('\n')) {
            // ldd prints "name => path (address)", so splitting at spaces puts the path at index
            // 2. value() gives an empty array for a shorter line, and the check after the loop
            // catches that.
            if (line.contains("libZXing"))
                zxingPath = QString::fromLocal8Bit(line.split(' ').value(2));
        }
        QVERIFY(!zxingPath.isEmpty());
        // Both candidates name the same file. It loads, so the exception has to come from the
        // absent symbol and not from a failed load.
        QVERIFY_THROWS_EXCEPTION(LockwrenError, Scanwick(Platform::LibraryCandidates{zxingPath, zxingPath}));
    }

    void onlyDecodeQrIsExported() {
        QByteArray symbols;
        QVERIFY(run(QStringLiteral("nm"),
                    {QStringLiteral("-D"), QStringLiteral("--defined-only"), libraryPath()}, &symbols));
        QStringList names;
        for (const QByteArray& line : symbols.split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // A defined symbol is printed as address, type and name. Lines with fewer fields, such
            // as the empty last one, are passed over.
            if (fields.size() >= 3)
                names << QString::fromLatin1(fields.at(2));
        }
        // Comparing the whole list fails both when the export is absent and when another symbol
        // becomes visible.
        QCOMPARE(names, QStringList{QStringLiteral("decode_qr")});
    }

    void nativeExportContract() {
        QLibrary library(libraryPath());
        QVERIFY2(library.load(), qPrintable(library.errorString()));
        auto decodeQr = reinterpret_cast<Scanwick::DecodeQrFunction>(library.resolve("decode_qr"));
        QVERIFY(decodeQr);

        // One pixel is enough, because a null pointer, a zero width and a negative height must be
        // turned down before any pixel is read.
        const uint8_t pixel = 255;
        QCOMPARE(decodeQr(nullptr, 10, 10), nullptr);
        QCOMPARE(decodeQr(&pixel, 0, 1), nullptr);
        QCOMPARE(decodeQr(&pixel, 1, -1), nullptr);

        const QImage code = QImage(qrPng(QStringLiteral("native.png"), kShortSecret));
        // Must outlive the call, as the export gets a bare pointer into it.
        const QByteArray grey = TotpUtil::_greyBuffer(code);
        const auto* pixels = reinterpret_cast<const uint8_t*>(grey.constData());
        // The text stays in the library's memory: it is not freed here, and a caller who wants to
        // keep it has to copy it.
        const char* text = decodeQr(pixels, code.width(), code.height());
        QVERIFY(text);
        QCOMPARE(QByteArray(text), kShortSecret.toUtf8());

        // A decode that finds nothing leaves the last text in place.
        const QByteArray blank(64 * 64, char(255));
        QCOMPARE(decodeQr(reinterpret_cast<const uint8_t*>(blank.constData()), 64, 64), nullptr);
        QCOMPARE(QByteArray(text), kShortSecret.toUtf8());
    }

    void bindingPassesTheBufferAndCopiesTheText() {
        const Scanwick scanwick(&FakeExport::decodeQr);
        // The length is explicit because the first byte is zero. Six bytes match the 3 by 2 passed
        // below.
        const QByteArray grey("\x00\x10\x20\x30\x40\x50", 6);
        qstrcpy(FakeExport::answer, "otpauth://totp/\xe6\xb5\x8b?secret=AB");
        FakeExport::answers = true;
        const std::optional<QString> text = scanwick.decode(grey, 3, 2);
        QCOMPARE(FakeExport::seen, grey);
        QCOMPARE(FakeExport::seenWidth, 3);
        QCOMPARE(FakeExport::seenHeight, 2);
        // Overwrites the export's buffer before the text is compared, so the check passes only if
        // the binding made its own copy.
        qstrcpy(FakeExport::answer, "replaced");
        // The three bytes e6 b5 8b are read as UTF-8 and give the single character 测.
        QCOMPARE(text, std::optional<QString>(QStringLiteral("otpauth://totp/测?secret=AB")));

        FakeExport::answers = false;
        QCOMPARE(scanwick.decode(grey, 3, 2), std::nullopt);
    }

    void bindingRejectsInvalidUtf8() {
        const Scanwick scanwick(&FakeExport::decodeQr);
        FakeExport::answers = true;
        // Bytes that never occur in UTF-8, a three-byte character cut off after two, and an
        // overlong form of "/". Each must throw instead of yielding replacement characters.
        for (const char* invalid : {"\xff\xfe", "abc\xe6\xb5", "\xc0\xaf"}) {
            qstrcpy(FakeExport::answer, invalid);
            // Four bytes match 2 by 2, so the exception comes from the text and not from the size
            // check.
            QVERIFY_THROWS_EXCEPTION(LockwrenError, scanwick.decode(QByteArray(4, '\0'), 2, 2));
        }
    }

    void bindingRejectsAWrongBufferSize() {
        Scanwick scanwick;
        // 4 by 4 needs 16 bytes; with 10 the library would read past the end, so the binding
        // throws before calling it.
        QVERIFY_THROWS_EXCEPTION(LockwrenError, scanwick.decode(QByteArray(10, '\0'), 4, 4));
        // The right size filled with white is accepted and finds nothing, which shows that the
        // size alone caused the exception above.
        QCOMPARE(scanwick.decode(QByteArray(16, char(255)), 4, 4), std::nullopt);
    }
};

QTEST_MAIN(TestQrDecode)
#include "tst_qr_decode.moc"
