/*
 * Prefers the asset beside the program; the fallback path in the working directory is returned
 * without checking that it exists.
 */
#include "desktop/asset_files.h"

#include "desktop/platform.h"

#include <QDir>
#include <QFileInfo>

QString AssetFiles::path(const QString& relativePath) {
    const QString inAssets = QStringLiteral("assets/") + relativePath;
    const QString besideProgram = QDir(Platform::programFolder()).filePath(inAssets);
    if (QFileInfo::exists(besideProgram))
        return besideProgram;
    return QDir::current().filePath(inAssets);
}
