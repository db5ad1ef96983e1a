#pragma once

#include <QColor>

class QWidget;
struct SkinItem;

// The opaque colour a widget's text lies on in the current skin: the fill of the cards it sits in,
// over the dimmed window when inside a dialog, over the window background otherwise.
QColor skinSurfaceUnder(const QWidget* widget);

// A card's fill as it shows on the window's background (cards, tiles, pop-up menus, toasts).
QColor skinCardOnPage(const SkinItem& skin);
