#include "pages/tools_page.h"

ToolsPage::ToolsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ToolsPage"));
}
