/*
 * Turns one glyph of an icon font into a path scaled and centred in a given rectangle; an
 * unavailable font or an empty outline gives an empty path.
 */
#include "widgets/tshirt_glyph.h"

#include "desktop/font_files.h"

#include <QFont>
#include <QTransform>

QString fontAwesomeFamily() {
    // Loaded on the first call only; an empty result is kept too and not retried.
    static const QString family = FontFiles::loadFamily(QString::fromLatin1(FontFiles::kFontAwesomeSolid));
    return family;
}

QPainterPath tshirtGlyph(const QRectF& bounds) {
    const QString family = fontAwesomeFamily();
    if (family.isEmpty())
        return {};
    QFont font(family);
    font.setPixelSize(64); // outlines are scaled afterwards
    font.setStyleStrategy(QFont::NoFontMerging);
    font.setWeight(QFont::Black); // the solid face is weight 900
    QPainterPath glyph;
    glyph.addText(QPointF(0, 0), font, QString(QChar(kTshirtCodePoint)));
    const QRectF shape = glyph.boundingRect();
    if (shape.isEmpty())
        return {};
    // The smaller ratio fits both sides: a 64 x 50 shape in 32 x 32 gets 0.5.
    const qreal scale = qMin(bounds.width() / shape.width(), bounds.height() / shape.height());
    // Points pass through these calls in reverse: centre to the origin, scale, then move to the
    // middle of bounds.
    QTransform t;
    t.translate(bounds.center().x(), bounds.center().y());
    t.scale(scale, scale);
    t.translate(-shape.center().x(), -shape.center().y());
    return t.map(glyph);
}
