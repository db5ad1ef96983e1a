#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

// An update offered by the maker's server.
struct UpdateInfo {
    QString version;     // the offered version text
    QString url;         // where the installer is downloaded from
    QString hash;        // the installer's SHA-256 digest, 64 lower-case hexadecimal digits
    QString description; // what is new
};

// The run's update check, the installer download, and its verification and start.
class UpdateService {
public:
    // The program's own version text ("1.0.0"), set by the build.
    static QString currentVersion();
    // The version document's address: LOCKWREN_UPDATE_URL when set, else the built-in default.
    static QUrl endpoint();
    static QString defaultEndpoint();
    // Bounds on what the server can make us read: the version document, and the installer (which
    // is streamed to disk, never held in memory).
    static constexpr qint64 kMaxVersionDocumentBytes = 1024 * 1024;
    static constexpr qint64 kMaxInstallerBytes = qint64(512) * 1024 * 1024;
    static qint64 installerSizeLimit();
    static void setInstallerSizeLimitForTests(qint64 bytes);
    // The whole installer download must end within a grace time plus its size at a floor rate (the
    // size as declared, else the size limit): a server that trickles bytes cannot hold the dialog.
    static constexpr std::chrono::milliseconds kDownloadGrace{60'000};
    static constexpr qint64 kFloorBytesPerSecond = 64 * 1024;
    static std::chrono::milliseconds downloadDeadline(qint64 bytes);
    static void setDownloadPaceForTests(std::chrono::milliseconds grace, qint64 floorBytesPerSecond);

    // <base>/lockwren_new/update: private to the user (created so; refused when someone else owns
    // it or can write to it).
    static QString downloadFolder();
    // <base>/lockwren_new/update/lockwren_new_update.exe
    static QString downloadPath();
    // "/SILENT", "/CLOSEAPPLICATIONS", "/RESTARTAPPLICATIONS"
    static QStringList installerArguments();

    // The offer, or nothing when the server offers this version, answers other than 200, or the check
    // fails (which prints "检查更新异常: " + the error). Never throws.
    static QCoro::Task<std::optional<UpdateInfo>> checkUpdate();
    // Downloads url to downloadPath() and returns that path. onProgress gets received ÷ declared length
    // after each chunk, and is never called when the server declares no length. Throws LockwrenError.
    static QCoro::Task<QString> download(QString url, std::function<void(double)> onProgress = {});
    // Checks the file's SHA-256 against expectedHash (exact text), turns off close interception,
    // starts the installer detached, waits one second and ends the program with exit code 0.
    // Throws LockwrenError on a digest mismatch ("❌ 更新包被篡改！") or when the installer cannot start.
    static QCoro::Task<void> verifyAndInstall(QString filePath, QString expectedHash);

    // Set by the window layer: turns off the interception of the window's close request, so the
    // installer's request to close the program really ends it.
    static void setCloseInterceptionHook(std::function<void()> turnOff);
    // How the program ends after the installer has started (default: leave the event loop with the
    // code). Tests replace it to observe the exit.
    static void setExitHook(std::function<void(int)> exitProgram);

    // Update traffic goes over HTTPS only; plain http is accepted for loopback hosts alone. Every
    // redirect hop is held to the same rule.
    static bool isAllowedAddress(const QUrl& url);
    // The body as text in the charset of contentType: its charset parameter, else UTF-8 for
    // application/json and Latin-1 for anything else.
    static QString _decodeBody(const QByteArray& body, const QString& contentType);
    // The offer in a version document, nothing for this program's own version. Throws LockwrenError
    // for a document that is not a JSON object, lacks "data", or has a required value that is not text.
    static std::optional<UpdateInfo> _parseVersionDocument(const QString& text);
};
