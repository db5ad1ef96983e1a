/*
 * Builds the introduction, guide and group dialogs and returns each one after opening it. The
 * first two share openInformation, which makes the frame, heading and button and calls a fill
 * function for the content between them; their texts come from introductionLines and guideLines.
 * The group dialog is put together separately around a QR picture and a pill with the group
 * number, whose click is handed to the caller's copyNumber. Button colours are taken from the skin
 * while a dialog is built; the pill and the divider read it on each paint.
 */
#include "pages/settings_dialogs.h"

#include "core/feedback_settings.h"
#include "core/update_service.h"
#include "desktop/asset_files.h"
#include "skin/app_theme.h"
#include "skin/contrast.h"
#include "skin/skin_provider.h"
#include "widgets/accent_icon_badge.h"
#include "widgets/card.h"
#include "widgets/dialog_frame.h"
#include "widgets/flat_button.h"
#include "widgets/icon_font.h"
#include "widgets/skin_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr QRgb kShieldBlue = 0xFF448AFF;
constexpr int kQrSide = 200;

// One glyph of the icon font in a fixed colour.
class Glyph : public QWidget {
public:
    // The colour is fixed at construction and followSkin is not used, so the glyph looks the same
    // in all skins.
    Glyph(char16_t glyph, int side, const QColor& color, QWidget* parent)
        : QWidget(parent), m_glyph(glyph), m_color(color) {
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        IconFont::draw(painter, QRectF(rect()), m_glyph, m_color);
    }

private:
    char16_t m_glyph;
    QColor m_color;
};

// A one-pixel line in borderColor at 40 %.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) {
        setFixedHeight(1);
        followSkin(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), colorAt(currentSkin().borderColor, 40));
    }
};

