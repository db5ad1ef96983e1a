/*
 * Keeps one set of options, one password and the widgets that show them in step. The slider and
 * the four boxes write into m_options and then call _generatePassword, which publishes the
 * options, makes a new password and calls render. Render copies the password, its score and the
 * length into the widgets and changes neither password nor options. A skin change goes through
 * applySkin, which recolours the controls and ends in render, so the password survives it. The
 * constructor sets starting values before connecting the signals, and the first password waits for
 * the first show.
 */
#include "pages/password_generator_page.h"

#include "utils/generator_choice.h"

#include "desktop/secret_clipboard.h"
#include "skin/app_theme.h"
#include "skin/contrast.h"
#include "skin/skin_provider.h"
#include "widgets/accent_icon_badge.h"
#include "widgets/card.h"
#include "widgets/icon_font.h"
#include "widgets/icon_text_button.h"
#include "widgets/page_parts.h"
#include "widgets/scroll_area.h"
#include "widgets/skin_label.h"
#include "widgets/skin_surface.h"
#include "widgets/strength_bar.h"
#include "widgets/toast.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSlider>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace {
constexpr quint32 kGrey = 0xFF9E9E9E;
// The order is a contract: entry i labels m_boxes[i] and stands for flags[i] in setClass, so the
// two arrays must change together.
const char* const kClassLabels[] = {"大写字母", "小写字母", "数字组合", "特殊符号"};

