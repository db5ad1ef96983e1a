#include "widgets/icon_font.h"

#include "desktop/font_files.h"

#include <QPainter>

namespace {
QString loadFamily(const char* fileName) {
    return FontFiles::loadFamily(QString::fromLatin1(fileName));
}

QString loadStyleFamily(const char* fileName) {
    const QString own = loadFamily(fileName);
    return own.isEmpty() ? IconFont::family(IconStyle::Filled) : own;
}
} // namespace

QString IconFont::family(IconStyle style) {
    switch (style) {
    case IconStyle::Outlined: {
        static const QString outlined = loadStyleFamily(FontFiles::kMaterialIconsOutlined);
        return outlined;
    }
    case IconStyle::Round: {
        static const QString round = loadStyleFamily(FontFiles::kMaterialIconsRound);
        return round;
    }
    case IconStyle::Filled:
        break;
    }
    static const QString filled = loadFamily(FontFiles::kMaterialIcons);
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
