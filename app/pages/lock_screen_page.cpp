#include "pages/lock_screen_page.h"

#include "core/security_provider.h"
#include "skin/app_theme.h"
#include "skin/skin_provider.h"
#include "utils/console.h"
#include "utils/lockwren_error.h"
#include "widgets/flat_button.h"
#include "widgets/icon_font.h"
#include "widgets/password_field.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The lock glyph on its round blue badge.
class LockBadge : public QWidget {
public:
    explicit LockBadge(QWidget* parent) : QWidget(parent) { setFixedSize(88, 88); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor blue = QColor::fromRgba(AppTheme::kBlue);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colorAt(blue, 10));
        painter.drawEllipse(QRectF(rect()));
        IconFont::draw(painter, QRectF(rect()).adjusted(22, 22, -22, -22), MaterialIcon::lock_person, blue);
    }
};

void setTextColor(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}
} // namespace

LockScreenPage::LockScreenPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("LockScreenPage"));
    auto* outer = new QHBoxLayout(this);
    outer->addStretch(1);
    auto* column = new QWidget(this);
    column->setMaximumWidth(400);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    outer->addWidget(column, 100);
    outer->addStretch(1);

    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    layout->addWidget(new LockBadge(column), 0, Qt::AlignHCenter);
    layout->addSpacing(24);
    m_title = new QLabel(QStringLiteral("应用已锁定"), column);
    m_title->setFont(AppTheme::font(24, QFont::Bold));
    layout->addWidget(m_title, 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    m_subtitle = new QLabel(QStringLiteral("请输入主密码以解锁"), column);
    m_subtitle->setFont(AppTheme::font(14));
    layout->addWidget(m_subtitle, 0, Qt::AlignHCenter);
    layout->addSpacing(32);
    m_field = new PasswordField(column);
    m_field->setHint(QStringLiteral("主密码"));
    layout->addWidget(m_field);
    m_error = new QLabel(column);
    m_error->setObjectName(QStringLiteral("errorText"));
    m_error->setFont(AppTheme::font(12));
    m_error->setContentsMargins(14, 6, 0, 0);
    setTextColor(m_error, QColor::fromRgba(AppTheme::kFieldError));
    m_error->hide();
    layout->addWidget(m_error);
    layout->addSpacing(24);
    m_unlock = new FlatButton(QStringLiteral("解锁"), column);
    m_unlock->setMinimumHeight(46);
    m_unlock->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_unlock->setWeight(QFont::Medium);
    layout->addWidget(m_unlock);
    layout->addStretch(1);

    setFocusProxy(m_field);
    connect(m_field, &PasswordField::eyeClicked, this,
            [this] { m_field->setObscured(!m_field->isObscured()); });
    connect(m_field, &PasswordField::submitted, this, &LockScreenPage::startAttempt);
    connect(m_unlock, &QAbstractButton::clicked, this, &LockScreenPage::startAttempt);
    followSkin(this, [this] { applySkin(); });
}

void LockScreenPage::applySkin() {
    const SkinItem& skin = currentSkin();
    setTextColor(m_title, skin.textColor);
    setTextColor(m_subtitle, colorAt(skin.textColor, 60));
    m_field->setColors(skin.textColor, colorAt(skin.textColor, 30), colorAt(skin.textColor, 50));
    m_unlock->setColors(QColor::fromRgba(AppTheme::kBlue), Qt::white, AppTheme::hoverTint());
}

QString LockScreenPage::errorText() const {
    return m_error->isHidden() ? QString() : m_error->text();
}

void LockScreenPage::startAttempt() {
    [](LockScreenPage* page) -> QCoro::Task<void> {
        try {
            co_await page->attemptUnlock();
        } catch (const std::exception& e) {
            Console::line(QStringLiteral("解锁失败: ") + ::errorText(e));
        }
    }(this);
}

QCoro::Task<void> LockScreenPage::attemptUnlock() {
    // Every press is an attempt of its own with the text of that moment.
    QPointer<LockScreenPage> self(this);
    const QString input = m_field->text(); // as typed, not trimmed
    const bool correct = co_await SecurityProvider::instance().checkPassword(input);
    if (!self)
        co_return;
    if (correct) {
        SecurityProvider::instance().unlock();
        co_return;
    }
    m_error->setText(QStringLiteral("密码错误"));
    m_error->show();
}

void LockScreenPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), currentSkin().background);
}

void LockScreenPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Focus once the page is really on screen.
    QTimer::singleShot(0, this, [this] { m_field->lineEdit()->setFocus(Qt::OtherFocusReason); });
    m_field->lineEdit()->setFocus(Qt::OtherFocusReason);
}

bool LockScreenPage::focusNextPrevChild(bool next) {
    // Tab stays on the lock screen: field, eye, button.
    QList<QWidget*> chain{m_field->lineEdit(), m_unlock};
    int at = chain.indexOf(QApplication::focusWidget());
    at = at < 0 ? 0 : (at + (next ? 1 : -1) + chain.size()) % chain.size();
    chain.at(at)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}
