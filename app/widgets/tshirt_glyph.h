#pragma once

#include <QPainterPath>
#include <QRectF>

// Our own T-shirt outline for the skin button (the icon font has none), fitted into bounds and
// kept at its proportions.
QPainterPath tshirtGlyph(const QRectF& bounds);
