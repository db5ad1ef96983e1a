/*
 * Provides the input side of a record dialog: painted fields, a category box, the form that stacks
 * them, and a few shared dialog parts. RecordTextField puts a QLineEdit or a QTextEdit behind one
 * text interface and paints the rounded background itself, and CategoryChoice repeats that look
 * for a combo box. Values enter a RecordForm through setCategories(), setSelectedCategoryId() and
 * setTexts(), and snapshot() reads the whole draft back. The chosen category lives in
 * m_selectedCategoryId rather than in the box, so the list and the choice may arrive in either
 * order. Key presses that mean "submit" pass from a field's event filter to the form's own
 * submitRequested signal.
 */
#include "pages/content/record_form.h"

#include "pages/when_locked.h"
#include "skin/app_theme.h"
#include "skin/contrast.h"
#include "skin/skin_look.h"
#include "skin/skin_provider.h"
#include "utils/generator_choice.h"
#include "widgets/dialog_frame.h"
#include "widgets/flat_button.h"
#include "widgets/hover_button.h"
#include "widgets/icon_font.h"
#include "widgets/password_strength_meter.h"
#include "widgets/skin_label.h"
#include "widgets/skin_menu.h"

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace {
constexpr qreal kRadius = 10;
// The height of a one-line field and of the category box, and the least height of a growing one.
constexpr int kFieldHeight = 48;
// A growing field shows at most this many lines, then scrolls.
constexpr int kMostGrowingLines = 4;
constexpr int kFontPx = 15;
constexpr int kIconPx = 20;
// A 20 px icon starting here ends at 34, which leaves 10 px before the text at kTextLeft.
constexpr int kIconLeft = 14;
constexpr int kTextLeft = 44; // where the text starts after the leading icon
constexpr int kSpacing = 12;
// The id of the entry that setCategories() and firstCategoryId() pass over when they offer a
// category for a record.
const QString kAll = QStringLiteral("all");

struct FieldColors {
    QColor fill, text, hint, icon;
};

// The colours of a field in the current skin: titleColor on panelColor, the hint at 40 % and the
// icon at 50 %, moved only where a skin would leave the text hard to read.
FieldColors fieldColors() {
    const SkinItem& skin = currentSkin();
    FieldColors colors;
    // The fill is settled first, because text, hint and icon are each checked against it. Checking
    // them against panelColor would miss whatever adjustment is made here.
    colors.fill = Contrast::readableFill(skin.panelColor, DialogFrame::cardSurface(skin), skin.titleColor);
    colors.text = Contrast::readable(skin.titleColor, colors.fill);
    colors.hint = Contrast::readable(colorAt(skin.titleColor, 40), colors.fill);
    colors.icon = Contrast::readable(colorAt(skin.titleColor, 50), colors.fill, Contrast::kGraphic);
    return colors;
}

// Base and Window are transparent so that the rounded fill from paintEvent() shows through; an
// opaque editor would cover it with a square block.
void setEditorColors(QWidget* editor, const FieldColors& colors) {
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Text, colors.text);
    palette.setColor(QPalette::PlaceholderText, colors.hint);
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Window, Qt::transparent);
    editor->setPalette(palette);
}

// Qt reports the main key as Key_Return and the one on the number pad as Key_Enter.
bool isEnter(const QKeyEvent* key) {
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}
} // namespace

// --- RecordTextField ---------------------------------------------------------------------------

