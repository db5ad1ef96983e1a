// Dialogs stay whole with texts that have no place to break: a long address with an encoded
// redirect, long names and accounts, a note without spaces, emoji. At the window's minimum size
// every visible button, field and label of a dialog lies inside the dialog's card, the card inside
// the window, and a label's text either fits or is cut with its whole text in the tool tip.
#include "pages/category_dialog.h"
#include "pages/content/add_password.h"
#include "pages/content/edit_password.h"
#include "pages/content/record_form.h"
#include "pages/content/totp_bind_dialog.h"
#include "widgets/card.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

namespace {
// Appends whole pieces until the text is long enough, then cuts it to exactly the given length in
// UTF-16 units. The 11 units of the long name's piece reach 209 after 19 rounds and are cut to
// 200. The piece must not be empty, or the loop would never end.
QString repeated(const QString& piece, int length) {
    QString text;
    while (text.size() < length)
        text += piece;
    return text.left(length);
}

// An address of 600 characters whose query carries another address, percent-encoded.
QString longAddress() {
    // The start takes 73 characters, so 527 are left for the repeated inner address.
    const QString start =
        QStringLiteral("https://login.example.com/oauth2/authorize?client_id=a1b2c3&redirect_uri=");
    return start + repeated(QStringLiteral("https%3A%2F%2Fapp.example.org%2Fcallback%3Fstate%3Dx9"),
                            600 - int(start.size()));
}

const QString kLongName = repeated(QStringLiteral("超长的网站名称Name"), 200);
// 290 characters and the 8 of the ending make 298.
const QString kLongAccount =
    repeated(QStringLiteral("someone.with.a.long.address"), 290) + QStringLiteral("@mail.cn");
const QString kLongNote = repeated(QStringLiteral("备注without-any-space_"), 2000);
// The length counts UTF-16 units, not visible signs: one round takes 13 (2 + 2 + 5 for the joined
// sign + 4 for the flag), so 120 units hold little more than nine rounds.
const QString kEmoji = repeated(QStringLiteral("🔐🦊👩‍💻🇨🇳"), 120);

QVariantMap category(const QString& id, const QString& name) {
    return {{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
}

// An ordinary record with one value replaced by the long text. The field must be a key of this
// map, such as "url" or "notes", for the insert to overwrite the short value. "all" ignores the
// text and makes four fields long at once; "category" changes nothing, since its long text belongs
// in the category list.
QVariantMap record(const QString& field, const QString& text) {
    QVariantMap map{{QStringLiteral("id"), QStringLiteral("1700000000000")},
                    {QStringLiteral("name"), QStringLiteral("GitHub")},
                    {QStringLiteral("account"), QStringLiteral("alice")},
                    {QStringLiteral("realPassword"), QStringLiteral("s3cret")},
                    {QStringLiteral("url"), QStringLiteral("github.com")},
                    {QStringLiteral("notes"), QStringLiteral("work")},
                    {QStringLiteral("category_id"), QStringLiteral("c1")},
                    {QStringLiteral("createdTime"), QStringLiteral("2023-01-02 03:04:05")},
                    {QStringLiteral("updateTime"), QStringLiteral("2023-05-06 07:08:09")}};
    if (field == QLatin1String("all")) {
        map.insert(QStringLiteral("name"), kLongName);
        map.insert(QStringLiteral("account"), kLongAccount);
        map.insert(QStringLiteral("url"), longAddress());
        map.insert(QStringLiteral("notes"), kLongNote);
    } else if (field != QLatin1String("category")) {
        map.insert(field, text);
    }
    return map;
}

// Names a widget in a failure message by its class and at most 30 characters of its text. A button
// without text is named by its accessible name; a widget that is neither label nor button gets
// empty quotes.
QString describe(const QWidget* widget) {
    QString text;
    if (auto* label = qobject_cast<const QLabel*>(widget))
        text = label->text();
    else if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        text = button->text().isEmpty() ? button->accessibleName() : button->text();
    return QString::fromLatin1(widget->metaObject()->className()) + QStringLiteral(" \"") + text.left(30) +
           QStringLiteral("\"");
}
} // namespace

class TestLongTexts : public QObject {
    Q_OBJECT
    std::unique_ptr<QWidget> window;

    // What is wrong with the open dialog, one line per fault.
    QStringList faults(DialogFrame* dialog) {
        QStringList found;
        QWidget* card = dialog->card();
        // Card and widgets are both mapped to window coordinates, so they can be compared however
        // deeply a widget is nested.
        const QRect cardRect(card->mapTo(window.get(), QPoint()), card->size());
        if (!window->rect().contains(cardRect))
            found << QStringLiteral("card %1,%2 %3x%4 leaves the window")
                         .arg(cardRect.x())
                         .arg(cardRect.y())
                         .arg(cardRect.width())
                         .arg(cardRect.height());
        for (QWidget* widget : card->findChildren<QWidget*>()) {
            // Only widgets that show or take content are measured; plain containers are passed
            // over.
            const bool shown = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
                               qobject_cast<QTextEdit*>(widget) || qobject_cast<QComboBox*>(widget) ||
                               qobject_cast<QLabel*>(widget);
            // isVisibleTo() asks about hiding between the widget and the card only. A widget
            // without area draws nothing that could stick out.
            if (!shown || !widget->isVisibleTo(card) || widget->size().isEmpty())
                continue;
            const QRect place(widget->mapTo(window.get(), QPoint()), widget->size());
            if (!cardRect.contains(place))
                found << describe(widget) + QStringLiteral(" lies outside the card");
            auto* label = qobject_cast<QLabel*>(widget);
            // Wrapped labels are left out because they may use several lines, and rich text
            // because its tags would be measured as letters. A plain text 900 pixels wide in a
            // label of 300 passes only if the tool tip equals the whole text.
            if (label && !label->wordWrap() && !label->text().isEmpty() &&
                !Qt::mightBeRichText(label->text()) &&
                label->fontMetrics().horizontalAdvance(label->text()) > label->contentsRect().width() &&
                label->toolTip() != label->text())
                found << describe(widget) + QStringLiteral(" is cut without its whole text in a tool tip");
            // A long note wraps anywhere instead of running out sideways.
            if (auto* edit = qobject_cast<QTextEdit*>(widget);
                edit && edit->horizontalScrollBar()->maximum() > 0)
                found << describe(widget) + QStringLiteral(" scrolls sideways");
        }
        return found;
    }

    // Handling one layout request can post another, so a single round might measure sizes that are
    // not final.
    static void settle() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

private Q_SLOTS:
    void init() {
        // A new window for every data row. The dialogs live inside it and are deleted with it in
        // cleanup(), which is why the tests never delete them.
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        window->show();
    }

    void cleanup() { window.reset(); }

    void recordDialogsStayWhole_data() {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        // Seven rows for each of the two dialogs, 14 in all.
        for (const bool editing : {false, true}) {
            const char* kind = editing ? "edit" : "new";
            QTest::addRow("%s: address", kind) << editing << "url" << longAddress();
            QTest::addRow("%s: name", kind) << editing << "name" << kLongName;
            QTest::addRow("%s: account", kind) << editing << "account" << kLongAccount;
            QTest::addRow("%s: note", kind) << editing << "notes" << kLongNote;
            QTest::addRow("%s: emoji name", kind) << editing << "name" << kEmoji;
            QTest::addRow("%s: category", kind) << editing << "category" << kLongName;
            // The text stays empty because record() supplies the long values itself.
            QTest::addRow("%s: every field", kind) << editing << "all" << QString();
        }
    }

    void recordDialogsStayWhole() {
        QFETCH(bool, editing);
        QFETCH(QString, field);
        QFETCH(QString, text);
        // The category row lengthens the name of c1, the category that the record and the new form
        // both use, so the long name is the one selected.
        const QString categoryName = field == QLatin1String("category") ? text : QStringLiteral("网站");
        const QList<QVariantMap> categories{category(QStringLiteral("all"), QStringLiteral("全部")),
                                            category(QStringLiteral("c1"), categoryName)};
        const QVariantMap values = record(field, text);
        DialogFrame* dialog = nullptr;
        if (editing) {
            // The edit dialog takes its values when it is built, while the add dialog starts
            // without them and is filled through its form below.
            dialog = new EditPasswordDialog(window.get(), categories, values);
        } else {
            auto* add = new AddPasswordDialog(window.get(), categories, QStringLiteral("c1"));
            RecordForm* form = add->form();
            // Falls back to the name field, also for "all" and "category", where the target is not
            // used.
            RecordTextField* target = field == QLatin1String("url")       ? form->urlField()
                                      : field == QLatin1String("account") ? form->accountField()
                                      : field == QLatin1String("notes")   ? form->notesField()
                                                                          : form->nameField();
            if (field == QLatin1String("all"))
                form->setTexts(values);
            else if (field != QLatin1String("category"))
                target->setText(text);
            dialog = add;
        }
        // Opened before measuring, since positions and sizes count only once the dialog is laid
        // out in the window.
        dialog->open();
        settle();
        const QStringList found = faults(dialog);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral("; "))));
    }

    void codeDialogStaysWhole_data() {
        QTest::addColumn<QString>("secret");
        // 15 characters before the long address, 615 in all.
        QTest::addRow("authenticator address") << QStringLiteral("otpauth://totp/") + longAddress();
        QTest::addRow("long secret") << repeated(QStringLiteral("JBFHX9CSUMMI2IFV"), 300);
        QTest::addRow("emoji") << kEmoji;
    }

    void codeDialogStaysWhole() {
        QFETCH(QString, secret);
        auto* dialog = new TotpBindDialog(window.get(), secret);
        dialog->open();
        // Set once more after opening, so the layout also has to cope with text that arrives in a
        // dialog already on screen.
        dialog->secretEdit()->setText(secret);
        settle();
        const QStringList found = faults(dialog);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral("; "))));
    }

    void categoryDialogStaysWhole_data() {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QString>("name");
        QTest::addRow("new, long name") << false << kLongName;
        QTest::addRow("edit, long name") << true << kLongName;
        QTest::addRow("edit, emoji") << true << kEmoji;
    }

    void categoryDialogStaysWhole() {
        QFETCH(bool, editing);
        QFETCH(QString, name);
        // Stays empty for a new category; a value makes the dialog edit that category.
        std::optional<QVariantMap> existing;
        if (editing)
            existing = QVariantMap{{QStringLiteral("id"), QStringLiteral("c1")},
                                   {QStringLiteral("name"), name},
                                   {QStringLiteral("icon"), 0xe80b},
                                   {QStringLiteral("color"), 0xFF2196F3u}};
        auto* dialog = new CategoryDialog(window.get(), existing);
        dialog->open();
        // For a new category this is the only way the long name gets in, as the constructor
        // received none.
        dialog->nameField()->setText(name);
        settle();
        const QStringList found = faults(dialog);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral("; "))));
    }
};

QTEST_MAIN(TestLongTexts)
#include "tst_long_texts.moc"
