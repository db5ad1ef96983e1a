#pragma once

#include <QLineEdit>
#include <QWidget>

class HoverButton;

// The top bar's search capsule: search icon, single-line field with its hint, and a clear icon
// shown only while the box holds text.
class SearchBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 300;

    explicit SearchBox(QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return m_edit; }
    HoverButton* clearButton() const { return m_clear; }
    QString text() const { return m_edit->text(); }
    // Empties the box without counting as a change of the text by the user.
    void clear();
    // Shows the clear icon exactly while the box holds text.
    void refresh();

Q_SIGNALS:
    // Each change by the user: typing, pasting, deleting.
    void textChanged(const QString& text);
    void clearClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    // The capsule is a control: a press on it focuses the field and never reaches the top bar,
    // so it neither moves nor maximises the window.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void applySkin();

    QLineEdit* m_edit;
    HoverButton* m_clear;
};