RecordTextField::RecordTextField(Kind kind, char16_t icon, const QString& hint, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_icon(icon), m_hint(hint) {
    auto* layout = new QHBoxLayout(this);
    // With an icon the editor starts at 44 - 4 = 40 px, clear of the icon that ends at 34; without
    // one it starts at 12.
    layout->setContentsMargins(icon ? kTextLeft - 4 : 12, 0, 6, 0);
    layout->setSpacing(4);
    if (kind == Kind::SingleLine || kind == Kind::Password) {
        m_line = new QLineEdit(this);
        m_line->setFrame(false);
        m_line->setFont(AppTheme::font(kFontPx));
        m_line->setPlaceholderText(hint);
        // The field paints its own focus outline, so the native macOS ring would be a second one.
        m_line->setAttribute(Qt::WA_MacShowFocusRect, false);
        layout->addWidget(m_line, 1);
        connect(m_line, &QLineEdit::textChanged, this, &RecordTextField::textChanged);
        setFixedHeight(kFieldHeight);
        if (kind == Kind::Password) {
            m_eye = new HoverButton(RecordIcon::visibility, kIconPx, this);
            m_eye->setSide(36);
            layout->addWidget(m_eye);
            connect(m_eye, &QAbstractButton::clicked, this, &RecordTextField::eyeClicked);
            // Passwords start hidden. The call has to follow the creation of m_eye, since
            // setObscured() returns at once without it.
            setObscured(true);
        }
        // The focus outline is painted by this widget, not by the editor, so it needs to hear when
        // the editor gains or loses focus.
        m_line->installEventFilter(this);
    } else {
        m_multi = new QTextEdit(this);
        // Pasted text loses its formatting here, in keeping with text(), which returns plain text.
        m_multi->setAcceptRichText(false);
        m_multi->setFrameShape(QFrame::NoFrame);
        m_multi->setFont(AppTheme::font(kFontPx));
        m_multi->setPlaceholderText(hint);
        // Tab moves on to the next field, as in the one-line fields, instead of typing a tab
        // character.
        m_multi->setTabChangesFocus(true);
        m_multi->setLineWrapMode(QTextEdit::WidgetWidth);
        // A growing field starts without a bar and fitHeight() turns it on past the line limit.
        // The two-line field has a fixed height, so its bar can appear as needed.
        m_multi->setVerticalScrollBarPolicy(kind == Kind::Growing ? Qt::ScrollBarAlwaysOff
                                                                  : Qt::ScrollBarAsNeeded);
        m_multi->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_multi->viewport()->setAutoFillBackground(false);
        // Replaces the margins set above. The 8 px at top and bottom are the 16 that fitHeight()
        // adds to the editor's height, so those numbers must change together.
        layout->setContentsMargins(icon ? kTextLeft - 8 : 8, 8, 8, 8);
        layout->addWidget(m_multi, 1);
        connect(m_multi, &QTextEdit::textChanged, this, &RecordTextField::textChanged);
        // The document's size changes with typing and also when a new width wraps the text
        // differently.
        connect(m_multi->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
                this, &RecordTextField::fitHeight);
        m_multi->installEventFilter(this);
        fitHeight();
    }
    // Giving focus to the field puts the cursor into its editor. The hint also becomes the
    // accessible name, because the placeholder disappears once something is typed.
    setFocusProxy(editor());
    editor()->setAccessibleName(hint);
    followSkin(this, [this] { applySkin(); });
}

// The constructor creates just one of the two editors, depending on the kind, so a null m_line
// means m_multi is in use.
QWidget* RecordTextField::editor() const {
    return m_line ? static_cast<QWidget*>(m_line) : static_cast<QWidget*>(m_multi);
}

QString RecordTextField::text() const {
    return m_line ? m_line->text() : m_multi->toPlainText();
}

// Setting a different text emits textChanged just as typing does, which is how the strength meter
// learns of filled-in and generated passwords. The cursor ends up behind the last character.
void RecordTextField::setText(const QString& text) {
    if (m_line) {
        m_line->setText(text);
        m_line->setCursorPosition(int(text.size()));
        return;
    }
    m_multi->setPlainText(text);
    m_multi->moveCursor(QTextCursor::End);
}

// Does nothing for a field without an eye button. The echo mode is itself the stored state that
// isObscured() reads back, so there is no separate flag to keep in step.
void RecordTextField::setObscured(bool obscured) {
    if (!m_eye)
        return;
    m_line->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
    // An open eye offers to show the hidden password, a struck-out one to hide it again.
    m_eye->setGlyph(obscured ? RecordIcon::visibility : RecordIcon::visibility_off);
    m_eye->setAccessibleName(obscured ? QStringLiteral("显示密码") : QStringLiteral("隐藏密码"));
}

bool RecordTextField::isObscured() const {
    return m_line && m_line->echoMode() == QLineEdit::Password;
}

// The colours go two ways: into members for paintEvent() and into the palette for the editor,
// which draws its own text and placeholder.
void RecordTextField::applySkin() {
    const FieldColors colors = fieldColors();
    m_fill = colors.fill;
    m_text = colors.text;
    m_hintColor = colors.hint;
    m_iconColor = colors.icon;
    setEditorColors(editor(), colors);
    if (m_multi)
        m_multi->verticalScrollBar()->setStyleSheet(currentLook().scrollBarSheet(6));
    if (m_eye)
        m_eye->setColors(colors.icon, colors.text, Qt::transparent, colorAt(colors.text, 8));
}

// Sets the height of a multi-line field from its font and content. Take a line spacing of 20 and a
// document margin of 4, so margins is 8. A two-line editor is then 2 * 20 + 8 = 48 high and its
// field 64. A growing editor ranges from 28 to 4 * 20 + 8 = 88: one line gives a field of 48 by
// the minimum, three lines give 68 + 16 = 84, and six lines stop at 88 + 16 = 104 and scroll.
void RecordTextField::fitHeight() {
    if (!m_multi)
        return;
    const QFontMetrics metrics(m_multi->font());
    const int margins = int(2 * m_multi->document()->documentMargin());
    int editorHeight;
    if (m_kind == Kind::TwoLines) {
        editorHeight = 2 * metrics.lineSpacing() + margins;
    } else {
        // The document's height depends on where its lines wrap, so it is measured at the width
        // the text really has.
        m_multi->document()->setTextWidth(m_multi->viewport()->width());
        const int content = int(std::ceil(m_multi->document()->documentLayout()->documentSize().height()));
        // A long address or name grows the field up to a few lines, then scrolls, so the dialog
        // keeps its buttons inside the window.
        const int most = kMostGrowingLines * metrics.lineSpacing() + margins;
        m_multi->setVerticalScrollBarPolicy(content > most ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        editorHeight = qBound(metrics.lineSpacing() + margins, content, most);
    }
    const int height = qMax(kFieldHeight, editorHeight + 16);
    // A new height can lead back here through resizeEvent() or documentSizeChanged, so sizes are
    // set only when they differ, which lets the calls settle.
    if (m_multi->height() != editorHeight)
        m_multi->setFixedHeight(editorHeight);
    // The height may already match by chance before it has been fixed; minimumHeight() tells
    // whether the limit is in place as well.
    if (this->height() != height || minimumHeight() != height)
        setFixedHeight(height);
}

// A narrower or wider field wraps its text differently and may need another height. One-line
// fields return from fitHeight() at once.
void RecordTextField::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitHeight();
}

bool RecordTextField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor()) {
        // Only a repaint for the outline; the event still goes on to the editor.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            update();
        if (m_multi && event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (isEnter(key)) {
                // The two kinds are opposites. In a growing field Enter submits and Shift+Enter
                // breaks the line; in the two-line field Enter breaks the line and Ctrl+Enter
                // submits.
                const bool breakLine = m_kind == Kind::TwoLines ? !(key->modifiers() & Qt::ControlModifier)
                                                                : bool(key->modifiers() & Qt::ShiftModifier);
                if (breakLine)
                    m_multi->insertPlainText(QStringLiteral("\n"));
                else
                    Q_EMIT submitRequested();
                // The key is used up here; passed on, it would make QTextEdit insert a line break
                // of its own after a submit or a second one after a break.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void RecordTextField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    painter.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
    if (editor()->hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(colorAt(m_text, 40), 1.5));
        // Inset by half the 1.5 px pen, so the whole stroke lies inside the widget and is not
        // clipped at its edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), kRadius, kRadius);
    }
    if (m_icon) {
        // In a multi-line field the icon stays at (48 - 20) / 2 = 14 px from the top, beside the
        // first line, however far the field grows; in a one-line field it is centred.
        const int top = m_multi ? (kFieldHeight - kIconPx) / 2 : (height() - kIconPx) / 2;
        IconFont::draw(painter, QRectF(kIconLeft, top, kIconPx, kIconPx), m_icon, m_iconColor);
    }
}

// --- CategoryChoice ----------------------------------------------------------------------------

CategoryChoice::CategoryChoice(QWidget* parent) : QComboBox(parent) {
    setFont(AppTheme::font(kFontPx));
    setPlaceholderText(QStringLiteral("选择分类"));
    setAccessibleName(QStringLiteral("选择分类"));
    setCursor(Qt::PointingHandCursor);
    // Focus comes by Tab or click, but not by turning the wheel over the box, which a combo box
    // would accept by default.
    setFocusPolicy(Qt::StrongFocus);
    followSkin(this, [this] { applySkin(); });
}

// A combo box has a fixed vertical size policy by default, so this hint decides its height and
// lines it up with the text fields; the width is merely a preference.
QSize CategoryChoice::sizeHint() const {
    return {200, kFieldHeight};
}

void CategoryChoice::applySkin() {
    const FieldColors colors = fieldColors();
    m_fill = colors.fill;
    m_text = colors.text;
    m_hintColor = colors.hint;
    m_iconColor = colors.icon;
    // paintEvent() uses the members above; the palette carries the same colours to what Qt draws
    // itself. The highlight is checked against the text colour, because highlighted text keeps
    // that colour.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, colors.fill);
    palette.setColor(QPalette::Window, colors.fill);
    palette.setColor(QPalette::Text, colors.text);
    palette.setColor(QPalette::WindowText, colors.text);
    palette.setColor(QPalette::ButtonText, colors.text);
    palette.setColor(QPalette::Highlight,
                     Contrast::readableFill(colorAt(colors.text, 15), colors.fill, colors.text));
    palette.setColor(QPalette::HighlightedText, colors.text);
    setPalette(palette);
    // The opened list looks like every other menu.
    styleComboPopup(this);
}

void CategoryChoice::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    painter.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(colorAt(m_text, 40), 1.5));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), kRadius, kRadius);
    }
    const int top = (height() - kIconPx) / 2;
    IconFont::draw(painter, QRectF(kIconLeft, top, kIconPx, kIconPx), RecordIcon::folder_open, m_iconColor);
    IconFont::draw(painter, QRectF(width() - 14 - kIconPx, top, kIconPx, kIconPx),
                   RecordIcon::arrow_drop_down, m_iconColor);
    // The index is -1 while nothing is chosen; the placeholder then appears in the hint colour.
    const bool chosen = currentIndex() >= 0;
    painter.setFont(font());
    painter.setPen(chosen ? m_text : m_hintColor);
    // Keeps the text clear of both icons. In a box 200 px wide it runs from 44 to 160, and the
    // arrow starts at 200 - 14 - 20 = 166.
    const QRect textArea = rect().adjusted(kTextLeft, 0, -(20 + kIconPx), 0);
    painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(chosen ? currentText() : placeholderText(),
                                                      Qt::ElideRight, textArea.width()));
}

