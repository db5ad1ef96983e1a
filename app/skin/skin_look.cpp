#include "skin/skin_look.h"

#include "skin/app_theme.h"
#include "skin/contrast.h"

#include <QApplication>
#include <QHash>
#include <QToolTip>

#include <utility>

namespace {
const QColor kBlue = QColor::fromRgba(AppTheme::kBlue);

// A card's fill over the page, opaque.
QColor cardOn(const SkinItem& skin, const QColor& under) {
    return Contrast::over(skin.cardColor, under);
}

// The accent button: the skin's pair where it reads; else the fill deepens under its label while
// it still stands out from the card; else the fill stays and the label takes a readable shade.
void resolveAccentButton(const SkinItem& skin, SkinLook& look) {
    const QColor fill = Contrast::over(skin.accentColor, look.dialogCard);
    if (Contrast::ratio(skin.onAccentColor, fill) >= Contrast::kText) {
        look.accentButtonFill = fill;
        look.accentButtonText = skin.onAccentColor;
        return;
    }
    QColor deeper = fill, label = skin.onAccentColor;
    Contrast::makeReadable(deeper, label, look.dialogCard);
    if (Contrast::ratio(deeper, look.dialogCard) >= Contrast::kGraphic) {
        look.accentButtonFill = deeper;
        look.accentButtonText = label;
        return;
    }
    // A grey accent on a dark card: deepening it would sink it into the card (the disabled look),
    // so it brightens instead and its label turns dark, as far as both read clearly.
    QColor brighter = fill;
    for (int step = 0; step < 10 && Contrast::ratio(brighter, look.dialogCard) < Contrast::kText; ++step)
        brighter = brighter.lighter(110);
    look.accentButtonFill = brighter;
    look.accentButtonText = Contrast::readable(skin.onAccentColor, brighter, 7.0);
}
} // namespace

SkinLook SkinLook::resolve(const SkinItem& skin) {
    SkinLook look;
    look.page = skin.background.color();
    const QColor dimmed = Contrast::over(colorAt(Qt::black, kDialogDimPercent), look.page);
    look.dialogCard = cardOn(skin, dimmed);

    // A row under the pointer takes the text colour at 5 %; its icon lies on a square at 8 % more.
    // Both fills move away from the page towards the text, so what reads on them reads on the page.
    const QColor hoveredRow = Contrast::over(colorAt(skin.textColor, 5), look.page);
    const QColor iconSquare = Contrast::over(colorAt(skin.textColor, 8), hoveredRow);
    look.rowTitle = Contrast::readable(Contrast::readable(skin.textColor, look.page), hoveredRow);
    look.rowSubtitle =
        Contrast::readable(Contrast::readable(colorAt(skin.textColor, 50), look.page), hoveredRow);
    look.rowIcon = Contrast::readable(colorAt(skin.textColor, 70), iconSquare, Contrast::kGraphic);

    // The password field's box is the text colour at 5 % over the page.
    const QColor fieldFill = Contrast::over(colorAt(skin.textColor, 5), look.page);
    look.fieldHint = Contrast::readable(colorAt(skin.textColor, 30), fieldFill);
    look.fieldIcon = Contrast::readable(colorAt(skin.textColor, 50), fieldFill, Contrast::kGraphic);

    look.searchFill = Contrast::over(skin.inputFillColor, skin.panelColor);
    look.searchHint = Contrast::readable(skin.inputHintColor, look.searchFill);
    look.searchIcon = Contrast::readable(skin.inputIconColor, look.searchFill, Contrast::kGraphic);

    const QColor detailCard = cardOn(skin, look.page);
    look.detailCaption = Contrast::readable(colorAt(skin.titleColor, 60), detailCard);
    look.detailValue = look.detailCaption;

    look.codeChipFill = Contrast::over(colorAt(kBlue, 10), look.page);
    look.codeText = Contrast::readable(kBlue, look.codeChipFill);
    look.codeCountdown = Contrast::readable(colorAt(kBlue, 60), look.codeChipFill);
    look.codeCopyIcon = Contrast::readable(colorAt(kBlue, 60), look.codeChipFill, Contrast::kGraphic);

    resolveAccentButton(skin, look);

    look.scrollHandle = Contrast::readable(colorAt(skin.textColor, 25), look.page, Contrast::kGraphic);
    look.tipFill = cardOn(skin, look.page);
    look.tipText = Contrast::readable(skin.titleColor, look.tipFill);
    look.tipBorder = Contrast::readable(skin.borderColor, look.tipFill, Contrast::kGraphic);

    look.dialogCancel = Contrast::readable(colorAt(skin.titleColor, 70), look.dialogCard);
    const double cancelRatio = Contrast::ratio(look.dialogCancel, look.dialogCard);
    look.dialogConfirm =
        Contrast::readable(skin.accentColor, look.dialogCard, qMax(Contrast::kText, cancelRatio));
    return look;
}

QString SkinLook::scrollBarSheet(int width) const {
    return QStringLiteral("QScrollBar:vertical { background: transparent; width: %1px; margin: 0; }"
                          "QScrollBar::handle:vertical { background: %2; border-radius: %3px;"
                          " min-height: 24px; }"
                          "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                          "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical"
                          " { background: transparent; }")
        .arg(width)
        .arg(scrollHandle.name(QColor::HexArgb))
        .arg(width / 2);
}

void followSkinInToolTips() {
    static bool following = false;
    auto apply = [] {
        const SkinLook& look = currentLook();
        QPalette palette = QToolTip::palette();
        palette.setColor(QPalette::ToolTipBase, look.tipFill);
        palette.setColor(QPalette::ToolTipText, look.tipText);
        palette.setColor(QPalette::Window, look.tipFill);
        palette.setColor(QPalette::WindowText, look.tipText);
        palette.setColor(QPalette::Dark, look.tipBorder);
        QToolTip::setPalette(palette);
    };
    apply();
    if (!std::exchange(following, true))
        QObject::connect(&SkinProvider::instance(), &SkinProvider::changed, qApp, apply);
}

const SkinLook& currentLook() {
    // Resolved once per skin: the skins never change.
    static QHash<int, SkinLook> looks;
    SkinProvider& provider = SkinProvider::instance();
    const int index = provider.selectedSkinIndex();
    auto found = looks.find(index);
    if (found == looks.end())
        found = looks.insert(index, SkinLook::resolve(provider.currentSkin()));
    return *found;
}
