/*
 * Runs the categories page: one stack shows a spinner, an error text or the card grid, chosen from
 * the loading flag and the stored error. A full load fetches the categories through the shared
 * provider and then the counts from the record store, while a record change only counts again.
 * Both are put off to the event loop and merged by flags, and after a wait their coroutines check
 * that the page still exists and that no newer run has replaced them. The last seen data version
 * decides whether a full load is due. Saving and deleting write to the database first and then
 * load again.
 */
#include "pages/category_page.h"

#include "base/clock.h"
#include "base/console.h"
#include "base/lockwren_error.h"
#include "core/category_provider.h"
#include "core/database/db_helper.h"
#include "core/records/record_store.h"
#include "pages/category_dialog.h"
#include "pages/category_grid_model.h"
#include "pages/category_grid_view.h"
#include "skin/app_theme.h"
#include "skin/contrast.h"
#include "skin/skin_provider.h"
#include "utils/background_task.h"
#include "utils/shown_error_text.h"
#include "widgets/hover_button.h"
#include "widgets/icon_font.h"
#include "widgets/message_bar.h"
#include "widgets/question_dialog.h"
#include "widgets/skin_label.h"
#include "widgets/skin_surface.h"
#include "widgets/spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedLayout>
#include <QTimer>
#include <functional>

#include <algorithm>

namespace {
constexpr QRgb kDeleteRed = 0xFFF44336;
constexpr int kAddButtonSide = 56;

CategoryProvider& categoryState() {
    return CategoryProvider::instance();
}

QString idOf(const QVariantMap& category) {
    return category.value(QStringLiteral("id")).toString();
}

// The edit and delete buttons at a card's top right.
class CardButtons : public QWidget {
public:
    CardButtons(const QString& name, std::function<void()> onEdit, std::function<void()> onDelete,
                QWidget* parent)
        : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        auto* edit = new HoverButton(MaterialIcon::edit, 16, this);
        auto* remove = new HoverButton(MaterialIcon::delete_, 16, this);
        edit->setAccessibleName(QStringLiteral("编辑分类 ") + name);
        remove->setAccessibleName(QStringLiteral("删除分类 ") + name);
        edit->setToolTip(QStringLiteral("编辑"));
        remove->setToolTip(QStringLiteral("删除"));
        for (HoverButton* button : {edit, remove}) {
            button->setSide(26);
            button->setRadius(13);
            row->addWidget(button);
        }
        edit->setAction(std::move(onEdit));
        remove->setAction(std::move(onDelete));
        // Both colours are adjusted to be readable on the card before use, and the hover
        // background is derived from the adjusted colour.
        followSkin(this, [edit, remove] {
            const SkinItem& skin = currentSkin();
            const QColor card = skinCardOnPage(skin);
            const QColor red = Contrast::fixedOrReadable(QColor::fromRgba(kDeleteRed), card);
            const QColor accent = Contrast::fixedOrReadable(skin.accentColor, card);
            edit->setColors(accent, accent, Qt::transparent, colorAt(accent, 12));
            remove->setColors(red, red, Qt::transparent, colorAt(red, 12));
        });
    }
    // Two buttons of 26 and the spacing of 2 make 54. The grid's delegate places the widget by
    // this size, so it must follow any change to the buttons or the spacing.
    QSize sizeHint() const override { return {54, 26}; }
};
} // namespace

