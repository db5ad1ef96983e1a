/*
 * Registers the icon font files with Qt on first use and draws single glyphs from them. Drawing
 * asks for a font, which asks for the style's family, so no separate load call is needed
 * beforehand.
 */
#include "widgets/icon_font.h"

#include "desktop/font_files.h"

#include <QFontDatabase>
#include <QPainter>

namespace {
// Takes the first candidate path that Qt accepts; addApplicationFont returns -1 on failure. The
// result is empty if none loads.
QString loadFamily(const QString& fileName) {
    for (const QString& path : FontFiles::materialIconsCandidates(fileName)) {
        const int id = QFontDatabase::addApplicationFont(path);
        if (id >= 0)
            return QFontDatabase::applicationFontFamilies(id).value(0);
    }
    return {};
}

QString loadStyleFamily(const QString& fileName) {
    const QString own = loadFamily(fileName);
    return own.isEmpty() ? IconFont::family(IconStyle::Filled) : own;
}
} // namespace

QString IconFont::family(IconStyle style) {
    switch (style) {
    case IconStyle::Outlined: {
        // A function-local static is filled once, so the result of the first attempt, fallback or
        // failure included, holds for the whole run.
        static const QString outlined = loadStyleFamily(QStringLiteral("MaterialIconsOutlined-Regular.ttf"));
        return outlined;
    }
    case IconStyle::Round: {
        static const QString round = loadStyleFamily(QStringLiteral("MaterialIconsRound-Regular.ttf"));
        return round;
    }
    case IconStyle::Filled:
        break;
    }
    static const QString filled = loadFamily(QStringLiteral("MaterialIcons-Regular.ttf"));
    return filled;
}

bool IconFont::load() {
    return !family().isEmpty();
}

bool IconFont::isLoaded() {
    return load();
}

QFont IconFont::font(qreal pixelSize, IconStyle style) {
    QFont f(family(style));
    // setPixelSize needs a value above 0, so tiny or empty rects still ask for 1 px.
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setStyleStrategy(QFont::NoFontMerging); // a missing glyph must not turn into a letter
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

void IconFont::draw(QPainter& painter, const QRectF& rect, char16_t codePoint, const QColor& color,
                    IconStyle style) {
    painter.save();
    painter.setFont(font(qMin(rect.width(), rect.height()), style));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, QString(QChar(codePoint)));
    painter.restore();
}
