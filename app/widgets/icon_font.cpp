#include "widgets/icon_font.h"

#include "desktop/font_files.h"

#include <QFontDatabase>
#include <QPainter>

namespace {
QString loadFamily() {
    for (const QString& path : FontFiles::materialIconsCandidates()) {
        const int id = QFontDatabase::addApplicationFont(path);
        if (id >= 0)
            return QFontDatabase::applicationFontFamilies(id).value(0);
    }
    return {};
}
} // namespace

QString IconFont::family() {
    static const QString loaded = loadFamily();
    return loaded;
}

bool IconFont::load() {
    return !family().isEmpty();
}

bool IconFont::isLoaded() {
    return load();
}

QFont IconFont::font(qreal pixelSize) {
    QFont f(family());
    f.setPixelSize(qMax(1, qRound(pixelSize)));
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
