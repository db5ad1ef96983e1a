/*
 * Creates, checks and narrows files and folders so that they belong to the current user alone,
 * with SYSTEM and Administrators beside them on Windows. New items get their private rights in the
 * creating call itself, not in a later step. The secure functions all go through secureOne, which
 * refuses foreign items and links but repairs rights on the user's own; isPrivateFolder only looks
 * and changes nothing. Windows works with security descriptors and SIDs, other systems with owner
 * and mode bits.
 */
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
// Lets unique_ptr release the memory that the Windows security functions allocate for their
// callers.
struct LocalDeleter {
    void operator()(void* p) const { LocalFree(p); }
};

// The user's SID as text ("S-1-5-21-..."), empty when the token cannot be read.
QString currentUserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return QString();
    DWORD size = 0;
    // This first call is expected to fail: it only reports the buffer size, since SIDs vary in
    // length.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    QByteArray buffer(int(size), '\0');
    QString text;
    if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        LPWSTR sid = nullptr;
        // The SID points into buffer, so it has to be turned into text while buffer is alive.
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
    // P blocks entries from the parent, OICI passes each entry on to files and subfolders, and FA
    // is full access. SY is SYSTEM, BA is Administrators and %1 becomes the user's SID.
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

// Without a descriptor this fails rather than create a folder with inherited rights. Anything
// already there counts as success, which covers another process being quicker; makePath checks at
// the end that it is a folder.
bool makeOneFolder(const QString& folder) {
    auto descriptor = privateDescriptor();
    if (!descriptor)
        return false;
    SECURITY_ATTRIBUTES attributes{DWORD(sizeof(SECURITY_ATTRIBUTES)), descriptor.get(), FALSE};
    return CreateDirectoryW(nativePath(folder).c_str(), &attributes) ||
           GetLastError() == ERROR_ALREADY_EXISTS;
}

// A SID that cannot be turned into text counts as a stranger.
bool sidIsOneOf(PSID sid, const QString& userSid) {
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text))
        return false;
    const QString value = QString::fromWCharArray(text);
    LocalFree(text);
    // The two fixed SIDs are SYSTEM and the Administrators group. They are the same on every
    // machine, whereas the account names change with the system's language.
    return value == userSid || value == QLatin1String("S-1-5-18") || value == QLatin1String("S-1-5-32-544");
}

// True when the list lets anyone but the user, SYSTEM and Administrators in at all.
bool othersAllowed(PACL dacl, const QString& userSid) {
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        // An unreadable entry counts as open to others, so the caller replaces the list.
        if (!GetAce(dacl, i, &ace))
            return true;
        const auto* header = static_cast<ACE_HEADER*>(ace);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        if (!sidIsOneOf(PSID(&allowed->SidStart), userSid))
            return true;
    }
    return false;
}

// The order matters: existence, link and kind are settled first, then the owner, and only then may
// the access list be changed. why is filled on each false return and must not be null.
bool secureOne(const QString& path, bool folder, QString* why) {
    const std::wstring native = nativePath(path);
    const DWORD attributes = GetFileAttributesW(native.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return true;
        *why = QStringLiteral("unreadable (%1)").arg(error);
        return false;
    }
    // The attributes describe the link itself and not its target, so symbolic links and junctions
    // are caught here.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        *why = QStringLiteral("a link");
        return false;
    }
    if (bool(attributes & FILE_ATTRIBUTE_DIRECTORY) != folder) {
        *why = folder ? QStringLiteral("not a folder") : QStringLiteral("not a file");
        return false;
    }
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(native.c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr, &dacl,
                              nullptr, &descriptor) != ERROR_SUCCESS) {
        *why = QStringLiteral("access list unreadable");
        return false;
    }
    // owner and dacl point into this block, so it must live until their last use below.
    const std::unique_ptr<void, LocalDeleter> held(descriptor);
    const QString user = currentUserSid();
    if (user.isEmpty() || !owner || !sidIsOneOf(owner, user)) {
        *why = QStringLiteral("owned by someone else");
        return false;
    }
    // A null list gives everyone full access and so goes on to be replaced. An empty list lets
    // nobody in and passes.
    if (dacl && !othersAllowed(dacl, user))
        return true;
    // Our own, open to others (or to everyone, without a list): the private list replaces it.
    const auto replacement = privateDescriptor();
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL privateDacl = nullptr;
    // privateDacl points into replacement, which must outlive the call. The PROTECTED flag keeps
    // the parent's entries from being inherited into the new list.
    if (!replacement || !GetSecurityDescriptorDacl(replacement.get(), &present, &privateDacl, &defaulted) ||
        !present ||
        SetNamedSecurityInfoW(const_cast<LPWSTR>(native.c_str()), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, privateDacl, nullptr) != ERROR_SUCCESS) {
        *why = QStringLiteral("access list cannot be narrowed");
        return false;
    }
    return true;
}
#else
bool makeOneFolder(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    // The umask can only take bits away from 0700, so the folder is never wider than that. EEXIST
    // counts as success even for a file, which makePath notices afterwards.
    return ::mkdir(path.constData(), 0700) == 0 || errno == EEXIST;
}

