/*
 * Shows one record at a time and turns clicks into signals; it writes nothing to any store itself.
 * The constructor builds the widgets once, and showView() refills them from a DetailView kept in
 * m_view, which later clicks, recolouring and emptyTextShown() read again. showTotp() is the light
 * path, touching just the code chip and its three fields in m_view. applySkin() serves skin
 * changes and also ends showView() when there is a record, because the heart's colour depends on
 * both. Menu signals carry the id their entries captured, while the other clicks carry no id and
 * leave it to the receiver to know the record.
 */
#include "pages/content/record_detail_pane.h"

#include "core/records/record_order.h"
#include "core/records/record_text.h"
#include "core/records/record_totp_clock.h"
#include "pages/content/icon_button.h"
#include "pages/content/site_avatar_view.h"
#include "pages/content/totp_chip.h"
#include "skin/app_theme.h"
#include "skin/contrast.h"
#include "skin/skin_look.h"
#include "skin/skin_provider.h"
#include "widgets/card.h"
#include "widgets/elided_label.h"
#include "widgets/flat_button.h"
#include "widgets/icon_font.h"
#include "widgets/pill.h"
#include "widgets/scroll_area.h"
#include "widgets/skin_label.h"
#include "widgets/skin_menu.h"
#include "widgets/skin_surface.h"
#include "widgets/wrapping_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {
const QColor kRedAccent = QColor::fromRgba(0xFFFF5252);
const QColor kRed = QColor::fromRgba(0xFFF44336);
const QColor kBlue = QColor::fromRgba(0xFF2196F3);
// Six dots whatever the password is, so the hidden value does not give away its length.
const QString kMask = QStringLiteral("●●●●●●");

// A value that is one line however long (an address, an account, a password): elided, with the
// whole text in its tool tip, so it never widens the pane.
ElidedLabel* singleLineValue(QWidget* parent) {
    auto* label = new ElidedLabel(parent);
    label->setFont(AppTheme::font(15));
    // Record values are free text: with QLabel's automatic format, an account such as "<b>x</b>"
    // would be rendered as markup instead of being shown as typed.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The counterpart of singleLineValue() for the two times: it wraps instead of eliding, and its
// text can be selected with the mouse.
QLabel* valueLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(AppTheme::font(15));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return label;
}
} // namespace

