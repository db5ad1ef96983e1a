#pragma once

#include <QLineEdit>
#include <QWidget>

class HoverButton;

// A single-line field for a password: rounded box, hint, typed text masked with "•" while
// obscured, and an eye button at its end that asks to flip the masking. The owner decides what
// the eye does (one field alone, or several fields sharing one flag).
class PasswordField : public QWidget {
    Q_OBJECT
public:
    explicit PasswordField(QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return m_edit; }
    HoverButton* eyeButton() const { return m_eye; }
    QString text() const { return m_edit->text(); }
    void setText(const QString& text) { m_edit->setText(text); }
    void clear() { m_edit->clear(); }

    void setHint(const QString& hint) { m_edit->setPlaceholderText(hint); }
    void setObscured(bool obscured);
    bool isObscured() const { return m_edit->echoMode() == QLineEdit::Password; }

    // Colours of the text, the hint and the eye; the box takes the text colour at 5 % / 20 %.
    void setColors(const QColor& text, const QColor& hint, const QColor& eye);

Q_SIGNALS:
    void eyeClicked();
    void submitted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int kFontSize = 15;

    void applyFont();

    QLineEdit* m_edit;
    HoverButton* m_eye;
    QColor m_text = Qt::black;
};
