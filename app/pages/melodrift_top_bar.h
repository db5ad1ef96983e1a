#pragma once

#include <QPoint>
#include <QWidget>

#include <functional>

class CaptionButton;
class HoverButton;
class QLabel;
class SearchBox;

// The window's own title bar, 65 pixels high across the full width: logo and label, the search
// box, the lock, settings and skin buttons and the window buttons. Its empty parts move the
// window; a double click there maximises or restores it.
class MelodriftTopBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 65;

    MelodriftTopBar(std::function<void()> onSkinPressed, std::function<void()> onSettingsPressed,
                    std::function<void()> onLockPressed, QWidget* parent = nullptr);

    SearchBox* searchBox() const { return m_searchBox; }
    HoverButton* lockButton() const { return m_lockButton; }
    HoverButton* settingsButton() const { return m_settingsButton; }
    HoverButton* skinButton() const { return m_skinButton; }
    CaptionButton* minimizeButton() const { return m_minimize; }
    CaptionButton* maximizeButton() const { return m_maximize; }
    CaptionButton* closeButton() const { return m_close; }

    // Redraw: empties the box when the applied search was cleared elsewhere, shows or hides the
    // clear icon, updates the maximise glyph.
    void refresh();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QWidget* buildLeftLogo();
    QWidget* buildRightButtons();
    void applySkin();
    void onSearchTextChanged(const QString& text);
    void onClearClicked();

    std::function<void()> m_onSkinPressed, m_onSettingsPressed, m_onLockPressed;
    QLabel* m_logo = nullptr;
    QLabel* m_label = nullptr;
    SearchBox* m_searchBox = nullptr;
    HoverButton* m_lockButton = nullptr;
    HoverButton* m_settingsButton = nullptr;
    HoverButton* m_skinButton = nullptr;
    CaptionButton* m_minimize = nullptr;
    CaptionButton* m_maximize = nullptr;
    CaptionButton* m_close = nullptr;

    // Window dragging: started once the pointer has moved a little, so double clicks still work.
    bool m_pressed = false;
    bool m_manualDrag = false;
    QPoint m_pressGlobal;
    QPoint m_windowOrigin;
};
