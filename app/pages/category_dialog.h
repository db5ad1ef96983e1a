#pragma once

#include "widgets/dialog_frame.h"

#include <QAbstractButton>
#include <QList>
#include <QVariantMap>

#include <optional>

class FlatButton;
class QLineEdit;

// One choice of the category dialog: an icon on a tinted circle, or a colour disc that carries a
// check mark while chosen.
class CategoryChoiceChip : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { Icon, Color };
    CategoryChoiceChip(Kind kind, quint32 value, const QString& accessibleName, QWidget* parent = nullptr);

    quint32 value() const { return m_value; }
    bool isMarked() const { return m_marked; }
    void setMarked(bool marked);
    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind;
    quint32 m_value;
    bool m_marked = false;
};

// Creates a category or edits one: a name, one of nine icons and one of seven colours. Saving is
// the page's job (saveRequested); the dialog only collects the choices.
class CategoryDialog : public DialogFrame {
    Q_OBJECT
public:
    // The nine icons (Material Icons code points) and seven colours (ARGB) offered, in order.
    static const QList<char16_t>& iconChoices();
    static const QList<quint32>& colorChoices();

    // Editing when category is given, else creating.
    CategoryDialog(QWidget* anyWidgetOfWindow, const std::optional<QVariantMap>& category);

    const std::optional<QVariantMap>& category() const { return m_category; }
    QString title() const { return m_title; }
    QLineEdit* nameField() const { return m_name; }
    quint32 selectedIcon() const { return m_icon; }
    quint32 selectedColor() const { return m_color; }
    void selectIcon(quint32 codePoint);
    void selectColor(quint32 argb);
    const QList<CategoryChoiceChip*>& iconChips() const { return m_iconChips; }
    const QList<CategoryChoiceChip*>& colorChips() const { return m_colorChips; }
    FlatButton* saveButton() const { return m_save; }
    FlatButton* cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void saveRequested();

private:
    void mark();

    std::optional<QVariantMap> m_category;
    QString m_title;
    QLineEdit* m_name;
    quint32 m_icon;
    quint32 m_color;
    QList<CategoryChoiceChip*> m_iconChips;
    QList<CategoryChoiceChip*> m_colorChips;
    FlatButton* m_save;
    FlatButton* m_cancel;
};
