#pragma once

#include "pages/content/record_list_view.h"

#include <QPoint>
#include <QTimer>
#include <QWidget>

class FlatButton;
class HoverButton;
class QAbstractButton;
class QKeyEvent;
class SkinMenu;
class RecordListModel;

// The left side of the record page: the rows of the model, 350 wide on panelColor while a record
// is selected, 320 wide on the background without rows otherwise. The selected row carries its
// open, heart and "more" buttons; a long press picks a row up for dragging to a new place.
class RecordListPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideWidth = 350;
    static constexpr int kNarrowWidth = 320;

    RecordListPane(RecordListModel* model, QWidget* parent = nullptr);

    // Brings a record's row into view, now or once a batched layout reached it.
    void scrollToRecord(const QString& id);

    QListView* view() const { return m_view; }
    SkinMenu* rowMenu() const { return m_menu; }
    // Follows the model's selected id: current index, width, the row buttons.
    void syncSelection();
    // Whether a drop or a move key may start a reorder (false while the previous one is being
    // written). The latest move key pressed meanwhile is kept and runs once enabled again.
    void setReorderEnabled(bool enabled);
    void dropQueuedMove() { m_queuedStep = 0; }
    // An empty vault: the list offers one button that adds the first record (addFirstClicked).
    void setOfferAddFirst(bool offer);
    QAbstractButton* addFirstButton() const;

Q_SIGNALS:
    void addFirstClicked();
    void rowActivated(const QString& id);
    void openClicked(const QString& id);
    void likeClicked(const QString& id);
    void editRequested(const QString& id);
    void deleteRequested(const QString& id);
    void pinRequested(const QString& id);
    // The row of this id was dropped at the gap before row `gap` (gaps counted before the move).
    void reorderRequested(const QString& id, int gap);
    // Keys on the list: Enter, Ctrl+C, Delete. Ctrl+Up/Down (or Alt+Shift+Up/Down) move the
    // selected row one place through reorderRequested, as a drop there would.
    void enterPressed();
    void copyPressed();
    void deletePressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void placeActions();
    // Scrolls the selected row into view, now or once the layout has reached it.
    void scrollToSelected();
    void applySkin();
    static QColor selectedRowSurface();
    void beginDrag();
    void endDrag(bool drop);
    int gapAt(int y) const;
    // -1 or 1 for a key that moves the selected row up or down, else 0.
    static int reorderStep(const QKeyEvent& key);
    void moveSelectedBy(int step);

    RecordListModel* m_model;
    RecordListView* m_view;
    QWidget* m_addFirstRow;
    FlatButton* m_addFirst;
    QWidget* m_actions;
    HoverButton* m_open;
    HoverButton* m_heart;
    HoverButton* m_more;
    SkinMenu* m_menu;
    QWidget* m_dropLine;
    QTimer m_longPress;
    QPoint m_pressPos;
    QString m_pressId;
    QString m_dragId;
    bool m_reorderEnabled = true;
    bool m_scrollPending = false;
    QString m_scrollTarget; // a record to bring into view once its row has a place
    int m_queuedStep = 0;
};
