#pragma once

#include <QCoroTask>
#include <QWidget>

class FlatButton;
class PasswordField;
class QLabel;

// Laid over the whole window while the lock state is locked: asks for the master password. A new
// page is made at each locking, so it always starts empty, hidden and without error.
class LockScreenPage : public QWidget {
    Q_OBJECT
public:
    explicit LockScreenPage(QWidget* parent = nullptr);

    PasswordField* passwordField() const { return m_field; }
    FlatButton* unlockButton() const { return m_unlock; }
    QString errorText() const;

    // The unlock attempt of "解锁" and Enter: checks the text as typed; unlocks or shows "密码错误".
    QCoro::Task<void> attemptUnlock();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void startAttempt();

    PasswordField* m_field;
    QLabel* m_error;
    FlatButton* m_unlock;
};
