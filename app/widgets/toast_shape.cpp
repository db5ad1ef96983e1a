/*
 * Takes the font that toasts share from the application theme.
 */
#include "widgets/toast_shape.h"

#include "skin/app_theme.h"

QFont ToastShape::font() {
    return AppTheme::font(14);
}