// Closes the descriptor on every return path after the open.
struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
};

bool secureOne(const QString& path, bool folder, QString* why) {
    // Opened without following a link, then checked and narrowed through the descriptor: what is
    // checked is what is changed.
    const QByteArray name = QFile::encodeName(path);
    struct stat seen {};
    // ENOTDIR means that a parent is not a folder, so nothing can stand at path. Other failures go
    // on to the open, which reports them.
    if (::lstat(name.constData(), &seen) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return true; // nothing there (creating it is checked by whoever creates it)
    // O_NOFOLLOW makes the open fail on a link in the last part of the path. O_NONBLOCK keeps it
    // from hanging on a named pipe without a writer; the kind check below then refuses the pipe.
    const int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (folder ? O_DIRECTORY : 0);
    const int fd = ::open(name.constData(), flags);
    if (fd < 0) {
        const int error = errno;
        // The item can vanish between lstat and open, which is the same as nothing there.
        if (error == ENOENT)
            return true;
        // For a folder, Linux reports a link as ENOTDIR because of O_DIRECTORY, so the earlier
        // lstat result is needed to name it as a link.
        if (error == ELOOP || S_ISLNK(seen.st_mode))
            *why = QStringLiteral("a link");
        else if (error == ENOTDIR)
            *why = QStringLiteral("not a folder");
        else
            *why = QString::fromLocal8Bit(std::strerror(error));
        return false;
    }
    const FdCloser closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (folder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode)) {
        *why = folder ? QStringLiteral("not a folder") : QStringLiteral("not a file");
        return false;
    }
    // Comes before the mode change, so rights are only altered on the user's own items. A process
    // running as root could otherwise change anybody's.
    if (info.st_uid != ::geteuid()) {
        *why = QStringLiteral("owned by someone else");
        return false;
    }
    // 0644 has the bits 044 for others and becomes 0600; a 0755 folder becomes 0700. Owner bits
    // are kept as they are and never added, and a mode that is already private is not written
    // again.
    if ((info.st_mode & 077) != 0 && ::fchmod(fd, info.st_mode & 0700) != 0) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}
#endif

// Gives paths one spelling, absolute with forward slashes and no dot parts, so securePrivatePath
// can compare them as text. Links are not resolved and so remain visible to secureOne.
QString cleanAbsolute(const QString& path) {
    return QDir::cleanPath(QDir::fromNativeSeparators(QFileInfo(path).absoluteFilePath()));
}
} // namespace

bool PrivateFiles::makePath(const QString& folder) {
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    if (QFileInfo(clean).isDir())
        return true;
    // The missing folders from the top down; the ones that exist are not touched.
    QStringList missing;
    // With /a present and /a/b/c wanted, the climb collects /a/b/c and then /a/b in front of it,
    // and stops at /a.
    for (QString at = clean; !QFileInfo::exists(at); at = QFileInfo(at).path()) {
        missing.prepend(at);
        // A root is its own parent; without this the loop would never end when the root itself is
        // missing, such as an absent drive.
        if (QFileInfo(at).path() == at)
            break;
    }
    for (const QString& one : missing) {
        if (!makeOneFolder(one))
            return false;
    }
    // The creation step accepts anything that already exists, so this is where a file in the
    // folder's place turns into a failure.
    return QFileInfo(clean).isDir();
}

