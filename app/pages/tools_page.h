#pragma once

#include "widgets/icon_font.h"

#include "widgets/hover_state_button.h"
#include <QList>
#include <QWidget>

#include <functional>

// One tool of the tools page.
struct ToolEntry {
    QString title;
    char16_t icon;
    IconStyle iconStyle;
    QString desc;
    std::function<void()> onTap;
};

// A square card for one tool: its icon, title and description; a click anywhere runs the tool's
// action.
class ToolCard : public HoverStateButton {
    Q_OBJECT
public:
    ToolCard(const ToolEntry& entry, QWidget* parent = nullptr);

    const ToolEntry& entry() const { return m_entry; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ToolEntry m_entry;
};

// Lays cards out in rows of equal squares at most kMaxCardWidth wide: as many columns as that
// width allows, all columns sharing the row's width.
class ToolGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxCardWidth = 200;
    static constexpr int kSpacing = 16;

    explicit ToolGrid(QWidget* parent = nullptr);

    void addCard(ToolCard* card);
    QList<ToolCard*> cards() const { return m_cards; }

    static int columnsFor(int width);
    static int cardSideFor(int width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeCards();

    QList<ToolCard*> m_cards;
};

// Page 3: the program's small tools as a grid of cards.
class ToolsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCalculatorPage = 6;
    static constexpr int kHealthPage = 12;

    explicit ToolsPage(QWidget* parent = nullptr);

    // The tools in the order they are shown.
    static QList<ToolEntry> tools();
    ToolGrid* grid() const { return m_grid; }

private:
    ToolGrid* m_grid;
};
