/*
 * Finds, fetches and starts a newer installer. checkUpdate asks the endpoint for a version
 * document and turns it into an offer; the offer's url is what download takes, and its hash is
 * what verifyAndInstall compares with the file download returned. Both network paths go through
 * get, which holds every redirect hop to isAllowedAddress, and both test for a refused hop after
 * their waits. The size limit, the download pace and the two hooks are process-wide statics behind
 * accessor functions, so a setter affects later reads, not values already taken.
 */
#include "core/update_service.h"

#include "base/console.h"
#include "base/lockwren_error.h"
#include "desktop/detached_process.h"
#include "desktop/platform.h"
#include "desktop/private_files.h"
#include "utils/network.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrlQuery>
#include <QtConcurrent>

#include <chrono>
#include <climits>
#include <memory>

namespace {
// The maker's server is not decided yet; this reserved name can never be answered by anyone else.
const char* const kDefaultEndpoint = "https://update.lockwren.example/api/version";
const char* const kEndpointVariable = "LOCKWREN_UPDATE_URL";
const char* const kDownloadFileName = "lockwren_new_update.exe";
constexpr std::chrono::milliseconds kExitDelay{1000};

// Returns a reference to a function-local static, so setInstallerSizeLimitForTests assigns through
// the same accessor that installerSizeLimit reads. The static is made on first use and starts at
// kMaxInstallerBytes.
qint64& installerLimit() {
    static qint64 limit = UpdateService::kMaxInstallerBytes;
    return limit;
}

struct DownloadPace {
    std::chrono::milliseconds grace = UpdateService::kDownloadGrace;
    qint64 floorBytesPerSecond = UpdateService::kFloorBytesPerSecond;
};

DownloadPace& downloadPace() {
    static DownloadPace pace;
    return pace;
}

// Empty until the window layer sets it, which is why verifyAndInstall tests it before the call.
std::function<void()>& closeInterceptionHook() {
    static std::function<void()> hook;
    return hook;
}

// Unlike the close hook this one has a default, and verifyAndInstall calls it without a test, so
// setExitHook must be given a callable function.
std::function<void(int)>& exitHook() {
    static std::function<void(int)> hook = [](int code) { QCoreApplication::exit(code); };
    return hook;
}

using Network::ReplyHandle;

// Throws before any request is made; get checks only the later hops, so its callers must pass the
// first address through here themselves.
void requireAllowed(const QUrl& url) {
    if (!UpdateService::isAllowedAddress(url))
        throw LockwrenError(QStringLiteral("更新地址必须使用 HTTPS: ") + url.toDisplayString());
}

// A request whose every redirect hop must pass the same address check as the first address. A
// refused hop ends the reply; refusedHop then names it.
struct CheckedReply {
    ReplyHandle reply;
    // Shared with the redirect handler in get, so both sides see the same address even after the
    // struct has been moved. An empty URL means that no hop was refused.
    std::shared_ptr<QUrl> refusedHop = std::make_shared<QUrl>();

    // An aborted reply looks like an ordinary network failure. Calling this before the status or
    // body is judged gives the error that names the refused address instead.
    void throwIfRefused() const {
        if (!refusedHop->isEmpty())
            throw LockwrenError(QStringLiteral("更新地址必须使用 HTTPS: ") + refusedHop->toDisplayString());
    }
};

CheckedReply get(const QUrl& url) {
    QNetworkRequest request = Network::request(url);
    // Under this policy Qt holds each redirect until redirectAllowed is emitted, which gives the
    // handler below its chance to judge the target.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    CheckedReply checked{ReplyHandle(Network::sharedManager().get(request))};
    QNetworkReply* reply = checked.reply.get();
    QObject::connect(reply, &QNetworkReply::redirected, reply,
                     [reply, refused = checked.refusedHop](const QUrl& next) {
                         const QUrl hop = reply->url().resolved(next);
                         if (UpdateService::isAllowedAddress(hop)) {
                             Q_EMIT reply->redirectAllowed();
                             return;
                         }
                         *refused = hop;
                         // The hop is stored before the abort, because aborting finishes the reply
                         // and can wake the code waiting on it, which then looks at refusedHop.
                         reply->abort();
                     });
    return checked;
}

// A missing key yields an undefined value, so absent, null and numeric values all fail the same
// test. An empty string passes.
QString requiredText(const QJsonObject& data, const QString& key) {
    const QJsonValue value = data.value(key);
    if (!value.isString())
        throw LockwrenError(QStringLiteral("\"data\".\"%1\" is missing or not text").arg(key));
    return value.toString();
}

// Carries a failure as a value out of the worker thread; verifyAndInstall turns it into a
// LockwrenError. The digest is empty when error is set, so error has to be looked at first.
struct DigestOutcome {
    QString digest;
    std::optional<QString> error;
};

DigestOutcome sha256Hex(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QString(), file.errorString()};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Hashing from the device reads the file piece by piece, so a large installer is not loaded
    // into memory whole.
    if (!hash.addData(&file))
        return {QString(), file.errorString()};
    return {QString::fromLatin1(hash.result().toHex()), std::nullopt};
}
} // namespace

