/*
 * Builds the title bar, passes search text to CategoryProvider and lets the user drag or maximise
 * the window. Typed text goes from the search box into the provider's query; its filterChanged
 * signal leads back to refresh(), which empties the box once the query is gone. The lock, settings
 * and skin buttons only run the callbacks given to the constructor, while the window buttons act
 * through FramelessWindow. A drag is a small state machine over m_pressed and m_manualDrag: press
 * records the start, move decides who moves the window, release ends it.
 */
#include "pages/melodrift_top_bar.h"

#include "core/category_provider.h"
#include "desktop/asset_files.h"
#include "desktop/frameless_window.h"
#include "pages/search_box.h"
#include "skin/app_theme.h"
#include "skin/contrast.h"
#include "skin/skin_provider.h"
#include "widgets/caption_button.h"
#include "widgets/hover_button.h"
#include "widgets/icon_font.h"
#include "widgets/tshirt_glyph.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

// The three callbacks are called later without a test, so each must hold a function: calling an
// empty std::function throws. The child widgets must exist before applySkin() and refresh() run,
// since both use them without null checks.
MelodriftTopBar::MelodriftTopBar(std::function<void()> onSkinPressed, std::function<void()> onSettingsPressed,
                                 std::function<void()> onLockPressed, QWidget* parent)
    : QWidget(parent), m_onSkinPressed(std::move(onSkinPressed)),
      m_onSettingsPressed(std::move(onSettingsPressed)), m_onLockPressed(std::move(onLockPressed)) {
    setObjectName(QStringLiteral("MelodriftTopBar"));
    setFixedHeight(kHeight);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildLeftLogo());

    // The search region takes the remaining width; the box sits centred in it.
    m_searchBox = new SearchBox(this);
    auto* searchRegion = new QHBoxLayout();
    searchRegion->setContentsMargins(24, 0, 24, 0);
    searchRegion->addStretch(1);
    // Stretch 100 against 1 on either side gives the box nearly all the width. If its own maximum
    // size stops it from growing, the two stretches share the rest equally, which centres it.
    searchRegion->addWidget(m_searchBox, 100);
    searchRegion->addStretch(1);
    row->addLayout(searchRegion, 1);
    row->addWidget(buildRightButtons());

    connect(m_searchBox, &SearchBox::textChanged, this, &MelodriftTopBar::onSearchTextChanged);
    connect(m_searchBox, &SearchBox::clearClicked, this, &MelodriftTopBar::onClearClicked);
    // Only the search text shows here: a cleared search empties the box.
    connect(&CategoryProvider::instance(), &CategoryProvider::filterChanged, this, &MelodriftTopBar::refresh);
    followSkin(this, [this] { applySkin(); });
    refresh();
}

QWidget* MelodriftTopBar::buildLeftLogo() {
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("_leftLogo"));
    // The logo is part of the drag area.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    m_logo = new QLabel(box);
    // The size is fixed even when the image can't be loaded, so the label beside it keeps its
    // place.
    m_logo->setFixedSize(32, 32);
    QPixmap logo(AssetFiles::path(QStringLiteral("logo.png")));
    if (!logo.isNull()) {
        const qreal ratio = qApp->devicePixelRatio();
        // Scaled in device pixels and then tagged with the ratio: at 1.5 the image is fitted into
        // 48 by 48 pixels but still takes up 32 by 32 in the layout, which keeps it sharp.
        logo = logo.scaled(QSize(32, 32) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        logo.setDevicePixelRatio(ratio);
        m_logo->setPixmap(logo);
    }
    m_label = new QLabel(QStringLiteral("密码管理"), box);
    m_label->setFont(AppTheme::font(16, QFont::Bold));
    layout->addWidget(m_logo);
    layout->addWidget(m_label);
    return box;
}

QWidget* MelodriftTopBar::buildRightButtons() {
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("_rightButtons"));
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_lockButton = new HoverButton(MaterialIcon::lock_outline, 20, box);
    m_lockButton->setObjectName(QStringLiteral("lockButton"));
    m_lockButton->setAction([this] { m_onLockPressed(); });
    m_settingsButton = new HoverButton(MaterialIcon::settings, 20, box);
    m_settingsButton->setObjectName(QStringLiteral("settingsButton"));
    m_settingsButton->setIconStyle(IconStyle::Outlined);
    m_settingsButton->setAction([this] { m_onSettingsPressed(); });
    m_skinButton = new HoverButton(tshirtGlyph, 18, box);
    m_skinButton->setObjectName(QStringLiteral("skinButton"));
    m_skinButton->setAction([this] { m_onSkinPressed(); });
    m_lockButton->setAccessibleName(QStringLiteral("锁定"));
    m_settingsButton->setAccessibleName(QStringLiteral("设置"));
    m_skinButton->setAccessibleName(QStringLiteral("皮肤"));
    for (HoverButton* button : {m_lockButton, m_settingsButton, m_skinButton}) {
        button->setKeyboardReachable(true);
        layout->addWidget(button);
    }
    layout->addSpacing(12);

    m_minimize = new CaptionButton(CaptionButton::Kind::Minimize, box);
    m_maximize = new CaptionButton(CaptionButton::Kind::Maximize, box);
    m_close = new CaptionButton(CaptionButton::Kind::Close, box);
    // window() is looked up at the click, because the bar may be placed in its final window only
    // after it is built.
    connect(m_minimize, &QAbstractButton::clicked, this, [this] { FramelessWindow::minimize(window()); });
    connect(m_maximize, &QAbstractButton::clicked, this,
            [this] { FramelessWindow::toggleMaximized(window()); });
    connect(m_close, &QAbstractButton::clicked, this, [this] { FramelessWindow::requestClose(window()); });
    layout->setSpacing(0);
    layout->addWidget(m_minimize);
    layout->addWidget(m_maximize);
    layout->addWidget(m_close);
    return box;
}

