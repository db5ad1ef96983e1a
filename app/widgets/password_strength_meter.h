#pragma once

#include <QWidget>

class QLabel;
class StrengthBar;

// A strength bar and one line "强度: 弱 · 常见密码" under a password being typed. Empty while the
// password is empty. The estimate runs on the calling thread; it takes well under a millisecond
// for a typed password.
class PasswordStrengthMeter : public QWidget {
    Q_OBJECT
public:
    explicit PasswordStrengthMeter(QWidget* parent = nullptr);

    void setPassword(const QString& password);

    // -1 while empty, else 0–4.
    int score() const { return m_score; }
    QString text() const;
    StrengthBar* bar() const { return m_bar; }

private:
    StrengthBar* m_bar;
    QLabel* m_label;
    int m_score = -1;
};