QString UpdateService::currentVersion() {
    return QStringLiteral(LOCKWREN_VERSION);
}

QString UpdateService::defaultEndpoint() {
    return QString::fromLatin1(kDefaultEndpoint);
}

QUrl UpdateService::endpoint() {
    // A variable that is set but empty counts as unset. The address is not checked here;
    // checkUpdate does that before using it.
    const QString configured = qEnvironmentVariable(kEndpointVariable);
    return QUrl(configured.isEmpty() ? defaultEndpoint() : configured);
}

QString UpdateService::downloadFolder() {
    return QDir::toNativeSeparators(QDir(Platform::appDataFolder()).filePath(QStringLiteral("update")));
}

QString UpdateService::downloadPath() {
    return QDir::toNativeSeparators(QDir(downloadFolder()).filePath(QString::fromLatin1(kDownloadFileName)));
}

qint64 UpdateService::installerSizeLimit() {
    return installerLimit();
}

void UpdateService::setInstallerSizeLimitForTests(qint64 bytes) {
    installerLimit() = bytes;
}

// With the default pace, 64 MiB gives 67108864 * 1000 / 65536 = 1024000 ms, plus the 60000 ms
// grace: 1084 seconds in all.
std::chrono::milliseconds UpdateService::downloadDeadline(qint64 bytes) {
    const DownloadPace& pace = downloadPace();
    // A floor rate of zero or less would divide by zero or give a negative time, so at least one
    // byte per second is assumed.
    const qint64 rate = std::max<qint64>(1, pace.floorBytesPerSecond);
    // A negative size counts as zero, and the upper bound keeps size * 1000 far inside 64 bits.
    const qint64 size = std::clamp<qint64>(bytes, 0, kMaxInstallerBytes);
    return pace.grace + std::chrono::milliseconds(size * 1000 / rate);
}

void UpdateService::setDownloadPaceForTests(std::chrono::milliseconds grace, qint64 floorBytesPerSecond) {
    downloadPace() = DownloadPace{grace, floorBytesPerSecond};
}

QStringList UpdateService::installerArguments() {
    return {QStringLiteral("/SILENT"), QStringLiteral("/CLOSEAPPLICATIONS"),
            QStringLiteral("/RESTARTAPPLICATIONS")};
}

void UpdateService::setCloseInterceptionHook(std::function<void()> turnOff) {
    closeInterceptionHook() = std::move(turnOff);
}

void UpdateService::setExitHook(std::function<void(int)> exitProgram) {
    exitHook() = std::move(exitProgram);
}

bool UpdateService::isAllowedAddress(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    // The whole host is compared, so a longer name that merely begins with "localhost" does not
    // match. QUrl gives an IPv6 host without its brackets, hence the bare "::1".
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("::1") ||
           host == QLatin1String("localhost");
}

QString UpdateService::_decodeBody(const QByteArray& body, const QString& contentType) {
    // For example, application/json; charset="GBK" splits into the media type and one parameter;
    // the loop strips the quotes and leaves GBK. If charset is given more than once, the last one
    // counts.
    const QStringList parts = contentType.split(QLatin1Char(';'));
    const QString mediaType = parts.value(0).trimmed().toLower();
    QString charset;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString parameter = parts.at(i).trimmed();
        const qsizetype equals = parameter.indexOf(QLatin1Char('='));
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != QLatin1String("charset"))
            continue;
        charset = parameter.mid(equals + 1).trimmed();
        if (charset.size() >= 2 && charset.startsWith(QLatin1Char('"')) && charset.endsWith(QLatin1Char('"')))
            charset = charset.mid(1, charset.size() - 2);
    }
    // Also reached for a charset parameter with an empty value. A missing content type gives an
    // empty media type and so Latin-1.
    if (charset.isEmpty())
        charset = mediaType == QLatin1String("application/json") ? QStringLiteral("utf-8")
                                                                 : QStringLiteral("latin1");
    // Any charset the toolkit knows by name (GBK, Shift_JIS, ...); one it does not know is read as
    // Latin-1, which accepts every byte. A byte-order mark is not part of the document.
    QStringDecoder decoder(charset.toLatin1().constData());
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringConverter::Latin1);
    return decoder.decode(body);
}