RecordDetailPane::RecordDetailPane(QWidget* parent) : QWidget(parent) {
    // This must stay the pane's own layout and a QStackedLayout, because showView() casts layout()
    // to that type to switch between the empty page and the details.
    auto* stack = new QStackedLayout(this);

    m_empty = new QWidget(this);
    auto* emptyColumn = new QVBoxLayout(m_empty);
    m_emptyText =
        new SkinLabel(QStringLiteral("暂无密码数据"), AppTheme::font(15), m_empty, &SkinItem::titleColor, 60);
    m_emptyText->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(m_emptyText);
    stack->addWidget(m_empty);

    // It has no parent yet; createTransparentScrollArea() takes it below, once its column is
    // filled.
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(28, 24, 28, 24);
    column->setSpacing(16);

    // Header.
    auto* header = new QHBoxLayout();
    header->setSpacing(12);
    m_avatar = new SiteAvatarView(32, content);
    header->addWidget(m_avatar);
    m_title = new ElidedLabel(content);
    m_title->setFont(AppTheme::font(22, QFont::Bold));
    header->addWidget(m_title, 1);
    m_heart = makeIconButton(MaterialIcon::favorite_border, 22, 36, QStringLiteral("切换收藏"), content);
    header->addWidget(m_heart);
    m_edit = new FlatButton(QStringLiteral("编辑"), content);
    // The label is white, so the red is first adjusted to carry white text. The hover shade
    // derives from the adjusted fill, not from kRedAccent, so both states belong together.
    const QColor editFill = Contrast::fillUnderWhite(kRedAccent);
    m_edit->setColors(editFill, Qt::white, editFill.darker(110));
    m_edit->setPadding(18, 8);
    m_edit->setCursor(Qt::PointingHandCursor);
    header->addWidget(m_edit);
    m_more = makeIconButton(MaterialIcon::more_vert, 22, 36, QStringLiteral("更多"), content);
    header->addWidget(m_more);
    column->addLayout(header);

    // Chips.
    auto* chips = new QHBoxLayout();
    m_category = new Pill(QString(), content);
    chips->addWidget(m_category);
    chips->addStretch(1);
    m_totp = new TotpChip(content);
    chips->addWidget(m_totp);
    column->addLayout(chips);

    // Details card.
    auto* card = new Card(content);
    card->setRadius(12);
    card->setBorderPercent(100);
    auto* fields = new QVBoxLayout(card);
    fields->setContentsMargins(20, 16, 20, 16);
    fields->setSpacing(6);

    // addSection() takes a single widget beside the value, so the two buttons share a container
    // without margins of its own.
    auto* urlButtons = new QWidget(card);
    auto* urlRow = new QHBoxLayout(urlButtons);
    urlRow->setContentsMargins(0, 0, 0, 0);
    auto* open =
        makeIconButton(MaterialIcon::open_in_new, 18, 30, QStringLiteral("在浏览器中打开"), urlButtons);
    auto* copyUrl =
        makeIconButton(MaterialIcon::content_copy, 18, 30, QStringLiteral("复制网址"), urlButtons);
    urlRow->addWidget(open);
    urlRow->addWidget(copyUrl);
    // applySkin() colours the small buttons through this list; a new button on the card has to be
    // added here to follow the skin.
    m_smallButtons << open << copyUrl;
    m_url = singleLineValue(card);
    // The section is kept so that showView() can hide caption, value and buttons together when the
    // record has no address. The account and password sections stay visible, so theirs are not
    // kept.
    m_urlSection = addSection(fields, QStringLiteral("网址"), m_url, urlButtons);

    auto* copyAccount = makeIconButton(MaterialIcon::content_copy, 18, 30, QStringLiteral("复制账号"), card);
    m_smallButtons << copyAccount;
    m_account = singleLineValue(card);
    addSection(fields, QStringLiteral("账号"), m_account, copyAccount);

    auto* passwordButtons = new QWidget(card);
    auto* passwordRow = new QHBoxLayout(passwordButtons);
    passwordRow->setContentsMargins(0, 0, 0, 0);
    m_reveal = makeIconButton(MaterialIcon::visibility, 18, 30, QStringLiteral("显示密码"), passwordButtons);
    auto* copyPassword =
        makeIconButton(MaterialIcon::content_copy, 18, 30, QStringLiteral("复制密码"), passwordButtons);
    passwordRow->addWidget(m_reveal);
    passwordRow->addWidget(copyPassword);
    m_smallButtons << m_reveal << copyPassword;
    m_password = singleLineValue(card);
    addSection(fields, QStringLiteral("密码"), m_password, passwordButtons);

    m_notes = new WrappingText(card);
    m_notes->setFont(AppTheme::font(15));
    m_notesSection = addSection(fields, QStringLiteral("备注"), m_notes);
    m_updated = valueLabel(card);
    addSection(fields, QStringLiteral("最后更新"), m_updated);
    m_created = valueLabel(card);
    addSection(fields, QStringLiteral("添加时间"), m_created);
    column->addWidget(card);
    // Takes up the spare height, so that a short record leaves the card at the top instead of
    // stretching it.
    column->addStretch(1);

    m_scroll = createTransparentScrollArea(content, this);
    stack->addWidget(m_scroll);

    m_menu = new SkinMenu(this);
    connect(m_heart, &QAbstractButton::clicked, this, &RecordDetailPane::likeClicked);
    connect(m_edit, &QAbstractButton::clicked, this, &RecordDetailPane::editClicked);
    // The id and the pin state are read from m_view at the moment of the click. A record without a
    // "pinned" value converts to 0 and so counts as not pinned.
    connect(m_more, &QAbstractButton::clicked, this, [this] {
        rebuildMenu(m_view.record.value(QStringLiteral("id")).toString(),
                    m_view.record.value(QStringLiteral("pinned")).toLongLong() == 1);
        // The button's lower left corner in screen coordinates, so the menu opens directly under
        // it.
        m_menu->popup(m_more->mapToGlobal(QPoint(0, m_more->height())));
    });
    connect(open, &QAbstractButton::clicked, this, &RecordDetailPane::openUrlClicked);
    connect(copyUrl, &QAbstractButton::clicked, this, [this] {
        Q_EMIT copyRequested(m_view.record.value(QStringLiteral("url")).toString(), QStringLiteral("网址"));
    });
    // The visible text may be cut short with an ellipsis, so the copy takes the full text.
    connect(copyAccount, &QAbstractButton::clicked, this,
            [this] { Q_EMIT copyRequested(m_account->fullText(), QStringLiteral("账号")); });
    connect(m_reveal, &QAbstractButton::clicked, this, &RecordDetailPane::revealClicked);
    // Unlike the address and the account, the password does not travel in the signal; the receiver
    // has to supply it.
    connect(copyPassword, &QAbstractButton::clicked, this, &RecordDetailPane::copyPasswordClicked);
    connect(m_totp, &TotpChip::bindClicked, this, &RecordDetailPane::totpClicked);
    connect(m_totp, &TotpChip::copyClicked, this, &RecordDetailPane::copyTotpClicked);
    connect(m_totp, &TotpChip::removeClicked, this, &RecordDetailPane::removeTotpClicked);

    // Comes after all widgets exist, since applySkin() reaches from the title to the menu. The
    // empty view then selects the blank page with its text, because pending is false by default.
    followSkin(this, [this] { applySkin(); });
    showView(DetailView{});
}

