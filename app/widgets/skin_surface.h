#pragma once

#include <QColor>

class QWidget;

// The opaque colour a widget's text lies on in the current skin: the fill of the cards it sits in,
// over the dimmed window when inside a dialog, over the window background otherwise.
QColor skinSurfaceUnder(const QWidget* widget);
