#include "skin/app_theme.h"

#include "skin/contrast.h"
#include "skin/skin_look.h"
#include "skin/skin_provider.h"

#include <QApplication>
#include <QLocale>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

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

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (element != PE_IndicatorCheckBox)
            return;
        // Fusion outlines the box in a shade of the window colour, which vanishes on dark skins:
        // outline it in the label's colour, strong enough to read as a mark.
        const QColor under = option->palette.color(QPalette::Window);
        const QColor outline = Contrast::readable(colorAt(option->palette.color(QPalette::WindowText), 60),
                                                  under, Contrast::kGraphic);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(outline, 1));
        painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        painter->restore();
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
    followSkinInToolTips();
    // The toolkit's own texts and formats (file dialogs, context menus) speak the program's language.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}

QColor AppTheme::errorTextColor(const QColor& background) {
    return Contrast::readable(QColor::fromRgba(kFieldError), background);
}

QColor AppTheme::warningTextColor(const QColor& background) {
    return Contrast::fixedOrReadable(colorAt(QColor::fromRgba(kRedAccent), 80), background);
}
