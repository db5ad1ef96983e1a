/*
 * Shows the record list with action buttons floating over the selected row, and turns clicks,
 * keys, menu entries and long-press drags into signals. It never changes the model itself: the
 * model's selected id decides what is current, and the view is brought into line with it after a
 * reset or a row removal. The buttons are placed again whenever the row may have moved or changed,
 * such as on scrolling, resizing, new layout or changed data. Scrolling to a row that has no place
 * yet is remembered and tried again once the view reports new geometry. Reordering, by keys or by
 * dragging, ends in one request that names a record and a gap between rows.
 */
#include "pages/content/record_list_pane.h"

#include "pages/content/icon_button.h"
#include "pages/content/record_list_model.h"
#include "pages/content/record_list_view.h"
#include "pages/content/record_row_delegate.h"
#include "skin/app_theme.h"
#include "skin/contrast.h"
#include "skin/skin_look.h"
#include "skin/skin_provider.h"
#include "widgets/flat_button.h"
#include "widgets/icon_font.h"
#include "widgets/skin_menu.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QVBoxLayout>

#include <utility>

namespace {
// The lighter red marks the delete entry and the drop line; the other one is for the filled heart.
const QColor kRedAccent = QColor::fromRgba(0xFFFF5252);
const QColor kRed = QColor::fromRgba(0xFFF44336);
} // namespace

