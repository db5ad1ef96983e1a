/*
 * Shows the categories as a row of text tabs that wraps onto further lines, with an add button and
 * a menu button at the right. Setting the tabs rebuilds them only when an id or a name changed and
 * otherwise just moves the selection. One layout routine both measures and places, so the height
 * it reports always matches the positions it sets. The strip fixes its own height from that result
 * after a rebuild or a resize, and passes clicks on as signals.
 */
#include "pages/content/category_tab_strip.h"

#include "pages/content/icon_button.h"
#include "skin/app_theme.h"
#include "skin/contrast.h"
#include "skin/skin_provider.h"
#include "widgets/icon_font.h"
#include "widgets/skin_menu.h"

#include <QMenu>
#include <QPainter>

namespace MaterialIcon {
// Only the "more" menu draws them.
inline constexpr char16_t table_chart = 0xe265;
inline constexpr char16_t input = 0xe890;
inline constexpr char16_t exit_to_app = 0xe879;
} // namespace MaterialIcon

namespace {
const QColor kRedAccent = QColor::fromRgba(0xFFFF5252);
const QColor kGrey = QColor::fromRgba(0xFF757575);
constexpr int kGap = 4;
constexpr int kMargin = 12;
} // namespace

CategoryTab::CategoryTab(const QString& id, const QString& name, QWidget* parent)
    : QAbstractButton(parent), m_id(id) {
    setText(name);
    setFont(AppTheme::font(14, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void CategoryTab::setSelected(bool selected) {
    m_selected = selected;
    update();
}

// The 14 extra pixels of height include the 6 at the bottom that paintEvent keeps free of text for
// the selection bar.
QSize CategoryTab::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 20, metrics.height() + 14};
}

QColor CategoryTab::textColor() const {
    // The strip lies on the panel; where the fixed red or grey does not read there, a shade of it does.
    return Contrast::readable(m_selected ? kRedAccent : kGrey, currentSkin().panelColor);
}

void CategoryTab::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse())
        painter.fillRect(rect(), AppTheme::hoverTint());
    painter.setPen(textColor());
    painter.drawText(rect().adjusted(0, 0, 0, -6), Qt::AlignCenter, text());
    if (m_selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(kRedAccent);
        // The bar is 16 wide and centred: a tab 60 wide has it from 22 to 38, ending 2 pixels
        // above the bottom edge.
        painter.drawRoundedRect(QRectF(width() / 2.0 - 8, height() - 5, 16, 3), 1.5, 1.5);
    }
}

CategoryTabStrip::CategoryTabStrip(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_add = makeIconButton(MaterialIcon::add, 24, 34, QStringLiteral("添加密码"), this);
    m_more = makeIconButton(MaterialIcon::more_vert, 22, 34, QStringLiteral("更多操作"), this);
    m_menu = new SkinMenu(this);
    connect(m_add, &QAbstractButton::clicked, this, &CategoryTabStrip::addClicked);
    connect(m_more, &QAbstractButton::clicked, this, [this] { m_menu->popupBelow(m_more); });
    followSkin(this, [this] { applySkin(); });
}

void CategoryTabStrip::applySkin() {
    const SkinItem& skin = currentSkin();
    const QColor add = Contrast::fixedOrReadable(kRedAccent, skin.panelColor);
    m_add->setColors(add, add, Qt::transparent, AppTheme::hoverTint());
    m_more->setColors(Contrast::fixedOrReadable(colorAt(skin.textColor, 70), skin.panelColor), skin.textColor,
                      Qt::transparent, AppTheme::hoverTint());
    // Each entry receives its glyph colour when it is added, so the entries are made here, with
    // the skin, and not in the constructor.
    m_menu->restyle();
    addMenuEntry(m_menu, {MaterialIcon::table_chart, skin.textColor}, QStringLiteral("导出为 Excel"),
                 [this] { Q_EMIT exportClicked(); });
    m_menu->addSeparator();
    addMenuEntry(m_menu, {MaterialIcon::file_upload, skin.textColor}, QStringLiteral("从 Excel 导入"),
                 [this] { Q_EMIT importClicked(); });
    addMenuEntry(m_menu, {MaterialIcon::description, skin.textColor}, QStringLiteral("下载导入模板"),
                 [this] { Q_EMIT templateClicked(); });
    m_menu->addSeparator();
    addMenuEntry(m_menu, {MaterialIcon::input, skin.textColor}, QStringLiteral("从其他密码管理器导入"),
                 [this] { Q_EMIT peerImportClicked(); });
    addMenuEntry(m_menu, {MaterialIcon::exit_to_app, skin.textColor}, QStringLiteral("导出为其他格式"),
                 [this] { Q_EMIT peerExportClicked(); });
}

