#pragma once

#include <QTextEdit>

// Read-only text that wraps at word boundaries, and anywhere inside a word too long for its width
// (an address or key pasted into notes), and is as tall as its text at the width it is given: it
// never widens its layout. Selectable with the mouse; what is copied is exactly the text.
class WrappingText : public QTextEdit {
    Q_OBJECT
public:
    explicit WrappingText(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return toPlainText(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
};
