#include "utils/replacing_file.h"

#include "base/lockwren_error.h"

#include <QFileInfo>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

ReplacingFile::ReplacingFile(const QString& destination) : m_destination(destination) {
    const QFileInfo info(destination);
    // Same folder as the destination, so the final rename never crosses file systems.
    QTemporaryFile file(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                        QStringLiteral(".XXXXXX"));
    file.setAutoRemove(false);
    if (!file.open())
        throw LockwrenError(
            QStringLiteral("Cannot write to %1: %2").arg(info.absolutePath(), file.errorString()));
    // QTemporaryFile creates owner-only files; say so explicitly where the platform has the notion.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_temporary = file.fileName();
    file.close();
}

ReplacingFile::~ReplacingFile() {
    if (!m_committed)
        QFile::remove(m_temporary);
}

void ReplacingFile::commit() {
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(m_temporary.toStdU16String()),
                            std::filesystem::path(m_destination.toStdU16String()), error);
    if (error)
        throw LockwrenError(QStringLiteral("Cannot write %1: %2")
                                .arg(m_destination, QString::fromLocal8Bit(error.message().c_str())));
    m_committed = true;
}
