#pragma once

#include <QComboBox>
#include <QList>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

class FlatButton;
class HoverButton;
class PasswordStrengthMeter;
class QLineEdit;
class QTextEdit;

// Icons of the record dialogs, by Material icon code point.
namespace RecordIcon {
inline constexpr char16_t label = 0xe892;
inline constexpr char16_t account_circle = 0xe853;
inline constexpr char16_t lock = 0xe897;
inline constexpr char16_t link = 0xe157;
inline constexpr char16_t folder_open = 0xe2c8;
inline constexpr char16_t close = 0xe5cd;
inline constexpr char16_t arrow_drop_down = 0xe5c5;
inline constexpr char16_t visibility = 0xe8f4;
inline constexpr char16_t visibility_off = 0xe8f5;
inline constexpr char16_t qr_code_scanner = 0xf206;
} // namespace RecordIcon

// One input field of the record dialogs: filled with the skin's panel colour, no border line, a
// leading icon, the hint while empty. Growing fields wrap and grow with their text (Enter asks to
// submit, Shift+Enter breaks the line); two-line fields keep two lines (Enter breaks the line,
// Ctrl+Enter asks to submit); the password field is one line, masked with "•" while obscured, with
// an eye button at its end.
class RecordTextField : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Growing, TwoLines, SingleLine, Password };

    RecordTextField(Kind kind, char16_t icon, const QString& hint, QWidget* parent = nullptr);

    QString text() const;
    // Replaces the text and puts the caret at its end.
    void setText(const QString& text);
    QString hint() const { return m_hint; }

    // The editor the user types into: a QLineEdit for single-line and password fields, else a QTextEdit.
    QWidget* editor() const;
    QLineEdit* lineEdit() const { return m_line; }
    QTextEdit* textEdit() const { return m_multi; }
    HoverButton* eyeButton() const { return m_eye; }

    void setObscured(bool obscured);
    bool isObscured() const;

    // The fill and text colours it draws with now.
    QColor fillColor() const { return m_fill; }
    QColor textColor() const { return m_text; }
    QColor hintColor() const { return m_hintColor; }

Q_SIGNALS:
    void textChanged();
    void submitRequested();
    void eyeClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applySkin();
    void fitHeight();

    Kind m_kind;
    char16_t m_icon;
    QString m_hint;
    QLineEdit* m_line = nullptr;
    QTextEdit* m_multi = nullptr;
    HoverButton* m_eye = nullptr;
    QColor m_fill, m_text, m_hintColor, m_iconColor;
};

// The category drop-down of the record dialogs: same fill and corners as the text fields, a
// leading open-folder icon, the hint while nothing is chosen. Each entry carries its id.
class CategoryChoice : public QComboBox {
    Q_OBJECT
public:
    explicit CategoryChoice(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applySkin();

    QColor m_fill, m_text, m_hintColor, m_iconColor;
};

// The fields both record dialogs show, top to bottom: name, account, password, address, category,
// notes. Typed texts are read back untouched (never trimmed).
class RecordForm : public QWidget {
    Q_OBJECT
public:
    explicit RecordForm(const QString& notesHint, QWidget* parent = nullptr);

    RecordTextField* nameField() const { return m_name; }
    RecordTextField* accountField() const { return m_account; }
    RecordTextField* passwordField() const { return m_password; }
    RecordTextField* urlField() const { return m_url; }
    RecordTextField* notesField() const { return m_notes; }
    CategoryChoice* categoryChoice() const { return m_category; }
    // Under the password: its strength while typed, and "生成", which fills in a password drawn with
    // the generator page's current options.
    PasswordStrengthMeter* strengthMeter() const { return m_strength; }
    FlatButton* generateButton() const { return m_generate; }

    // Offers every category whose id is not "all", in order.
    void setCategories(const QList<QVariantMap>& categories);
    // The chosen category id (a null QVariant for none); shown when it is among the offered entries.
    void setSelectedCategoryId(const QVariant& id);
    QVariant selectedCategoryId() const { return m_selectedCategoryId; }
    // What the form holds now (its texts and category), to tell whether it was changed.
    QStringList snapshot() const;

    // Puts name, account, realPassword, url and notes of values into the fields ("" when missing).
    void setTexts(const QVariantMap& values);

    // The first category whose id is not "all"; when every one is "all", the first; none when empty.
    static QVariant firstCategoryId(const QList<QVariantMap>& categories);
    // Whether one of categories has the id.
    static bool hasCategory(const QList<QVariantMap>& categories, const QVariant& id);

Q_SIGNALS:
    void submitRequested();

private:
    RecordTextField* m_name;
    RecordTextField* m_account;
    RecordTextField* m_password;
    PasswordStrengthMeter* m_strength;
    FlatButton* m_generate;
    RecordTextField* m_url;
    CategoryChoice* m_category;
    RecordTextField* m_notes;
    QVariant m_selectedCategoryId;
};

// Pieces of the record dialogs.
namespace RecordDialogParts {
// Local time as "year-MM-dd HH:mm:ss"; the year with at least four digits when padYear, else as
// a plain number.
QString timestamp(const QDateTime& localTime, bool padYear);

// A row with the title centred in titleColor, bold, and a close button (a cross) at its right.
QWidget* titleRow(const QString& title, QWidget* parent, HoverButton** closeButton);

// A button across the full width, filled with the accent colour, bold text in onAccentColor.
FlatButton* accentButton(const QString& text, QWidget* parent);
} // namespace RecordDialogParts