std::optional<UpdateInfo> UpdateService::_parseVersionDocument(const QString& text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw LockwrenError(QStringLiteral("FormatException: ") + error.errorString());
    if (!document.isObject())
        throw LockwrenError(QStringLiteral("Version document is not a JSON object"));
    const QJsonValue dataValue = document.object().value(QStringLiteral("data"));
    if (!dataValue.isObject())
        throw LockwrenError(QStringLiteral("\"data\" is missing or not an object"));
    const QJsonObject data = dataValue.toObject();

    UpdateInfo info;
    info.version = requiredText(data, QStringLiteral("version"));
    // Versions are compared as text, without any ordering: whatever differs from the running
    // version is an offer. This comes before url and hash are read, so a document for the current
    // version may leave them out.
    if (info.version == currentVersion())
        return std::nullopt;
    info.url = requiredText(data, QStringLiteral("url"));
    info.hash = requiredText(data, QStringLiteral("hash"));
    const QJsonValue description = data.value(QStringLiteral("description"));
    // An absent or null description gets a standard sentence with the version in it, while any
    // other non-text value rejects the whole document.
    if (description.isUndefined() || description.isNull())
        info.description = QStringLiteral("发现新版本 ") + info.version + QStringLiteral("，建议立即更新。");
    else if (description.isString())
        info.description = description.toString();
    else
        throw LockwrenError(QStringLiteral("\"data\".\"description\" is not text"));
    return info;
}

QCoro::Task<std::optional<UpdateInfo>> UpdateService::checkUpdate() {
    try {
        QUrl url = endpoint();
        requireAllowed(url);
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("version"), currentVersion());
        // Replaces any query the configured address already had, so only the version parameter is
        // sent.
        url.setQuery(query);

        const CheckedReply checked = get(url);
        QNetworkReply* reply = checked.reply.get();
        const std::optional<int> status = co_await Network::waitForStatus(reply);
        checked.throwIfRefused();
        // A known status other than 200 means no offer and prints nothing, unlike the failures
        // caught below.
        if (status && *status != 200) {
            reply->abort();
            co_return std::nullopt;
        }
        QByteArray body;
        // A named std::function held in the coroutine frame, so the callback and the body it
        // appends to stay alive while readBody is suspended.
        const std::function<void(const QByteArray&)> collect = [&body](const QByteArray& chunk) {
            body += chunk;
        };
        co_await Network::readBody(reply, kMaxVersionDocumentBytes, collect);
        checked.throwIfRefused();
        const QString contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
        co_return _parseVersionDocument(_decodeBody(body, contentType));
    } catch (const std::exception& e) {
        Console::line(QStringLiteral("检查更新异常: ") + errorText(e));
    } catch (...) {
        Console::line(QStringLiteral("检查更新异常: unknown error"));
    }
    co_return std::nullopt;
}

