#pragma once

#include "skin/skin_provider.h"

#include <QColor>

// The colours each use draws with in a skin, resolved once from the skin's roles, the fixed
// accents and the contrast rule. Where a skin's own colour would not read on the surface it lies
// on (4.5:1 for text, 3:1 for marks), the look holds the readable shade of the same hue instead.
// Widgets read these instead of mixing roles themselves.
struct SkinLook {
    // Black over the window while a dialog is open.
    static constexpr int kDialogDimPercent = 54;

    // Surfaces, opaque: the window background, and a dialog's card over the dimmed window.
    QColor page;
    QColor dialogCard;

    // A row of the settings page on the page, at rest or under the pointer: title, subtitle, and
    // the leading icon on its tinted square.
    QColor rowTitle;
    QColor rowSubtitle;
    QColor rowIcon;

    // The hint of an empty password field on the page (lock screen, master password page), on the
    // field's own faint fill, and the field's eye button.
    QColor fieldHint;
    QColor fieldIcon;

    // The top bar's search box on the panel: its fill, hint (4.5:1) and icons (3:1).
    QColor searchFill;
    QColor searchHint;
    QColor searchIcon;

    // The record detail pane: captions and values on its card.
    QColor detailCaption;
    QColor detailValue;

    // The one-time code chip on the page: its fill, the code, the countdown and the copy icon.
    QColor codeChipFill;
    QColor codeText;
    QColor codeCountdown;
    QColor codeCopyIcon;

    // A filled accent button on a dialog's card ("创建", "保存"): its fill stands out from the card
    // and its label reads on it, so it never looks disabled.
    QColor accentButtonFill;
    QColor accentButtonText;

    // The text buttons of a question on a dialog's card: "取消", and the confirming action, never
    // dimmer than "取消".
    QColor dialogCancel;
    QColor dialogConfirm;

    // A scroll bar's handle on the page (3:1, a control one drags), and tool tips: their fill,
    // text and outline.
    QColor scrollHandle;
    QColor tipFill;
    QColor tipText;
    QColor tipBorder;

    static SkinLook resolve(const SkinItem& skin);

    // The one style sheet of every vertical scroll bar of the pages, in this look's colours; width
    // is the bar's breadth in pixels.
    QString scrollBarSheet(int width = 8) const;
};

// Makes the tool tips of the whole program follow the current skin (and again at each change).
void followSkinInToolTips();

// The look of the current skin.
const SkinLook& currentLook();
