#include "widgets/icon_font.h"

#include "utils/material_icons.h"

#include <QPainter>

bool IconFont::load() {
    return !MaterialIcons::family().isEmpty();
}

bool IconFont::isLoaded() {
    return load();
}

QFont IconFont::font(qreal pixelSize) {
    QFont f = MaterialIcons::font(qMax(1, qRound(pixelSize)));
    f.setStyleStrategy(QFont::NoFontMerging); // a missing glyph must not turn into a letter
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

void IconFont::draw(QPainter& painter, const QRectF& rect, char16_t codePoint, const QColor& color) {
    painter.save();
    painter.setFont(font(qMin(rect.width(), rect.height())));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, QString(QChar(codePoint)));
    painter.restore();
}
