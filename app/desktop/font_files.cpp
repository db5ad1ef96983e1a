/*
 * Builds the ordered list of paths for an icon font without checking that a file exists at any of
 * them.
 */
#include "desktop/font_files.h"

#include "desktop/platform.h"

#include <QDir>

QStringList FontFiles::materialIconsCandidates(const QString& fileName) {
    QStringList candidates{
        QDir(Platform::programFolder()).filePath(QStringLiteral("assets/fonts/") + fileName)};
#ifndef Q_OS_WIN
    candidates << QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/") + fileName;
#endif
    return candidates;
}