// The group number in a capsule of inputFillColor with a copy icon; a click copies it.
class NumberPill : public QAbstractButton {
public:
    // The label is kept as the button's own text, from which sizeHint and paintEvent both work.
    // The pill itself copies nothing: its clicked signal has to be connected.
    NumberPill(const QString& text, QWidget* parent) : QAbstractButton(parent) {
        setText(text);
        setObjectName(QStringLiteral("groupNumberPill"));
        setToolTip(QStringLiteral("复制群号"));
        setFont(AppTheme::font(14));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        followSkin(this);
    }
    QSize sizeHint() const override {
        // Must match the offsets in paintEvent: margin 16, text, gap 8, icon 16, margin 16. A text
        // 100 wide gives 156; it is then drawn from 16 to 116 and the icon from 124 to 140.
        return {16 + fontMetrics().horizontalAdvance(text()) + 8 + 16 + 16, 36};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const SkinItem& skin = currentSkin();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(hasFocus() ? QPen(skin.accentColor, 1.5) : QPen(Qt::NoPen));
        painter.setBrush(skin.inputFillColor);
        // The inset is half of the 1.5 pixel focus pen, so the outline is not cut at the widget's
        // edges.
        const QRectF capsule = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        const QColor tone = colorAt(skin.textColor, 60);
        // drawText uses the current pen, which up to here is the focus outline's or none.
        painter.setPen(tone);
        painter.drawText(QRect(16, 0, width() - 16 - 40, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        IconFont::draw(painter, QRectF(width() - 16 - 16, (height() - 16) / 2.0, 16, 16),
                       MaterialIcon::content_copy, tone);
    }
};

QLabel* contentLine(const QString& text, Qt::Alignment alignment, QWidget* parent) {
    auto* label = new SkinLabel(text, AppTheme::font(14), parent, &SkinItem::titleColor, 70);
    label->setObjectName(QStringLiteral("dialogLine"));
    label->setWordWrap(true);
    label->setAlignment(alignment);
    // An empty text serves as a paragraph gap, 10 pixels high instead of a full line.
    if (text.isEmpty())
        label->setFixedHeight(10);
    return label;
}

// The shared frame of the information dialogs: a 420 pixels wide card with the title, the
// content and a full-width "我知道了" button.
DialogFrame* openInformation(QWidget* anyWidgetOfWindow, const QString& title, const QString& objectName,
                             const std::function<void(QWidget*, QVBoxLayout*)>& fill) {
    auto* dialog = new DialogFrame(anyWidgetOfWindow, 420);
    dialog->setObjectName(objectName);
    QWidget* card = dialog->card();
    QVBoxLayout* body = dialog->body();
    body->setContentsMargins(24, 24, 24, 20);
    auto* heading = new SkinLabel(title, AppTheme::font(18, QFont::Bold), card, &SkinItem::titleColor);
    body->addWidget(heading);
    body->addSpacing(16);
    auto* content = new QVBoxLayout();
    content->setSpacing(6);
    // Runs at once, before this function returns, so what a fill function captures need not
    // outlive the call. It must add its widgets to content; card is there to be their parent.
    fill(card, content);
    body->addLayout(content);
    body->addSpacing(20);
    auto* ok = new FlatButton(QStringLiteral("我知道了"), card);
    ok->setMinimumHeight(42);
    ok->setWeight(QFont::Medium);
    ok->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    body->addWidget(ok);
    QObject::connect(ok, &QAbstractButton::clicked, dialog, &DialogFrame::dismiss);
    const SkinItem& skin = currentSkin();
    // Worked on as copies, since makeReadable adjusts the pair to stay legible on the card's
    // surface and the skin itself must not change.
    QColor okFill = skin.accentColor, okLabel = skin.onAccentColor;
    Contrast::makeReadable(okFill, okLabel, DialogFrame::cardSurface(skin));
    ok->setColors(okFill, okLabel, AppTheme::hoverTint());
    dialog->open();
    return dialog;
}
} // namespace

// Put together on each call, so the version line shows what UpdateService reports at that moment.
QStringList SettingsDialogs::introductionLines() {
    return {
        QStringLiteral("🔒 本地存储：所有数据仅保存在您的设备中，不上传云端"),
        QStringLiteral("🛡 加密保护：采用行业标准加密算法保护您的敏感信息"),
        QStringLiteral("🎨 个性主题：支持多种界面风格，自由切换"),
        QStringLiteral("⏱ 自动锁定：长时间未操作自动锁定，提升安全性"),
        QStringLiteral("版本：v") + UpdateService::currentVersion(),
        QStringLiteral("提示：主密码只保存在本机且无法找回，请务必牢记并定期导出备份。"),
    };
}

// Empty strings separate the sections, and contentLine turns them into narrow gaps. Headings and
// items differ by their text alone; they get the same font and colour.
QStringList SettingsDialogs::guideLines() {
    return {
        QStringLiteral("🔐 安全提示"),
        QStringLiteral("• 请务必牢记您的主密码，一旦丢失将无法找回。"),
        QStringLiteral("• 建议定期导出备份数据，以防设备损坏或丢失。"),
        QString(),
        QStringLiteral("🚀 快速上手"),
        QStringLiteral("1. 首次使用请先设置主密码，用于保护所有数据。"),
        QStringLiteral("2. 点击“+”即可添加账号和密码信息。"),
        QStringLiteral("3. 可使用密码生成器创建高强度随机密码。"),
        QString(),
        QStringLiteral("🧩 实用功能"),
        QStringLiteral("• 支持 TOTP 动态验证码（如 Google Authenticator）。"),
        QStringLiteral("• 长按列表项目/分类项目可拖动排序，自定义管理顺序。"),
        QStringLiteral("• 点击网址图标可快速跳转到对应网站。"),
        QStringLiteral("• 快速检索：在顶部输入关键词即可快速检索。"),
        QString(),
        QStringLiteral("⚙️ 使用建议"),
        QStringLiteral("• 建议开启自动锁定，提升安全性。"),
        QStringLiteral("• 避免在公共设备上长时间保持解锁状态。"),
    };
}

DialogFrame* SettingsDialogs::openIntroduction(QWidget* anyWidgetOfWindow) {
    return openInformation(
        anyWidgetOfWindow, QStringLiteral("关于Lockwren"), QStringLiteral("IntroductionDialog"),
        [](QWidget* card, QVBoxLayout* content) {
            content->addWidget(new Glyph(MaterialIcon::security, 56, QColor::fromRgba(kShieldBlue), card), 0,
                               Qt::AlignHCenter);
            content->addSpacing(8);
            auto* lead = new SkinLabel(QStringLiteral("一款专注隐私与安全的本地密码管理工具"),
                                       AppTheme::font(15, QFont::Bold), card, &SkinItem::titleColor);
            lead->setAlignment(Qt::AlignCenter);
            lead->setWordWrap(true);
            content->addWidget(lead);
            content->addSpacing(8);
            for (const QString& line : introductionLines())
                content->addWidget(contentLine(line, Qt::AlignCenter, card));
        });
}

DialogFrame* SettingsDialogs::openGuide(QWidget* anyWidgetOfWindow) {
    return openInformation(anyWidgetOfWindow, QStringLiteral("使用说明"), QStringLiteral("GuideDialog"),
                           [](QWidget* card, QVBoxLayout* content) {
                               // Left-aligned, unlike the introduction, so that the bullets and
                               // numbers start at the same edge.
                               for (const QString& line : guideLines())
                                   content->addWidget(contentLine(line, Qt::AlignLeft, card));
                           });
}

// copyNumber must hold a function, since calling an empty std::function throws. The click on the
// pill does not close the dialog by itself; that is left to the close button, the frame or the
// callback.
DialogFrame* SettingsDialogs::openGroup(QWidget* anyWidgetOfWindow, std::function<void()> copyNumber) {
    auto* dialog = new DialogFrame(anyWidgetOfWindow, 320);
    dialog->setObjectName(QStringLiteral("GroupDialog"));
    dialog->card()->setBorderPercent(50);
    QWidget* card = dialog->card();
    QVBoxLayout* body = dialog->body();
    // No side or bottom margin, so the divider and the close button can span the card's full
    // width.
    body->setContentsMargins(0, 24, 0, 0);
    body->addWidget(new AccentIconBadge(MaterialIcon::group, 56, 28, 12, card), 0, Qt::AlignHCenter);
    body->addSpacing(12);
    auto* title = new SkinLabel(QStringLiteral("加入 QQ 群反馈"), AppTheme::font(17, QFont::DemiBold), card,
                                &SkinItem::titleColor);
    title->setAlignment(Qt::AlignCenter);
    body->addWidget(title);
    body->addSpacing(4);
    auto* hint =
        new SkinLabel(QStringLiteral("扫码加入 QQ 群"), AppTheme::font(13), card, &SkinItem::textColor, 50);
    hint->setAlignment(Qt::AlignCenter);
    body->addWidget(hint);
    body->addSpacing(16);

    auto* image = new QLabel(card);
    image->setObjectName(QStringLiteral("groupQrImage"));
    // The size is fixed before loading, so the layout stays the same when the picture cannot be
    // read and the square remains empty.
    image->setFixedSize(kQrSide, kQrSide);
    const QPixmap source(AssetFiles::path(QStringLiteral("img/qq_group_qr.png")));
    if (!source.isNull()) {
        // Cropped to fill the square, centred.
        const QPixmap scaled =
            source.scaled(kQrSide, kQrSide, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        // After the expanding scale one side is 200 and the other at least 200. A picture of 300 x
        // 450 becomes 200 x 300, and the copy starts at x = 0, y = 50, which cuts 50 pixels each
        // from top and bottom.
        image->setPixmap(
            scaled.copy((scaled.width() - kQrSide) / 2, (scaled.height() - kQrSide) / 2, kQrSide, kQrSide));
    }
    image->setAccessibleName(QStringLiteral("QQ 群二维码"));
    body->addWidget(image, 0, Qt::AlignHCenter);
    body->addSpacing(16);

    auto* pill = new NumberPill(QStringLiteral("群号：") + FeedbackSettings::groupNumber(), card);
    // Captured by value because the click comes after openGroup has returned and its parameter is
    // gone. With dialog as the context object, the connection ends when the dialog is destroyed.
    QObject::connect(pill, &QAbstractButton::clicked, dialog, [copyNumber] { copyNumber(); });
    body->addWidget(pill, 0, Qt::AlignHCenter);
    body->addSpacing(20);
    body->addWidget(new Divider(card));
    auto* close = new FlatButton(QStringLiteral("关闭"), card);
    close->setMinimumHeight(48);
    // Square corners, as the button takes the full width below the divider.
    close->setRadius(0);
    close->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const SkinItem& skin = currentSkin();
    close->setColors(Qt::transparent, skin.accentColor, colorAt(skin.hoverColor, 30));
    body->addWidget(close);
    QObject::connect(close, &QAbstractButton::clicked, dialog, &DialogFrame::dismiss);
    dialog->open();
    return dialog;
}