void MelodriftTopBar::applySkin() {
    const SkinItem& skin = currentSkin();
    QPalette palette = m_label->palette();
    // The label is corrected for contrast against panelColor, the same colour paintEvent() fills
    // the bar with.
    palette.setColor(QPalette::WindowText, Contrast::fixedOrReadable(skin.textColor, skin.panelColor));
    m_label->setPalette(palette);
    const QColor hoverFill = colorAt(Qt::black, 8);
    m_lockButton->setColors(skin.textColor, QColor::fromRgba(0xFFFF5252), Qt::transparent, hoverFill);
    m_settingsButton->setColors(skin.textColor, QColor::fromRgba(0xFF2196F3), Qt::transparent, hoverFill);
    m_skinButton->setColors(skin.textColor, QColor::fromRgba(0xFFFF9800), Qt::transparent, hoverFill);
    for (CaptionButton* b : {m_minimize, m_maximize, m_close})
        b->setGlyphColor(skin.textColor);
}

void MelodriftTopBar::refresh() {
    // Works in one direction only: an empty query clears the box, but a query set elsewhere is not
    // written into it. The test for text also keeps an already empty box from being cleared again.
    if (CategoryProvider::instance().searchQuery().isEmpty() && !m_searchBox->text().isEmpty())
        m_searchBox->clear();
    m_searchBox->refresh();
    m_maximize->setRestoreGlyph(window()->isMaximized());
}

// Searching from any other page also switches to page 0. The query is set first, so it is already
// in place when the page changes.
void MelodriftTopBar::onSearchTextChanged(const QString& text) {
    CategoryProvider& state = CategoryProvider::instance();
    state.setSearchQuery(text);
    if (state.tabIndex() != 0)
        state.setTabIndex(0);
    refresh();
}

void MelodriftTopBar::onClearClicked() {
    m_searchBox->clear();
    // Set explicitly, so the query is emptied whatever signals clear() sends.
    CategoryProvider::instance().setSearchQuery(QString());
    refresh();
}

// Maximising or restoring changes the width of the bar, so the resize is a sufficient cue. The
// event is still passed on to the base class.
bool MelodriftTopBar::event(QEvent* event) {
    // The window's state is not a change of this widget; follow it when shown or resized.
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
        m_maximize->setRestoreGlyph(window()->isMaximized());
    return QWidget::event(event);
}

void MelodriftTopBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), currentSkin().panelColor);
}

void MelodriftTopBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    m_manualDrag = false;
    // Global coordinates, because positions relative to the bar would shift as the window moves
    // under the pointer.
    m_pressGlobal = event->globalPosition().toPoint();
    m_windowOrigin = window()->pos();
    event->accept();
}

void MelodriftTopBar::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressed || !(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    const QPoint delta = event->globalPosition().toPoint() - m_pressGlobal;
    if (m_manualDrag) {
        // Always counted from the origin at the press, so rounding or skipped events don't add up:
        // origin (100, 80) and delta (30, -5) give (130, 75).
        window()->move(m_windowOrigin + delta);
    } else if (delta.manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared before the hand-over, as the release may go to the system and not arrive here.
        // It is set again only when the window is moved by hand; if a maximised window can't be
        // handed over, the rest of this press does nothing.
        m_pressed = false;
        // The system moves the window from here on (and restores a maximised one); without it
        // we move a normal window ourselves.
        if (!FramelessWindow::startSystemMove(window()) && !window()->isMaximized()) {
            m_pressed = true;
            m_manualDrag = true;
            window()->move(m_windowOrigin + delta);
        }
    }
    event->accept();
}

void MelodriftTopBar::mouseReleaseEvent(QMouseEvent* event) {
    m_pressed = false;
    m_manualDrag = false;
    QWidget::mouseReleaseEvent(event);
}

void MelodriftTopBar::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        FramelessWindow::toggleMaximized(window());
        // Holding the button after the second click must not begin a drag of the window that was
        // just toggled.
        m_pressed = false;
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}