// Builds one captioned row and returns it so the caller may hide it as a whole. The column must
// already be installed on a widget, as that widget becomes the section's parent. The caption joins
// m_captions, through which applySkin() colours it; colouring the value is left to applySkin()'s
// own lists.
QWidget* RecordDetailPane::addSection(QVBoxLayout* column, const QString& label, QWidget* value,
                                      QWidget* extra) {
    auto* section = new QWidget(column->parentWidget());
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(4);
    auto* caption = new QLabel(label, section);
    caption->setFont(AppTheme::font(13));
    m_captions << caption;
    layout->addWidget(caption);
    auto* row = new QHBoxLayout();
    value->setParent(section);
    // The stretch of 1 gives the value all the width that the buttons leave over.
    row->addWidget(value, 1);
    if (extra) {
        extra->setParent(section);
        row->addWidget(extra, 0, Qt::AlignVCenter);
    }
    layout->addLayout(row);
    column->addWidget(section);
    return section;
}

void RecordDetailPane::applySkin() {
    const SkinItem& skin = currentSkin();
    // The header lies on the page, the details on their card; a skin's own colours do not read on
    // every one of them (white on the light card of a red skin).
    const QColor page = skinSurfaceUnder(m_title);
    // The account label stands for everything on the card and the title for everything in the
    // header: each colour below is checked against the surface it lies on.
    const QColor card = skinSurfaceUnder(m_account);
    setTextColor(m_title, Contrast::fixedOrReadable(skin.titleColor, page));
    const QColor muted = Contrast::fixedOrReadable(colorAt(skin.titleColor, 60), card);
    for (QLabel* caption : m_captions)
        setTextColor(caption, currentLook().detailCaption);
    // The address is missing here on purpose of its link blue, which is set separately below.
    for (QLabel* value : std::initializer_list<QLabel*>{m_account, m_password, m_updated, m_created})
        setTextColor(value, currentLook().detailValue);
    // The notes are no QLabel and take their colours through the palette; the transparent base
    // lets the card show through.
    QPalette notes = m_notes->palette();
    notes.setColor(QPalette::Text, currentLook().detailValue);
    notes.setColor(QPalette::Base, Qt::transparent);
    m_notes->setPalette(notes);
    setTextColor(m_url, Contrast::fixedOrReadable(kBlue, card));
    const QColor cardStrong = Contrast::fixedOrReadable(skin.titleColor, card);
    for (HoverButton* button : m_smallButtons)
        button->setColors(muted, cardStrong, Qt::transparent, AppTheme::hoverTint());
    const QColor pageMuted = Contrast::fixedOrReadable(colorAt(skin.titleColor, 60), page);
    const QColor pageStrong = Contrast::fixedOrReadable(skin.titleColor, page);
    m_more->setColors(pageMuted, pageStrong, Qt::transparent, AppTheme::hoverTint());
    // A liked heart is red both at rest and under the pointer; otherwise it goes from muted to
    // strong like the "more" button beside it.
    const bool liked = m_view.record.value(QStringLiteral("liked")).toBool();
    const QColor red = Contrast::fixedOrReadable(kRed, page);
    m_heart->setColors(liked ? red : pageMuted, liked ? red : pageStrong, Qt::transparent,
                       AppTheme::hoverTint());
    m_menu->restyle();
}

