/*
 * Finds the opaque colour behind a widget by walking up its parents and blending translucent card
 * fills over what lies beneath.
 */
#include "widgets/skin_surface.h"

#include "skin/contrast.h"
#include "widgets/card.h"
#include "widgets/dialog_frame.h"

QColor skinSurfaceUnder(const QWidget* widget) {
    const SkinItem& skin = currentSkin();
    for (const QWidget* ancestor = widget; ancestor; ancestor = ancestor->parentWidget()) {
        if (const auto* card = qobject_cast<const Card*>(ancestor)) {
            const QColor fill = skin.*card->fillRole();
            // Recursion restarts at the card's parent, so nested cards are blended from the
            // outermost surface inwards.
            return Contrast::over(fill, skinSurfaceUnder(card->parentWidget()));
        }
        if (const auto* frame = qobject_cast<const DialogFrame*>(ancestor))
            return DialogFrame::dimmedBackground(skin, frame->dimPercent());
    }
    return skin.background.color();
}

QColor skinCardOnPage(const SkinItem& skin) {
    return Contrast::over(skin.cardColor, skin.background.color());
}
