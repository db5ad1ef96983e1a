#pragma once

#include <QCoroTask>
#include <QWidget>

class FlatButton;
class HoverButton;
class PasswordField;
class PasswordStrengthMeter;

// Page 11: sets the first master password or changes it. Three fields share one flag that hides
// or reveals all of them; the current-password field exists only while a master password is set.
class MasterPasswordPage : public QWidget {
    Q_OBJECT
public:
    explicit MasterPasswordPage(QWidget* parent = nullptr);

    PasswordField* currentField() const { return m_current; }
    PasswordField* newField() const { return m_new; }
    PasswordField* confirmField() const { return m_confirm; }
    FlatButton* updateButton() const { return m_update; }
    PasswordStrengthMeter* strengthMeter() const { return m_strength; }
    HoverButton* backButton() const { return m_back; }
    bool isObscured() const { return m_hidden; }
    bool isCurrentFieldShown() const;

    // The "更新主密码" button: checks in order, stores, reports on the window's bottom bar.
    QCoro::Task<void> submit();

protected:
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // The controls Tab visits, in order: the shown fields, then the button.
    QList<QWidget*> focusChain() const;
    QWidget* labelledField(const QString& label, PasswordField* field);
    void setHiddenFlag(bool hidden);
    void showMessage(const QString& text);
    void syncWithSecurity();

    bool m_hidden = true;
    bool m_busy = false;
    HoverButton* m_back;
    QWidget* m_currentRow;
    PasswordField* m_current;
    PasswordField* m_new;
    PasswordField* m_confirm;
    PasswordStrengthMeter* m_strength;
    FlatButton* m_update;
};
