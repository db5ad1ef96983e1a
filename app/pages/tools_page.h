#pragma once

#include <QWidget>

// Page 3, the tools page. Empty until its own work fills it.
class ToolsPage : public QWidget {
    Q_OBJECT
public:
    explicit ToolsPage(QWidget* parent = nullptr);
};
