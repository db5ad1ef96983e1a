#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class Card;
class QVBoxLayout;
struct SkinItem;

// A modal dialog: dims the whole window and shows a card of fixed width centred on it, in the
// current skin's colours. A click outside the card (or Escape) closes it unless that is switched
// off. Keyboard focus stays inside while it is open. Deletes itself when closed.
class DialogFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardRadius = 16;
    static constexpr int kUsualDimPercent = 54;

    DialogFrame(QWidget* anyWidgetOfWindow, int cardWidth);

    // Whether a click outside the card and Escape close the dialog (true at creation).
    void setDismissible(bool dismissible) { m_dismissible = dismissible; }
    bool isDismissible() const { return m_dismissible; }
    // Whether the card keeps its top edge when its height changes while open, instead of being
    // centred again (false at creation). A new window size centres it in any case.
    void setKeepsTopEdge(bool keep) { m_keepsTopEdge = keep; }
    // How dark the barrier over the window is, in percent of black (the dialogs' usual dim at creation).
    void setDimPercent(int percent);
    int dimPercent() const { return m_dimPercent; }
    // Whether the dialog holds input a user would lose (none at creation): while it does, a click
    // outside the card or Escape asks before closing.
    void setHoldsChanges(std::function<bool()> check) { m_holdsChanges = std::move(check); }

    Card* card() const { return m_card; }
    QVBoxLayout* body() const { return m_body; }

    // Shows the dialog above everything in the window and focuses its first control.
    void open();
    // Closes the dialog now; emits dismissed once.
    void dismiss();

    // The open dialogs of a window, the topmost last.
    static QList<DialogFrame*> openDialogs(QWidget* anyWidgetOfWindow);

    // What the texts of a card lie on in skin: its fill over the dimmed window background.
    static QColor cardSurface(const SkinItem& skin, int dimPercent = kUsualDimPercent);
    // The window background under the dimming, as shown while a dialog is open.
    static QColor dimmedBackground(const SkinItem& skin, int dimPercent = kUsualDimPercent);

Q_SIGNALS:
    void dismissed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void placeCard(bool centre);
    // A click outside or Escape: closes, after asking when the dialog holds changes.
    QCoro::Task<void> dismissFromOutside();
    void restoreFocus();

    Card* m_card;
    QVBoxLayout* m_body;
    int m_cardWidth;
    bool m_dismissible = true;
    int m_dimPercent = kUsualDimPercent;
    bool m_dismissed = false;
    bool m_keepsTopEdge = false;
    QPointer<QWidget> m_focusBefore;
    std::function<bool()> m_holdsChanges;
    bool m_asking = false;
};
