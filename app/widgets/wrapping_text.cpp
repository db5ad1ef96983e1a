/*
 * Fixes its own height to that of its text: setText() and every resize measure the text at the
 * current width. Measuring lays out a separate document with the same font, margin and wrap
 * options.
 */
#include "widgets/wrapping_text.h"

#include <QTextDocument>

#include <cmath>

WrappingText::WrappingText(QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setContextMenuPolicy(Qt::NoContextMenu);
    setFocusPolicy(Qt::NoFocus);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // Ignored makes the layout disregard the width hint, so long text cannot widen it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void WrappingText::setText(const QString& text) {
    setPlainText(text);
    updateGeometry();
    setFixedHeight(heightForWidth(width()));
}

int WrappingText::heightForWidth(int width) const {
    // Laid out on a copy, so asking never moves what is shown.
    QTextDocument copy;
    copy.setDefaultFont(font());
    copy.setDocumentMargin(0);
    copy.setDefaultTextOption(document()->defaultTextOption());
    copy.setPlainText(toPlainText());
    // A text width of -1 would turn wrapping off, hence the minimum of 1.
    copy.setTextWidth(qMax(1, width));
    // Rounding up, 40.2 to 41, keeps the last line whole; empty text still gets one line.
    return qMax(fontMetrics().height(), int(std::ceil(copy.size().height())));
}

QSize WrappingText::sizeHint() const {
    return {width(), heightForWidth(width())};
}

QSize WrappingText::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

void WrappingText::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    const int height = heightForWidth(width());
    // Setting the height causes another resize event; at an unchanged width the heights then match
    // and it ends.
    if (height != this->height())
        setFixedHeight(height);
}
