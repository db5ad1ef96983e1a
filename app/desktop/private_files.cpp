#include "desktop/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <memory>
#else
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
#ifdef Q_OS_WIN
struct LocalDeleter {
    void operator()(void* p) const { LocalFree(p); }
};

// The user's SID as text ("S-1-5-21-..."), empty when the token cannot be read.
QString currentUserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return QString();
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    QByteArray buffer(int(size), '\0');
    QString text;
    if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        LPWSTR sid = nullptr;
        if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
            text = QString::fromWCharArray(sid);
            LocalFree(sid);
        }
    }
    CloseHandle(token);
    return text;
}

// Full control for the user, SYSTEM and Administrators, inherited by everything inside, and
// nothing inherited from the parent.
std::unique_ptr<void, LocalDeleter> privateDescriptor() {
    const QString user = currentUserSid();
    if (user.isEmpty())
        return nullptr;
    const QString sddl = QStringLiteral("D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;%1)").arg(user);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(reinterpret_cast<LPCWSTR>(sddl.utf16()),
                                                              SDDL_REVISION_1, &descriptor, nullptr))
        return nullptr;
    return std::unique_ptr<void, LocalDeleter>(descriptor);
}

std::wstring nativePath(const QString& path) {
    return QDir::toNativeSeparators(QDir::cleanPath(path)).toStdWString();
}

bool makeOneFolder(const QString& folder) {
    auto descriptor = privateDescriptor();
    if (!descriptor)
        return false;
    SECURITY_ATTRIBUTES attributes{DWORD(sizeof(SECURITY_ATTRIBUTES)), descriptor.get(), FALSE};
    return CreateDirectoryW(nativePath(folder).c_str(), &attributes) ||
           GetLastError() == ERROR_ALREADY_EXISTS;
}

bool sidIsOneOf(PSID sid, const QString& userSid) {
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text))
        return false;
    const QString value = QString::fromWCharArray(text);
    LocalFree(text);
    return value == userSid || value == QLatin1String("S-1-5-18") || value == QLatin1String("S-1-5-32-544");
}
#else
bool makeOneFolder(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    return ::mkdir(path.constData(), 0700) == 0 || errno == EEXIST;
}
#endif
} // namespace

bool PrivateFiles::makePath(const QString& folder) {
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    if (QFileInfo(clean).isDir())
        return true;
    // The missing folders from the top down; the ones that exist are not touched.
    QStringList missing;
    for (QString at = clean; !QFileInfo::exists(at); at = QFileInfo(at).path()) {
        missing.prepend(at);
        if (QFileInfo(at).path() == at)
            break;
    }
    for (const QString& one : missing) {
        if (!makeOneFolder(one))
            return false;
    }
    return QFileInfo(clean).isDir();
}

bool PrivateFiles::createFileIfMissing(const QString& path) {
#ifdef Q_OS_WIN
    auto descriptor = privateDescriptor();
    if (!descriptor)
        return false;
    SECURITY_ATTRIBUTES attributes{DWORD(sizeof(SECURITY_ATTRIBUTES)), descriptor.get(), FALSE};
    HANDLE file = CreateFileW(nativePath(path).c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_EXISTS;
    CloseHandle(file);
    return true;
#else
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno == EEXIST;
    ::close(fd);
    return true;
#endif
}

bool PrivateFiles::isPrivateFolder(const QString& folder, QString* reason) {
    auto refuse = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
#ifdef Q_OS_WIN
    const std::wstring path = nativePath(folder);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return refuse(QStringLiteral("not a folder"));
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return refuse(QStringLiteral("a link"));
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr, &dacl,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return refuse(QStringLiteral("access list unreadable"));
    const std::unique_ptr<void, LocalDeleter> held(descriptor);
    const QString user = currentUserSid();
    if (user.isEmpty() || !owner || !sidIsOneOf(owner, user))
        return refuse(QStringLiteral("owned by someone else"));
    if (!dacl)
        return refuse(QStringLiteral("open to everyone"));
    constexpr DWORD kWriting = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                               FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                               GENERIC_ALL;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace))
            return refuse(QStringLiteral("access list unreadable"));
        const auto* header = static_cast<ACE_HEADER*>(ace);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        if ((allowed->Mask & kWriting) && !sidIsOneOf(PSID(&allowed->SidStart), user))
            return refuse(QStringLiteral("others can write to it"));
    }
    return true;
#else
    struct stat info {};
    const QByteArray path = QFile::encodeName(folder);
    if (::lstat(path.constData(), &info) != 0)
        return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    if (S_ISLNK(info.st_mode))
        return refuse(QStringLiteral("a link"));
    if (!S_ISDIR(info.st_mode))
        return refuse(QStringLiteral("not a folder"));
    if (info.st_uid != ::geteuid())
        return refuse(QStringLiteral("owned by someone else"));
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return refuse(QStringLiteral("others can write to it"));
    return true;
#endif
}

bool PrivateFiles::replaceFile(const QString& source, const QString& target, QString* error) {
#ifdef Q_OS_WIN
    if (MoveFileExW(nativePath(source).c_str(), nativePath(target).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    if (error)
        *error = QStringLiteral("MoveFileEx failed (%1)").arg(GetLastError());
    return false;
#else
    // rename() replaces the directory entry itself: a link there is dropped, its target untouched.
    if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
#endif
}
