#pragma once

#include <QWidget>

#include <optional>

class FlatButton;
class HoverButton;
class QLabel;

// The one-time-code chip of the detail pane: "绑定 TOTP" while no code is shown; otherwise the
// code, its countdown, a copy icon and a remove cross. A secret that cannot be read shows an error
// state with the remove cross instead of a code.
class TotpChip : public QWidget {
    Q_OBJECT
public:
    explicit TotpChip(QWidget* parent = nullptr);

    // code none: the bind form; broken: the secret could not be decrypted.
    void showState(const std::optional<QString>& code, int secondsLeft, bool broken);
    QString codeText() const;
    QString countdownText() const;

Q_SIGNALS:
    void bindClicked();
    void copyClicked();
    void removeClicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applySkin();

    FlatButton* m_bind;
    QLabel* m_code;
    QLabel* m_countdown;
    HoverButton* m_copy;
    HoverButton* m_remove;
    enum class Mode { Bind, Code, Broken } m_mode = Mode::Bind;
};
