#pragma once

#include "pages/content/submit_dialog.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class FlatButton;
class QAbstractButton;
class QLabel;
class QLineEdit;

// The dialog that binds a one-time secret to a record: a field for the Base32 secret, a button that
// reads it from a QR-code picture, and "清空" (only when a secret was bound), "取消" and "保存".
// "保存" hands over the secret with its surrounding white space removed, in upper case ("" unbinds)
// and closes at once; the page encrypts and stores it. It writes nothing itself.
//
// An authenticator address ("otpauth://totp/...?secret=...") read or typed gives only its secret;
// addresses whose codes this program cannot compute are refused with a message. So is a secret that
// is no Base32 key of at least 10 bytes: the message stands under the field and the dialog stays.
class TotpBindDialog : public SubmitDialog {
    Q_OBJECT
public:
    static constexpr int kCardWidth = 400;

    TotpBindDialog(QWidget* anyWidgetOfWindow, QString currentSecret);

    QLineEdit* secretEdit() const { return m_edit; }
    QAbstractButton* qrButton() const { return m_qr; }
    FlatButton* clearButton() const { return m_clear; } // nullptr when no secret was bound
    FlatButton* cancelButton() const { return m_cancel; }
    FlatButton* saveButton() const { return m_save; }
    QString title() const { return m_title; }
    // The message under the field when the typed secret was refused; empty while none is shown.
    QString errorText() const;

    // What "保存" does.
    void submit() override;
    // What "通过二维码识别" does: asks for a picture, reads its QR code off the user-interface thread
    // and puts the text (or the secret of an authenticator address) into the field.
    QCoro::Task<void> pickQrImage();

    // The text of the QR code in the picture the user chooses, or none (cancelled, unreadable, no code).
    static QCoro::Task<std::optional<QString>> _pickQrImage(QWidget* parent);

Q_SIGNALS:
    void submitted(QString secret);
    // A QR pick has ended, whatever it found (tests wait for it).
    void qrPickFinished();

private:
    QString m_title;
    QLineEdit* m_edit;
    QLabel* m_error;
    QAbstractButton* m_qr;
    FlatButton* m_clear = nullptr;
    FlatButton* m_cancel;
    FlatButton* m_save;
    bool m_submitted = false;
};
