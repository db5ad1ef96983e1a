#pragma once

#include <QWidget>

// The round avatar of the profile page, drawn here (no picture is fetched from anywhere), with a
// blue pencil badge at its lower right.
class ProfileAvatar : public QWidget {
    Q_OBJECT
public:
    explicit ProfileAvatar(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Page 10, the profile page: fixed sample values, no logic behind it.
class ProfilePage : public QWidget {
    Q_OBJECT
public:
    // Sample texts shown on the page.
    static inline const QString kDisplayName = QStringLiteral("Lockwren 用户");
    static inline const QString kSampleEmail = QStringLiteral("user@example.com");

    explicit ProfilePage(QWidget* parent = nullptr);
};
