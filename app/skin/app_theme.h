#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>

// The look the whole program shares apart from the skin colours: fonts, the widget style, the
// hover tint and the few fixed colours the pages name.
namespace AppTheme {
inline constexpr quint32 kBlue = 0xFF2196F3;       // lock screen, master password and sign-in pages
inline constexpr quint32 kRedAccent = 0xFFFF5252;  // warnings, the lock button's hover icon
inline constexpr quint32 kErrorRed = 0xFFF44336;   // the update dialog's error line
inline constexpr quint32 kFieldError = 0xFFB3261E; // error line under a text field
// The toolkit's own primary colour, which the root view leaves unchanged.
inline constexpr quint32 kToolkitPrimary = 0xFF6750A4;

// "Microsoft YaHei" first, an installed CJK font where it is missing.
QStringList fontFamilies();
QFont font(qreal pixelSize, int weight = QFont::Normal);

// Black at 5 %: the tint of a hovered control; pressed controls get no splash or highlight.
QColor hoverTint();

// Font, widget style, locale and title of the application; loads the icon font.
void apply();
} // namespace AppTheme
