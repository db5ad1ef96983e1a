/*
 * Keeps the full text apart from the shown one and cuts it again on each resize or font change.
 */
#include "widgets/elided_label.h"

#include <QEvent>

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    // Ignoring the hinted width lets layouts shrink the label below its text.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text) {
    m_fullText = text;
    setAccessibleName(text);
    setToolTip(text);
    elide();
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        elide();
}

void ElidedLabel::elide() {
    // A label narrower than 60 is elided as if it were 60 wide.
    setText(fontMetrics().elidedText(m_fullText, Qt::ElideRight, qMax(60, width())));
}
