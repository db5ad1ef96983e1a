#pragma once

#include <QLineEdit>
#include <QWidget>

// A single-line field with its label above and an underline that turns blue while it has focus.
class UnderlineField : public QWidget {
    Q_OBJECT
public:
    UnderlineField(const QString& label, bool hidden, QWidget* parent = nullptr);
    QLineEdit* lineEdit() const { return m_edit; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    QLineEdit* m_edit;
};

class FlatButton;

// Page 9, the sign-in page: a fixed display without logic. No field is read, no button does
// anything, nothing is stored or sent.
class LoginPage : public QWidget {
    Q_OBJECT
public:
    explicit LoginPage(QWidget* parent = nullptr);

    UnderlineField* accountField() const { return m_account; }
    UnderlineField* passwordField() const { return m_password; }
    FlatButton* loginButton() const { return m_login; }

private:
    UnderlineField* m_account;
    UnderlineField* m_password;
    FlatButton* m_login;
};
