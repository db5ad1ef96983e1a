/*
 * Paints the buttons of the settings list by hand, reading the current skin on each paint instead
 * of storing colours. A row mixes two layers: its background, icon, chevron and focus ring are
 * painted, while its texts and trailing controls are child widgets placed by a layout. The two
 * meet only through numbers, so the margins and size hints must change together with the offsets
 * in the paint methods.
 */
#include "pages/settings_row.h"

#include "skin/app_theme.h"
#include "skin/contrast.h"
#include "skin/skin_look.h"
#include "skin/skin_provider.h"
#include "widgets/skin_label.h"
#include "widgets/skin_surface.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int kIconSquare = 36;
constexpr int kChevronSide = 20;

// The pen is 1.5 wide and centred on its path, so moving the path in by 0.75 puts the ring's outer
// edge on the edge of the widget, where it is not clipped.
void paintFocusRing(QPainter& painter, const QRectF& rect, qreal radius) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(currentSkin().accentColor, 1.5));
    painter.drawRoundedRect(rect.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
}
} // namespace

SettingsRow::SettingsRow(char16_t icon, IconStyle iconStyle, const QString& title, const QString& subtitle,
                         QWidget* trailing, QWidget* parent)
    : HoverStateButton(parent), m_icon(icon), m_iconStyle(iconStyle), m_trailing(trailing) {
    // Never painted, since the labels show the title, but needed: SettingsPage::row and the test
    // control's click command find the row by this text.
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    // The left margin of 12 + 36 + 14 = 62 keeps the layout clear of the icon square, which
    // paintEvent draws from x = 12 to 48.
    row->setContentsMargins(12 + kIconSquare + 14, 10, 12, 10);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    m_title = new QLabel(title, this);
    m_title->setFont(AppTheme::font(15));
    m_subtitle = new QLabel(subtitle, this);
    m_subtitle->setFont(AppTheme::font(12));
    for (QLabel* label : {m_title, m_subtitle}) {
        // Clicks on the texts belong to the row.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(label);
    }
    row->addLayout(texts, 1);
    if (m_trailing) {
        // The row takes ownership here. A non-null m_trailing also tells paintEvent to leave out
        // the chevron.
        m_trailing->setParent(this);
        row->addWidget(m_trailing, 0, Qt::AlignVCenter);
    } else {
        // The chevron is painted and is no layout item, so its width is reserved here; otherwise a
        // long subtitle would run beneath it.
        row->addSpacing(kChevronSide);
    }
    // The labels draw themselves, so repainting the row would not recolour them; their colours are
    // set again for the skin.
    followSkin(this, [this] {
        setTextColor(m_title, currentLook().rowTitle);
        setTextColor(m_subtitle, currentLook().rowSubtitle);
    });
}

// The vertical policy is Fixed, so this height is the one the row gets: a layout needing 50 gives
// 64, one needing 80 gives 80.
QSize SettingsRow::sizeHint() const {
    return {QAbstractButton::sizeHint().width(), qMax(64, layout()->sizeHint().height())};
}

void SettingsRow::paintEvent(QPaintEvent*) {
    const SkinItem& skin = currentSkin();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isHovered()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colorAt(skin.textColor, 5));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
    // Centred vertically: in a row 64 high the square starts at y = 14. The icon is drawn 8
    // further in on each side, which leaves it 20 wide.
    const QRectF square(12, (height() - kIconSquare) / 2.0, kIconSquare, kIconSquare);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colorAt(skin.textColor, 8));
    painter.drawRoundedRect(square, 8, 8);
    IconFont::draw(painter, square.adjusted(8, 8, -8, -8), m_icon, currentLook().rowIcon, m_iconStyle);
    if (!m_trailing) {
        const QRectF chevron(width() - 12 - kChevronSide, (height() - kChevronSide) / 2.0, kChevronSide,
                             kChevronSide);
        IconFont::draw(
            painter, chevron, MaterialIcon::chevron_right,
            Contrast::readable(colorAt(skin.textColor, 50), skin.background.color(), Contrast::kGraphic));
    }
    // Drawn last, so that neither the hover tint nor the icon square covers the ring.
    if (hasFocus())
        paintFocusRing(painter, QRectF(rect()), 10);
}

SmallActionButton::SmallActionButton(char16_t icon, const QString& text, QWidget* parent)
    : HoverStateButton(parent), m_icon(icon) {
    setText(text);
    setFont(AppTheme::font(12));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    followSkin(this);
}

// Left padding 10, icon 14, gap 4, the text, right padding 10: a text 24 wide gives 62. paintEvent
// uses the same numbers, with the text starting at 28.
QSize SmallActionButton::sizeHint() const {
    return {10 + 14 + 4 + fontMetrics().horizontalAdvance(text()) + 10, 28};
}

void SmallActionButton::paintEvent(QPaintEvent*) {
    const SkinItem& skin = currentSkin();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(colorAt(skin.textColor, isHovered() ? 12 : 6));
    // A radius of half the height makes the ends full half circles, 14 at the hinted height of 28.
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    const QColor tone = colorAt(skin.textColor, 75);
    IconFont::draw(painter, QRectF(10, (height() - 14) / 2.0, 14, 14), m_icon, tone);
    painter.setPen(tone);
    painter.drawText(QRect(10 + 14 + 4, 0, width() - 28, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (hasFocus())
        paintFocusRing(painter, capsule, capsule.height() / 2);
}

AutoLockChoice::AutoLockChoice(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("autoLockChoice"));
    // Makes Qt repaint the button when the pointer enters or leaves; paintEvent only asks
    // underMouse() and would otherwise keep showing the old tint.
    setAttribute(Qt::WA_Hover);
    setToolTip(QStringLiteral("选择锁屏时间"));
    setFont(AppTheme::font(14, QFont::Bold));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    followSkin(this);
}

// The last 20 + 6 are the arrow and its right margin, the 26 that paintEvent subtracts. A text 50
// wide gives 92, and its drawing area is then 92 - 38 = 54, the text plus the gap of 4.
QSize AutoLockChoice::sizeHint() const {
    return {12 + fontMetrics().horizontalAdvance(text()) + 4 + 20 + 6, 32};
}

void AutoLockChoice::paintEvent(QPaintEvent*) {
    const SkinItem& skin = currentSkin();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor fill = colorAt(skin.textColor, underMouse() ? 12 : 8);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    // The ink is checked against the tint laid over the surface below the button, because that
    // mixture is what the text is seen on.
    const QColor ink =
        Contrast::fixedOrReadable(skin.textColor, Contrast::over(fill, skinSurfaceUnder(this)));
    painter.setPen(ink);
    painter.drawText(QRect(12, 0, width() - 12 - 26, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    IconFont::draw(painter, QRectF(width() - 26, (height() - 20) / 2.0, 20, 20),
                   MaterialIcon::arrow_drop_down, ink);
    if (hasFocus())
        paintFocusRing(painter, QRectF(rect()), 8);
}
