#pragma once

#include "utils/password_generator.h"

#include <QWidget>

class IconTextButton;
class QCheckBox;
class QLabel;
class QSlider;
class QTextEdit;
class StrengthBar;

// Page 2: makes random passwords from a length and four character classes, shows their strength
// and copies them. Nothing is stored; the options live as long as the page.
class PasswordGeneratorPage : public QWidget {
    Q_OBJECT
public:
    // The slider works in hundredths of a character, so it moves continuously from 6 to 48.
    static constexpr int kSliderScale = 100;
    static constexpr int kCopiedToastMs = 4000;
    // White reads on it at better than 4.5:1.
    static constexpr quint32 kCopiedGreen = 0xFF2E7D32;

    explicit PasswordGeneratorPage(QWidget* parent = nullptr);

    QString generatedPassword() const { return m_password; }
    double passwordLength() const { return m_options.length; }
    const PasswordGenerator::Options& options() const { return m_options; }
    // Moves the slider (as a drag would).
    void setPasswordLength(double length);

    void _generatePassword();
    void _copyPassword();

    QTextEdit* passwordView() const { return m_passwordView; }
    IconTextButton* refreshButton() const { return m_refresh; }
    IconTextButton* copyButton() const { return m_copy; }
    StrengthBar* strengthBar() const { return m_bar; }
    QLabel* lengthPill() const { return m_lengthPill; }
    QSlider* slider() const { return m_slider; }
    // In the order upper, lower, digits, symbols.
    QList<QCheckBox*> classBoxes() const { return m_boxes; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void applySkin();
    void setClass(int index, bool on);

    PasswordGenerator::Options m_options;
    QString m_password;
    bool m_madeFirst = false;

    QTextEdit* m_passwordView;
    IconTextButton* m_refresh;
    IconTextButton* m_copy;
    StrengthBar* m_bar;
    QLabel* m_lengthPill;
    QSlider* m_slider;
    QList<QCheckBox*> m_boxes;
};
