/*
 * Loads the toolkit's translation from the first search folder that yields it and installs it in
 * the application.
 */
#include "desktop/qt_translations.h"

#include "desktop/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

QStringList QtTranslations::searchFolders() {
    return {QDir(Platform::programFolder()).filePath(QStringLiteral("translations")),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

QString QtTranslations::install() {
    // Set only on success, so a failed call may be repeated while later ones just return the path.
    // The translator is never deleted, because the application uses it without owning it.
    static QTranslator* installed = nullptr;
    if (installed)
        return installed->filePath();
    auto translator = std::make_unique<QTranslator>();
    for (const QString& folder : searchFolders()) {
        if (translator->load(QString::fromLatin1(kFileName), folder)) {
            QCoreApplication::installTranslator(translator.get());
            installed = translator.release();
            return installed->filePath();
        }
    }
    return {};
}