bool PrivateFiles::createFileIfMissing(const QString& path) {
#ifdef Q_OS_WIN
    auto descriptor = privateDescriptor();
    if (!descriptor)
        return false;
    SECURITY_ATTRIBUTES attributes{DWORD(sizeof(SECURITY_ATTRIBUTES)), descriptor.get(), FALSE};
    // CREATE_NEW tests and creates in one step, so a file that appears in between is never emptied
    // or overwritten.
    HANDLE file = CreateFileW(nativePath(path).c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_EXISTS;
    CloseHandle(file);
    return true;
#else
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL makes the test and the creation one step. A link at path counts as existing, even
    // when its target is missing.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno == EEXIST;
    ::close(fd);
    return true;
#endif
}

bool PrivateFiles::isPrivateFolder(const QString& folder, QString* reason) {
    // Lets each failed check report and return in one statement; reason may be null.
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
    // Having no list at all means full access for everyone. It is refused here, while
    // securePrivateFolder would repair it.
    if (!dacl)
        return refuse(QStringLiteral("open to everyone"));
    // Besides plain writing this counts deleting and the rights to change the list or the owner,
    // since their holder could replace the content or grant themselves the rest. Read access alone
    // is accepted.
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
    // lstat looks at the link itself; stat would describe its target and the link test below could
    // never match.
    if (::lstat(path.constData(), &info) != 0)
        return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    if (S_ISLNK(info.st_mode))
        return refuse(QStringLiteral("a link"));
    if (!S_ISDIR(info.st_mode))
        return refuse(QStringLiteral("not a folder"));
    if (info.st_uid != ::geteuid())
        return refuse(QStringLiteral("owned by someone else"));
    // 0755 passes and 0775 is refused: others may read here, whereas securePrivateFolder would
    // narrow both to 0700.
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return refuse(QStringLiteral("others can write to it"));
    return true;
#endif
}

// reason is written only on refusal, so after true it still holds whatever the caller had in it.
bool PrivateFiles::securePrivateFolder(const QString& folder, QString* reason) {
    QString why;
    if (secureOne(folder, true, &why))
        return true;
    if (reason)
        *reason = why;
    return false;
}

bool PrivateFiles::securePrivateFile(const QString& path, QString* reason) {
    QString why;
    if (secureOne(path, false, &why))
        return true;
    if (reason)
        *reason = why;
    return false;
}

bool PrivateFiles::securePrivatePath(const QString& root, const QString& file, QString* reason) {
    const QString top = cleanAbsolute(root);
    const QString target = cleanAbsolute(file);
    QStringList folders;
    // The added slash keeps /data2/f from counting as inside /data. When file is outside root the
    // list stays empty and only the file is checked.
    if (target.startsWith(top + QLatin1Char('/'))) {
        // For root /d and file /d/a/f this climbs from /d/a to /d and leaves the list as /d, /d/a.
        // The length test ends the climb should it ever pass root.
        for (QString at = QFileInfo(target).path(); at.size() >= top.size(); at = QFileInfo(at).path()) {
            folders.prepend(at);
            if (at == top)
                break;
        }
    }
    QString why;
    // Going from the top down, a parent is narrowed before its content is looked at, so others
    // lose the chance to swap that content. The first refusal stops the run, but folders narrowed
    // by then stay narrowed.
    for (const QString& folder : folders) {
        if (!secureOne(folder, true, &why)) {
            if (reason)
                *reason = why + QStringLiteral(": ") + QDir::toNativeSeparators(folder);
            return false;
        }
    }
    if (!secureOne(target, false, &why)) {
        if (reason)
            *reason = why + QStringLiteral(": ") + QDir::toNativeSeparators(target);
        return false;
    }
    return true;
}

bool PrivateFiles::replaceFile(const QString& source, const QString& target, QString* error) {
#ifdef Q_OS_WIN
    // Write-through makes the call return only once the move is on disk. No copying is allowed, so
    // source and target must be on the same volume; rename below has the same limit.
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
