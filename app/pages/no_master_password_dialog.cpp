/*
 * Builds and opens the dialog that asks for a master password to be set before locking can be
 * used. open() assembles the card from top to bottom, colours it through a lambda registered with
 * followSkin(), connects the two buttons and shows the dialog last, when everything is in place.
 * Cancel only dismisses it; the other button also switches CategoryProvider to the master password
 * page.
 */
#include "pages/no_master_password_dialog.h"

#include "core/category_provider.h"
#include "skin/app_theme.h"
#include "skin/contrast.h"
#include "skin/skin_provider.h"
#include "widgets/accent_icon_badge.h"
#include "widgets/card.h"
#include "widgets/dialog_frame.h"
#include "widgets/flat_button.h"
#include "widgets/icon_font.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {
// Must match the index of MasterPasswordPage. It lies beyond the left menu's items, 0 to 5.
constexpr int kMasterPasswordPage = 11;

// A one-pixel line in borderColor at 40 %.
class Divider : public QWidget {
public:
    // Only the thickness is fixed; the layout stretches the other direction, so one paintEvent()
    // serves both orientations.
    Divider(Qt::Orientation orientation, QWidget* parent) : QWidget(parent) {
        if (orientation == Qt::Horizontal)
            setFixedHeight(1);
        else
            setFixedWidth(1);
        followSkin(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), colorAt(currentSkin().borderColor, 40));
    }
};
} // namespace

DialogFrame* NoMasterPasswordDialog::open(QWidget* anyWidgetOfWindow) {
    auto* dialog = new DialogFrame(anyWidgetOfWindow, 360);
    dialog->setObjectName(QStringLiteral("NoMasterPasswordDialog"));
    QVBoxLayout* body = dialog->body();
    // No side margins, so that the divider and the button row can span the full width; the message
    // brings its own 28 on each side.
    body->setContentsMargins(0, 28, 0, 0);
    QWidget* card = dialog->card();

    body->addWidget(new AccentIconBadge(MaterialIcon::lock, 64, 32, 12, card), 0, Qt::AlignHCenter);
    body->addSpacing(16);
    auto* title = new QLabel(QStringLiteral("未设置主密码"), card);
    title->setFont(AppTheme::font(18, QFont::DemiBold));
    title->setAlignment(Qt::AlignCenter);
    body->addWidget(title);
    body->addSpacing(10);
    auto* message = new QLabel(QStringLiteral("请先设置主密码以开启锁定功能，保护您的数据安全。"), card);
    message->setFont(AppTheme::font(14));
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignCenter);
    message->setContentsMargins(28, 0, 28, 0);
    body->addWidget(message);
    body->addSpacing(24);
    body->addWidget(new Divider(Qt::Horizontal, card));

    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* cancel = new FlatButton(QStringLiteral("取消"), card);
    auto* goSet = new FlatButton(QStringLiteral("去设置"), card);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    goSet->setObjectName(QStringLiteral("goSetButton"));
    goSet->setWeight(QFont::DemiBold);
    for (FlatButton* b : {cancel, goSet}) {
        b->setMinimumHeight(50);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The row is the card's bottom edge: the hover fill follows its round corners.
    cancel->setCornerRadii(0, 0, 0, DialogFrame::kCardRadius);
    goSet->setCornerRadii(0, 0, DialogFrame::kCardRadius, 0);
    row->addWidget(cancel, 1);
    row->addWidget(new Divider(Qt::Vertical, card));
    row->addWidget(goSet, 1);
    body->addLayout(row);

    // Captures plain pointers to widgets inside the card, so it is registered with the dialog as
    // its owner and must not outlive it.
    auto applySkin = [title, message, cancel, goSet] {
        const SkinItem& skin = currentSkin();
        QPalette palette = title->palette();
        const QColor card = DialogFrame::cardSurface(skin);
        palette.setColor(QPalette::WindowText, Contrast::fixedOrReadable(skin.titleColor, card));
        title->setPalette(palette);
        // Reuses the title's palette, replacing only the text colour, here dimmed to 70 before the
        // contrast check against the card.
        palette.setColor(QPalette::WindowText, Contrast::fixedOrReadable(colorAt(skin.textColor, 70), card));
        message->setPalette(palette);
        cancel->setColors(Qt::transparent, colorAt(skin.textColor, 60), colorAt(skin.hoverColor, 30));
        goSet->setColors(Qt::transparent, skin.accentColor, colorAt(skin.accentColor, 10));
    };
    followSkin(dialog, applySkin);

    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &DialogFrame::dismiss);
    QObject::connect(goSet, &QAbstractButton::clicked, dialog, [dialog] {
        // Dismissed first, then the page changes; after this call the lambda doesn't touch the
        // dialog again.
        dialog->dismiss();
        CategoryProvider::instance().setTabIndex(kMasterPasswordPage);
    });
    dialog->open();
    return dialog;
}