QFont passwordFont() {
    QFont font(QStringLiteral("Courier"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(24);
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    return font;
}

// The card's fill as it shows over the window's background.
QColor cardBackground() {
    return skinCardOnPage(currentSkin());
}
} // namespace

PasswordGeneratorPage::PasswordGeneratorPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PasswordGeneratorPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget();
    QVBoxLayout* column = addCentredColumn(content, 520);
    content->layout()->setContentsMargins(24, 28, 24, 28);
    outer->addWidget(createTransparentScrollArea(content, this));
    QWidget* host = column->parentWidget();
    column->setSpacing(24);

    auto* header = new QHBoxLayout();
    header->setSpacing(14);
    header->addWidget(new AccentIconBadge(MaterialIcon::shield, 52, 30, 12, host));
    auto* titles = new QVBoxLayout();
    titles->setSpacing(4);
    titles->addWidget(new SkinLabel(QStringLiteral("密码生成器"), AppTheme::font(22, QFont::Bold), host,
                                    &SkinItem::titleColor));
    titles->addWidget(new SkinLabel(QStringLiteral("定制您的安全密码策略"), AppTheme::font(14), host,
                                    &SkinItem::textColor, 70));
    header->addLayout(titles, 1);
    column->addLayout(header);

    auto* card = new Card(host);
    card->setRadius(16);
    auto* body = new QVBoxLayout(card);
    body->setContentsMargins(24, 24, 24, 24);
    body->setSpacing(18);
    column->addWidget(card);
    column->addStretch(1);

    // Selectable, and broken anywhere so a 48-character password stays inside the card.
    m_passwordView = new QTextEdit(card);
    m_passwordView->setObjectName(QStringLiteral("passwordView"));
    m_passwordView->setReadOnly(true);
    m_passwordView->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_passwordView->setFrameShape(QFrame::NoFrame);
    // Both scroll bars can stay off because the size handler below makes the view as tall as its
    // text.
    m_passwordView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_passwordView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QTextOption option = m_passwordView->document()->defaultTextOption();
    option.setAlignment(Qt::AlignCenter);
    option.setWrapMode(QTextOption::WrapAnywhere);
    m_passwordView->document()->setDefaultTextOption(option);
    m_passwordView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_passwordView->viewport()->setAutoFillBackground(false);
    connect(m_passwordView->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
            m_passwordView, [this](const QSizeF& size) {
                // A layout height of 61.2 becomes 62 + 4 = 66 pixels; a height of 30 gives 34 and
                // is raised to the minimum of 40. A password that wraps onto another line thus
                // makes the view taller.
                m_passwordView->setFixedHeight(qMax(40, int(std::ceil(size.height())) + 4));
            });
    body->addWidget(m_passwordView);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    m_refresh = new IconTextButton(MaterialIcon::refresh, QStringLiteral("刷新"), card);
    m_copy = new IconTextButton(MaterialIcon::content_copy, QStringLiteral("复制"), card);
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    m_copy->setObjectName(QStringLiteral("copyButton"));
    buttons->addWidget(m_refresh);
    buttons->addWidget(m_copy);
    body->addLayout(buttons);
    connect(m_refresh, &QAbstractButton::clicked, this, &PasswordGeneratorPage::_generatePassword);
    connect(m_copy, &QAbstractButton::clicked, this, &PasswordGeneratorPage::_copyPassword);

    m_bar = new StrengthBar(card);
    body->addWidget(m_bar);

    auto* lengthRow = new QHBoxLayout();
    lengthRow->addWidget(new SkinLabel(QStringLiteral("密码长度"), AppTheme::font(15, QFont::Medium), card,
                                       &SkinItem::titleColor));
    lengthRow->addStretch(1);
    m_lengthPill = new QLabel(card);
    m_lengthPill->setObjectName(QStringLiteral("lengthPill"));
    m_lengthPill->setFont(AppTheme::font(14, QFont::Bold));
    m_lengthPill->setAlignment(Qt::AlignCenter);
    m_lengthPill->setMinimumWidth(44);
    lengthRow->addWidget(m_lengthPill);
    body->addLayout(lengthRow);

    m_slider = new QSlider(Qt::Horizontal, card);
    m_slider->setObjectName(QStringLiteral("lengthSlider"));
    m_slider->setAccessibleName(QStringLiteral("密码长度"));
    // The range has to be set before the value, since a slider starts with 0 to 99 and would clamp
    // the length to that.
    m_slider->setRange(int(PasswordGenerator::kMinLength) * kSliderScale,
                       int(PasswordGenerator::kMaxLength) * kSliderScale);
    // Arrow keys move by one character, Page Up/Down by four.
    m_slider->setSingleStep(kSliderScale);
    m_slider->setPageStep(4 * kSliderScale);
    // Set before the connection below, so placing the handle makes no password.
    m_slider->setValue(int(m_options.length * kSliderScale));
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        // Position 1250 is stored as 12.5; effectiveLength turns the fraction into the number
        // shown in the pill. A new password is made on each change of position, even if that
        // number stays the same.
        m_options.length = double(value) / kSliderScale;
        _generatePassword();
    });
    body->addWidget(m_slider);

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(12);
    for (int i = 0; i < 4; ++i) {
        auto* box = new QCheckBox(QString::fromUtf8(kClassLabels[i]), card);
        box->setFont(AppTheme::font(14));
        // Checked before toggled is connected, so building the page makes no password. The options
        // are not read here, so their defaults must have all four classes on to match.
        box->setChecked(true);
        box->setCursor(Qt::PointingHandCursor);
        connect(box, &QCheckBox::toggled, this, [this, i](bool on) { setClass(i, on); });
        grid->addWidget(box, i / 2, i % 2);
        m_boxes << box;
    }
    body->addLayout(grid);

    // Comes after the widgets are made, because applySkin and render use the buttons, the pill,
    // the slider and the boxes.
    followSkin(this, [this] { applySkin(); });
    render();
}

void PasswordGeneratorPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_madeFirst) {
        // Set before the call is queued, so hiding and showing the page again keeps the password
        // already there.
        m_madeFirst = true;
        // Queued, so the password is made once control is back in the event loop and not inside
        // the show event; the call is dropped if the page is deleted first.
        QMetaObject::invokeMethod(this, &PasswordGeneratorPage::_generatePassword, Qt::QueuedConnection);
    }
}

// Works through the slider: 12.34 becomes position 1234, and valueChanged then stores the length
// and makes the password. A length outside the range is clamped by the slider, and one at the
// current position emits nothing, so the old password stays.
void PasswordGeneratorPage::setPasswordLength(double length) {
    m_slider->setValue(qRound(length * kSliderScale));
}

