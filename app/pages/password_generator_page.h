#pragma once

#include <QWidget>

// Page 2, the password generator. Empty until its own work fills it.
class PasswordGeneratorPage : public QWidget {
    Q_OBJECT
public:
    explicit PasswordGeneratorPage(QWidget* parent = nullptr);
};
