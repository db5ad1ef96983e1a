#pragma once

#include "skin/skin_provider.h"

#include <QLabel>

// Sets the colour a widget draws its text with (a label's text, for one).
void setTextColor(QWidget* widget, const QColor& color);

// A label whose text takes a colour role of the current skin, at a percentage below 100 when
// asked, and follows every skin change.
class SkinLabel : public QLabel {
    Q_OBJECT
public:
    SkinLabel(const QString& text, const QFont& font, QWidget* parent = nullptr,
              SkinRole role = &SkinItem::textColor, int percent = 100);
};