CategoryPage::CategoryPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CategoryPage"));
    m_model = new CategoryGridModel(this);

    m_stack = new QStackedLayout(this);
    m_spinner = new Spinner(this);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("categoryLoadError"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_error->setFont(AppTheme::font(14));
    m_gridPane = new QWidget(this);
    auto* paneLayout = new QVBoxLayout(m_gridPane);
    paneLayout->setContentsMargins(16, 16, 16, 0);
    m_grid = new CategoryGridView(m_gridPane);
    m_grid->setModel(m_model);
    paneLayout->addWidget(m_grid);
    m_stack->addWidget(m_spinner);
    m_stack->addWidget(m_error);
    m_stack->addWidget(m_gridPane);

    // The button is a child of the grid pane but in no layout: it hides together with the pane,
    // and placeAddButton has to position it.
    m_add = new HoverButton(MaterialIcon::add, 28, m_gridPane);
    m_add->setObjectName(QStringLiteral("addCategoryButton"));
    m_add->setAccessibleName(QStringLiteral("新建分类"));
    m_add->setToolTip(QStringLiteral("新建分类"));
    m_add->setSide(kAddButtonSide);
    m_add->setRadius(kAddButtonSide / 2.0);
    m_add->setAction([this] { addCategory(); });

    connect(m_grid, &CategoryGridView::cardOpened, this, [](const QModelIndex& index) {
        categoryState().selectCategoryAndJump(index.data(CategoryGridModel::IdRole).toString());
    });
    // Queued: the drop that asks for the move finishes before the model is rebuilt.
    connect(
        m_model, &CategoryGridModel::reorderRequested, this,
        [this](int from, int gap) {
            runInBackground(onReorder(from, gap), QStringLiteral("分类排序失败: "));
        },
        Qt::QueuedConnection);
    // Connected after setModel, so the view's own reset runs first. That reset discards the index
    // widgets; in the other order it would throw away the buttons just created.
    connect(m_model, &QAbstractItemModel::modelReset, this, &CategoryPage::createCardButtons);
    connect(&categoryState(), &CategoryProvider::changed, this, &CategoryPage::onStateChanged);
    // Record changes reach the counts as they happen; a hidden page counts again when shown.
    RecordStore& store = RecordStore::instance();
    connect(&store, &RecordStore::recordAdded, this, &CategoryPage::scheduleRecount);
    connect(&store, &RecordStore::recordRemoved, this, &CategoryPage::scheduleRecount);
    connect(&store, &RecordStore::recordChanged, this, &CategoryPage::scheduleRecount);
    connect(&store, &RecordStore::recordsReplaced, this, &CategoryPage::scheduleRecount);
    // A version the store confirms as announced, with a recount already pending, is marked as
    // seen, so reloadIfStale does not start a full load for it as well.
    connect(&categoryState(), &CategoryProvider::dataVersionChanged, this, [this](int version) {
        if (RecordStore::instance().announced(version) && m_recountScheduled)
            m_lastSeenVersion = version;
    });

    followSkin(this, [this] {
        const SkinItem& skin = currentSkin();
        setTextColor(m_error, skin.textColor);
        m_add->setColors(skin.onAccentColor, skin.onAccentColor, skin.accentColor,
                         blendColors(skin.accentColor, skin.onAccentColor, 0.12));
        m_grid->viewport()->update();
    });
    // m_loading starts out true, so this shows the spinner, and scheduleLoad ignores requests
    // until the first load has ended.
    showState();
    // The first load runs once the page has been laid out.
    QTimer::singleShot(0, this, [this] { runInBackground(loadData(), QStringLiteral("加载分类失败: ")); });
}

QString CategoryPage::errorText() const {
    return m_errorText.value_or(QString());
}

// Reads the counts of the last finished load or recount; a category without an entry there counts
// as 0.
int CategoryPage::getPasswordCount(const QVariantMap& category) const {
    return m_counts.value(idOf(category));
}

void CategoryPage::showState() {
    if (m_loading) {
        // Loading goes first, so a retry after a failure shows the spinner although the old error
        // is still stored.
        m_stack->setCurrentWidget(m_spinner);
    } else if (m_errorText) {
        m_error->setText(QStringLiteral("加载失败: ") + *m_errorText);
        m_stack->setCurrentWidget(m_error);
    } else {
        m_stack->setCurrentWidget(m_gridPane);
        // Laid out now, so the cards take their size before the next paint.
        m_gridPane->setGeometry(rect());
        m_grid->updateGrid();
        placeAddButton();
    }
}

// The model's reset then leads to createCardButtons, so new categories or counts also bring new
// buttons.
void CategoryPage::refreshGrid() {
    m_model->setCategories(categoryState().categories(), m_counts);
}

void CategoryPage::createCardButtons() {
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QVariantMap category = m_model->categoryAt(row);
        const QString name = category.value(QStringLiteral("name")).toString();
        // The lambdas hold their own copy of the category, so a click does not depend on the row
        // still being the same.
        auto edit = [this, category] { showCategoryDialog(category); };
        auto remove = [this, category] {
            runInBackground(deleteCategory(category), QStringLiteral("删除分类失败: "));
        };
        // The view takes ownership of the widget and asks the delegate's updateEditorGeometry
        // where to put it.
        m_grid->setIndexWidget(m_model->index(row), new CardButtons(name, edit, remove, m_grid->viewport()));
    }
}

