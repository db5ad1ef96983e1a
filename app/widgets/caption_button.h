#pragma once

#include "widgets/hover_state_button.h"

// The window's minimise, maximise/restore and close buttons in the usual caption-button look:
// thin glyphs, a light fill when hovered, red behind the close glyph.
class CaptionButton : public HoverStateButton {
    Q_OBJECT
public:
    enum class Kind { Minimize, Maximize, Close };

    CaptionButton(Kind kind, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    // The maximise button shows the restore glyph while the window is maximised.
    void setRestoreGlyph(bool restore);
    bool showsRestoreGlyph() const { return m_restore; }
    void setGlyphColor(const QColor& color);

    QSize sizeHint() const override { return {46, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind;
    bool m_restore = false;
    QColor m_glyph = Qt::black;
};
