#include "core/update_service.h"

#include "desktop/detached_process.h"
#include "desktop/platform.h"
#include "utils/console.h"
#include "utils/lockwren_error.h"
#include "utils/network.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QStringDecoder>
#include <QUrlQuery>
#include <QtConcurrent>

#include <chrono>
#include <memory>

namespace {
// The maker's server is not decided yet; this reserved name can never be answered by anyone else.
const char* const kDefaultEndpoint = "https://update.lockwren.example/api/version";
const char* const kEndpointVariable = "LOCKWREN_UPDATE_URL";
const char* const kDownloadFileName = "lockwren_new_update.exe";
constexpr std::chrono::milliseconds kExitDelay{1000};

std::function<void()>& closeInterceptionHook() {
    static std::function<void()> hook;
    return hook;
}

std::function<void(int)>& exitHook() {
    static std::function<void(int)> hook = [](int code) { QCoreApplication::exit(code); };
    return hook;
}

using Network::ReplyHandle;

void requireAllowed(const QUrl& url) {
    if (!UpdateService::isAllowedAddress(url))
        throw LockwrenError(QStringLiteral("更新地址必须使用 HTTPS: ") + url.toDisplayString());
}

ReplyHandle get(const QUrl& url) {
    QNetworkRequest request(url);
    // Follow redirects, but never from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return ReplyHandle(Network::sharedManager().get(request));
}

std::optional<int> statusOf(QNetworkReply* reply) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return std::nullopt;
    return status.toInt();
}

QString requiredText(const QJsonObject& data, const QString& key) {
    const QJsonValue value = data.value(key);
    if (!value.isString())
        throw LockwrenError(QStringLiteral("\"data\".\"%1\" is missing or not text").arg(key));
    return value.toString();
}

struct DigestOutcome {
    QString digest;
    std::optional<QString> error;
};

DigestOutcome sha256Hex(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QString(), file.errorString()};
    QCryptographicHash hash(QCryptographicHash::Sha256);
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
    const QString configured = qEnvironmentVariable(kEndpointVariable);
    return QUrl(configured.isEmpty() ? defaultEndpoint() : configured);
}

QString UpdateService::downloadPath() {
    return QDir::toNativeSeparators(
        QDir(Platform::appDataFolder()).filePath(QString::fromLatin1(kDownloadFileName)));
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
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("::1") ||
           host == QLatin1String("localhost");
}

QString UpdateService::_decodeBody(const QByteArray& body, const QString& contentType) {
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
    if (charset.isEmpty())
        charset = mediaType == QLatin1String("application/json") ? QStringLiteral("utf-8")
                                                                 : QStringLiteral("latin1");
    // A charset this program does not know is read as Latin-1, which accepts every byte.
    const auto encoding = QStringConverter::encodingForName(charset.toLatin1().constData());
    QStringDecoder decoder(encoding.value_or(QStringConverter::Latin1));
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
    if (info.version == currentVersion())
        return std::nullopt;
    info.url = requiredText(data, QStringLiteral("url"));
    info.hash = requiredText(data, QStringLiteral("hash"));
    const QJsonValue description = data.value(QStringLiteral("description"));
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
        url.setQuery(query);

        ReplyHandle reply = get(url);
        co_await reply.get();
        const std::optional<int> status = statusOf(reply.get());
        if (status && *status != 200)
            co_return std::nullopt;
        if (reply->error() != QNetworkReply::NoError)
            throw LockwrenError(reply->errorString());
        const QString contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
        co_return _parseVersionDocument(_decodeBody(reply->readAll(), contentType));
    } catch (const std::exception& e) {
        Console::line(QStringLiteral("检查更新异常: ") + errorText(e));
    } catch (...) {
        Console::line(QStringLiteral("检查更新异常: unknown error"));
    }
    co_return std::nullopt;
}

QCoro::Task<QString> UpdateService::download(QString url, std::function<void(double)> onProgress) {
    const QUrl address(url);
    requireAllowed(address);
    ReplyHandle reply = get(address);
    auto stream = qCoro(reply.get());

    // The status is known once the first body bytes are there, or when the reply has ended.
    while (!reply->isFinished() && reply->bytesAvailable() == 0)
        co_await stream.waitForReadyRead(std::chrono::milliseconds(-1));
    const std::optional<int> status = statusOf(reply.get());
    if (!status) {
        if (!reply->isFinished())
            co_await reply.get();
        throw LockwrenError(reply->errorString());
    }
    if (*status != 200) {
        reply->abort();
        throw LockwrenError(QStringLiteral("下载失败: ") + QString::number(*status));
    }
    const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
    const qint64 expected = declared.isValid() ? declared.toLongLong() : 0;

    const QString folder = Platform::appDataFolder();
    if (!QDir().mkpath(folder))
        throw LockwrenError(QStringLiteral("Cannot create folder ") + folder);
    const QString target = downloadPath();
    // A file left by an earlier attempt (for example one that failed verification) goes first.
    if (QFile::exists(target)) {
        QFile leftover(target);
        if (!leftover.remove())
            throw LockwrenError(leftover.errorString());
    }

    QByteArray buffer;
    qint64 received = 0;
    for (;;) {
        if (reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->readAll();
            buffer += chunk;
            received += chunk.size();
            if (expected > 0 && onProgress)
                onProgress(std::min(1.0, double(received) / double(expected)));
            continue;
        }
        if (reply->isFinished())
            break;
        co_await stream.waitForReadyRead(std::chrono::milliseconds(-1));
    }
    if (reply->error() != QNetworkReply::NoError)
        throw LockwrenError(reply->errorString());
    // Qt sometimes ends a reply whose connection closed early without an error; the declared length
    // tells such a cut body from a complete one.
    if (declared.isValid() && received != expected)
        throw LockwrenError(
            QStringLiteral("Connection closed after %1 of %2 bytes").arg(received).arg(expected));
    reply.reset();

    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(buffer) != buffer.size() || !file.commit())
        throw LockwrenError(file.errorString());
    co_return target;
}

QCoro::Task<void> UpdateService::verifyAndInstall(QString filePath, QString expectedHash) {
    Console::line(QStringLiteral("校验更新包..."));
    // Capturing lambdas stay out of co_await expressions (GCC 12 destroys such a temporary twice).
    auto job = [filePath] { return sha256Hex(filePath); };
    const DigestOutcome digest = co_await QtConcurrent::run(std::move(job));
    if (digest.error)
        throw LockwrenError(*digest.error);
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
    co_await QCoro::sleepFor(kExitDelay);
    exitHook()(0);
}
