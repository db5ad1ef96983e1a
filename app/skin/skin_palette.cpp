/*
 * Builds a palette from the current skin by settling the surfaces first and then choosing each
 * text colour against the surface it lies on. The window comes from the resolved look and the card
 * is laid over it, so those two must be computed before the rest. The result is a snapshot: after
 * a skin change the function has to be called again.
 */
#include "skin/skin_palette.h"

#include "skin/contrast.h"
#include "skin/skin_look.h"
#include "skin/skin_provider.h"

QPalette skinWindowPalette() {
    const SkinItem& skin = currentSkin();
    const SkinLook& look = currentLook();
    const QColor window = look.page;
    // The card role can be translucent (alpha 0x4D in the second built-in skin), so it is
    // flattened before contrast is measured on it.
    const QColor base = Contrast::over(skin.cardColor, window);
    const QColor onWindow = Contrast::readable(skin.textColor, window);
    const QColor onBase = Contrast::readable(skin.textColor, base);
    // The chosen entry's label is normal text, so its fill deepens until the label reads.
    QColor highlight = look.accentButtonFill;
    QColor highlighted = look.accentButtonText;
    Contrast::makeReadable(highlight, highlighted, base);
    QPalette palette;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, onWindow);
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::AlternateBase, base);
        palette.setColor(group, QPalette::Text, onBase);
        // Blended onto the base first, so the contrast check sees the colour as shown.
        palette.setColor(group, QPalette::PlaceholderText,
                         Contrast::readable(Contrast::over(colorAt(skin.textColor, 60), base), base));
        palette.setColor(group, QPalette::Button, base);
        palette.setColor(group, QPalette::ButtonText, onBase);
        palette.setColor(group, QPalette::Highlight, highlight);
        palette.setColor(group, QPalette::HighlightedText, highlighted);
        palette.setColor(group, QPalette::Light, base.lighter(115));
        palette.setColor(group, QPalette::Midlight, base);
        palette.setColor(group, QPalette::Mid, colorAt(skin.borderColor, 60));
        palette.setColor(group, QPalette::Dark, onBase);
        palette.setColor(group, QPalette::Shadow, colorAt(onBase, 40));
    }
    // Disabled texts stay faint, as the toolkit means them.
    palette.setColor(QPalette::Disabled, QPalette::Window, window);
    palette.setColor(QPalette::Disabled, QPalette::Base, base);
    palette.setColor(QPalette::Disabled, QPalette::Button, base);
    // Alpha 115 of 255, with no contrast step, which could undo the faintness.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, colorAt(onBase, 45));
    return palette;
}
