#pragma once

#include <QVariantMap>
#include <QWidget>

#include "widgets/elided_label.h"

#include <optional>

class ElidedLabel;
class WrappingText;
class FlatButton;
class HoverButton;
class Pill;
class QLabel;
class SkinMenu;
class QVBoxLayout;
class SiteAvatarView;
class TotpChip;

// What the detail pane shows for the selected record.
struct DetailView {
    QVariantMap record; // the in-memory record; empty when nothing is selected
    QString categoryName;
    QString password; // decrypted
    bool passwordVisible = false;
    std::optional<QString> totpCode;
    int totpSecondsLeft = 30;
    bool totpBroken = false;
    // No record to show yet (the selection is still being read): the pane stays blank.
    bool pending = false;
};

// The right side of the record page: the selected record's header, chips and details card, or
// "暂无密码数据" when there is none.
class RecordDetailPane : public QWidget {
    Q_OBJECT
public:
    explicit RecordDetailPane(QWidget* parent = nullptr);
    // What the pane says while no record is shown ("暂无密码数据" unless the view is filtered).
    void setEmptyText(const QString& text);
    QString emptyText() const;
    // Whether the empty pane shows its text (a pane waiting for its list shows nothing).
    bool emptyTextShown() const;

    void showView(const DetailView& view);
    // Only the one-time-code chip (the one-second tick).
    void showTotp(const std::optional<QString>& code, int secondsLeft, bool broken);

    SkinMenu* moreMenu() const { return m_menu; }
    TotpChip* totpChip() const { return m_totp; }
    QLabel* passwordLabel() const { return m_password; }

Q_SIGNALS:
    void likeClicked();
    void editClicked();
    void copyRequested(const QString& text, const QString& label);
    void copyPasswordClicked();
    void openUrlClicked();
    void revealClicked();
    // The "more" menu's entries, for the record the menu was opened on (the selection may have moved
    // on while it was open).
    void copyAllClicked(const QString& id);
    void pinClicked(const QString& id);
    void menuTotpClicked(const QString& id);
    void deleteClicked(const QString& id);
    // The one-time-code chip's "绑定 TOTP".
    void totpClicked();
    void removeTotpClicked();
    void copyTotpClicked();

private:
    void applySkin();
    // A caption over value (and extra beside it); value is reparented into the section.
    QWidget* addSection(QVBoxLayout* column, const QString& label, QWidget* value, QWidget* extra = nullptr);
    void rebuildMenu(const QString& id, bool pinned);

    QWidget* m_empty;
    QLabel* m_emptyText;
    QWidget* m_scroll;
    SiteAvatarView* m_avatar;
    ElidedLabel* m_title;
    HoverButton* m_heart;
    FlatButton* m_edit;
    HoverButton* m_more;
    SkinMenu* m_menu;
    Pill* m_category;
    TotpChip* m_totp;
    QWidget* m_urlSection;
    ElidedLabel* m_url;
    ElidedLabel* m_account;
    ElidedLabel* m_password;
    HoverButton* m_reveal;
    QWidget* m_notesSection;
    WrappingText* m_notes;
    QLabel* m_updated;
    QLabel* m_created;
    QList<QLabel*> m_captions;
    QList<HoverButton*> m_smallButtons;
    DetailView m_view;
};
