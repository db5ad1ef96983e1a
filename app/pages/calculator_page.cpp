/*
 * Builds a calculator page whose on-screen keys and keyboard feed one text expression. Both kinds
 * of input end as a keypad label passed to _onPressed, which edits m_expression or, on "=", has it
 * evaluated into m_result, and then calls render to copy both strings into the read-only displays.
 * The labels tie the parts together: keypadRows supplies them, m_keys is indexed by them, kindOf
 * picks colours from them and keypadLabelFor translates key events into them. applySkin reads the
 * keys, the displays and the copy button, so it is registered after they are built.
 */
#include "pages/calculator_page.h"

#include "skin/app_theme.h"
#include "skin/contrast.h"
#include "skin/skin_provider.h"
#include "utils/calculator_format.h"
#include "utils/expression_evaluator.h"
#include "widgets/accent_icon_badge.h"
#include "widgets/card.h"
#include "widgets/hover_button.h"
#include "widgets/icon_font.h"
#include "widgets/keypad_key.h"
#include "widgets/page_parts.h"
#include "widgets/scroll_area.h"
#include "widgets/skin_label.h"
#include "widgets/toast.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Stored as 0xAARRGGBB, so it is read with QColor::fromRgba, which keeps the alpha byte.
constexpr quint32 kOrange = 0xFFFF9800;

// The kind decides only how a key looks; what it does is decided by its label in _onPressed.
enum class KeyKind { Digit, Operator, Control, Equals };

// A label not listed here counts as a digit, as "." does, so a new operator or control key has to
// be added to its list to get that kind's colours.
KeyKind kindOf(const QString& label) {
    if (label == QStringLiteral("="))
        return KeyKind::Equals;
    if (QStringList{QStringLiteral("÷"), QStringLiteral("×"), QStringLiteral("-"), QStringLiteral("+")}
            .contains(label))
        return KeyKind::Operator;
    if (QStringList{QStringLiteral("AC"), QStringLiteral("⌫"), QStringLiteral("("), QStringLiteral(")")}
            .contains(label))
        return KeyKind::Control;
    return KeyKind::Digit;
}

QFont monospace(int pixelSize, int weight) {
    QFont font(QStringLiteral("monospace"));
    // The style hint makes Qt look for a fixed-pitch font when no family called "monospace" is
    // installed.
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

QLineEdit* displayLine(const QFont& font, QWidget* parent) {
    auto* line = new QLineEdit(parent);
    line->setReadOnly(true);
    line->setFrame(false);
    line->setFont(font);
    line->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Typing goes to the page, never into the display.
    line->setFocusPolicy(Qt::NoFocus);
    line->setContextMenuPolicy(Qt::NoContextMenu);
    return line;
}

// The keyboard's counterpart of a keypad label, or "" for a key the calculator does not use.
QString keypadLabelFor(const QKeyEvent* event) {
    // These keys are matched by code first because the text they carry is a control character at
    // best, which the single-character test below would not turn into a label.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QStringLiteral("=");
    case Qt::Key_Backspace:
        return QStringLiteral("⌫");
    case Qt::Key_Escape:
    case Qt::Key_Delete:
        return QStringLiteral("AC");
    default:
        break;
    }
    const QString text = event->text();
    // Arrows, Shift and similar keys carry no text; they give "" and the caller hands them on.
    if (text.size() != 1)
        return {};
    const QChar c = text.at(0);
    // isDigit() also accepts the digits of other scripts, for which the keypad has no label. The
    // limit of 128 leaves 0 to 9.
    if (c.isDigit() && c.unicode() < 128)
        return text;
    switch (c.unicode()) {
    case '.':
    // The comma counts as a decimal point, so typing 3,5 builds "3.5".
    case ',':
        return QStringLiteral(".");
    case '+':
    case '-':
    case '(':
    case ')':
    case '=':
        return text;
    case '*':
    case 'x':
    case 'X':
        return QStringLiteral("×");
    case '/':
        return QStringLiteral("÷");
    default:
        return {};
    }
}
} // namespace

