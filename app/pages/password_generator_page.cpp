#include "pages/password_generator_page.h"

PasswordGeneratorPage::PasswordGeneratorPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PasswordGeneratorPage"));
}