void CategoryTabStrip::setTabs(const QList<QVariantMap>& categories, const QString& selectedId) {
    // The key is a flat list of id and name pairs, such as all, 全部, 7, Mail. It serves both to
    // detect a change and to build the tabs, hence the loop's step of 2.
    QStringList key{QStringLiteral("all"), QStringLiteral("全部")};
    for (const QVariantMap& c : categories)
        key << c.value(QStringLiteral("id")).toString() << c.value(QStringLiteral("name")).toString();
    if (key != m_tabKey) {
        m_tabKey = key;
        qDeleteAll(m_tabs);
        m_tabs.clear();
        for (int i = 0; i + 1 < key.size(); i += 2) {
            auto* tab = new CategoryTab(key.at(i), key.at(i + 1), this);
            connect(tab, &QAbstractButton::clicked, this, [this, id = key.at(i)] { Q_EMIT tabClicked(id); });
            // A child created after its parent became visible stays hidden until it is shown.
            tab->show();
            m_tabs << tab;
        }
        // New tabs can need a different number of lines at the same width, and no resize event
        // would report that.
        setFixedHeight(placeAll(width(), true));
    }
    for (CategoryTab* tab : m_tabs)
        tab->setSelected(tab->id() == selectedId);
}

int CategoryTabStrip::placeAll(int width, bool apply) const {
    // Tabs flow left to right and wrap; the two buttons sit at the right end of the first line.
    const int buttons = m_add->width() + m_more->width() + kGap;
    // With two buttons of 34 in a strip 600 wide, buttons is 72 and tabs must end by 512. The
    // limit holds on every line, not just the first, and never falls below 100.
    const int right = qMax(100, width - kMargin - buttons - kGap);
    int x = kMargin, y = 8, lineHeight = 0;
    for (CategoryTab* tab : m_tabs) {
        const QSize size = tab->sizeHint();
        // With that limit, tabs of 200 start at 12 and 216; a third would end at 620 and wraps.
        // The test on x lets a tab wider than the whole line stay on a line of its own without
        // leaving an empty one before it.
        if (x > kMargin && x + size.width() > right) {
            x = kMargin;
            y += lineHeight + kGap;
            lineHeight = 0;
        }
        if (apply)
            tab->setGeometry(x, y, size.width(), size.height());
        x += size.width() + kGap;
        lineHeight = qMax(lineHeight, size.height());
    }
    if (apply) {
        m_add->move(width - kMargin - buttons, 8);
        m_more->move(width - kMargin - m_more->width(), 8);
    }
    // Without tabs the button's height counts: 8 + 34 + 8 gives 50.
    return y + qMax(lineHeight, m_add->height()) + 8;
}

int CategoryTabStrip::heightForWidth(int width) const {
    return placeAll(width, false);
}

QSize CategoryTabStrip::sizeHint() const {
    // Before the strip has a width, 600 is assumed for measuring.
    return {600, heightForWidth(width() > 0 ? width() : 600)};
}

QSize CategoryTabStrip::minimumSizeHint() const {
    return {200, 50};
}

void CategoryTabStrip::resizeEvent(QResizeEvent*) {
    const int height = placeAll(width(), true);
    // Setting the height causes another resize event; with the width unchanged it yields the same
    // height, so the comparison ends the cycle.
    if (height != this->height())
        setFixedHeight(height);
}

void CategoryTabStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), currentSkin().panelColor);
}
