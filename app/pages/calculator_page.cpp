#include "pages/calculator_page.h"

CalculatorPage::CalculatorPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CalculatorPage"));
}
