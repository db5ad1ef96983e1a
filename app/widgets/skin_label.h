#pragma once

#include "skin/skin_provider.h"

#include <QLabel>

// Sets the colour a widget draws its text with (a label's text, for one).
void setTextColor(QWidget* widget, const QColor& color);

// A label whose text takes a colour role of the current skin, at a percentage below 100 when
// asked, and follows every skin change. Where that colour would not read on the surface under the
// label, it takes a readable form of it.
class SkinLabel : public QLabel {
    Q_OBJECT
public:
    SkinLabel(const QString& text, const QFont& font, QWidget* parent = nullptr,
              SkinRole role = &SkinItem::textColor, int percent = 100);

protected:
    bool event(QEvent* event) override;

private:
    void applyColour();

    SkinRole m_role;
    int m_percent;
};