// The index must be 0 to 3, as the box handlers pass it. Switching off the last class goes through
// generation too, and an empty result shows the hint in the view.
void PasswordGeneratorPage::setClass(int index, bool on) {
    bool* flags[] = {&m_options.uppercase, &m_options.lowercase, &m_options.digits, &m_options.symbols};
    *flags[index] = on;
    _generatePassword();
}

void PasswordGeneratorPage::_generatePassword() {
    // Every option change passes through here; the record dialogs' "生成" uses the same options.
    GeneratorChoice::set(m_options);
    m_password = PasswordGenerator::generate(m_options);
    render();
}

void PasswordGeneratorPage::_copyPassword() {
    if (m_password.isEmpty())
        return;
    SecretClipboard::copy(m_password);
    Toast* toast = Toast::show(this, QStringLiteral("密码已复制到剪贴板"), kCopiedToastMs);
    toast->setColors(QColor::fromRgba(kCopiedGreen), Qt::white);
}

void PasswordGeneratorPage::render() {
    const QColor background = cardBackground();
    const bool empty = m_password.isEmpty();
    m_passwordView->setFont(empty ? AppTheme::font(18) : passwordFont());
    const QColor text =
        Contrast::readable(empty ? QColor::fromRgba(kGrey) : currentSkin().titleColor, background);
    const QString style =
        QStringLiteral("QTextEdit { background: transparent; color: %1; }").arg(text.name());
    // Setting a style sheet makes Qt restyle the widget, and render runs for each step of a slider
    // drag, so an unchanged sheet is left alone.
    if (m_passwordView->styleSheet() != style)
        m_passwordView->setStyleSheet(style);
    // New text can change the document size, and through documentSizeChanged the height of the
    // view.
    m_passwordView->setPlainText(empty ? QStringLiteral("请选择条件") : m_password);
    m_passwordView->setAccessibleName(m_passwordView->toPlainText());

    const int score = PasswordGenerator::score(m_password, m_options);
    m_bar->setScore(score, PasswordGenerator::strengthColor(score));
    m_lengthPill->setText(QString::number(PasswordGenerator::effectiveLength(m_options.length)));
}

void PasswordGeneratorPage::applySkin() {
    const SkinItem& skin = currentSkin();
    const QColor background = cardBackground();
    const QColor accent = skin.accentColor;
    // Named variables are needed because makeReadable adjusts the pair in place, judged against
    // the card colour behind the button.
    QColor refreshFill = colorAt(accent, 12), refreshText = accent;
    Contrast::makeReadable(refreshFill, refreshText, background);
    m_refresh->setColors(refreshFill, refreshText);
    QColor copyFill = accent, copyText = skin.onAccentColor;
    Contrast::makeReadable(copyFill, copyText, background);
    m_copy->setColors(copyFill, copyText);
    // Takes the copy button's colours after their adjustment, so the pill's digits have the same
    // contrast.
    m_lengthPill->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 11px;"
                                               " padding: 2px 10px; }")
                                    .arg(copyFill.name(), copyText.name()));
    // The handle is 18 pixels high on a groove of 4: the margin of -7 above and below gives 4 + 14
    // = 18. HexArgb keeps the alpha of the 25 % groove, which plain name() would drop.
    m_slider->setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal { height: 4px; background: %1; border-radius: 2px; }"
                       "QSlider::sub-page:horizontal { background: %2; border-radius: 2px; }"
                       "QSlider::handle:horizontal { background: %2; width: 18px; height: 18px;"
                       " margin: -7px 0; border-radius: 9px; }")
            .arg(colorAt(accent, 25).name(QColor::HexArgb), accent.name(QColor::HexArgb)));
    for (QCheckBox* box : m_boxes) {
        QPalette palette = box->palette();
        palette.setColor(QPalette::WindowText, Contrast::readable(skin.textColor, background));
        palette.setColor(QPalette::Base, background);
        palette.setColor(QPalette::Text, Contrast::readable(accent, background));
        palette.setColor(QPalette::Window, background);
        box->setPalette(palette);
    }
    // The password's text colour comes from the skin too, so it is renewed here.
    render();
}
