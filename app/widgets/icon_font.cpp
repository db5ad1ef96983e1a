#include "widgets/icon_font.h"

#include "desktop/font_files.h"

#include <QFontDatabase>
#include <QPainter>

namespace {
QString& family() {
    static QString name;
    return name;
}
} // namespace

bool IconFont::load() {
    if (!family().isEmpty())
        return true;
    const QString path = FontFiles::materialIconsPath();
    if (path.isEmpty())
        return false;
    const int id = QFontDatabase::addApplicationFont(path);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
        return false;
    family() = families.first();
    return true;
}

bool IconFont::isLoaded() {
    return !family().isEmpty();
}

QFont IconFont::font(qreal pixelSize) {
    load();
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
