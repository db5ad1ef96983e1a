#pragma once

#include "widgets/icon_font.h"

#include "widgets/hover_state_button.h"

#include <QAbstractButton>

class QLabel;

// One item of the settings list: a leading icon on a small tinted square, the title above the
// subtitle, and at the right end the item's own controls or a chevron. The whole row is a button;
// a click on one of its own controls runs only that control.
class SettingsRow : public HoverStateButton {
    Q_OBJECT
public:
    SettingsRow(char16_t icon, IconStyle iconStyle, const QString& title, const QString& subtitle,
                QWidget* trailing = nullptr, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    bool hasChevron() const { return m_trailing == nullptr; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char16_t m_icon;
    IconStyle m_iconStyle;
    QLabel* m_title;
    QLabel* m_subtitle;
    QWidget* m_trailing;
};

// A compact capsule with an icon and a text, for an action inside a settings row.
class SmallActionButton : public HoverStateButton {
    Q_OBJECT
public:
    SmallActionButton(char16_t icon, const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char16_t m_icon;
};

// The auto-lock choice: the current delay in bold with a drop-down arrow on a small tinted field.
class AutoLockChoice : public QAbstractButton {
    Q_OBJECT
public:
    explicit AutoLockChoice(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
