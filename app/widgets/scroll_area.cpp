/*
 * Wraps content in a scroll area with its background fills switched off and its vertical bar
 * styled from the skin.
 */
#include "widgets/scroll_area.h"

#include "skin/skin_look.h"
#include "skin/skin_provider.h"

#include <QScrollArea>
#include <QScrollBar>

QScrollArea* createTransparentScrollArea(QWidget* content, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    // Content is resized with the viewport. As the horizontal bar is off, a minimum width beyond
    // the viewport's is cut off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    // setWidget switches the background on; the pages draw on the window's background.
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    QScrollBar* bar = scroll->verticalScrollBar();
    followSkin(bar, [bar] { bar->setStyleSheet(currentLook().scrollBarSheet()); });
    return scroll;
}
