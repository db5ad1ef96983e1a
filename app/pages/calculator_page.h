#pragma once

#include <QWidget>

// Page 6, the calculator. Empty until its own work fills it.
class CalculatorPage : public QWidget {
    Q_OBJECT
public:
    explicit CalculatorPage(QWidget* parent = nullptr);
};