// --- RecordForm --------------------------------------------------------------------------------

RecordForm::RecordForm(const QString& notesHint, QWidget* parent)
    : QWidget(parent), m_name(new RecordTextField(RecordTextField::Kind::Growing, RecordIcon::label,
                                                  QStringLiteral("网站/应用名称"), this)),
      m_account(new RecordTextField(RecordTextField::Kind::Growing, RecordIcon::account_circle,
                                    QStringLiteral("账号"), this)),
      m_password(new RecordTextField(RecordTextField::Kind::Password, RecordIcon::lock,
                                     QStringLiteral("密码"), this)),
      m_strength(new PasswordStrengthMeter(this)), m_generate(new FlatButton(QStringLiteral("生成"), this)),
      m_url(new RecordTextField(RecordTextField::Kind::Growing, RecordIcon::link, QStringLiteral("网址"),
                                this)),
      m_category(new CategoryChoice(this)),
      m_notes(new RecordTextField(RecordTextField::Kind::TwoLines, 0, notesHint, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSpacing);
    // Meter and generate button share a row, added between the password and the address so that
    // they sit directly under the password.
    auto* strengthRow = new QHBoxLayout();
    strengthRow->setContentsMargins(0, 0, 0, 0);
    strengthRow->addWidget(m_strength, 1, Qt::AlignVCenter);
    strengthRow->addWidget(m_generate, 0, Qt::AlignVCenter);
    for (QWidget* w : std::initializer_list<QWidget*>{m_name, m_account, m_password}) {
        layout->addWidget(w);
    }
    layout->addLayout(strengthRow);
    for (QWidget* w : std::initializer_list<QWidget*>{m_url, m_category, m_notes})
        layout->addWidget(w);
    m_generate->setPadding(12, 4);
    m_generate->setRadius(6);
    followSkin(m_generate, [this] {
        const SkinItem& skin = currentSkin();
        m_generate->setColors(skin.inputFillColor, skin.accentColor, skin.hoverColor);
    });
    connect(m_password, &RecordTextField::textChanged, this,
            [this] { m_strength->setPassword(m_password->text()); });
    // An empty result leaves the typed password alone. A generated one stays hidden if the field
    // is obscured, since setText() does not change the echo mode.
    connect(m_generate, &QAbstractButton::clicked, this, [this] {
        const QString drawn = PasswordGenerator::generate(GeneratorChoice::current());
        if (!drawn.isEmpty())
            m_password->setText(drawn);
    });
    for (RecordTextField* field : {m_name, m_account, m_password, m_url, m_notes})
        connect(field, &RecordTextField::submitRequested, this, &RecordForm::submitRequested);
    // The field merely reports the click on its eye; the form does the switching.
    connect(m_password, &RecordTextField::eyeClicked, this,
            [this] { m_password->setObscured(!m_password->isObscured()); });
    // A dialog left open keeps its draft through a lock, the password hidden again.
    whenLocked(this, [this] { m_password->setObscured(true); });
    // activated fires for the user's own choice, not for changes made in code. With
    // currentIndexChanged, the clear() in setCategories() would overwrite the remembered id.
    connect(m_category, &QComboBox::activated, this,
            [this](int index) { m_selectedCategoryId = m_category->itemData(index); });
}

