#pragma once

#include "pages/content/submit_dialog.h"

#include <QList>
#include <QVariantMap>

class FlatButton;
class HoverButton;
class RecordForm;

// The dialog that changes a record. It opens on the record's values (realPassword already
// decrypted), checks that a name is there, hands the changed record over and closes at once; the
// page encrypts and stores it. It writes nothing itself.
//
// The record handed over carries id, name, account, realPassword, url, notes, type, category_id,
// createdTime (as given), updateTime (now), isPrivate and passwordChanged (whether the password
// text differs from the one the dialog opened on). It leaves out liked, sort_order, pinned and
// totp_secret, so a heart, reorder, pin or one-time code changed while the dialog was open stays.
class EditPasswordDialog : public SubmitDialog {
    Q_OBJECT
public:
    static constexpr int kCardWidth = 400;
    static constexpr int kMessageMs = 1200;

    // prefill restores what was typed before a save failed (name, account, realPassword, url,
    // notes, category_id); passwordChanged is still judged against record's realPassword.
    EditPasswordDialog(QWidget* anyWidgetOfWindow, QList<QVariantMap> categories, QVariantMap record,
                       QVariantMap prefill = {});

    RecordForm* form() const { return m_form; }
    FlatButton* saveButton() const { return m_save; }
    HoverButton* closeButton() const { return m_close; }

    // What "保存" does.
    void submit() override;

    // The types a record may have; any other value is saved as "网站密码".
    static QString validType(const QVariant& type);

Q_SIGNALS:
    void submitted(QVariantMap record);

private:
    QVariantMap m_record;
    RecordForm* m_form;
    FlatButton* m_save;
    HoverButton* m_close = nullptr;
    bool m_submitted = false;
};