RecordListPane::RecordListPane(RecordListModel* model, QWidget* parent) : QWidget(parent), m_model(model) {
    setFixedWidth(kNarrowWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_view = new RecordListView(this);
    m_view->setObjectName(QStringLiteral("RecordList"));
    m_view->setAccessibleName(QStringLiteral("密码列表"));
    // Set before the connections below: setModel gives the view a new selection model, and the
    // view's own handlers for model signals then run ahead of this pane's.
    m_view->setModel(model);
    m_view->setItemDelegate(new RecordRowDelegate(m_view));
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list's scroll bar in the skin, as every page's.
    followSkin(m_view->verticalScrollBar(),
               [bar = m_view->verticalScrollBar()] { bar->setStyleSheet(currentLook().scrollBarSheet()); });
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setMouseTracking(true);
    // With neither the viewport nor the view filling its background, the colour from paintEvent
    // shows behind the rows.
    m_view->viewport()->setAutoFillBackground(false);
    m_view->setAutoFillBackground(false);
    // Two filters are needed because keys arrive at the view while mouse events arrive at its
    // viewport.
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);
    // Above the (empty) list of an empty vault: the one way on from there.
    m_addFirstRow = new QWidget(this);
    auto* addFirstLayout = new QHBoxLayout(m_addFirstRow);
    addFirstLayout->setContentsMargins(24, 32, 24, 0);
    m_addFirst = new FlatButton(QStringLiteral("添加第一条密码"), m_addFirstRow);
    m_addFirst->setFont(AppTheme::font(14, QFont::DemiBold));
    m_addFirst->setFocusPolicy(Qt::StrongFocus);
    m_addFirst->setCursor(Qt::PointingHandCursor);
    addFirstLayout->addWidget(m_addFirst, 0, Qt::AlignHCenter);
    m_addFirstRow->hide();
    connect(m_addFirst, &QAbstractButton::clicked, this, &RecordListPane::addFirstClicked);
    column->addWidget(m_addFirstRow);
    column->addWidget(m_view);

    // A child of the viewport, so the rectangles from visualRect can be used for placing it
    // without conversion.
    m_actions = new QWidget(m_view->viewport());
    auto* row = new QHBoxLayout(m_actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    m_open = makeIconButton(MaterialIcon::open_in_new, 18, 30, QStringLiteral("在默认浏览器打开"), m_actions);
    m_heart = makeIconButton(MaterialIcon::favorite_border, 18, 30, QStringLiteral("收藏"), m_actions);
    m_more = makeIconButton(MaterialIcon::more_vert, 18, 30, QStringLiteral("记录操作"), m_actions);
    row->addWidget(m_open);
    row->addWidget(m_heart);
    row->addWidget(m_more);
    m_actions->hide();
    m_menu = new SkinMenu(this);

    m_dropLine = new QWidget(m_view->viewport());
    // The line lies over the rows during a drag and must not catch mouse events meant for the
    // list.
    m_dropLine->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_dropLine->setAutoFillBackground(true);
    QPalette linePalette = m_dropLine->palette();
    linePalette.setColor(QPalette::Window, kRedAccent);
    m_dropLine->setPalette(linePalette);
    m_dropLine->hide();

    // Fires once per press, after the platform's press-and-hold time, and turns the press into a
    // drag.
    m_longPress.setSingleShot(true);
    m_longPress.setInterval(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    connect(&m_longPress, &QTimer::timeout, this, &RecordListPane::beginDrag);

    // Read at the moment of the click; the buttons lie on the selected row, so its id is the one
    // meant.
    auto selectedId = [this] { return m_model->selectedId(); };
    connect(m_view, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (m_dragId.isEmpty())
            Q_EMIT rowActivated(index.data(RecordListModel::IdRole).toString());
    });
    connect(m_open, &QAbstractButton::clicked, this,
            [this, selectedId] { Q_EMIT openClicked(selectedId()); });
    connect(m_heart, &QAbstractButton::clicked, this,
            [this, selectedId] { Q_EMIT likeClicked(selectedId()); });
    connect(m_more, &QAbstractButton::clicked, this, [this] {
        // The menu acts on the row it was opened for, whatever is selected when an entry is chosen.
        const QString id = m_model->selectedId();
        const RecordRow* row = m_model->rowById(id);
        // The selected id may have no row in the list; then there is nothing to open a menu for.
        if (!row)
            return;
        // Only the value 1 counts as pinned here.
        const bool pinned = row->pinned == 1;
        const SkinItem& skin = currentSkin();
        m_menu->restyle();
        addMenuEntry(m_menu, {MaterialIcon::edit, skin.textColor}, QStringLiteral("编辑"),
                     [this, id] { Q_EMIT editRequested(id); });
        // The entries it shares with the detail pane's menu come in the same order and colours.
        addMenuEntry(m_menu, pinMenuEntry(pinned),
                     pinned ? QStringLiteral("取消置顶") : QStringLiteral("置顶"),
                     [this, id] { Q_EMIT pinRequested(id); });
        addMenuEntry(m_menu, {MaterialIcon::delete_, kRedAccent, kRedAccent}, QStringLiteral("删除"),
                     [this, id] { Q_EMIT deleteRequested(id); });
        // popup returns at once, so the entries hold their own copy of the id rather than the row
        // pointer, which a change of the list could leave dangling.
        m_menu->popup(m_more->mapToGlobal(QPoint(0, m_more->height())));
    });
    // Makes moving through the list by keyboard activate rows as a click does. When syncSelection
    // sets the current index, the id already equals the model's selected one, so no signal goes
    // back out.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (!current.isValid())
                    return;
                const QString id = current.data(RecordListModel::IdRole).toString();
                if (id != m_model->selectedId())
                    Q_EMIT rowActivated(id);
            });
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, &RecordListPane::placeActions);
    // A batched layout that reached the selected row gives it a place only now.
    connect(m_view, &RecordListView::geometriesUpdated, this, [this] {
        if (m_scrollPending)
            scrollToSelected();
        // The exchange hands over a separate string. scrollToRecord clears m_scrollTarget before
        // it may store the id again, so passing the member itself by reference would lose the id.
        if (!m_scrollTarget.isNull())
            scrollToRecord(std::exchange(m_scrollTarget, QString()));
        placeActions();
    });
    // A reset makes the view forget its current index; syncSelection restores it from the model's
    // selected id.
    connect(model, &QAbstractItemModel::modelReset, this, &RecordListPane::syncSelection);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &RecordListPane::syncSelection);
    // Covers a changed favourite state or address of the selected row, and a selection moved by
    // setSelectedId, which reports only the rows concerned.
    connect(model, &QAbstractItemModel::dataChanged, this, [this] { placeActions(); });
    followSkin(this, [this] { applySkin(); });
}