// Refills the box and then selects the remembered id again. With id 7 and the categories all and
// 3, nothing is selected but 7 stays remembered; once a list with all, 3 and 7 arrives, 7 is
// selected at index 1, as "all" takes no row.
void RecordForm::setCategories(const QList<QVariantMap>& categories) {
    m_category->clear();
    for (const QVariantMap& category : categories) {
        if (category.value(QStringLiteral("id")).toString() == kAll)
            continue;
        m_category->addItem(category.value(QStringLiteral("name")).toString(),
                            category.value(QStringLiteral("id")));
    }
    setSelectedCategoryId(m_selectedCategoryId);
}

// Remembers the id even when no row matches; the box then shows its placeholder. Ids are compared
// as strings, so a number 3 and a text "3" count as the same category.
void RecordForm::setSelectedCategoryId(const QVariant& id) {
    m_selectedCategoryId = id;
    int index = -1;
    if (!id.isNull()) {
        for (int i = 0; i < m_category->count(); ++i) {
            if (m_category->itemData(i).toString() == id.toString()) {
                index = i;
                break;
            }
        }
    }
    m_category->setCurrentIndex(index);
}

// Replaces all five texts: a key missing from values empties its field. The password comes from
// "realPassword", and the category is left as it was.
void RecordForm::setTexts(const QVariantMap& values) {
    m_name->setText(values.value(QStringLiteral("name")).toString());
    m_account->setText(values.value(QStringLiteral("account")).toString());
    m_password->setText(values.value(QStringLiteral("realPassword")).toString());
    m_url->setText(values.value(QStringLiteral("url")).toString());
    m_notes->setText(values.value(QStringLiteral("notes")).toString());
}