// Both parameters are taken by value because the coroutine outlives the caller's expression;
// references could dangle after the first suspension.
QCoro::Task<QString> UpdateService::download(QString url, std::function<void(double)> onProgress) {
    const QUrl address(url);
    requireAllowed(address);
    const CheckedReply checked = get(address);
    QNetworkReply* reply = checked.reply.get();

    // The stall timeout only bounds the gaps between bytes; this bounds the whole download. It
    // starts from the size limit and is tightened to the declared length once that is known.
    QElapsedTimer elapsed;
    elapsed.start();
    bool timedOut = false;
    qint64 received = 0;
    QTimer deadline;
    deadline.setSingleShot(true);
    // The flag is set before the abort, so code woken by the abort can tell this deadline from
    // other network errors.
    QObject::connect(&deadline, &QTimer::timeout, reply, [reply, &timedOut] {
        timedOut = true;
        reply->abort();
    });
    // Time already spent is subtracted, so a restart does not grant a fresh allowance: if the
    // headers took 10 seconds and declare 64 MiB, 1074 of the 1084 seconds remain. The timer takes
    // an int, hence the cap; a remainder of zero fires on the next pass of the event loop.
    const auto startDeadline = [&](qint64 bytes) {
        const qint64 left = std::max<qint64>(0, downloadDeadline(bytes).count() - elapsed.elapsed());
        deadline.start(int(std::min<qint64>(left, INT_MAX)));
    };
    const auto throwIfTimedOut = [&](qint64 expectedBytes) {
        if (timedOut)
            throw LockwrenError(
                QStringLiteral("下载超时: 已收到 %1 / %2 字节").arg(received).arg(expectedBytes));
    };
    // Started before the first wait, so a server that never sends headers is bounded too.
    startDeadline(installerSizeLimit());

    const std::optional<int> status = co_await Network::waitForStatus(reply);
    checked.throwIfRefused();
    throwIfTimedOut(installerSizeLimit());
    if (!status) {
        // The error text is final only once the reply has finished, so an unfinished reply is
        // awaited before its text is used.
        if (!reply->isFinished())
            co_await reply;
        throw LockwrenError(reply->errorString());
    }
    if (*status != 200) {
        reply->abort();
        throw LockwrenError(QStringLiteral("下载失败: ") + QString::number(*status));
    }
    const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
    // Zero stands for an undeclared length: it switches progress off, and the deadline based on
    // the size limit stays in force.
    const qint64 expected = declared.isValid() ? declared.toLongLong() : 0;
    if (declared.isValid())
        startDeadline(std::min(expected, installerSizeLimit()));

    // The installer is written, checked and started in a folder only this user can write to, so
    // nobody else can swap it between the check and the start.
    const QString folder = downloadFolder();
    if (!PrivateFiles::makePath(folder))
        throw LockwrenError(QStringLiteral("Cannot create folder ") + folder);
    QString why;
    if (!PrivateFiles::isPrivateFolder(folder, &why))
        throw LockwrenError(QStringLiteral("更新目录不安全 (%1): ").arg(why) + folder);
    const QString target = downloadPath();
    // A file left by an earlier attempt (for example one that failed verification) goes first.
    // Removing a link removes the link, not what it points to.
    if (QFileInfo(target).isSymLink() || QFile::exists(target)) {
        QFile leftover(target);
        if (!leftover.remove())
            throw LockwrenError(leftover.errorString());
    }

    // Streamed to a new file beside the target, then moved over it in one step.
    QTemporaryFile file(target + QStringLiteral(".XXXXXX"));
    if (!file.open())
        throw LockwrenError(file.errorString());
    const std::function<void(const QByteArray&)> write = [&](const QByteArray& chunk) {
        // A short write, such as on a full disk, throws out of readBody and ends the download.
        // Only bytes that were written count towards received.
        if (file.write(chunk) != chunk.size())
            throw LockwrenError(file.errorString());
        received += chunk.size();
        if (expected > 0 && onProgress)
            onProgress(std::min(1.0, double(received) / double(expected)));
    };
    try {
        co_await Network::readBody(reply, installerSizeLimit(), write);
    } catch (const LockwrenError&) {
        // readBody reports the deadline's abort as a plain reply error, so the timeout message is
        // tried first and other errors are rethrown unchanged.
        throwIfTimedOut(declared.isValid() ? expected : installerSizeLimit());
        throw;
    }
    deadline.stop();
    checked.throwIfRefused();
    // Qt sometimes ends a reply whose connection closed early without an error; the declared length
    // tells such a cut body from a complete one.
    if (declared.isValid() && received != expected)
        throw LockwrenError(
            QStringLiteral("Connection closed after %1 of %2 bytes").arg(received).arg(expected));
    // Buffered data is pushed out here so that a late write error is noticed before the file
    // replaces the target.
    if (!file.flush())
        throw LockwrenError(file.errorString());
    file.close();
    QString error;
    if (!PrivateFiles::replaceFile(file.fileName(), target, &error))
        throw LockwrenError(error);
    // Until this point any exception lets the temporary file delete itself, leaving no partial
    // installer. After the move its old name is no longer ours to delete.
    file.setAutoRemove(false);
    co_return target;
}

// The order matters: folder and link checks, then the digest, then the start, with the program
// ended only after all of them succeeded. A throw at any check leaves the program running.
QCoro::Task<void> UpdateService::verifyAndInstall(QString filePath, QString expectedHash) {
    Console::line(QStringLiteral("校验更新包..."));
    // Checked and started only from a folder nobody else can write to.
    QString why;
    const QFileInfo installer(filePath);
    if (!PrivateFiles::isPrivateFolder(installer.absolutePath(), &why))
        throw LockwrenError(QStringLiteral("更新目录不安全 (%1): ").arg(why) + installer.absolutePath());
    if (installer.isSymLink())
        throw LockwrenError(QStringLiteral("更新包是链接: ") + filePath);
    // Capturing lambdas stay out of co_await expressions (GCC 12 destroys such a temporary twice).
    auto job = [filePath] { return sha256Hex(filePath); };
    // The hash is computed on a pool thread, so the event loop keeps running while a large file is
    // read.
    const DigestOutcome digest = co_await QtConcurrent::run(std::move(job));
    if (digest.error)
        throw LockwrenError(*digest.error);
    // Compared character for character against lower-case hex, so the same digest in upper case
    // counts as a mismatch.
    if (digest.digest != expectedHash)
        throw LockwrenError(QStringLiteral("❌ 更新包被篡改！"));

    Console::line(QStringLiteral("启动安装程序: ") + filePath);
    try {
        if (closeInterceptionHook())
            closeInterceptionHook()();
    } catch (...) {
        // The installer can still run; at worst its close request only hides the window.
    }
    DetachedProcess::start(filePath, installerArguments());
    // Reached only when the start did not throw. The wait suspends this coroutine without blocking
    // the event loop.
    co_await QCoro::sleepFor(kExitDelay);
    exitHook()(0);
}