CalculatorPage::CalculatorPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CalculatorPage"));
    // The page itself must be able to hold the focus, because the displays refuse it and
    // keyPressEvent handles the typing.
    setFocusPolicy(Qt::StrongFocus);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget();
    QVBoxLayout* column = addCentredColumn(content, 400);
    content->layout()->setContentsMargins(24, 24, 24, 24);
    QScrollArea* scroll = createTransparentScrollArea(content, this);
    // A click anywhere leaves the keyboard with the page.
    scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(scroll);
    // Widgets placed in the column are created as children of the widget that carries its layout.
    QWidget* host = column->parentWidget();
    column->setSpacing(18);

    auto* header = new QHBoxLayout();
    header->setSpacing(10);
    header->addWidget(new AccentIconBadge(MaterialIcon::calculate, 32, 28, 0, host));
    header->addWidget(new SkinLabel(QStringLiteral("工具 / 计算器"), AppTheme::font(20, QFont::Bold), host,
                                    &SkinItem::titleColor));
    header->addStretch(1);
    m_copy = new HoverButton(MaterialIcon::content_copy, 20, host);
    m_copy->setObjectName(QStringLiteral("copyResultButton"));
    m_copy->setToolTip(QStringLiteral("复制"));
    m_copy->setAccessibleName(QStringLiteral("复制"));
    // A click on this button must not take the focus, or the next typed key would go to the button
    // instead of the page.
    m_copy->setFocusPolicy(Qt::NoFocus);
    m_copy->setAction([this] { _copyResult(); });
    header->addWidget(m_copy);
    column->addLayout(header);

    auto* display = new Card(host);
    display->setRadius(16);
    auto* displayLayout = new QVBoxLayout(display);
    displayLayout->setContentsMargins(20, 16, 20, 16);
    displayLayout->setSpacing(6);
    m_expressionView = displayLine(monospace(18, QFont::Normal), display);
    m_expressionView->setObjectName(QStringLiteral("expressionView"));
    m_resultView = displayLine(monospace(36, QFont::Bold), display);
    m_resultView->setObjectName(QStringLiteral("resultView"));
    m_resultView->setToolTip(QStringLiteral("双击复制"));
    // The line edit receives the double click itself, so the page can only see it through
    // eventFilter.
    m_resultView->installEventFilter(this);
    displayLayout->addWidget(m_expressionView);
    displayLayout->addWidget(m_resultView);
    column->addWidget(display);

    auto* keypad = new QGridLayout();
    keypad->setSpacing(10);
    const QList<QStringList> rows = keypadRows();
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c) {
            const QString label = rows[r][c];
            auto* key = new KeypadKey(label, host);
            if (kindOf(label) == KeyKind::Equals)
                key->setFont(AppTheme::font(22, QFont::Bold));
            // The label is captured by value because the loop variable is gone by the time the key
            // is clicked.
            connect(key, &QAbstractButton::clicked, this, [this, label] { _onPressed(label); });
            keypad->addWidget(key, r, c);
            // Labels have to be unique: a second key with the same label would replace the first
            // in the map, and the first would no longer get colours or flash.
            m_keys.insert(label, key);
        }
    }
    column->addLayout(keypad);
    column->addStretch(1);

    followSkin(this, [this] { applySkin(); });
    render();
}

// A label's place in the lists is its place in the grid. The label is also the text that the key
// appends, unless _onPressed treats it specially.
QList<QStringList> CalculatorPage::keypadRows() {
    return {
        {QStringLiteral("AC"), QStringLiteral("("), QStringLiteral(")"), QStringLiteral("÷")},
        {QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("×")},
        {QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("-")},
        {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("+")},
        {QStringLiteral("0"), QStringLiteral("."), QStringLiteral("⌫"), QStringLiteral("=")},
    };
}

// Nothing checks the syntax while keys are pressed; "1++" stands until "=" evaluates it. A lone
// "0" is a placeholder: "7" turns it into "7", while "×" gives "0×". The result stays as it was
// until "=" or AC, and "=" leaves the expression in place, so 2+3, "=", 7 continues as "2+37".
void CalculatorPage::_onPressed(const QString& key) {
    if (key == QStringLiteral("AC")) {
        m_expression = QStringLiteral("0");
        m_result = QStringLiteral("0");
    } else if (key == QStringLiteral("⌫")) {
        // Deleting the last character leaves "0" instead of an empty expression: "12" becomes "1",
        // then "0".
        if (m_expression.size() < 2)
            m_expression = QStringLiteral("0");
        else
            m_expression.chop(1);
    } else if (key == QStringLiteral("=")) {
        _calculateResult();
    } else if (m_expression == QStringLiteral("0") && key != QStringLiteral("×") &&
               key != QStringLiteral("÷")) {
        // × and ÷ have no one-operand form: they keep the 0 as their left operand ("0 ÷ 0" is NaN).
        m_expression = key;
    } else {
        m_expression += key;
    }
    render();
}

