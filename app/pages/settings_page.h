#pragma once

#include <QWidget>

// Page 8, the settings page. Empty until its own work fills it.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPage(QWidget* parent = nullptr);
};