void RecordListPane::setOfferAddFirst(bool offer) {
    m_addFirstRow->setVisible(offer);
}

QAbstractButton* RecordListPane::addFirstButton() const {
    return m_addFirst;
}

void RecordListPane::applySkin() {
    const SkinItem& skin = currentSkin();
    const SkinLook& look = currentLook();
    m_addFirst->setColors(look.accentButtonFill, look.accentButtonText, colorAt(look.accentButtonText, 12));
    // The icon colours are worked out against the selected row's fill, not the pane's background.
    const QColor surface = selectedRowSurface();
    const QColor muted = Contrast::fixedOrReadable(colorAt(skin.textColor, 70), surface);
    const QColor strong = Contrast::fixedOrReadable(skin.textColor, surface);
    m_open->setColors(muted, strong, Qt::transparent, skin.hoverColor);
    m_more->setColors(muted, strong, colorAt(skin.selectedColor, 5), skin.hoverColor);
    // The heart's colours depend on the record as well as the skin, so they are set there and not
    // here.
    placeActions();
    m_view->viewport()->update();
}

// The selected row's fill, which its action buttons lie on.
QColor RecordListPane::selectedRowSurface() {
    const SkinItem& skin = currentSkin();
    // The card colour is laid over the panel colour because paintEvent fills the pane with the
    // latter while a row is selected. Change both together.
    return Contrast::over(skin.cardColor, skin.panelColor);
}

// Brings width, visibility, current index, scroll position and buttons into line with the model.
// The pane is wide only while the selected id has a row, and the view is hidden when the list is
// empty.
void RecordListPane::syncSelection() {
    const int row = m_model->selectedRow();
    setFixedWidth(row >= 0 ? kWideWidth : kNarrowWidth);
    m_view->setVisible(m_model->rowCount() > 0);
    if (row >= 0) {
        const QModelIndex index = m_model->index(row);
        if (m_view->currentIndex() != index) {
            m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        }
        scrollToSelected();
    } else {
        // Drops a scroll still waiting for a selection that is gone. The invalid index this then
        // makes current is ignored by the currentChanged handler.
        m_scrollPending = false;
        m_view->selectionModel()->clearCurrentIndex();
    }
    placeActions();
    // The background colour depends on whether a row is selected, so the pane itself needs
    // repainting.
    update();
}

void RecordListPane::scrollToSelected() {
    const int row = m_model->selectedRow();
    // Cleared first and set again only if the row still has no place, so each geometry update
    // makes one attempt until it succeeds.
    m_scrollPending = false;
    if (row < 0)
        return;
    const QModelIndex index = m_model->index(row);
    // A row past the part of a long list laid out so far has no place yet.
    if (!m_view->visualRect(index).isValid()) {
        m_scrollPending = true;
        return;
    }
    m_view->scrollTo(index);
}

// Like scrollToSelected, but for a given id, which need not be selected. A newer call replaces a
// target still waiting, and an id without a row is dropped.
void RecordListPane::scrollToRecord(const QString& id) {
    const int row = m_model->indexOfId(id);
    m_scrollTarget.clear();
    if (row < 0)
        return;
    const QModelIndex index = m_model->index(row);
    if (!m_view->visualRect(index).isValid()) {
        m_scrollTarget = id;
        return;
    }
    m_view->scrollTo(index);
}

