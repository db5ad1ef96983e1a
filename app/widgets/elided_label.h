#pragma once

#include <QLabel>

// A one-line label that shows as much of its text as fits, with "…" at the end, and shows more again
// when it grows: a text elided once, at the width a hidden page happened to have, stays cut short.
// The whole text is its tooltip and accessible name.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    QString fullText() const { return m_fullText; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString m_fullText;
};