// Every action captures the id by value, so a selection that moves while the menu is open cannot
// redirect a deletion to another record.
void RecordDetailPane::rebuildMenu(const QString& id, bool pinned) {
    const SkinItem& skin = currentSkin();
    m_menu->restyle();
    addMenuEntry(m_menu, {MaterialIcon::copy_all, skin.textColor}, QStringLiteral("复制详情信息"),
                 [this, id] { Q_EMIT copyAllClicked(id); });
    m_menu->addSeparator();
    addMenuEntry(m_menu, pinMenuEntry(pinned), pinned ? QStringLiteral("取消置顶") : QStringLiteral("置顶"),
                 [this, id] { Q_EMIT pinClicked(id); });
    addMenuEntry(m_menu, {MaterialIcon::shield, skin.textColor}, QStringLiteral("双重验证 (TOTP)"),
                 [this, id] { Q_EMIT menuTotpClicked(id); });
    addMenuEntry(m_menu, {MaterialIcon::delete_, kRedAccent, kRedAccent}, QStringLiteral("删除"),
                 [this, id] { Q_EMIT deleteClicked(id); });
}

void RecordDetailPane::showView(const DetailView& view) {
    // Stored before anything else, because applySkin() at the end reads "liked" from m_view and
    // not from the argument.
    m_view = view;
    auto* stack = static_cast<QStackedLayout*>(layout());
    if (view.record.isEmpty()) {
        // A pending view lands on the same empty page, but without the text, so "no data" does not
        // flash up while the selection is still being read.
        m_emptyText->setVisible(!view.pending);
        stack->setCurrentWidget(m_empty);
        return;
    }
    stack->setCurrentWidget(m_scroll);
    const QVariantMap& r = view.record;
    // The fallback stands in for a missing value, not for an empty one: a record without "name"
    // gets the fallback title, while a name of "" leaves the title blank.
    auto textOr = [&r](const char* key, const QString& fallback) {
        const QVariant value = r.value(QLatin1String(key));
        return value.isNull() ? fallback : value.toString();
    };
    const QString url = r.value(QStringLiteral("url")).toString();
    const QString notes = r.value(QStringLiteral("notes")).toString();
    m_avatar->setUrl(url);
    m_title->setFullText(textOr("name", QStringLiteral("未知密码")));
    const bool liked = r.value(QStringLiteral("liked")).toBool();
    m_heart->setGlyph(liked ? MaterialIcon::favorite : MaterialIcon::favorite_border);
    m_category->setText(view.categoryName);
    // The pill's width depends on its text, so the layout is asked to measure it again.
    m_category->updateGeometry();
    m_urlSection->setVisible(!url.isEmpty());
    m_url->setFullText(url);
    m_account->setFullText(textOr("account", QStringLiteral("未知账号")));
    // While hidden, the label holds the mask itself, so neither its text nor its tool tip contains
    // the password.
    m_password->setFullText(view.passwordVisible ? view.password : kMask);
    // A revealed password is no label for assistive tools or tests to read out.
    m_password->setAccessibleName(view.passwordVisible ? QStringLiteral("密码") : kMask);
    // An open eye offers to show, a struck-out one to hide, as in the dialogs.
    m_reveal->setGlyph(view.passwordVisible ? MaterialIcon::visibility_off : MaterialIcon::visibility);
    m_reveal->setToolTip(view.passwordVisible ? QStringLiteral("隐藏密码") : QStringLiteral("显示密码"));
    m_reveal->setAccessibleName(m_reveal->toolTip());
    m_notesSection->setVisible(!notes.isEmpty());
    m_notes->setText(notes);
    m_updated->setText(RecordLogic::formatTime(r.value(QStringLiteral("updateTime")).toString()));
    m_created->setText(RecordLogic::formatTime(r.value(QStringLiteral("createdTime")).toString()));
    m_totp->showState(view.totpCode, view.totpSecondsLeft, view.totpBroken);
    applySkin();
}

// Runs every second. Going through showView() instead would refill each label and recolour the
// whole pane; writing to m_view keeps the stored view in step with the chip.
void RecordDetailPane::showTotp(const std::optional<QString>& code, int secondsLeft, bool broken) {
    m_view.totpCode = code;
    m_view.totpSecondsLeft = secondsLeft;
    m_view.totpBroken = broken;
    m_totp->showState(code, secondsLeft, broken);
}

// Changes the wording alone; whether it is visible is decided by showView(), which leaves the
// wording as it is.
void RecordDetailPane::setEmptyText(const QString& text) {
    m_emptyText->setText(text);
}

QString RecordDetailPane::emptyText() const {
    return m_emptyText->text();
}

// Worked out from the view and not from the label's isVisible(), which is also false while the
// pane itself is hidden. The condition mirrors the one in showView(), so the two must change
// together.
bool RecordDetailPane::emptyTextShown() const {
    return m_view.record.isEmpty() && !m_view.pending;
}
