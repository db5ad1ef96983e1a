#include "widgets/skin_label.h"

#include "skin/contrast.h"
#include "widgets/skin_surface.h"

#include <QEvent>

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    // Inside a button a label takes the button's roles and draws with ButtonText (the style's
    // black) unless told otherwise.
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

SkinLabel::SkinLabel(const QString& text, const QFont& font, QWidget* parent, SkinRole role, int percent)
    : QLabel(text, parent), m_role(role), m_percent(percent) {
    setFont(font);
    followSkin(this, [this] { applyColour(); });
}

void SkinLabel::applyColour() {
    const QColor color = currentSkin().*m_role;
    // Some skins' own colours do not read on some surfaces (white on a light card of a red skin).
    setTextColor(this, Contrast::fixedOrReadable(m_percent < 100 ? colorAt(color, m_percent) : color,
                                                 skinSurfaceUnder(this)));
}

bool SkinLabel::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange)
        applyColour();
    return QLabel::event(event);
}
