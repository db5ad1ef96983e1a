/*
 * Shows a profile made of fixed texts: a heading, an avatar with name and number, then the
 * information rows. ProfilePage lays out its widgets once, in the constructor. InfoRow and
 * ProfileAvatar paint themselves and read the current skin on each paint, so they pass followSkin
 * no callback. The chevrons and the pencil are painted only; nothing here handles a click.
 */
#include "pages/profile_page.h"

#include "skin/app_theme.h"
#include "skin/contrast.h"
#include "skin/skin_provider.h"
#include "widgets/icon_font.h"
#include "widgets/skin_label.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
constexpr int kAvatar = 88;
constexpr quint32 kVipOrange = 0xFFFF9800;

// One information row: label at the left, value and a chevron at the right.
class InfoRow : public QWidget {
public:
    InfoRow(const QString& label, const QString& value, bool vip, QWidget* parent)
        : QWidget(parent), m_label(label), m_value(value), m_vip(vip) {
        setFixedHeight(52);
        followSkin(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const SkinItem& skin = currentSkin();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(AppTheme::font(15));
        const QColor page = skin.background.color();
        // Label and chevron share one muted tone, checked against the page colour because the row
        // paints no background of its own.
        const QColor muted = Contrast::fixedOrReadable(colorAt(skin.textColor, 60), page);
        painter.setPen(muted);
        painter.drawText(rect().adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_label);
        const QRectF chevron(width() - 24, (height() - 20) / 2.0, 20, 20);
        IconFont::draw(painter, chevron, MaterialIcon::chevron_right, muted);
        painter.setFont(AppTheme::font(15, m_vip ? QFont::Bold : QFont::Normal));
        painter.setPen(m_vip ? Contrast::fixedOrReadable(QColor::fromRgba(kVipOrange), page)
                             : Contrast::fixedOrReadable(skin.textColor, page));
        // The value ends 30 pixels from the right edge and the chevron starts at 24, which leaves
        // a gap of 6. Label and value share the row's width and are not shortened, so both texts
        // have to be short.
        painter.drawText(QRect(0, 0, width() - 30, height()), Qt::AlignRight | Qt::AlignVCenter, m_value);
        // Drawn in the row's last pixel line, y = 51 of 52, so rows stacked without spacing stay
        // separated.
        painter.fillRect(QRect(0, height() - 1, width(), 1), colorAt(skin.textColor, 8));
    }

private:
    QString m_label, m_value;
    bool m_vip;
};

} // namespace

ProfileAvatar::ProfileAvatar(QWidget* parent) : QWidget(parent) {
    // The 4 extra pixels make room for the badge: it starts at 88 - 24 = 64 and is 28 wide, so it
    // ends at 92, the widget's edge.
    setFixedSize(kAvatar + 4, kAvatar + 4);
    followSkin(this);
}

void ProfileAvatar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(0, 0, kAvatar, kAvatar);
    QLinearGradient gradient(circle.topLeft(), circle.bottomRight());
    // Deepened where the light blue would swallow the white glyph.
    gradient.setColorAt(0, Contrast::fillUnderWhite(QColor::fromRgba(0xFF64B5F6)));
    gradient.setColorAt(1, Contrast::fillUnderWhite(QColor::fromRgba(0xFF7E57C2)));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(circle);
    // A person glyph, clipped to the circle like a photo.
    QPainterPath clip;
    clip.addEllipse(circle);
    // Saved so that the clip ends before the badge, which reaches outside the circle and would be
    // cut.
    painter.save();
    painter.setClipPath(clip);
    // The glyph's box runs from y = 16 to 92, 4 pixels below the circle, so its lower part needs
    // the clip.
    IconFont::draw(painter, circle.adjusted(10, 16, -10, 4), MaterialIcon::person, colorAt(Qt::white, 90));
    painter.restore();
    // The pencil badge.
    const QRectF badge(kAvatar - 24, kAvatar - 24, 28, 28);
    painter.setBrush(Contrast::fillUnderWhite(QColor::fromRgba(AppTheme::kBlue)));
    // The outline has the page's colour, so it looks like a gap between the badge and the avatar.
    painter.setPen(QPen(currentSkin().background.color(), 2));
    painter.drawEllipse(badge);
    IconFont::draw(painter, badge.adjusted(6, 6, -6, -6), MaterialIcon::edit, Qt::white);
}

ProfilePage::ProfilePage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ProfilePage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 24);
    layout->setSpacing(0);

    layout->addWidget(new SkinLabel(QStringLiteral("个人信息"), AppTheme::font(22, QFont::Bold), this));
    layout->addSpacing(24);

    auto* avatar = new ProfileAvatar(this);
    layout->addWidget(avatar, 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    layout->addWidget(new SkinLabel(kDisplayName, AppTheme::font(18, QFont::Bold), this), 0,
                      Qt::AlignHCenter);
    layout->addSpacing(4);
    layout->addWidget(
        new SkinLabel(QStringLiteral("ID: 88888888"), AppTheme::font(13), this, &SkinItem::textColor, 50), 0,
        Qt::AlignHCenter);
    layout->addSpacing(24);

    layout->addWidget(new InfoRow(QStringLiteral("手机号"), QStringLiteral("138****8888"), false, this));
    layout->addWidget(new InfoRow(QStringLiteral("邮箱"), kSampleEmail, false, this));
    layout->addWidget(new InfoRow(QStringLiteral("注册时间"), QStringLiteral("2024-01-01"), false, this));
    layout->addWidget(
        new InfoRow(QStringLiteral("会员状态"), QStringLiteral("高级 VIP (2025-12-31 到期)"), true, this));
    layout->addStretch(1);
}
