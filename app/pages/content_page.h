#pragma once

#include <QWidget>

// The record list and detail page (pages 0, 4 and 5, three separate instances). Empty until its
// own work fills it.
class ContentPage : public QWidget {
    Q_OBJECT
public:
    enum class Kind {
        All,    // page 0: every record
        Liked,  // page 4: liked records only
        Recent, // page 5: the "最近添加" entry
    };

    explicit ContentPage(Kind kind, QWidget* parent = nullptr);
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};