// Prefers the first category other than "all". A list holding just "all" yields that id, and an
// empty list yields a null QVariant.
QVariant RecordForm::firstCategoryId(const QList<QVariantMap>& categories) {
    for (const QVariantMap& category : categories) {
        if (category.value(QStringLiteral("id")).toString() != kAll)
            return category.value(QStringLiteral("id"));
    }
    return categories.isEmpty() ? QVariant() : categories.first().value(QStringLiteral("id"));
}

bool RecordForm::hasCategory(const QList<QVariantMap>& categories, const QVariant& id) {
    // Without this check a null id would turn into an empty string and match a category that has
    // no id.
    if (id.isNull())
        return false;
    for (const QVariantMap& category : categories) {
        if (category.value(QStringLiteral("id")).toString() == id.toString())
            return true;
    }
    return false;
}

// --- RecordDialogParts -------------------------------------------------------------------------

QString RecordDialogParts::timestamp(const QDateTime& localTime, bool padYear) {
    // The year is formatted apart from the rest because its padding varies: year 987 becomes
    // "0987" with padYear and "987" without, where a "yyyy" pattern would leave no choice.
    const int year = localTime.date().year();
    const QString yearText =
        padYear ? QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0')) : QString::number(year);
    return yearText + localTime.toString(QStringLiteral("-MM-dd HH:mm:ss"));
}