// The signs are replaced in a copy, so the display keeps "12÷4" while the evaluator is given
// "12/4".
void CalculatorPage::_calculateResult() {
    m_evaluatedExpression = m_expression;
    m_evaluatedExpression.replace(QStringLiteral("×"), QStringLiteral("*"))
        .replace(QStringLiteral("÷"), QStringLiteral("/"));
    // A failure becomes the error text, so no std::exception leaves this slot and passes through
    // Qt's event loop. m_expression is untouched and can still be corrected.
    try {
        m_result = CalculatorFormat::result(ExpressionEvaluator::evaluate(m_evaluatedExpression));
    } catch (const std::exception&) {
        m_result = kError;
    }
}

// The clipboard keeps its contents when the result is "0" or the error text.
void CalculatorPage::_copyResult() {
    if (m_result == QStringLiteral("0") || m_result == kError)
        return;
    QGuiApplication::clipboard()->setText(m_result);
    // The method is public and can run while the page is hidden; the text is copied then too, but
    // no toast is shown.
    if (isVisible())
        Toast::show(this, QStringLiteral("结果已复制"), kCopiedToastMs);
}

void CalculatorPage::render() {
    m_expressionView->setText(m_expression);
    m_resultView->setText(m_result);
    // A long text shows its end.
    m_expressionView->setCursorPosition(int(m_expression.size()));
    m_resultView->setCursorPosition(int(m_result.size()));
}

// Copy is tested first, because its Ctrl key would otherwise send it to the base class below.
// Shift is missing from the modifier test on purpose of input: many keyboards need it for "+", "*"
// and the brackets.
void CalculatorPage::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        _copyResult();
        return;
    }
    const QString label = keypadLabelFor(event);
    if (label.isEmpty() ||
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        // The base class ignores the event, so it travels on to the parent widget.
        QWidget::keyPressEvent(event);
        return;
    }
    if (KeypadKey* key = m_keys.value(label))
        key->flash();
    _onPressed(label);
}

void CalculatorPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Typing works as soon as the calculator is shown.
    setFocus(Qt::OtherFocusReason);
}

// Returning true consumes the double click, so the line edit does not also select a word.
bool CalculatorPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_resultView && event->type() == QEvent::MouseButtonDblClick) {
        _copyResult();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Runs for each skin change and recolours the keys by the kind of their label. Fill and text are
// chosen as a pair and go through the contrast step together with the page colour behind them
// before the key gets them.
void CalculatorPage::applySkin() {
    const SkinItem& skin = currentSkin();
    const QColor page = skin.background.color();
    const QColor accent = skin.accentColor;
    const QColor orange = QColor::fromRgba(kOrange);
    for (auto it = m_keys.cbegin(); it != m_keys.cend(); ++it) {
        QColor fill;
        QColor text;
        switch (kindOf(it.key())) {
        case KeyKind::Equals:
            fill = accent;
            text = skin.onAccentColor;
            break;
        case KeyKind::Operator:
            fill = colorAt(accent, 15);
            text = accent;
            break;
        case KeyKind::Control:
            fill = colorAt(orange, 15);
            text = orange;
            break;
        case KeyKind::Digit:
            fill = skin.cardColor;
            text = skin.titleColor;
            break;
        }
        Contrast::makeReadable(fill, text, page);
        it.value()->setColors(fill, text);
    }
    // The card colour may let the page show through, so contrast is measured against the two
    // combined.
    const QColor displayBackground = Contrast::over(skin.cardColor, page);
    for (QLineEdit* line : {m_expressionView, m_resultView}) {
        const QColor text = line == m_resultView ? skin.titleColor : colorAt(skin.textColor, 70);
        // name() writes "#rrggbb" without alpha. The text colour is therefore blended onto the
        // background first; otherwise the weaker tone of the expression line would be lost.
        line->setStyleSheet(
            QStringLiteral("QLineEdit { background: transparent; color: %1; border: none; }")
                .arg(Contrast::over(Contrast::readable(text, displayBackground), displayBackground).name()));
    }
    m_copy->setColors(skin.textColor, accent, Qt::transparent, colorAt(skin.textColor, 8));
}
