/*
 * Shows one of three forms in a single row: the bind button, a code with its countdown, or an
 * error text. showState() picks the mode and sets texts and visibility from it; applySkin() and
 * paintEvent() read the same mode for colours and background. The chip computes no codes and runs
 * no timer, so its owner calls showState() for each new code or second. Button clicks are passed
 * on as signals.
 */
#include "pages/content/totp_chip.h"

#include "pages/content/icon_button.h"
#include "skin/app_theme.h"
#include "skin/contrast.h"
#include "skin/skin_look.h"
#include "skin/skin_provider.h"
#include "widgets/flat_button.h"
#include "widgets/icon_font.h"
#include "widgets/skin_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {
const QColor kBlue = QColor::fromRgba(0xFF2196F3);
const QColor kRedAccent = QColor::fromRgba(0xFFFF5252);

// "绑定 TOTP" with a shield in front.
class BindButton : public FlatButton {
public:
    using FlatButton::FlatButton;
    // The extra 22 pixels make room for the shield and match the left margin the chip sets on this
    // button. The icon covers x 10 to 26, so change these numbers together.
    QSize sizeHint() const override { return FlatButton::sizeHint() + QSize(22, 0); }

protected:
    void paintEvent(QPaintEvent* event) override {
        FlatButton::paintEvent(event);
        QPainter painter(this);
        IconFont::draw(painter, QRectF(10, (height() - 16) / 2.0, 16, 16), MaterialIcon::shield, textColor());
    }
};
} // namespace

TotpChip::TotpChip(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_bind = new BindButton(QStringLiteral("绑定 TOTP"), this);
    m_bind->setFont(AppTheme::font(13, QFont::Medium));
    m_bind->setPadding(12, 6);
    m_bind->setContentsMargins(22, 0, 0, 0);
    m_bind->setRadius(14);
    m_bind->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_bind);
    row->addSpacing(4);
    m_code = new QLabel(this);
    m_code->setFont(AppTheme::font(16, QFont::Bold));
    setTextColor(m_code, kBlue);
    m_code->setTextInteractionFlags(Qt::NoTextInteraction);
    m_countdown = new QLabel(this);
    m_countdown->setFont(AppTheme::font(12));
    m_copy = makeIconButton(MaterialIcon::content_copy, 16, 26, QStringLiteral("复制验证码"), this);
    m_remove = makeIconButton(MaterialIcon::close, 16, 26, QStringLiteral("解绑 TOTP"), this);
    row->addWidget(m_code);
    row->addWidget(m_countdown);
    row->addWidget(m_copy);
    row->addWidget(m_remove);
    row->addSpacing(4);
    connect(m_bind, &QAbstractButton::clicked, this, &TotpChip::bindClicked);
    connect(m_copy, &QAbstractButton::clicked, this, &TotpChip::copyClicked);
    connect(m_remove, &QAbstractButton::clicked, this, &TotpChip::removeClicked);
    // applySkin() and showState() use all five child widgets, so both calls come after these have
    // been created.
    followSkin(this, [this] { applySkin(); });
    showState(std::nullopt, 30, false);
}

void TotpChip::applySkin() {
    const QColor accent = currentSkin().accentColor;
    m_bind->setColors(colorAt(accent, 10), accent, colorAt(accent, 18));
    const SkinLook& look = currentLook();
    // In the broken state the label holds the red error text, which a skin change must not
    // recolour.
    if (m_mode == Mode::Code)
        setTextColor(m_code, look.codeText);
    setTextColor(m_countdown, look.codeCountdown);
    m_copy->setColors(look.codeCopyIcon, look.codeText, Qt::transparent, colorAt(kBlue, 10));
    // The red mark on the chip's blue tint.
    m_remove->setColors(Contrast::readable(colorAt(kRedAccent, 70), look.codeChipFill, Contrast::kGraphic),
                        Contrast::readable(kRedAccent, look.codeChipFill, Contrast::kGraphic),
                        Qt::transparent, colorAt(kRedAccent, 10));
}

void TotpChip::showState(const std::optional<QString>& code, int secondsLeft, bool broken) {
    // broken wins over a code passed with it. showState("123456", 12, false) shows "123456" and
    // "12s"; with true as the last argument the code is ignored.
    m_mode = broken ? Mode::Broken : code ? Mode::Code : Mode::Bind;
    m_bind->setVisible(m_mode == Mode::Bind);
    m_code->setVisible(m_mode != Mode::Bind);
    m_countdown->setVisible(m_mode == Mode::Code);
    m_copy->setVisible(m_mode == Mode::Code);
    m_remove->setVisible(m_mode != Mode::Bind);
    if (m_mode == Mode::Broken) {
        m_code->setText(QStringLiteral("TOTP 密钥无法解密"));
        m_code->setFont(AppTheme::font(13, QFont::Medium));
        setTextColor(m_code, kRedAccent);
    } else if (m_mode == Mode::Code) {
        m_code->setText(*code);
        // Font and colour are set each time because the same label also shows the error in a
        // smaller font and in red.
        m_code->setFont(AppTheme::font(16, QFont::Bold));
        setTextColor(m_code, currentLook().codeText);
        m_countdown->setText(QString::number(secondsLeft) + QLatin1Char('s'));
    }
    // The background depends on the mode, so it is repainted even if no child changed.
    update();
}

// The label keeps its last code when the chip changes to the bind form, so the mode decides and
// not the label's text.
QString TotpChip::codeText() const {
    return m_mode == Mode::Code ? m_code->text() : QString();
}

QString TotpChip::countdownText() const {
    return m_mode == Mode::Code ? m_countdown->text() : QString();
}

// A radius of half the height gives fully round ends. The bind form has no chip background, as its
// button paints itself.
void TotpChip::paintEvent(QPaintEvent*) {
    if (m_mode == Mode::Bind)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colorAt(m_mode == Mode::Code ? kBlue : kRedAccent, 10));
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
}
