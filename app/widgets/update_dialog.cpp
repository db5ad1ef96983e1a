/*
 * Runs the update dialog as a small state machine with three states: offer, downloading and
 * failed. The constructor builds the widgets of all three at once, and render() shows the one that
 * m_downloading and m_failed select. The update and retry buttons both lead to _startUpdate(), a
 * coroutine that changes the flags, progress and message and calls render() after each change.
 * Because the dialog can be destroyed while the coroutine waits, it checks a guarded pointer
 * before it touches members again. Colours are set apart from state, in applySkin().
 */
#include "widgets/update_dialog.h"

#include "base/lockwren_error.h"
#include "skin/app_theme.h"
#include "skin/contrast.h"
#include "skin/skin_provider.h"
#include "utils/background_task.h"
#include "utils/shown_error_text.h"
#include "widgets/accent_icon_badge.h"
#include "widgets/card.h"
#include "widgets/flat_button.h"
#include "widgets/icon_font.h"
#include "widgets/scroll_area.h"
#include "widgets/skin_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
constexpr int kCardWidth = 380;
constexpr int kPadding = 24;
constexpr int kDescriptionMaxHeight = 150;
// Laying out a wrapped text costs time on the user-interface thread in proportion to its length:
// the server may send up to 1 MiB, so only the start of a longer description is shown.
constexpr qsizetype kDescriptionShownChars = 16 * 1024;

// Cuts by UTF-16 units. If the last unit kept, at index 16383, is the first half of a surrogate
// pair, the cut moves back to 16383 units so that the pair is dropped whole.
QString shownDescription(const QString& description) {
    if (description.size() <= kDescriptionShownChars)
        return description;
    qsizetype cut = kDescriptionShownChars;
    if (description.at(cut - 1).isHighSurrogate())
        --cut; // never half a character
    return description.left(cut) + QStringLiteral("…");
}

// The stretch pushes both buttons to the right. Adding them to the layout makes the row their
// parent, so hiding the row hides them too.
QWidget* buttonRow(QWidget* parent, FlatButton* text, FlatButton* filled) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addStretch(1);
    layout->addWidget(text);
    layout->addWidget(filled);
    return row;
}
} // namespace

UpdateProgressBar::UpdateProgressBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(6);
    followSkin(this);
}

void UpdateProgressBar::setProgress(double progress) {
    // Keeps the filled part within the track: 1.2 is drawn as a full bar.
    m_progress = std::clamp(progress, 0.0, 1.0);
    update();
}

void UpdateProgressBar::paintEvent(QPaintEvent*) {
    const QColor accent = currentSkin().accentColor;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal radius = height() / 2.0;
    painter.setBrush(colorAt(accent, 10));
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    // At zero only the pale track is drawn.
    if (m_progress > 0) {
        painter.setBrush(accent);
        painter.drawRoundedRect(QRectF(0, 0, width() * m_progress, height()), radius, radius);
    }
}

// Takes a fraction, not a percentage: 0.4567 gives "正在下载: 45.7%".
QString UpdateDialog::progressText(double progress) {
    return QStringLiteral("正在下载: ") + QString::number(progress * 100, 'f', 1) + QStringLiteral("%");
}