// Refreshes the buttons for the selected record and moves them to the right end of its row,
// centred vertically. Cheap enough in steps, it runs on each scroll change, so it reads everything
// afresh and keeps no state.
void RecordListPane::placeActions() {
    const int row = m_model->selectedRow();
    if (row < 0) {
        m_actions->hide();
        return;
    }
    const RecordRow& record = m_model->rows().at(row);
    const SkinItem& skin = currentSkin();
    // Must come before adjustSize, so that a hidden open button takes up no width.
    m_open->setVisible(record.hasUrl());
    m_heart->setGlyph(record.liked ? MaterialIcon::favorite : MaterialIcon::favorite_border);
    const QColor surface = selectedRowSurface();
    const QColor red = Contrast::fixedOrReadable(kRed, surface);
    const QColor heart = record.liked ? red : Contrast::fixedOrReadable(colorAt(skin.textColor, 70), surface);
    m_heart->setColors(heart, record.liked ? red : Contrast::fixedOrReadable(skin.textColor, surface),
                       Qt::transparent, skin.hoverColor);
    m_actions->adjustSize();
    const QRect rect = m_view->visualRect(m_model->index(row));
    // With a right edge of 299 and buttons 94 wide, x is 299 - 94 - 10 = 195. A row at top 60, 60
    // high, with buttons 30 high gives y = 60 + 15 = 75.
    m_actions->move(rect.right() - m_actions->width() - 10,
                    rect.top() + (rect.height() - m_actions->height()) / 2);
    // The rectangle is invalid for a row not laid out yet and lies outside the viewport for one
    // scrolled away; the buttons are hidden in both cases.
    m_actions->setVisible(rect.isValid() && rect.intersects(m_view->viewport()->rect()));
    m_actions->raise();
}

int RecordListPane::reorderStep(const QKeyEvent& key) {
    // Ctrl+Up/Down, and Alt+Shift+Up/Down where the system takes Ctrl+arrows for itself.
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    // Arrow keys can carry the keypad modifier, which is masked out above because the comparison
    // is exact. Ctrl+Shift+Up, for example, is no reorder key and yields 0.
    if (modifiers != Qt::ControlModifier && modifiers != (Qt::AltModifier | Qt::ShiftModifier))
        return 0;
    if (key.key() == Qt::Key_Up)
        return -1;
    if (key.key() == Qt::Key_Down)
        return 1;
    return 0;
}

void RecordListPane::setReorderEnabled(bool enabled) {
    m_reorderEnabled = enabled;
    // Carries out the step asked for while reordering was off. The exchange empties the queue
    // first, so the step can't run twice.
    if (enabled && m_queuedStep != 0)
        moveSelectedBy(std::exchange(m_queuedStep, 0));
}

void RecordListPane::moveSelectedBy(int step) {
    const int row = m_model->selectedRow();
    // Keys don't move a record while another is being dragged.
    if (row < 0 || !m_dragId.isEmpty())
        return;
    if (!m_reorderEnabled) {
        // One step is kept, not a sum: pressing down twice while reordering is off moves the
        // record one place later, and a press up replaces a waiting press down.
        m_queuedStep = step;
        return;
    }
    // Gaps count before the move: one place up is the gap above the row above, one place down the
    // gap below the row below.
    const int gap = step < 0 ? row - 1 : row + 2;
    // Row 4 moves up to gap 3 or down to gap 6. At the ends there is nowhere to go: row 0 upwards
    // gives -1, and row 9 of 10 downwards gives 11, beyond the last gap, 10.
    if (gap < 0 || gap > m_model->rowCount())
        return;
    Q_EMIT reorderRequested(m_model->selectedId(), gap);
}

// Turns a height in the viewport into a gap from 0 (above the first row) to the row count (below
// the last). Where no row lies, a negative height means the top and any other the end.
int RecordListPane::gapAt(int y) const {
    const QModelIndex index = m_view->indexAt(QPoint(4, y));
    if (!index.isValid())
        return y < 0 ? 0 : m_model->rowCount();
    const QRect rect = m_view->visualRect(index);
    // The row's middle decides. For row 3 with top 120 and height 60 the centre is 149, so y = 149
    // gives gap 3 and y = 150 gives gap 4.
    return index.row() + (y > rect.center().y() ? 1 : 0);
}

