#include "desktop/font_files.h"

#include "desktop/platform.h"

#include <QDir>
#include <QFileInfo>

QString FontFiles::materialIconsPath() {
    const QString fileName = QStringLiteral("MaterialIcons-Regular.ttf");
    QStringList candidates{QDir(Platform::programFolder()).filePath(fileName)};
#ifndef Q_OS_WIN
    candidates << QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/") + fileName;
#endif
    for (const QString& path : candidates) {
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}