UpdateDialog::UpdateDialog(QWidget* anyWidgetOfWindow, const UpdateInfo& info)
    : DialogFrame(anyWidgetOfWindow, kCardWidth), m_info(info) {
    setObjectName(QStringLiteral("UpdateDialog"));
    setDismissible(false);
    setKeepsTopEdge(true); // the card grows or shrinks downwards between states
    QWidget* card = this->card();
    QVBoxLayout* body = this->body();
    body->setContentsMargins(kPadding, kPadding, kPadding, kPadding);

    auto* header = new QHBoxLayout();
    header->setSpacing(12);
    header->addWidget(new AccentIconBadge(MaterialIcon::system_update, 44, 22, 10, card));
    auto* title = new SkinLabel(QStringLiteral("发现新版本 v") + info.version,
                                AppTheme::font(17, QFont::Bold), card, &SkinItem::titleColor);
    title->setTextFormat(Qt::PlainText); // the version comes from the server
    title->setWordWrap(true);
    header->addWidget(title, 1);
    body->addLayout(header);
    body->addSpacing(18);

    body->addWidget(new SkinLabel(QStringLiteral("更新内容："), AppTheme::font(14, QFont::Bold), card,
                                  &SkinItem::titleColor, 80));
    body->addSpacing(8);

    auto* description = new SkinLabel(shownDescription(info.description), AppTheme::font(14), nullptr,
                                      &SkinItem::textColor, 70);
    description->setObjectName(QStringLiteral("description"));
    description->setWordWrap(true);
    description->setTextFormat(Qt::PlainText); // text from the server is never markup
    description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* descriptionArea = createTransparentScrollArea(description, card);
    descriptionArea->setObjectName(QStringLiteral("descriptionArea"));
    // 380 - 48 - 10 = 322 pixels, the width at which the description's height is measured below.
    const int textWidth = kCardWidth - 2 * kPadding - 10;
    // A short text gets just the height it needs; one that needs 400 pixels gets 150 and scrolls.
    descriptionArea->setFixedHeight(
        qBound(0, description->heightForWidth(textWidth), kDescriptionMaxHeight)); // -1 when empty
    body->addWidget(descriptionArea);
    body->addSpacing(20);

    // Offer: "以后再说" and "立即更新".
    m_later = new FlatButton(QStringLiteral("以后再说"), card);
    m_update = new FlatButton(QStringLiteral("立即更新"), card);
    m_offerRow = buttonRow(card, m_later, m_update);
    body->addWidget(m_offerRow);

    // Downloading: the bar and the status line, no buttons.
    m_downloadBox = new QWidget(card);
    auto* download = new QVBoxLayout(m_downloadBox);
    download->setContentsMargins(0, 4, 0, 0);
    download->setSpacing(10);
    m_bar = new UpdateProgressBar(m_downloadBox);
    m_progressLine = new SkinLabel(QString(), AppTheme::font(13), m_downloadBox, &SkinItem::textColor, 60);
    m_progressLine->setAlignment(Qt::AlignCenter);
    download->addWidget(m_bar);
    download->addWidget(m_progressLine);
    // All three state boxes stay in the same body layout; hidden ones take up no room, which is
    // why the card's height changes with the state.
    body->addWidget(m_downloadBox);

    // Failed: the error line, "关闭" and "重试".
    m_failedBox = new QWidget(card);
    auto* failed = new QVBoxLayout(m_failedBox);
    failed->setContentsMargins(0, 0, 0, 0);
    failed->setSpacing(14);
    // This label gets its colour in applySkin(), which picks a red that reads on the card.
    m_errorLine = new QLabel(m_failedBox);
    m_errorLine->setObjectName(QStringLiteral("errorLine"));
    m_errorLine->setFont(AppTheme::font(13));
    m_errorLine->setWordWrap(true);
    m_errorLine->setTextFormat(Qt::PlainText);
    m_close = new FlatButton(QStringLiteral("关闭"), m_failedBox);
    m_retry = new FlatButton(QStringLiteral("重试"), m_failedBox);
    failed->addWidget(m_errorLine);
    failed->addWidget(buttonRow(m_failedBox, m_close, m_retry));
    body->addWidget(m_failedBox);

    for (FlatButton* filled : {m_update, m_retry})
        filled->setWeight(QFont::Medium);
    connect(m_later, &QAbstractButton::clicked, this, &DialogFrame::dismiss);
    connect(m_close, &QAbstractButton::clicked, this, &DialogFrame::dismiss);
    // Retry runs the same slot as the first attempt, so it begins again with the download.
    connect(m_update, &QAbstractButton::clicked, this, &UpdateDialog::startInBackground);
    connect(m_retry, &QAbstractButton::clicked, this, &UpdateDialog::startInBackground);

    // applySkin() uses the four buttons and the error line, so this must come after they are
    // created.
    followSkin(this, [this] { applySkin(); });
    // Both flags are still false, so this first call shows the offer and hides the other two
    // boxes.
    render();
}

