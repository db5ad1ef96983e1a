#pragma once

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class CategoryDialog;
class CategoryGridModel;
class CategoryGridView;
class HoverButton;
class QLabel;
class QStackedLayout;
class Spinner;

// Page 1: the live categories as a grid of cards with the number of records in each. Cards are
// created, edited, deleted and dragged into a new order here; a click on a card shows the record
// list filtered by that category.
class CategoryPage : public QWidget {
    Q_OBJECT
public:
    explicit CategoryPage(QWidget* parent = nullptr);

    // Reloads the categories and the record counts. A failed load shows its error; the next change
    // of the shared state, or the next visit, loads again.
    QCoro::Task<void> loadData();
    // Opens the dialog that creates a category, or edits the one given.
    CategoryDialog* showCategoryDialog(const std::optional<QVariantMap>& category = std::nullopt);
    CategoryDialog* addCategory() { return showCategoryDialog(); }
    // The dialog's "保存": checks the name, stores, closes the dialog and reloads.
    QCoro::Task<void> saveCategory(QPointer<CategoryDialog> dialog);
    // Asks, then removes the category unless records still use it.
    QCoro::Task<void> deleteCategory(QVariantMap category);
    // Moves the card at from into gap (gaps counted before the move, 0 = before the first card,
    // the count = after the last); out-of-range gaps are clamped.
    QCoro::Task<void> onReorder(int from, int gap);
    int getPasswordCount(const QVariantMap& category) const;

    bool isLoading() const { return m_loading; }
    QString errorText() const;
    CategoryGridView* grid() const { return m_grid; }
    CategoryGridModel* model() const { return m_model; }
    HoverButton* addButton() const { return m_add; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onStateChanged();
    // Counts again after a record change the store reported (no spinner).
    void scheduleRecount();
    QCoro::Task<void> recount();
    void reloadIfStale();
    void scheduleLoad();
    void showState();
    void refreshGrid();
    void placeAddButton();
    void createCardButtons();

    CategoryGridModel* m_model;
    CategoryGridView* m_grid;
    Spinner* m_spinner;
    QLabel* m_error;
    QWidget* m_gridPane;
    QStackedLayout* m_stack;
    HoverButton* m_add;

    bool m_loading = true;
    std::optional<QString> m_errorText;
    std::optional<int> m_lastSeenVersion;
    int m_loadGeneration = 0;
    bool m_reloadScheduled = false;
    bool m_recountScheduled = false;
    int m_recountGeneration = 0;
    QHash<QString, int> m_counts;
};
