/*
 * Builds a yes/no question on a DialogFrame and reports the answer through one callback. An answer
 * preset in NextAnswer goes straight to the caller and no window is built. Otherwise both buttons
 * and the frame's dismissed signal run the same closure, and a flag shared by its copies lets just
 * the first of them through. Text and icon colours are worked out against the card they lie on.
 */
#include "pages/content/confirm_dialog.h"

#include "skin/app_theme.h"
#include "skin/contrast.h"
#include "skin/skin_provider.h"
#include "widgets/card.h"
#include "widgets/flat_button.h"
#include "widgets/icon_font.h"
#include "widgets/next_answer.h"
#include "widgets/skin_surface.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {
class IconMark : public QWidget {
public:
    IconMark(char16_t icon, QColor color, bool backdrop, QWidget* parent)
        : QWidget(parent), m_icon(icon), m_color(color), m_backdrop(backdrop) {
        setFixedSize(backdrop ? 40 : 24, backdrop ? 40 : 24);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_backdrop) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colorAt(m_color, 10));
            painter.drawEllipse(rect());
        }
        // With a backdrop the glyph gets 40 - 2 * 9 = 22 px inside the disc; without one it fills
        // the whole 24 px widget.
        const int inset = m_backdrop ? 9 : 0;
        // The mark stands out from its backdrop as painted on the card.
        const QColor card = skinSurfaceUnder(this);
        // The disc is translucent, so contrast is measured against its blend with the card and not
        // against the pure icon colour.
        const QColor under = m_backdrop ? Contrast::over(colorAt(m_color, 10), card) : card;
        IconFont::draw(painter, QRectF(rect()).adjusted(inset, inset, -inset, -inset), m_icon,
                       Contrast::readable(m_color, under, Contrast::kGraphic));
    }

private:
    char16_t m_icon;
    QColor m_color;
    bool m_backdrop;
};
} // namespace

void ConfirmDialog::ask(QWidget* anyWidgetOfWindow, const Spec& spec, std::function<void(bool)> onAnswer) {
    // On this path onAnswer runs before ask() returns, so a caller must have its state ready
    // before asking.
    if (std::optional<bool> preset = NextAnswer::take()) {
        onAnswer(*preset);
        return;
    }
    const SkinItem& skin = currentSkin();
    auto* dialog = new DialogFrame(anyWidgetOfWindow, 380);
    dialog->setDimPercent(spec.dimPercent);
    // The closure is copied into three connections and holds a shared pointer, so all copies see
    // one flag; a bool captured by value would be separate in each.
    auto answered = std::make_shared<bool>(false);
    auto answer = [dialog, answered, onAnswer](bool yes) {
        if (*answered)
            return;
        *answered = true;
        // The flag is set before this call because closing can raise dismissed, which runs the
        // closure again with false. Without that order a yes could be followed by a no.
        dialog->dismiss();
        onAnswer(yes);
    };
    QObject::connect(dialog, &DialogFrame::dismissed, dialog, [answer] { answer(false); });

    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(12);
    titleRow->addWidget(new IconMark(spec.icon, spec.iconColor, spec.iconBackdrop, dialog->card()));
    auto* title = new QLabel(spec.title, dialog->card());
    title->setFont(AppTheme::font(18, QFont::Bold));
    // The card's surface depends on the dim level, so this must use the same percentage that was
    // given to setDimPercent.
    const QColor card = DialogFrame::cardSurface(skin, spec.dimPercent);
    title->setStyleSheet(QStringLiteral("color: %1;")
                             .arg(Contrast::fixedOrReadable(skin.titleColor, card).name(QColor::HexArgb)));
    titleRow->addWidget(title, 1);
    dialog->body()->addLayout(titleRow);
    dialog->body()->addSpacing(16);

    // The paragraph tag is there for the line height and makes the label rich text, so the
    // caller's text is escaped: a record named "<b>" shows as typed.
    auto* text =
        new QLabel(QStringLiteral("<p style=\"line-height:150%\">%1</p>").arg(spec.text.toHtmlEscaped()),
                   dialog->card());
    text->setWordWrap(true);
    text->setAccessibleName(spec.text);
    text->setFont(AppTheme::font(14));
    text->setStyleSheet(
        QStringLiteral("color: %1;")
            .arg(Contrast::fixedOrReadable(colorAt(skin.titleColor, 70), card).name(QColor::HexArgb)));
    dialog->body()->addWidget(text);
    dialog->body()->addSpacing(20);

    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    auto* no = new FlatButton(spec.noLabel, dialog->card());
    no->setColors(Qt::transparent, spec.yesFilled ? colorAt(skin.titleColor, 50) : skin.titleColor,
                  AppTheme::hoverTint());
    auto* yes = new FlatButton(spec.yesLabel, dialog->card());
    const QColor red = QColor::fromRgba(0xFFFF5252);
    if (spec.yesFilled) {
        const QColor fill = Contrast::fillUnderWhite(red);
        yes->setColors(fill, Qt::white, fill.darker(110));
    } else
        yes->setColors(Qt::transparent,
                       Contrast::readable(red, card),
                       AppTheme::hoverTint());
    actions->addWidget(no);
    actions->addWidget(yes);
    dialog->body()->addLayout(actions);
    QObject::connect(no, &QAbstractButton::clicked, dialog, [answer] { answer(false); });
    QObject::connect(yes, &QAbstractButton::clicked, dialog, [answer] { answer(true); });
    dialog->open();
}
