#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QVariantMap>

// Shared state of categories, the page shown by the home shell, the category and search text that
// filter the record lists, and a counter that tells pages records have changed.
class CategoryProvider : public QObject {
    Q_OBJECT
public:
    explicit CategoryProvider(QObject* parent = nullptr);

    // The one instance of the run, created on first use.
    static CategoryProvider& instance();

    const QList<QVariantMap>& categories() const { return m_categories; }
    bool isLoaded() const { return m_isLoaded; }
    int tabIndex() const { return m_tabIndex; }
    const QString& selectedCategoryId() const { return m_selectedCategoryId; }
    const QString& searchQuery() const { return m_searchQuery; }
    int dataVersion() const { return m_dataVersion; }

    QCoro::Task<void> loadCategories();
    void setSelectedCategoryId(const QString& id);
    void setTabIndex(int index);
    void setSearchQuery(const QString& text);
    void selectCategoryAndJump(const QString& id);
    // Shows the new order at once, then stores positions 0..n-1 in one transaction; a failing write
    // reaches the caller.
    QCoro::Task<void> updateSortOrder(QList<QVariantMap> list);
    void notifyDataChanged();

    static inline const QString kAllCategories = QStringLiteral("all");

Q_SIGNALS:
    // After every change of any field.
    void changed();
    // The same changes one by one, for listeners that follow only part of the state.
    void categoriesChanged();
    void tabIndexChanged(int index);
    void filterChanged(); // selectedCategoryId or searchQuery
    void dataVersionChanged(int version);

private:
    QList<QVariantMap> m_categories;
    bool m_isLoaded = false;
    int m_tabIndex = 0;
    QString m_selectedCategoryId = kAllCategories;
    QString m_searchQuery;
    int m_dataVersion = 0;
};
