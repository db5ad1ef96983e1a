#include "skin/skin_provider.h"

#include <QWidget>

#include <algorithm>

QColor colorAt(const QColor& color, int percent) {
    const int p = std::clamp(percent, 0, 100);
    // round(255 * p / 100) with halves away from zero, in integers: floor((510 * p + 100) / 200).
    const int alpha = (510 * p + 100) / 200;
    QColor result = color;
    result.setAlpha(alpha);
    return result;
}

namespace {
QColor argb(quint32 value) {
    return QColor::fromRgba(value);
}
} // namespace

QList<SkinItem> SkinProvider::builtInSkins() {
    SkinItem cloud;
    cloud.background = QBrush(argb(0xFFF5F5F7));
    cloud.name = QStringLiteral("Melodrift云桌面版");
    cloud.previewIconColor = argb(0xFFEC4141);
    cloud.panelColor = argb(0xFFF2F2F2);
    cloud.textColor = argb(0xFF333333);
    cloud.accentColor = argb(0xFFEC4141);
    cloud.onAccentColor = argb(0xFFFFFFFF);
    cloud.titleColor = argb(0xFF333333);
    cloud.inputFillColor = argb(0xFFEDEDED);
    cloud.inputTextColor = argb(0xFF333333);
    cloud.inputHintColor = argb(0xFF999999);
    cloud.inputIconColor = argb(0xFF999999);
    cloud.tagColor = argb(0xFFFFE5E5);
    cloud.tagTextColor = argb(0xFFEC4141);
    cloud.cardColor = argb(0xFFFFFFFF);
    cloud.borderColor = argb(0xFFE1E1E2);
    cloud.selectedColor = argb(0xFFEC4141);
    cloud.onSelectedColor = argb(0xFFFFFFFF);
    cloud.hoverColor = argb(0xFFE6E7E8);

    SkinItem red;
    red.background = QBrush(argb(0xFFEC4141));
    red.name = QStringLiteral("经典红");
    red.previewIconColor = argb(0xFFFFFFFF);
    red.panelColor = argb(0xFFEC4141);
    red.textColor = argb(0xFFFFFFFF);
    red.accentColor = argb(0xFFFFFFFF);
    red.onAccentColor = argb(0xFFEC4141);
    red.titleColor = argb(0xFFFFFFFF);
    red.inputFillColor = argb(0x1F000000);
    red.inputTextColor = argb(0xFFFFFFFF);
    red.inputHintColor = argb(0xB3FFFFFF);
    red.inputIconColor = argb(0xB3FFFFFF);
    red.tagColor = argb(0x33FFFFFF);
    red.tagTextColor = argb(0xFFFFFFFF);
    red.cardColor = argb(0x4DFFFFFF);
    red.borderColor = argb(0x26FFFFFF);
    red.selectedColor = argb(0x80FFFFFF);
    red.onSelectedColor = argb(0xFFF44336);
    red.hoverColor = argb(0x99FFFFFF);

    SkinItem dark;
    dark.background = QBrush(argb(0xFF2A2A2A));
    dark.name = QStringLiteral("酷炫黑");
    dark.previewIconColor = argb(0xFFFFFFFF);
    dark.panelColor = argb(0xFF2A2A2A);
    dark.textColor = argb(0xFFFFFFFF);
    dark.accentColor = argb(0xFF9E9E9E);
    dark.onAccentColor = argb(0xFFFFFFFF);
    dark.titleColor = argb(0xFFFFFFFF);
    dark.inputFillColor = argb(0xFF3A3A3A);
    dark.inputTextColor = argb(0xFFFFFFFF);
    dark.inputHintColor = argb(0x8AFFFFFF);
    dark.inputIconColor = argb(0xB3FFFFFF);
    dark.tagColor = argb(0xFF424242);
    dark.tagTextColor = argb(0xB3FFFFFF);
    dark.cardColor = argb(0xFF3A3A3A);
    dark.borderColor = argb(0xFF616161);
    dark.selectedColor = argb(0xFFEC4141);
    dark.onSelectedColor = argb(0xFFFFFFFF);
    dark.hoverColor = argb(0xFF3A3A3A);

    return {cloud, red, dark};
}

SkinProvider::SkinProvider(QObject* parent) : QObject(parent), m_skins(builtInSkins()) {}

SkinProvider& SkinProvider::instance() {
    static auto* provider = new SkinProvider(); // lives until the process ends
    return *provider;
}

void SkinProvider::changeSkin(int index) {
    if (index < 0 || index >= m_skins.size())
        return;
    m_selectedSkinIndex = index;
    Q_EMIT changed();
}

void followSkin(QObject* context, std::function<void()> apply) {
    auto run = [context, apply] {
        if (apply)
            apply();
        if (auto* widget = qobject_cast<QWidget*>(context))
            widget->update();
    };
    QObject::connect(&SkinProvider::instance(), &SkinProvider::changed, context, run);
    if (apply)
        apply();
}
