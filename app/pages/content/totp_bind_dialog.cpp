/*
 * Builds the dialog for a record's one-time secret and handles its two sources, typing and a
 * QR-code picture. Both end in the same line edit, and a decoded picture only fills that field, so
 * nothing leaves the dialog before submit(). submit() takes the secret out of an authenticator
 * address, normalises and checks it, then emits submitted() and closes. A picture goes from
 * pickQrImage() through _pickQrImage() to decodeHere() on a single worker thread, and the text
 * comes back to the dialog through the awaited future.
 */
#include "pages/content/totp_bind_dialog.h"

#include "desktop/file_dialogs.h"
#include "pages/content/record_form.h"
#include "skin/app_theme.h"
#include "skin/contrast.h"
#include "skin/skin_look.h"
#include "skin/skin_provider.h"
#include "utils/background_task.h"
#include "utils/otpauth_uri.h"
#include "utils/totp.h"
#include "widgets/card.h"
#include "widgets/flat_button.h"
#include "widgets/icon_font.h"
#include "widgets/message_bar.h"
#include "widgets/skin_label.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <QCoroFuture>

namespace {
const QString kImageFilter = QStringLiteral("图片 (*.bmp *.gif *.jpeg *.jpg *.png *.webp)");

// The full-width "通过二维码识别" button: an outlined box with the QR-scanner icon before its label.
class QrButton : public QAbstractButton {
public:
    explicit QrButton(QWidget* parent) : QAbstractButton(parent) {
        setText(QStringLiteral("通过二维码识别"));
        setFont(AppTheme::font(14, QFont::Medium));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedHeight(44);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Makes Qt repaint the button when the mouse enters or leaves; the hover fill in
        // paintEvent() depends on it.
        setAttribute(Qt::WA_Hover);
        followSkin(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const SkinItem& skin = currentSkin();
        const QColor card = DialogFrame::cardSurface(skin);
        const QColor label = Contrast::readable(skin.titleColor, card);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset centres the 1-pixel outline on whole pixels. At the fixed height of
        // 44 the box runs from 0.5 to 43.5, so the line is neither blurred nor cut off at the
        // edge.
        const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setBrush(underMouse() && isEnabled() ? colorAt(label, 8) : QColor(Qt::transparent));
        painter.setPen(QPen(hasFocus() ? colorAt(label, 70) : colorAt(label, 30), 1));
        painter.drawRoundedRect(area, 10, 10);
        const QColor ink = isEnabled() ? label : Contrast::readable(colorAt(label, 50), card);
        const QFontMetrics metrics(font());
        const int iconSize = 20, gap = 8;
        // Icon, gap and label are centred as one block. In a button 352 wide with a label of 112,
        // total is 140, the icon starts at 106 and the text at 134.
        const int total = iconSize + gap + metrics.horizontalAdvance(text());
        const int left = (width() - total) / 2;
        IconFont::draw(painter, QRectF(left, (height() - iconSize) / 2.0, iconSize, iconSize),
                       RecordIcon::qr_code_scanner, ink);
        painter.setPen(ink);
        painter.setFont(font());
        painter.drawText(QRect(left + iconSize + gap, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
                         text());
    }
};

// Decoding waits on its own worker, one picture at a time, so it never competes with the shared
// pool for the file read it awaits itself.
QThreadPool& decodePool() {
    static QThreadPool pool;
    pool.setMaxThreadCount(1);
    return pool;
}

// Runs the decode to its end on the calling (worker) thread.
std::optional<QString> decodeHere(const QString& path) {
    // A worker thread has no running event loop of its own, so this one delivers the events that
    // let the awaited decode continue.
    QEventLoop loop;
    std::optional<QString> result;
    bool done = false;
    // The coroutine reaches its captures through the lambda object, so the lambda is kept in a
    // named variable until the loop has ended. A temporary would be destroyed while the coroutine
    // still used it.
    auto run = [&]() -> QCoro::Task<void> {
        result = co_await TotpUtil::decodeQr(path);
        done = true;
        loop.quit();
    };
    auto task = run();
    // The task starts running as soon as it is called and may finish without ever waiting. Its
    // quit() then came before exec() and had no effect, so entering the loop would block this
    // thread for good.
    if (!done)
        loop.exec();
    return result;
}
} // namespace

TotpBindDialog::TotpBindDialog(QWidget* anyWidgetOfWindow, QString currentSecret)
    : SubmitDialog(anyWidgetOfWindow, kCardWidth),
      m_title(currentSecret.isEmpty() ? QStringLiteral("添加 TOTP 密钥") : QStringLiteral("编辑 TOTP 密钥")) {
    setObjectName(QStringLiteral("TotpBindDialog"));
    QWidget* card = this->card();
    QVBoxLayout* body = this->body();
    body->setContentsMargins(24, 22, 24, 18);

    auto* title = new SkinLabel(m_title, AppTheme::font(18, QFont::Bold), card, &SkinItem::titleColor);
    title->setObjectName(QStringLiteral("dialogTitle"));
    body->addWidget(title);
    body->addSpacing(18);

    auto* field = new RecordTextField(RecordTextField::Kind::SingleLine, 0,
                                      QStringLiteral("输入 Base32 格式的 TOTP 密钥"), card);
    m_edit = field->lineEdit();
    field->setText(currentSecret);
    body->addWidget(field);
    // Why the typed secret cannot be saved; gone again once the text changes.
    m_error = new QLabel(card);
    m_error->setObjectName(QStringLiteral("secretError"));
    m_error->setFont(AppTheme::font(12));
    m_error->setWordWrap(true);
    m_error->hide();
    body->addSpacing(6);
    body->addWidget(m_error);
    body->addSpacing(6);
    connect(m_edit, &QLineEdit::textChanged, m_error, &QWidget::hide);

    m_qr = new QrButton(card);
    body->addWidget(m_qr);
    body->addSpacing(10);

    auto* note = new QLabel(QStringLiteral("支持谷歌/微软验证器 TOTP 二维码，密钥仅本地存储"), card);
    note->setFont(AppTheme::font(12));
    note->setWordWrap(true);
    body->addWidget(note);
    body->addSpacing(20);

    auto* actions = new QHBoxLayout();
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);
    actions->addStretch(1);
    // The button only empties the field. The record stays bound until the user saves, which then
    // hands over an empty secret.
    if (!currentSecret.isEmpty()) {
        m_clear = new FlatButton(QStringLiteral("清空"), card);
        actions->addWidget(m_clear);
        connect(m_clear, &QAbstractButton::clicked, m_edit, &QLineEdit::clear);
    }
    m_cancel = new FlatButton(QStringLiteral("取消"), card);
    m_save = new FlatButton(QStringLiteral("保存"), card);
    m_save->setWeight(QFont::Bold);
    actions->addWidget(m_cancel);
    actions->addWidget(m_save);
    body->addLayout(actions);

