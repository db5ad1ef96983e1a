#include "pages/category_page.h"

CategoryPage::CategoryPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CategoryPage"));
}
