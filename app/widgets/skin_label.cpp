#include "widgets/skin_label.h"

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

SkinLabel::SkinLabel(const QString& text, const QFont& font, QWidget* parent, SkinRole role, int percent)
    : QLabel(text, parent) {
    setFont(font);
    followSkin(this, [this, role, percent] {
        const QColor color = currentSkin().*role;
        setTextColor(this, percent < 100 ? colorAt(color, percent) : color);
    });
}