QCoro::Task<void> CategoryPage::loadData() {
    QPointer<CategoryPage> self(this);
    // Each load takes a number: if load 2 starts while load 1 waits, load 1 finds 2 in the member
    // afterwards and leaves the page's state to load 2.
    const int generation = ++m_loadGeneration;
    // Taken before the first wait, so a change made during the load leaves the versions different
    // and reloadIfStale below catches it.
    m_lastSeenVersion = categoryState().dataVersion();
    m_loading = true;
    showState();
    std::optional<QString> failure;
    // Counted into a local, so a failed or outdated load leaves m_counts as it was.
    QHash<QString, int> counts;
    try {
        co_await categoryState().loadCategories();
        counts = co_await RecordStore::instance().countByCategory();
    } catch (const std::exception& e) {
        failure = shownErrorText(e);
    }
    // A newer load, or the page's end, makes this one's result worthless.
    if (!self || generation != m_loadGeneration)
        co_return;
    m_loading = false;
    // A success stores an empty optional here and so clears an earlier error. After a failure
    // there is no stale check, which keeps a lasting error from causing one load after another.
    m_errorText = failure;
    if (!failure) {
        m_counts = std::move(counts);
        refreshGrid();
    }
    showState();
    // Records may have changed while this load ran.
    if (!failure)
        reloadIfStale();
}

// Changes during a load are ignored because the load refreshes the grid itself. Otherwise the new
// categories appear at once with the counts already held, and a full load follows only if the
// version moved.
void CategoryPage::onStateChanged() {
    if (m_loading)
        return;
    if (m_errorText) {
        // A failed load is not final: any change of the shared state tries again.
        scheduleLoad();
        return;
    }
    refreshGrid();
    reloadIfStale();
}

void CategoryPage::scheduleRecount() {
    if (m_loading || m_errorText || !isVisible() || m_recountScheduled)
        return;
    // The flag merges a burst: 100 records added in one go lead to a single count. It is cleared
    // before the count starts, so a change that arrives while counting schedules another.
    m_recountScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_recountScheduled = false;
        runInBackground(recount(), QStringLiteral("加载分类失败: "));
    });
}

// The result is used only if no newer recount or full load has begun since. An exception from the
// count is not caught here, and the old counts then stay in place.
QCoro::Task<void> CategoryPage::recount() {
    QPointer<CategoryPage> self(this);
    const int generation = ++m_recountGeneration;
    const int loadGeneration = m_loadGeneration;
    QHash<QString, int> counts = co_await RecordStore::instance().countByCategory();
    // A full load started meanwhile counts too, and later.
    if (!self || generation != m_recountGeneration || loadGeneration != m_loadGeneration || m_loading)
        co_return;
    m_counts = std::move(counts);
    refreshGrid();
}

void CategoryPage::reloadIfStale() {
    // An empty m_lastSeenVersion differs from every version and so counts as stale.
    if (m_lastSeenVersion != categoryState().dataVersion())
        scheduleLoad();
}

void CategoryPage::scheduleLoad() {
    // A hidden page returns before the version is marked as seen, so showEvent still finds the
    // difference and loads then.
    if (m_loading || m_reloadScheduled || !isVisible())
        return;
    m_lastSeenVersion = categoryState().dataVersion();
    m_reloadScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_reloadScheduled = false;
        runInBackground(loadData(), QStringLiteral("加载分类失败: "));
    });
}

void CategoryPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_errorText)
        scheduleLoad();
    else
        reloadIfStale();
}

void CategoryPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeAddButton();
}

void CategoryPage::placeAddButton() {
    // In a pane of 800 by 600 the button goes to 720, 520, which leaves 24 pixels to the right and
    // below. raise() keeps it above the grid, its sibling.
    m_add->move(m_gridPane->width() - kAddButtonSide - 24, m_gridPane->height() - kAddButtonSide - 24);
    m_add->raise();
}

CategoryDialog* CategoryPage::showCategoryDialog(const std::optional<QVariantMap>& category) {
    auto* dialog = new CategoryDialog(this, category);
    // open() returns at once, so a save can arrive much later; the guarded pointer turns null if
    // the dialog is gone by then.
    QPointer<CategoryDialog> guarded(dialog);
    connect(dialog, &CategoryDialog::saveRequested, this,
            [this, guarded] { runInBackground(saveCategory(guarded), QStringLiteral("保存分类失败: ")); });
    dialog->open();
    return dialog;
}

