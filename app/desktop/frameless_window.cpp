/*
 * Passes window commands on to Qt and, for resizing, puts an event filter on the native window.
 * The filter works out which edges the pointer is near, sets the cursor on plain moves and hands a
 * left press to the system's resize. The native handle exists only once the window has been
 * created, so installing the filter forces that first.
 */
#include "desktop/frameless_window.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

bool FramelessWindow::startSystemMove(QWidget* window) {
    QWindow* handle = window->windowHandle();
    return handle && handle->startSystemMove();
}

void FramelessWindow::toggleMaximized(QWidget* window) {
    if (window->isMaximized())
        window->showNormal();
    else
        window->showMaximized();
}

void FramelessWindow::minimize(QWidget* window) {
    window->showMinimized();
}

void FramelessWindow::requestClose(QWidget* window) {
    window->close();
}

void FramelessWindow::bringToFront(QWidget* window) {
    // Only the minimized bit is cleared, so a window that was maximized before comes back
    // maximized; showNormal would lose that.
    if (window->isMinimized())
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
    window->setFocus(Qt::ActiveWindowFocusReason);
}

namespace {
// Watches the native window's pointer events before any widget sees them: near an edge it shows
// the resize cursor and a press there starts the system's resize.
class EdgeResizer : public QObject {
public:
    // The widget is the parent and deletes the filter, so m_window stays valid as long as the
    // filter lives.
    EdgeResizer(QWidget* window, int margin) : QObject(window), m_window(window), m_margin(margin) {}

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::MouseMove && event->type() != QEvent::MouseButtonPress)
            return false;
        if (m_window->isMaximized() || m_window->isFullScreen())
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        const Qt::Edges edges = edgesAt(mouse->position().toPoint());
        if (event->type() == QEvent::MouseMove && mouse->buttons() == Qt::NoButton) {
            updateCursor(edges);
            return false;
        }
        // Only a press whose system resize really started is swallowed. If the system refuses,
        // false lets the press go on to the widgets.
        if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton && edges &&
            m_window->windowHandle()) {
            return m_window->windowHandle()->startSystemResize(edges);
        }
        return false;
    }

private:
    Qt::Edges edgesAt(const QPoint& p) const {
        Qt::Edges edges;
        // With a margin of 5 and a width of 800, x below 5 is the left edge and x from 795 the
        // right. The vertical tests add to the result, so a corner carries two edges.
        if (p.x() < m_margin)
            edges |= Qt::LeftEdge;
        if (p.x() >= m_window->width() - m_margin)
            edges |= Qt::RightEdge;
        if (p.y() < m_margin)
            edges |= Qt::TopEdge;
        if (p.y() >= m_window->height() - m_margin)
            edges |= Qt::BottomEdge;
        return edges;
    }

    void updateCursor(Qt::Edges edges) {
        Qt::CursorShape shape = Qt::ArrowCursor;
        if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
            shape = Qt::SizeFDiagCursor;
        else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
            shape = Qt::SizeBDiagCursor;
        else if (edges & (Qt::LeftEdge | Qt::RightEdge))
            shape = Qt::SizeHorCursor;
        else if (edges & (Qt::TopEdge | Qt::BottomEdge))
            shape = Qt::SizeVerCursor;
        // The cursor is unset only if it was set here, so moves well inside the window do not
        // touch it again and again.
        if (shape == Qt::ArrowCursor) {
            if (m_overridden)
                m_window->windowHandle()->unsetCursor();
            m_overridden = false;
        } else {
            m_window->windowHandle()->setCursor(shape);
            m_overridden = true;
        }
    }

    QWidget* m_window;
    int m_margin;
    bool m_overridden = false;
};
} // namespace

void FramelessWindow::installEdgeResize(QWidget* window, int margin) {
    window->winId(); // make sure the native window exists
    if (QWindow* handle = window->windowHandle())
        handle->installEventFilter(new EdgeResizer(window, margin));
}
