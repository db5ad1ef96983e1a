#include "desktop/font_files.h"

#include "desktop/platform.h"

#include <QDir>
#include <QFontDatabase>
#include <QHash>

QStringList FontFiles::candidates(const QString& fileName) {
    QStringList result{QDir(Platform::programFolder()).filePath(QStringLiteral("assets/fonts/") + fileName)};
#ifndef Q_OS_WIN
    if (fileName == QLatin1String(kMaterialIcons))
        result << QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/") + fileName;
#endif
    return result;
}

QString FontFiles::loadFamily(const QString& fileName) {
    static QHash<QString, QString> loaded; // user-interface thread only, like the font database
    const auto found = loaded.constFind(fileName);
    if (found != loaded.constEnd())
        return *found;
    QString family;
    for (const QString& path : candidates(fileName)) {
        const int id = QFontDatabase::addApplicationFont(path);
        if (id >= 0) {
            family = QFontDatabase::applicationFontFamilies(id).value(0);
            break;
        }
    }
    loaded.insert(fileName, family);
    return family;
}
