#pragma once

#include <QWidget>

// Page 1, the categories page. Empty until its own work fills it.
class CategoryPage : public QWidget {
    Q_OBJECT
public:
    explicit CategoryPage(QWidget* parent = nullptr);
};
