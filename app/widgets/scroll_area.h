#pragma once

class QScrollArea;
class QWidget;

// A vertical scroll area that lets the window's skin background show through, with a thin
// scroll bar in the skin's text colour.
QScrollArea* createTransparentScrollArea(QWidget* content, QWidget* parent = nullptr);
