#pragma once

#include "widgets/icon_font.h"

#include <QList>
#include <QWidget>

class AutoLockChoice;
class QMenu;
class SkinMenu;
class SettingsRow;

// Page 8: the auto-lock delay, the way to the master password page, the introduction and usage
// guide, and two ways to give feedback (an e-mail and a chat group).
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    // The delays the auto-lock menu offers, in minutes (-1: never), with their texts.
    struct AutoLockOption {
        QString text;
        int minutes;
    };
    static const QList<AutoLockOption>& autoLockOptions();

    explicit SettingsPage(QWidget* parent = nullptr);

    // The rows in order, by title.
    const QList<SettingsRow*>& rows() const { return m_rows; }
    SettingsRow* row(const QString& title) const;
    AutoLockChoice* autoLockChoice() const { return m_autoLock; }
    QMenu* autoLockMenu() const;

    void copyEmail();
    void copyGroupNumber();
    // Opens a new message to the feedback address in the mail program, or says it cannot.
    void writeEmail();
    void openAutoLockMenu();

private:
    void addSection(const QString& heading);
    SettingsRow* addRow(char16_t icon, IconStyle style, const QString& title, const QString& subtitle,
                        QWidget* trailing = nullptr);
    void syncWithSecurity();
    void applySkin();

    QWidget* m_list;
    QList<SettingsRow*> m_rows;
    AutoLockChoice* m_autoLock;
    SkinMenu* m_menu;
};