void UpdateDialog::applySkin() {
    const SkinItem& skin = currentSkin();
    m_later->setColors(Qt::transparent, colorAt(skin.textColor, 50), colorAt(skin.hoverColor, 30));
    // The filled buttons take the skin's accent pair, deepened where its label would not read.
    const QColor surface = DialogFrame::cardSurface(skin);
    QColor fill = skin.accentColor, label = skin.onAccentColor;
    // One adjusted pair serves both filled buttons, since they lie on the same card surface.
    Contrast::makeReadable(fill, label, surface);
    m_update->setColors(fill, label, AppTheme::hoverTint());
    m_retry->setColors(fill, label, AppTheme::hoverTint());
    // The failed state's other texts in the shades that read on the card.
    setTextColor(m_errorLine, Contrast::fixedOrReadable(QColor::fromRgba(AppTheme::kErrorRed), surface));
    const QColor closeText = Contrast::readable(skin.accentColor, surface);
    m_close->setColors(Qt::transparent, closeText, colorAt(skin.hoverColor, 30));
}

// The three conditions exclude one another, so exactly one box is visible whatever the flags hold.
// The message goes to both text lines, but only the one in the visible box is seen. Call this
// after every change to the state fields; nothing else brings the widgets up to date.
void UpdateDialog::render() {
    m_offerRow->setVisible(!m_downloading && !m_failed);
    m_downloadBox->setVisible(m_downloading);
    m_failedBox->setVisible(!m_downloading && m_failed);
    m_bar->setProgress(m_progress);
    m_progressLine->setText(m_message);
    m_errorLine->setText(m_message);
    Q_EMIT stateChanged();
}

// A click handler cannot await the task, so it is handed over here. Errors derived from
// std::exception that the download or the installation throws are already turned into the failed
// state inside the task.
void UpdateDialog::startInBackground() {
    runInBackground(_startUpdate(), QStringLiteral("更新失败: "));
}

QCoro::Task<void> UpdateDialog::_startUpdate() {
    // A second call during an attempt ends here, so one dialog never runs two downloads at a time.
    if (m_downloading)
        co_return;
    // Becomes null when the dialog is destroyed. The coroutine's frame can outlive the dialog, so
    // each resumption that goes on to use members must test it first.
    QPointer<UpdateDialog> self(this);
    m_downloading = true;
    m_failed = false;
    m_progress = 0; // a new attempt starts from an empty bar
    m_message = QStringLiteral("准备下载...");
    render();
    // Copies kept in the coroutine's frame stay valid during the waits below even if the dialog
    // and its m_info are gone.
    const QString url = m_info.url;
    const QString hash = m_info.hash;
    // Holds the guarded pointer instead of this, so a progress report that arrives after the
    // dialog's end is ignored.
    std::function<void(double)> onProgress = [self](double fraction) {
        if (!self)
            return;
        self->m_progress = fraction;
        self->m_message = progressText(fraction);
        self->render();
    };
    try {
        // If the dialog has gone by the time the download ends, the coroutine stops here and the
        // installation is not started.
        const QString file = co_await UpdateService::download(url, onProgress);
        if (!self)
            co_return;
        m_message = QStringLiteral("正在校验并准备安装...");
        render();
        // On success m_downloading stays true, so no buttons come back once this returns.
        co_await UpdateService::verifyAndInstall(file, hash);
    } catch (const std::exception& e) {
        // The dialog may also have gone during a wait that ended in an error; the error is then
        // dropped.
        if (!self)
            co_return;
        // Must be cleared, or the check at the top would turn the retry away and render() would
        // keep showing the download box.
        m_downloading = false;
        m_failed = true;
        m_message = QStringLiteral("更新失败: ") + shownErrorText(e);
        render();
    }
}
