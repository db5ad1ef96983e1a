/*
 * Builds shared page pieces from layouts and fixed colours.
 */
#include "widgets/page_parts.h"

#include "skin/app_theme.h"
#include "skin/contrast.h"
#include "widgets/flat_button.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

QVBoxLayout* addCentredColumn(QWidget* host, int maxWidth) {
    auto* row = new QHBoxLayout(host);
    row->addStretch(1);
    auto* column = new QWidget(host);
    column->setMaximumWidth(maxWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Stretch 100 against 1 on each side gives the column nearly all the width until maxWidth
    // stops it. In a wide host the rest is split evenly, which centres it.
    row->addWidget(column, 100);
    row->addStretch(1);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

FlatButton* createBlueButton(const QString& text, QWidget* parent) {
    auto* button = new FlatButton(text, parent);
    button->setMinimumHeight(46);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setWeight(QFont::Medium);
    // The blue passes through fillUnderWhite first because the label on it is white.
    button->setColors(Contrast::fillUnderWhite(QColor::fromRgba(AppTheme::kBlue)), Qt::white,
                      AppTheme::hoverTint());
    return button;
}
