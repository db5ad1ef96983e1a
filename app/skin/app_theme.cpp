#include "skin/app_theme.h"

#include "skin/contrast.h"
#include "skin/skin_provider.h"

#include <QApplication>
#include <QLocale>
#include <QProxyStyle>
#include <QStyleFactory>

namespace {
// Fusion everywhere, so the program looks the same on every system, with "•" as the mask of
// hidden text.
class AppStyle : public QProxyStyle {
public:
    AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return 0x2022;
        if (hint == SH_LineEdit_PasswordMaskDelay)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};
} // namespace

QStringList AppTheme::fontFamilies() {
    return {QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC")};
}

QFont AppTheme::font(qreal pixelSize, int weight) {
    QFont f;
    f.setFamilies(fontFamilies());
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setWeight(QFont::Weight(weight));
    return f;
}

QFont AppTheme::maskFont(qreal pixelSize) {
    QFont f = font(pixelSize * 1.4);
    f.setFamilies(QStringList{QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans")} + fontFamilies());
    return f;
}

QColor AppTheme::hoverTint() {
    return colorAt(Qt::black, 5);
}

void AppTheme::apply() {
    QApplication::setStyle(new AppStyle());
    QApplication::setFont(font(14));
    // The toolkit's own texts (the text field's context menu) stay in US English.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

QColor AppTheme::errorTextColor(const QColor& background) {
    return Contrast::readable(QColor::fromRgba(kFieldError), background);
}

QColor AppTheme::warningTextColor(const QColor& background) {
    return Contrast::fixedOrReadable(colorAt(QColor::fromRgba(kRedAccent), 80), background);
}