// Returns the row and hands the button back through closeButton, which must not be null. Nothing
// is connected to the button here, so closing the dialog is up to the caller.
QWidget* RecordDialogParts::titleRow(const QString& title, QWidget* parent, HoverButton** closeButton) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* close = new HoverButton(RecordIcon::close, 20, row);
    close->setSide(32);
    close->setAccessibleName(QStringLiteral("关闭"));
    close->setToolTip(QStringLiteral("关闭"));
    auto* label = new SkinLabel(title, AppTheme::font(18, QFont::Bold), row, &SkinItem::titleColor);
    label->setObjectName(QStringLiteral("dialogTitle"));
    label->setAlignment(Qt::AlignCenter);
    // A spacer as wide as the button keeps the title in the middle of the card.
    layout->addSpacing(close->sizeHint().width());
    layout->addWidget(label, 1);
    layout->addWidget(close);
    followSkin(close, [close] {
        const QColor title = currentSkin().titleColor;
        close->setColors(title, title, Qt::transparent, colorAt(title, 8));
    });
    *closeButton = close;
    return row;
}

FlatButton* RecordDialogParts::accentButton(const QString& text, QWidget* parent) {
    auto* button = new FlatButton(text, parent);
    button->setWeight(QFont::Bold);
    button->setMinimumHeight(46);
    // Takes whatever width the layout offers, while the height keeps to the size hint, at least 46
    // px.
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setRadius(10);
    followSkin(button, [button] {
        const SkinLook& look = currentLook();
        button->setColors(look.accentButtonFill, look.accentButtonText, AppTheme::hoverTint());
    });
    return button;
}

// The order of the six entries is fixed, so two snapshots can be compared entry by entry. Texts
// are taken untrimmed, and the password is the real one even while obscured, because
// QLineEdit::text() ignores the echo mode. A null category id becomes an empty string.
QStringList RecordForm::snapshot() const {
    return {m_name->text(), m_account->text(), m_password->text(),
            m_url->text(),  m_notes->text(),   m_selectedCategoryId.toString()};
}