    // Runs again for a new skin. Text colours are adjusted to be readable on the card's own
    // surface, and m_clear is tested because it exists only when a secret was bound.
    followSkin(this, [this, note] {
        const SkinItem& skin = currentSkin();
        const QColor card = DialogFrame::cardSurface(skin);
        setTextColor(note, Contrast::readable(colorAt(skin.textColor, 60), card));
        setTextColor(m_error, Contrast::readable(QColor::fromRgba(AppTheme::kErrorRed), card));
        if (m_clear) {
            const QColor red = Contrast::readable(QColor::fromRgba(AppTheme::kErrorRed), card);
            m_clear->setColors(Qt::transparent, red, colorAt(red, 8));
        }
        const QColor muted = Contrast::readable(colorAt(skin.titleColor, 70), card);
        m_cancel->setColors(Qt::transparent, muted, colorAt(skin.titleColor, 8));
        m_save->setColors(currentLook().accentButtonFill, currentLook().accentButtonText,
                          AppTheme::hoverTint());
    });

    connect(m_cancel, &QAbstractButton::clicked, this, &DialogFrame::dismiss);
    connect(m_save, &QAbstractButton::clicked, this, &TotpBindDialog::submit);
    connect(m_qr, &QAbstractButton::clicked, this,
            [this] { runInBackground(pickQrImage(), QStringLiteral("TOTP 二维码解码失败: ")); });
}

// Asks isHidden() and not isVisible(): a label that was shown inside a dialog not yet on screen
// counts as not visible, but its message is already set.
QString TotpBindDialog::errorText() const {
    return m_error->isHidden() ? QString() : m_error->text();
}

void TotpBindDialog::submit() {
    // A further Enter or click after a successful save must not emit submitted() a second time.
    if (m_submitted)
        return;
    const QString typed = m_edit->text();
    const OtpauthUri::Extraction extraction = OtpauthUri::extract(typed);
    if (extraction.kind == OtpauthUri::Extraction::Kind::Refused) {
        MessageBar::show(this, extraction.text);
        return;
    }
    // An authenticator address contributes only its secret; other text is used as typed. Trimming
    // affects the ends alone, so " abcd efgh " becomes "ABCD EFGH", and the inner space is left
    // for secretProblem() to judge.
    const QString secret = (extraction.kind == OtpauthUri::Extraction::Kind::Secret ? extraction.text : typed)
                               .trimmed()
                               .toUpper();
    // Codes from a text that is no key would only look right.
    if (const QString problem = TotpUtil::secretProblem(secret); !problem.isEmpty()) {
        m_error->setText(problem);
        m_error->show();
        m_edit->setFocus();
        return;
    }
    // Set before the signal, so a receiver that leads back into submit() finds the work already
    // done. Refused input returns earlier and leaves the flag false, so the user can correct it
    // and try again.
    m_submitted = true;
    Q_EMIT submitted(secret);
    dismiss();
}

QCoro::Task<std::optional<QString>> TotpBindDialog::_pickQrImage(QWidget* parent) {
    const QString path = FileDialogs::openFileName(parent, QStringLiteral("选择二维码图片"), kImageFilter);
    if (path.isEmpty())
        co_return std::nullopt;
    // Captures the path by value, so the worker has its own copy and does not depend on this
    // coroutine's frame.
    auto decode = [path] { return decodeHere(path); };
    co_return co_await QtConcurrent::run(&decodePool(), decode);
}

// The button stays disabled from the file dialog to the end of the decode, so it cannot start a
// second pick meanwhile.
QCoro::Task<void> TotpBindDialog::pickQrImage() {
    QPointer<TotpBindDialog> self(this);
    m_qr->setEnabled(false);
    const std::optional<QString> decoded = co_await _pickQrImage(this);
    // The dialog may have been closed and deleted during the wait. No member may be touched before
    // this check, and qrPickFinished() is not emitted in that case.
    if (!self)
        co_return;
    m_qr->setEnabled(true);
    // With nothing decoded, the field keeps its text and no message appears. Otherwise setText()
    // also hides an old error through textChanged, if the text differs.
    if (decoded) {
        const OtpauthUri::Extraction extraction = OtpauthUri::extract(*decoded);
        if (extraction.kind == OtpauthUri::Extraction::Kind::Refused)
            MessageBar::show(this, extraction.text);
        else
            m_edit->setText(extraction.kind == OtpauthUri::Extraction::Kind::Secret ? extraction.text
                                                                                    : *decoded);
    }
    Q_EMIT qrPickFinished();
}
