/*
 * Registers an icon font with Qt when the family name is first asked for, then builds sized fonts
 * from that name and strings from code points.
 */
#include "utils/material_icons.h"

#include "desktop/platform.h"

#include <QDir>
#include <QFontDatabase>
#include <QStringList>

namespace {
QString loadFamily() {
    const QString fileName = QStringLiteral("MaterialIcons-Regular.ttf");
    // The copy shipped beside the program first, then the system's.
    const QStringList candidates = {
        QDir(Platform::programFolder()).filePath(QStringLiteral("assets/fonts/") + fileName),
        QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/") + fileName,
    };
    for (const QString& path : candidates) {
        // A file that is missing or no font gives -1, which moves the loop on to the next path.
        const int id = QFontDatabase::addApplicationFont(path);
        if (id >= 0)
            return QFontDatabase::applicationFontFamilies(id).value(0);
    }
    return {};
}
} // namespace

QString MaterialIcons::family() {
    // A failed load is kept too: the empty name stays until the program ends, and neither path is
    // tried again.
    static const QString loaded = loadFamily();
    return loaded;
}

QFont MaterialIcons::font(int pixelSize) {
    QFont font(family());
    font.setPixelSize(pixelSize);
    return font;
}

QString MaterialIcons::glyph(char32_t codePoint) {
    return QString::fromUcs4(&codePoint, 1);
}
