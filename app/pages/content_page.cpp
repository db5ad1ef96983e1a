/*
 * Stores the page's kind and sets the widget's object name.
 */
#include "pages/content_page.h"

ContentPage::ContentPage(Kind kind, QWidget* parent) : QWidget(parent), m_kind(kind) {
    setObjectName(QStringLiteral("ContentPage"));
}
