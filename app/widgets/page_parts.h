#pragma once

#include <QString>

class FlatButton;
class QVBoxLayout;
class QWidget;

// Pieces that several pages build from.

// Gives host a row with a column in its middle, at most maxWidth wide and as wide as that where
// the host allows; returns the column's layout (no margins, no spacing).
QVBoxLayout* addCentredColumn(QWidget* host, int maxWidth);

// A button across the full width of its column: blue with white text, 46 pixels high.
FlatButton* createBlueButton(const QString& text, QWidget* parent);
