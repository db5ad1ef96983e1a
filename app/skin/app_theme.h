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

// "Microsoft YaHei" first, an installed CJK font where it is missing.
QStringList fontFamilies();
QFont font(qreal pixelSize, int weight = QFont::Normal);
// For hidden text: a font whose "•" is a clearly visible dot (the CJK fonts draw it tiny), a
// little larger than the text it hides. Only for the dots: hints keep the usual font.
QFont maskFont(qreal pixelSize);

// Black at 5 %: the tint of a hovered control; pressed controls get no splash or highlight.
QColor hoverTint();

// The error line under a text field on background: the error red, or the shade of it that reads
// there.
QColor errorTextColor(const QColor& background);
// The master password warning, the red accent at 80 %, on background; where that does not read,
// the shade of it that does.
QColor warningTextColor(const QColor& background);

// Font, widget style and locale of the application.
void apply();
} // namespace AppTheme
