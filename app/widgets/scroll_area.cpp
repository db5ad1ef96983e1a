#include "widgets/scroll_area.h"

#include "skin/skin_provider.h"

#include <QScrollArea>
#include <QScrollBar>

QScrollArea* createTransparentScrollArea(QWidget* content, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    // setWidget switches the background on; the pages draw on the window's background.
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    QScrollBar* bar = scroll->verticalScrollBar();
    followSkin(bar, [bar] {
        const QColor handle = colorAt(currentSkin().textColor, 25);
        bar->setStyleSheet(
            QStringLiteral("QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }"
                           "QScrollBar::handle:vertical { background: %1; border-radius: 4px;"
                           " min-height: 24px; }"
                           "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical"
                           " { height: 0; }"
                           "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical"
                           " { background: transparent; }")
                .arg(handle.name(QColor::HexArgb)));
    });
    return scroll;
}
