#pragma once

#include "pages/content/submit_dialog.h"

#include <QList>
#include <QVariantMap>

class FlatButton;
class HoverButton;
class RecordForm;

// The dialog that creates a record. It checks that a name was typed, hands the new record over
// with the plain password under realPassword, and closes at once; the page encrypts and stores it.
// It writes nothing itself.
class AddPasswordDialog : public SubmitDialog {
    Q_OBJECT
public:
    static constexpr int kCardWidth = 420;

    // categories: the category records in their order. The dialog preselects the first category
    // that is not "all", whichever tab the page shows, so initialCategoryId does not change the
    // choice. prefill restores what was typed before a save failed (name, account, realPassword, url,
    // notes, category_id).
    AddPasswordDialog(QWidget* anyWidgetOfWindow, QList<QVariantMap> categories, QString initialCategoryId,
                      QVariantMap prefill = {});

    RecordForm* form() const { return m_form; }
    FlatButton* createButton() const { return m_create; }
    HoverButton* closeButton() const { return m_close; }

    // What "创建" does.
    void submit() override;

Q_SIGNALS:
    // The new record: id, name, account, realPassword, url, notes, category_id, createdTime,
    // updateTime, liked, isPrivate, sort_order.
    void submitted(QVariantMap record);

private:
    RecordForm* m_form;
    FlatButton* m_create;
    HoverButton* m_close = nullptr;
    bool m_submitted = false;
};