QCoro::Task<void> CategoryPage::saveCategory(QPointer<CategoryDialog> dialog) {
    // The property marks a write in progress, so a second press of the save button does nothing.
    // It is reset only after a failure; after a success the dialog closes.
    if (!dialog || dialog->property("saving").toBool())
        co_return;
    const QString name = dialog->nameField()->text().trimmed();
    if (name.isEmpty())
        co_return;
    const std::optional<QVariantMap> editing = dialog->category();
    const QString editingId = editing ? idOf(*editing) : QString();
    const QList<QVariantMap>& categories = categoryState().categories();
    // Names are compared exactly, including case. When editing, the category's own entry is left
    // out, so saving with the name unchanged is allowed.
    const bool taken = std::any_of(categories.begin(), categories.end(), [&](const QVariantMap& c) {
        return c.value(QStringLiteral("name")).toString() == name && (!editing || idOf(c) != editingId);
    });
    if (taken) {
        MessageBar::show(this, QStringLiteral("分类已存在"));
        co_return;
    }
    QPointer<CategoryPage> self(this);
    dialog->setProperty("saving", true);
    const QString now = DBHelper::timestampText();
    try {
        if (editing) {
            // Only these columns are handed over; sort_order and created_time are not part of an
            // edit.
            QVariantMap values;
            values.insert(QStringLiteral("name"), name);
            values.insert(QStringLiteral("icon"), qint64(dialog->selectedIcon()));
            values.insert(QStringLiteral("color"), qint64(dialog->selectedColor()));
            values.insert(QStringLiteral("update_time"), now);
            co_await DBHelper::updateCategory(editingId, values);
        } else {
            QVariantMap values;
            values.insert(QStringLiteral("id"),
                          QStringLiteral("cat_") + QString::number(Clock::currentMSecsSinceEpoch()));
            values.insert(QStringLiteral("name"), name);
            values.insert(QStringLiteral("icon"), qint64(dialog->selectedIcon()));
            values.insert(QStringLiteral("color"), qint64(dialog->selectedColor()));
            // Places the new category last by count: with 4 categories loaded it gets 5.
            values.insert(QStringLiteral("sort_order"), int(categories.size()) + 1);
            values.insert(QStringLiteral("created_time"), now);
            values.insert(QStringLiteral("update_time"), now);
            co_await DBHelper::insertCategory(values);
        }
    } catch (const std::exception& e) {
        // The dialog stays open with what was typed, so the user can try again.
        Console::line(QStringLiteral("保存分类失败: ") + ::errorText(e));
        if (dialog)
            dialog->setProperty("saving", false);
        co_return;
    }
    // Dialog and page are checked separately, since either may have gone while the write ran.
    if (dialog)
        dialog->dismiss();
    if (self)
        co_await loadData();
}

// Takes the category by value, because the coroutine goes on after the caller's own copy may have
// ended.
QCoro::Task<void> CategoryPage::deleteCategory(QVariantMap category) {
    QPointer<CategoryPage> self(this);
    const QString name = category.value(QStringLiteral("name")).toString();
    const QString question = QStringLiteral("确定删除分类 \"") + name + QStringLiteral("\" ?");
    const bool yes =
        co_await QuestionDialog::ask(this, QStringLiteral("确认删除"), question, QStringLiteral("删除"));
    if (!yes || !self)
        co_return;
    // Checked after the answer, so a recount that finished while the question was open is taken
    // into account.
    if (getPasswordCount(category) >= 1) {
        MessageBar::show(this, QStringLiteral("该分类下还有密码，无法删除"));
        co_return;
    }
    try {
        co_await DBHelper::deleteCategory(idOf(category));
    } catch (const std::exception& e) {
        if (self)
            MessageBar::show(this, QStringLiteral("删除失败: ") + shownErrorText(e));
        co_return;
    }
    if (self)
        co_await loadData();
}

QCoro::Task<void> CategoryPage::onReorder(int from, int gap) {
    QList<QVariantMap> list = categoryState().categories();
    if (from < 0 || from >= list.size())
        co_return;
    // The gap is counted before the move: taking the card out closes one gap above it.
    int to = std::clamp(gap, 0, int(list.size()));
    // With A, B, C, D, moving B (from 1) into gap 3 gives to = 2 and the order A, C, B, D. Moving
    // D (from 3) into gap 1 needs no correction and gives A, D, B, C.
    if (from < to)
        --to;
    // Both gaps next to the card end here: for from 1, gap 1 stays 1 and gap 2 becomes 1.
    if (to == from)
        co_return;
    QVariantMap moved = list.takeAt(from);
    list.insert(to, moved);
    co_await categoryState().updateSortOrder(list);
}