void RecordListPane::beginDrag() {
    // A hold that ends while reordering is off starts nothing and, unlike a key step, isn't
    // queued.
    if (m_pressId.isEmpty() || !m_reorderEnabled)
        return;
    m_dragId = m_pressId;
    m_view->viewport()->setCursor(Qt::ClosedHandCursor);
}

void RecordListPane::endDrag(bool drop) {
    m_longPress.stop();
    // Copied before the drag state is cleared. The state goes before the signal, so whatever
    // handles the request finds no drag in progress.
    const QString id = m_dragId;
    m_dragId.clear();
    m_pressId.clear();
    m_dropLine->hide();
    m_view->viewport()->unsetCursor();
    // A cancelled drag, or one during which reordering was turned off, ends without a request.
    if (!drop || id.isEmpty() || !m_reorderEnabled)
        return;
    // Asks for the pointer's present position, as no event is passed in, and maps it to the
    // viewport that gapAt works in.
    const QPoint pos = m_view->viewport()->mapFromGlobal(QCursor::pos());
    Q_EMIT reorderRequested(id, gapAt(pos.y()));
}

bool RecordListPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view->viewport()) {
        switch (event->type()) {
        case QEvent::Resize:
            placeActions();
            break;
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                const QModelIndex index = m_view->indexAt(mouse->position().toPoint());
                m_pressId = index.isValid() ? index.data(RecordListModel::IdRole).toString() : QString();
                m_pressPos = mouse->position().toPoint();
                // A press on empty space has no id and starts no timer. The press isn't consumed,
                // so the view still handles it as usual.
                if (!m_pressId.isEmpty())
                    m_longPress.start();
            }
            break;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!m_dragId.isEmpty()) {
                const int gap = gapAt(mouse->position().toPoint().y());
                int y = 0;
                // The line sits at the top of the row below the gap or, for the last gap, at the
                // bottom of the last row. It is 3 high and starts one above: a row top of 120
                // gives 119 to 121.
                if (gap < m_model->rowCount())
                    y = m_view->visualRect(m_model->index(gap)).top();
                else if (m_model->rowCount() > 0)
                    y = m_view->visualRect(m_model->index(m_model->rowCount() - 1)).bottom();
                m_dropLine->setGeometry(8, y - 1, m_view->viewport()->width() - 16, 3);
                m_dropLine->show();
                m_dropLine->raise();
                // Consumed so that the view doesn't change its selection as the pointer passes
                // over rows.
                return true;
            }
            // Moving farther than the platform's drag distance before the time is up means this
            // isn't a hold, so no drag will start.
            if (m_longPress.isActive() && (mouse->position().toPoint() - m_pressPos).manhattanLength() >
                                              QGuiApplication::styleHints()->startDragDistance())
                m_longPress.stop();
            break;
        }
        case QEvent::MouseButtonRelease:
            if (!m_dragId.isEmpty()) {
                endDrag(true);
                // The view doesn't see this release, so a drop isn't taken for a click on the row
                // too.
                return true;
            }
            m_longPress.stop();
            break;
        default:
            break;
        }
    } else if (watched == m_view && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Escape is taken only to cancel a drag; otherwise it goes on to the view.
        if (key->key() == Qt::Key_Escape && !m_dragId.isEmpty()) {
            endDrag(false);
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            Q_EMIT enterPressed();
            return true;
        }
        // Taking the key stops the view's own copy, which would put the row's display text on the
        // clipboard.
        if (key->matches(QKeySequence::Copy)) {
            Q_EMIT copyPressed();
            return true;
        }
        if (key->key() == Qt::Key_Delete) {
            Q_EMIT deletePressed();
            return true;
        }
        // A step of 0 means no reorder key, and the event goes on so that plain arrows still move
        // through the list.
        if (const int step = reorderStep(*key)) {
            moveSelectedBy(step);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void RecordListPane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const SkinItem& skin = currentSkin();
    painter.fillRect(rect(), m_model->selectedRow() >= 0 ? skin.panelColor : skin.background);
}
