/*
 * Holds the built-in skins as a table of roles and turns it into SkinItem values when the provider
 * is constructed. A change of skin stores the new index and then emits changed(), which reruns
 * what followSkin connected. The provider, its list and the index are shared by the whole run.
 */
#include "skin/skin_provider.h"

#include <QWidget>

#include <algorithm>

QColor colorAt(const QColor& color, int percent) {
    // Clamping keeps alpha within 0 to 255: 54 gives (27540 + 100) / 200 = 138, and 150 counts as
    // 100 and gives 255.
    const int p = std::clamp(percent, 0, 100);
    // round(255 * p / 100) with halves away from zero, in integers: floor((510 * p + 100) / 200).
    const int alpha = (510 * p + 100) / 200;
    QColor result = color;
    result.setAlpha(alpha);
    return result;
}

namespace {
// The colour roles of the three built-in skins, one row a role, one column a skin (in the order of
// the skins list), ARGB.
constexpr int kSkinCount = 3;
// Naming the field by member pointer lets one loop fill every role; a role without a row would
// stay an invalid QColor.
struct RoleColors {
    SkinRole role;
    quint32 argb[kSkinCount];
};
const RoleColors kRoleColors[] = {
    {&SkinItem::previewIconColor, {0xFFEC4141, 0xFFFFFFFF, 0xFFFFFFFF}},
    {&SkinItem::panelColor, {0xFFF2F2F2, 0xFFEC4141, 0xFF2A2A2A}},
    {&SkinItem::textColor, {0xFF333333, 0xFFFFFFFF, 0xFFFFFFFF}},
    {&SkinItem::accentColor, {0xFFEC4141, 0xFFFFFFFF, 0xFF9E9E9E}},
    {&SkinItem::onAccentColor, {0xFFFFFFFF, 0xFFEC4141, 0xFFFFFFFF}},
    {&SkinItem::titleColor, {0xFF333333, 0xFFFFFFFF, 0xFFFFFFFF}},
    {&SkinItem::inputFillColor, {0xFFEDEDED, 0x1F000000, 0xFF3A3A3A}},
    {&SkinItem::inputTextColor, {0xFF333333, 0xFFFFFFFF, 0xFFFFFFFF}},
    {&SkinItem::inputHintColor, {0xFF999999, 0xB3FFFFFF, 0x8AFFFFFF}},
    {&SkinItem::inputIconColor, {0xFF999999, 0xB3FFFFFF, 0xB3FFFFFF}},
    {&SkinItem::tagColor, {0xFFFFE5E5, 0x33FFFFFF, 0xFF424242}},
    {&SkinItem::tagTextColor, {0xFFEC4141, 0xFFFFFFFF, 0xB3FFFFFF}},
    {&SkinItem::cardColor, {0xFFFFFFFF, 0x4DFFFFFF, 0xFF3A3A3A}},
    {&SkinItem::borderColor, {0xFFE1E1E2, 0x26FFFFFF, 0xFF616161}},
    {&SkinItem::selectedColor, {0xFFEC4141, 0x80FFFFFF, 0xFFEC4141}},
    {&SkinItem::onSelectedColor, {0xFFFFFFFF, 0xFFF44336, 0xFFFFFFFF}},
    {&SkinItem::hoverColor, {0xFFE6E7E8, 0x99FFFFFF, 0xFF3A3A3A}},
};
const char16_t* const kNames[kSkinCount] = {u"Melodrift云桌面版", u"经典红", u"酷炫黑"};
// Same column order as kRoleColors and kNames; all three are read with one index.
const quint32 kBackgrounds[kSkinCount] = {0xFFF5F5F7, 0xFFEC4141, 0xFF2A2A2A}; // plain colours
} // namespace

QList<SkinItem> SkinProvider::builtInSkins() {
    QList<SkinItem> skins;
    for (int i = 0; i < kSkinCount; ++i) {
        SkinItem skin;
        skin.background = QBrush(QColor::fromRgba(kBackgrounds[i]));
        skin.name = QString::fromUtf16(kNames[i]);
        skin.category = SkinCategory::official;
        for (const RoleColors& row : kRoleColors)
            skin.*row.role = QColor::fromRgba(row.argb[i]);
        skins << skin;
    }
    return skins;
}

SkinProvider::SkinProvider(QObject* parent) : QObject(parent), m_skins(builtInSkins()) {}

SkinProvider& SkinProvider::instance() {
    // Held by a pointer that is never deleted, so no destructor runs at exit while widgets may
    // still refer to it.
    static auto* provider = new SkinProvider(); // lives until the process ends
    return *provider;
}

void SkinProvider::changeSkin(int index) {
    if (index < 0 || index >= m_skins.size())
        return;
    // Stored before the signal, so that slots calling currentSkin() already get the new skin.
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
    // With context as the receiver, Qt drops the connection when it is destroyed, so run never
    // sees a dangling pointer. Each call adds another connection.
    QObject::connect(&SkinProvider::instance(), &SkinProvider::changed, context, run);
    if (apply)
        apply();
}
