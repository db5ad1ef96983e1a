/*
 * Holds interface state in memory and announces changes through signals. The plain setters store
 * the value, emit the specific signal and then changed, and emit nothing when the value is the
 * same. Categories come from DBHelper and are replaced as a whole list. Records are not held here,
 * so notifyDataChanged only raises a number for pages to react to.
 */
#include "core/category_provider.h"

#include "base/console.h"
#include "base/lockwren_error.h"
#include "core/database/db_helper.h"

#include <algorithm>

namespace {
// Stores value in field; true when that changed it.
template <typename T> bool assignIfChanged(T& field, const T& value) {
    if (field == value)
        return false;
    field = value;
    return true;
}
} // namespace

CategoryProvider::CategoryProvider(QObject* parent) : QObject(parent) {}

CategoryProvider& CategoryProvider::instance() {
    static auto* provider = new CategoryProvider(); // lives until the process ends
    return *provider;
}

QCoro::Task<void> CategoryProvider::loadCategories() {
    try {
        QList<QVariantMap> rows = co_await DBHelper::getAllCategories();
        // Stable: equal sort orders keep the order of the query; a missing value counts as 0.
        std::stable_sort(rows.begin(), rows.end(), [](const QVariantMap& a, const QVariantMap& b) {
            return a.value(QStringLiteral("sort_order")).toLongLong() <
                   b.value(QStringLiteral("sort_order")).toLongLong();
        });
        m_categories = std::move(rows);
        m_isLoaded = true;
    } catch (const std::exception& e) {
        // A failed load keeps the previous list and loaded flag, and the signals below still go
        // out, so they are no proof of success.
        Console::line(QStringLiteral("加载分类失败: ") + errorText(e));
    }
    Q_EMIT categoriesChanged();
    Q_EMIT changed();
}

void CategoryProvider::setSelectedCategoryId(const QString& id) {
    if (!assignIfChanged(m_selectedCategoryId, id))
        return;
    Q_EMIT filterChanged();
    Q_EMIT changed();
}

void CategoryProvider::setTabIndex(int index) {
    if (!assignIfChanged(m_tabIndex, index))
        return;
    Q_EMIT tabIndexChanged(m_tabIndex);
    Q_EMIT changed();
}

void CategoryProvider::setSearchQuery(const QString& text) {
    if (!assignIfChanged(m_searchQuery, text))
        return;
    Q_EMIT filterChanged();
    Q_EMIT changed();
}

void CategoryProvider::selectCategoryAndJump(const QString& id) {
    // Both fields are set before the first signal, so a listener does not see the new category
    // with the old tab. changed goes out even if neither value differed.
    const bool filter = assignIfChanged(m_selectedCategoryId, id);
    const bool tab = assignIfChanged(m_tabIndex, 0);
    if (filter)
        Q_EMIT filterChanged();
    if (tab)
        Q_EMIT tabIndexChanged(m_tabIndex);
    Q_EMIT changed();
}

QCoro::Task<void> CategoryProvider::updateSortOrder(QList<QVariantMap> list) {
    // The order of the list is what counts; the sort_order values inside the maps are not updated.
    // If the write below throws, the new order stays in memory until the categories are loaded
    // again.
    m_categories = list;
    Q_EMIT categoriesChanged();
    Q_EMIT changed();
    QStringList ids;
    ids.reserve(list.size());
    for (const QVariantMap& category : list)
        ids << category.value(QStringLiteral("id")).toString();
    // One batch on the database thread: a failure stores none of the new positions.
    co_await DBHelper::updateCategorySortOrders(ids);
}

void CategoryProvider::notifyDataChanged() {
    ++m_dataVersion;
    Q_EMIT dataVersionChanged(m_dataVersion);
    Q_EMIT changed();
}
