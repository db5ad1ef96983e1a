// Template, export and import of workbooks: what lands in the file and in the vault, checked from
// outside with openpyxl, and every failure the user must hear about.
#include "base/clock.h"
#include "core/category_provider.h"
#include "core/database/db_helper.h"
#include "core/export_rows.h"
#include "core/records/import_undo.h"
#include "core/records/record_import_sql.h"
#include "core/records/record_store.h"
#include "core/spreadsheet_exchange.h"
#include "core/xlsx/xlsx_reader.h"
#include "core/xlsx/xlsx_writer.h"
#include "desktop/file_dialogs.h"
#include "pages/content/spreadsheet_actions.h"
#include "utils/bulk_key.h"
#include "utils/crypto_util.h"
#include "utils/device_key.h"

#include "support/await.h"
#include "support/console_capture.h"
#include "support/fresh_vault.h"
#include "support/keychain_entry.h"
#include "support/peer_programs.h"
#include "support/test_files.h"
#include "support/thrown_message.h"
#include "support/zip_builder.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QtConcurrent>

namespace {
// Ids of imported records and new categories are built from this time, which lets the tests spell
// them out in full.
constexpr qint64 kNow = 1718000000000; // fixed clock for ids

// The same position in texts and errors belongs to the same toast. The function returned by fn()
// points back to this object, so the object must outlive the action that uses it.
struct Toasts {
    QStringList texts;
    QList<bool> errors;
    SpreadsheetActions::ToastFn fn() {
        return [this](const QString& text, bool error) {
            texts << text;
            errors << error;
        };
    }
};

// The least a page must offer for the spreadsheet actions to run: a parent widget, toasts and a
// reload that is only counted. The callbacks of host() refer to this object, so it has to stay in
// place until the awaited action has ended.
struct Page {
    QWidget widget;
    Toasts toasts;
    int reloads = 0;
    SpreadsheetActions::Host host() {
        return {&widget,
                toasts.fn(),
                nullptr,
                [this]() -> QCoro::Task<void> {
                    ++reloads;
                    // The co_return is what makes the lambda a coroutine, which it has to be to
                    // return a Task.
                    co_return;
                },
                {}};
    }
};

// Account, address and notes are derived from the name and the id, so each can be predicted in the
// checks. A null password is stored as empty text, while others are encrypted as the vault keeps
// them. The times go in as createdTime and updateTime but are read back from the columns
// created_time and update_time.
QVariantMap record(const QString& id, const QString& name, const QString& password, const QString& category,
                   const QString& updated) {
    QVariantMap r{{"id", id},
                  {"name", name},
                  {"account", name + "@example.com"},
                  {"url", "https://" + id + ".example.com"},
                  {"notes", "备注 " + name},
                  {"category_id", category},
                  {"createdTime", "2024-01-02 03:04:05"},
                  {"updateTime", updated}};
    r.insert("password", password.isNull() ? QVariant(QStringLiteral(""))
                                           : QVariant(await(CryptoUtil::encrypt(password))));
    return r;
}

// Drops the cell types and keeps the values, so that a whole row can be compared with strings().
QJsonArray rowValues(const QJsonArray& row) {
    QJsonArray out;
    for (const auto& cell : row)
        out << cell.toObject().value("value");
    return out;
}

QJsonArray strings(const QStringList& list) {
    return QJsonArray::fromStringList(list);
}

// The stored rows; none when the import failed before the vault was ever opened.
QList<QVariantMap> storedPasswords(const FreshVault& vault) {
    if (!RawDb::tables(vault.databasePath()).contains(QStringLiteral("password")))
        return {};
    // Row ids grow as rows are added, so imported records come after the ones already there, in
    // the order of the import. Tests that index the result depend on this.
    return RawDb::query(vault.databasePath(), "SELECT * FROM password ORDER BY rowid");
}

// Expects exactly one active category of that name. For none or several it returns a text such as
// "<2 categories>", which matches no id and shows the count in the failure message.
QString categoryIdNamed(const FreshVault& vault, const QString& name) {
    const auto rows = RawDb::query(vault.databasePath(),
                                   "SELECT id FROM category WHERE name = ? AND is_active = 1", {name});
    return rows.size() == 1 ? rows[0].value("id").toString()
                            : QStringLiteral("<%1 categories>").arg(rows.size());
}

// An empty password is stored as empty text and not as ciphertext, so it must not be handed to
// decrypt.
QString plain(const QVariant& stored) {
    return stored.toString().isEmpty() ? QString() : await(CryptoUtil::decrypt(stored.toString()));
}

// A null text writes no cell, while an empty one that is not null writes a cell with empty text.
// Row 2 with "a", null and "p" therefore gets the cells A2 and C2. Column letters are counted from
// A, which limits a row to 26 columns.
QString inlineRow(int number, const QStringList& cells) {
    QString xml = QStringLiteral("<row r=\"%1\">").arg(number);
    for (int c = 0; c < cells.size(); ++c) {
        if (!cells[c].isNull())
            xml += QStringLiteral("<c r=\"%1%2\" t=\"inlineStr\"><is><t>%3</t></is></c>")
                       .arg(QChar('A' + c))
                       .arg(number)
                       .arg(cells[c].toHtmlEscaped());
    }
    return xml + "</row>";
}

// A workbook with one worksheet per entry: name, then rows of texts (a header row first).
QByteArray sheetsWorkbook(const QList<QPair<QString, QList<QStringList>>>& sheets) {
    const QString rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    QString list, rels;
    QList<ZipBuilder::Entry> entries;
    // Worksheet i gets the relationship id s(i+1) and the file sheet(i+1).xml. The relationships
    // part ties the two together, so the workbook's list and the files must use the same number.
    for (int i = 0; i < sheets.size(); ++i) {
        list += QStringLiteral("<sheet name=\"%1\" sheetId=\"%2\" r:id=\"s%2\"/>")
                    .arg(sheets[i].first)
                    .arg(i + 1);
        rels += QStringLiteral(
                    "<Relationship Id=\"s%1\" Type=\"%2/worksheet\" Target=\"worksheets/sheet%1.xml\"/>")
                    .arg(i + 1)
                    .arg(rel);
        // A row without texts is still written under its own number, so the rows after it keep the
        // positions that the expected ids are built from.
        QString data;
        for (int r = 0; r < sheets[i].second.size(); ++r)
            data += inlineRow(r + 1, sheets[i].second[r]);
        entries << ZipBuilder::Entry{QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1),
                                     ("<worksheet><sheetData>" + data + "</sheetData></worksheet>").toUtf8()};
    }
    entries << ZipBuilder::Entry{
        "xl/workbook.xml",
        QStringLiteral("<workbook xmlns:r=\"%1\"><sheets>%2</sheets></workbook>").arg(rel, list).toUtf8()};
    entries << ZipBuilder::Entry{"xl/_rels/workbook.xml.rels",
                                 ("<Relationships>" + rels + "</Relationships>").toUtf8()};
    return ZipBuilder::build(entries);
}

const QStringList kHeader = SpreadsheetExchange::templateHeader();

// A workbook with one worksheet "S" whose cells all refer to the shared strings given: each row lists,
// for columns A onwards, the index of its string (-1: no cell). Row 1 is the template's header.
QByteArray sharedStringsWorkbook(const QStringList& texts, const QList<QList<int>>& rows) {
    const QString rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    // The header's texts take the first places in the shared table, so the caller's index is moved
    // up by their number: with six header columns, index 1 is written as 7.
    QStringList all = SpreadsheetExchange::templateHeader();
    const int offset = int(all.size());
    all << texts;
    QString sst;
    for (const QString& text : all)
        sst += "<si><t>" + text.toHtmlEscaped() + "</t></si>";
    QString data = "<row r=\"1\">";
    for (int c = 0; c < offset; ++c)
        data += QStringLiteral("<c r=\"%1%2\" t=\"s\"><v>%3</v></c>").arg(QChar('A' + c)).arg(1).arg(c);
    data += "</row>";
    for (int r = 0; r < rows.size(); ++r) {
        // The header is row 1, so the caller's first row is row 2 in the file. The row numbers in
        // the expected error messages follow from this.
        data += QStringLiteral("<row r=\"%1\">").arg(r + 2);
        for (int c = 0; c < rows[r].size(); ++c) {
            if (rows[r][c] >= 0)
                data += QStringLiteral("<c r=\"%1%2\" t=\"s\"><v>%3</v></c>")
                            .arg(QChar('A' + c))
                            .arg(r + 2)
                            .arg(rows[r][c] + offset);
        }
        data += "</row>";
    }
    return ZipBuilder::build(
        {{"xl/workbook.xml",
          QStringLiteral("<workbook xmlns:r=\"%1\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"s1\"/>"
                         "</sheets></workbook>")
              .arg(rel)
              .toUtf8()},
         {"xl/_rels/workbook.xml.rels",
          QStringLiteral("<Relationships><Relationship Id=\"s1\" Type=\"%1/worksheet\" "
                         "Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"t\" Type=\"%1/sharedStrings\" "
                         "Target=\"sharedStrings.xml\"/></Relationships>")
              .arg(rel)
              .toUtf8()},
         {"xl/sharedStrings.xml", ("<sst>" + sst + "</sst>").toUtf8()},
         {"xl/worksheets/sheet1.xml",
          ("<worksheet><sheetData>" + data + "</sheetData></worksheet>").toUtf8()}});
}

// Text that deflates about as well as real notes do (a long run of one character would be taken for a
// zip bomb).
QString noise(qsizetype length) {
    // Scattered numbers separated by spaces, the same on each run. Whole numbers are added until
    // the length is reached and the surplus is cut off, so the result has exactly the length asked
    // for, which the tests of limits need.
    QString text;
    for (quint64 i = 0; text.size() < length; ++i)
        text += QString::number(i * 2654435761u % 1000003) + QLatin1Char(' ');
    text.truncate(length);
    return text;
}

// Readable and writable by its owner, by nobody else.
bool ownerOnly(const QString& path) {
    // A single permission bit for the group or for others is enough to fail. The owner's execute
    // bit is not looked at.
    const QFileDevice::Permissions p = QFileInfo(path).permissions();
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    return (p & others) == 0 && (p & QFileDevice::ReadOwner) && (p & QFileDevice::WriteOwner);
}
} // namespace

// Most tests open a fresh vault, name the file that the next dialog returns and run the same
// action as the page does. They then compare what the user would see, the toasts, with what is
// really there: the file as read by another program or by the reader, and the rows read straight
// from the database. Every test runs at the fixed time kNow.
class TestSpreadsheetExchange : public QObject {
    Q_OBJECT
private:
    // One folder for all tests of the class, so files stay from one test to the next. Each test
    // therefore uses file names of its own and filters the folder's listing by them.
    QTemporaryDir m_files;
    // Empty when Python with openpyxl was not found; the tests that need it are then skipped.
    QString m_python;

    QString file(const QString& name) const { return m_files.filePath(name); }

    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = file(name);
        TestFiles::write(path, bytes);
        return path;
    }

    // The file name must be set before the action runs, because the action's file dialog is
    // answered with it. The import is awaited to its end, so toasts and database can be checked
    // right after the call.
    int importThroughPage(Page& page, const QString& path) {
        FileDialogs::setNextFileName(path);
        await(SpreadsheetActions::_importFromExcel(page.host()));
        return page.toasts.texts.size();
    }

private Q_SLOTS:
    void initTestCase() {
        m_python = PeerPrograms::requirePython("openpyxl");
        // record() encrypts its passwords, so the key has to exist before the first test. Tests
        // that remove it must write it back for those that follow.
        await(DeviceKeyManager::getOrCreateKey());
    }

    void init() { Clock::setTestNow(kNow); }
    void cleanup() { Clock::clearTestNow(); }

    void templateAsOpenpyxlSeesIt() {
        if (m_python.isEmpty())
            QSKIP("python3-openpyxl is not installed (scripts/install-deps.sh installs it)");
        FreshVault vault;
        Page page;
        // The file exists beforehand with other content, so the download has to replace it and not
        // merely create it.
        const QString path = writeFile("template.xlsx", "an older file that is replaced");
        FileDialogs::setNextFileName(path);
        await(SpreadsheetActions::_downloadExcelTemplate(page.host()));
        QCOMPARE(page.toasts.texts, QStringList{"模板下载成功"});
        QCOMPARE(page.toasts.errors, QList<bool>{false});

        const QJsonObject seen = PeerPrograms::dumpWithOpenpyxl(path);
        const QJsonArray sheets = seen.value("sheets").toArray();
        QCOMPARE(sheets.size(), 1);
        const QJsonObject sheet = sheets[0].toObject();
        QCOMPARE(sheet.value("name").toString(), QStringLiteral("Template"));
        const QJsonArray rows = sheet.value("rows").toArray();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rowValues(rows[0].toArray()), strings(kHeader));
        QCOMPARE(rowValues(rows[1].toArray()), strings(SpreadsheetExchange::templateRows().at(1)));
        // The sample password consists of six digits, just the kind of value that could end up as
        // a number; the loop below checks that it is stored as text.
        QVERIFY(QRegularExpression("^\\d{6}$")
                    .match(rows[1].toArray()[2].toObject().value("value").toString())
                    .hasMatch());
        for (const auto& cell : rows[1].toArray())
            QCOMPARE(cell.toObject().value("type").toString(), QStringLiteral("s"));
        // Columns A to F keep typed values as text in a spreadsheet program.
        const QJsonObject formats = sheet.value("columnFormats").toObject();
        // "@" is the number format for text. Without it a spreadsheet program would turn a typed
        // 0123 into 123.
        for (const char* column : {"A", "B", "C", "D", "E", "F"})
            QCOMPARE(formats.value(column).toString(), QStringLiteral("@"));

        QVERIFY(ownerOnly(path));
        // Hidden files are listed too, so a temporary file left beside the template would make
        // this 2.
        QCOMPARE(QDir(m_files.path()).entryList(QDir::Files | QDir::Hidden).filter("template").size(), 1);
    }

    void cancelledDialogsEndSilently() {
        FreshVault vault;
        await(DBHelper::insertPassword(record("1", "a", "p", "cat_email", "2024-01-01")));
        Page page;
        // Created after the record is stored, so the lines compared below come from the three
        // actions alone.
        ConsoleCapture console;
        for (auto op : {&SpreadsheetActions::_downloadExcelTemplate, &SpreadsheetActions::_exportToExcel,
                        &SpreadsheetActions::_importFromExcel}) {
            // A null name is what a cancelled dialog returns. It is set again for each action
            // because it applies to the next dialog.
            FileDialogs::setNextFileName(QString());
            await(op(page.host()));
        }
        QCOMPARE(page.toasts.texts, QStringList());
        QCOMPARE(console.lines(), (QStringList{"开始选择导入文件...", "用户取消了文件选择"}));
        QCOMPARE(page.reloads, 0);
    }

    void exportAsOpenpyxlSeesIt() {
        if (m_python.isEmpty())
            QSKIP("python3-openpyxl is not installed (scripts/install-deps.sh installs it)");
        FreshVault vault;
        // The export writes category names and not ids, so the categories have to be loaded first.
        await(CategoryProvider::instance().loadCategories());
        await(DBHelper::insertPassword(record("1", "邮件", "pa55:word", "cat_email", "2024-03-01 00:00:00")));
        // Name and password would be formulas if they were written as anything but text, and the
        // category "gone" does not exist, so it must come out as "未分类".
        await(DBHelper::insertPassword(record("2", "=1+1", "=SUM(A1)", "gone", "2024-02-01T10:00:00.000")));
        await(DBHelper::insertPassword(record("3", "no password", QString(), "cat_other", "2024-01-01")));
        QVariantMap damaged = record("4", "damaged", "x", "", "2023-01-01");
        damaged["password"] = "v1:AAAAAAAAAAAAAAAA:AAAAAAAAAAAAAAAAAAAAAAAA"; // fails authentication
        await(DBHelper::insertPassword(damaged));

        Page page;
        const QString path = file("export.xlsx");
        FileDialogs::setNextFileName(path);
        await(SpreadsheetActions::_exportToExcel(page.host()));
        // A password that cannot be decrypted does not stop the export: its stored text is written
        // as it is, and the toast gives the number of such passwords.
        QCOMPARE(page.toasts.texts, QStringList{"Excel 导出成功（已保存到 " + QDir::toNativeSeparators(path) +
                                                "；1 个密码无法解密，已按原样写入）"});

        const QJsonArray sheets = PeerPrograms::dumpWithOpenpyxl(path).value("sheets").toArray();
        QCOMPARE(sheets.size(), 1);
        QCOMPARE(sheets[0].toObject().value("name").toString(), QStringLiteral("Passwords"));
        const QJsonArray rows = sheets[0].toObject().value("rows").toArray();
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rowValues(rows[0].toArray()), strings(SpreadsheetExchange::exportHeader()));
        // getAllPasswords order: most recent update first
        QCOMPARE(rowValues(rows[1].toArray()),
                 strings({"邮件", "邮件@example.com", "pa55:word", "https://1.example.com", "备注 邮件",
                          "邮箱", "2024-01-02 03:04:05", "2024-03-01 00:00:00"}));
        QCOMPARE(rowValues(rows[2].toArray()),
                 strings({"=1+1", "=1+1@example.com", "=SUM(A1)", "https://2.example.com", "备注 =1+1",
                          "未分类", "2024-01-02 03:04:05", "2024-02-01T10:00:00.000"}));
        // openpyxl reports "s" for text and another type for formulas, so this proves that "=1+1"
        // was written as plain text.
        QCOMPARE(rows[2].toArray()[0].toObject().value("type").toString(), QStringLiteral("s"));
        QCOMPARE(rows[2].toArray()[2].toObject().value("type").toString(), QStringLiteral("s"));
        QCOMPARE(rowValues(rows[3].toArray())[2].toString(), QString());
        QCOMPARE(rowValues(rows[3].toArray())[5].toString(), QStringLiteral("其他"));
        QCOMPARE(rowValues(rows[4].toArray())[2].toString(), damaged["password"].toString());
        QVERIFY(ownerOnly(path));
    }

    void exportKeepsEveryText_data() {
        QTest::addColumn<QString>("text");
        // Workbooks write special characters as _xHHHH_, so a text that already looks like this
        // would come back as "A" for _x0041_ unless the writer escapes it.
        QTest::newRow("text in the form of an escape") << "_x0041_ and _x005F_ and _x00e9_";
        // Near misses that must stay as they are: three digits, a letter that is no hex digit, a
        // missing underscore, and a space or plus sign that a lenient number parser would accept.
        QTest::newRow("almost escapes") << "_x004_ _x00G1_ x0041_ _x0041 _x 041_ _x+041_";
        QTest::newRow("NUL inside") << QStringLiteral("before") + QChar(0) + QStringLiteral("after");
        // The literal is split because b is a hex digit and would otherwise be taken into the
        // escape \x01. A bare carriage return is included because XML parsers turn it into a line
        // feed unless it is escaped.
        QTest::newRow("control characters") << QStringLiteral("a\x01"
                                                              "b\x1f"
                                                              " c\rd\r\ne\tf\ng");
        // XML 1.0 does not allow these two characters at all, so they survive only in escaped
        // form.
        QTest::newRow("non-characters") << QStringLiteral("x") + QChar(0xFFFE) + QChar(0xFFFF) + "y";
        QTest::newRow("spaces around") << "  two spaces  ";
        // The longest text that must still fit. The character takes three bytes in UTF-8, so a
        // limit that counted bytes would fail here.
        QTest::newRow("as long as a cell may be") << QString(XlsxWriter::kMaxCellChars, QChar(u'长'));
    }

    void exportKeepsEveryText() {
        QFETCH(QString, text);
        FreshVault vault;
        QVariantMap r = record("1", text, text, "cat_email", "2024-03-01");
        // record() would append "@example.com" to the name, which would make the account too long
        // for a cell in the last case.
        r["account"] = "account";
        r["notes"] = text;
        await(DBHelper::insertPassword(r));
        Page page;
        const QString path = file("texts.xlsx");
        FileDialogs::setNextFileName(path);
        await(SpreadsheetActions::_exportToExcel(page.host()));
        QCOMPARE(page.toasts.texts,
                 QStringList{"Excel 导出成功（已保存到 " + QDir::toNativeSeparators(path) + "）"});
        // The text is checked twice: here as the reader sees it in the file, and below after a
        // full import into the vault. Row 0 is the header, so the record is in row 1.
        const XlsxWorkbook book = XlsxReader::readFile(path);
        const XlsxRow& row = book.sheets.at(0).rows.at(1);
        QCOMPARE(row.text(0), text);
        QCOMPARE(row.text(2), text);
        QCOMPARE(row.text(4), text);

        importThroughPage(page, path);
        QCOMPARE(page.toasts.texts.last(), QStringLiteral("成功导入 1 条记录"));
        // The original record is still in the vault and the imported one was added after it.
        const QVariantMap imported = storedPasswords(vault).last();
        QCOMPARE(imported.value("name").toString(), text);
        QCOMPARE(plain(imported.value("password")), text);
        QCOMPARE(imported.value("notes").toString(), text);
    }

    void fieldsTooLongForACellAreNamedNotCut() {
        // One long note does not fail the export: its cell stays empty, and the toast says which.
        FreshVault vault;
        QVariantMap longNote = record("1", "long", "pw", "cat_email", "2024-03-02");
        // One character more than a cell may hold.
        longNote["notes"] = QString(XlsxWriter::kMaxCellChars + 1, QChar(u'备'));
        await(DBHelper::insertPassword(longNote));
        await(DBHelper::insertPassword(record("2", "short", "pw2", "cat_email", "2024-03-01")));
        Page page;
        const QString path = file("long.xlsx");
        FileDialogs::setNextFileName(path);
        await(SpreadsheetActions::_exportToExcel(page.host()));
        // The toast counts rows as a spreadsheet program shows them: the header is row 1, so the
        // first record is row 2.
        QCOMPARE(page.toasts.texts, QStringList{"Excel 导出成功（已保存到 " + QDir::toNativeSeparators(path) +
                                                "；1 个字段超过 32767 个字符，未能写入: 第 2 行 备注）"});
        QCOMPARE(page.toasts.errors, QList<bool>{false});
        const XlsxSheet sheet = XlsxReader::readFile(path).sheets.at(0);
        QCOMPARE(sheet.rows.size(), 3);
        QCOMPARE(sheet.rows[1].text(0), QStringLiteral("long"));
        // The cell is left empty rather than filled with a shortened text that could pass for the
        // whole note.
        QCOMPARE(sheet.rows[1].text(4), QString());
        QCOMPARE(sheet.rows[2].text(4), QStringLiteral("备注 short"));
    }

    // An export turns blocks of records into rows side by side: rows stay in the records' order,
    // every block counts its undecryptable passwords, progress only ever goes up, to the last row;
    // and without a key a block holding a password makes no rows at all.
    void exportBlocksSideBySide() {
        const QByteArray key(32, 7);
        QList<DBHelper::ExportRecord> records;
        for (int i = 0; i < 4500; ++i) {
            const QByteArray n = QByteArray::number(i);
            QByteArray password =
                CryptoUtil::encryptWithKey("p" + n, key, QByteArray(12, char(i % 200))).toUtf8();
            if (i % 1000 == 999)
                password.chop(2); // fails authentication
            // Every third record has no password, so both kinds are found within each block, along
            // with known and unknown categories.
            records << DBHelper::ExportRecord{"n" + n, "a" + n, i % 3 ? password : QByteArray(),
                                              "u",     "",      i % 2 ? "cat_x" : "gone",
                                              "c",     "u"};
        }
        QList<int> reported;
        // Each job holds its own reference to the context, which keeps the key and the category
        // names alive until the last job has ended.
        auto context = std::make_shared<ExportRows::Context>();
        context->categoryNames = {{"cat_x", "类别"}};
        context->key = std::make_shared<const BulkKey>(QByteArray(key));
        context->progress = [&reported](int done) { reported << done; };
        QList<QFuture<ExportRows::Piece>> blocks;
        // 4500 records make five blocks; the last holds the remaining 500, since mid() stops at
        // the end of the list.
        for (qsizetype b = 0; b < records.size(); b += 1000) {
            const QList<DBHelper::ExportRecord> block = records.mid(b, 1000);
            blocks << QtConcurrent::run([context, block] { return ExportRows::build(block, *context); });
        }
        QList<ExportRows::Piece> pieces;
        // Results are taken in the order of the blocks, whichever finishes first, so joining the
        // pieces gives the records' order back.
        for (QFuture<ExportRows::Piece>& block : blocks)
            pieces << block.result();
        // Progress reports queued for this thread arrive here, before reported is read below.
        QCoreApplication::processEvents();
        const SpreadsheetExchange::ExportTable table = ExportRows::join(pieces);
        QCOMPARE(table.undecryptable, 2); // rows 1999 and 2999 (999 and 3999 have no password)
        QCOMPARE(table.rows.size(), records.size());
        for (int i = 0; i < records.size(); ++i) {
            const QByteArrayList& row = table.rows.at(i);
            QCOMPARE(row.at(0), records.at(i).name);
            // Three cases: no password gives empty text, a damaged one its stored text, any other
            // its plain text. Row 3 gives "", row 1999 the cut ciphertext and row 4 "p4".
            const QByteArray expected = i % 3 == 0        ? QByteArray()
                                        : i % 1000 == 999 ? records.at(i).password
                                                          : "p" + QByteArray::number(i);
            QCOMPARE(row.at(2), expected);
            QCOMPARE(QString::fromUtf8(row.at(5)), i % 2 ? QStringLiteral("类别") : QStringLiteral("未分类"));
        }
        QVERIFY(!reported.isEmpty());
        // The blocks run at the same time, so this shows that their reports are added up in order
        // instead of each block giving its own count.
        QVERIFY(std::is_sorted(reported.cbegin(), reported.cend()));
        QCOMPARE(reported.last(), 4500);

        ExportRows::Context withoutKey;
        // Records 0 to 9 include some with a password, and a single one is enough to refuse the
        // whole block.
        const ExportRows::Piece refused = ExportRows::build(records.mid(0, 10), withoutKey);
        QVERIFY(refused.needsKey);
        QVERIFY(refused.rows.isEmpty());
        // Record 3 is one of those without a password, so its row can be built without a key.
        const ExportRows::Piece plain = ExportRows::build(records.mid(3, 1), withoutKey); // no password
        QVERIFY(!plain.needsKey);
        QCOMPARE(plain.rows.size(), 1);
    }

    // The export reads the vault its own way; its rows must be the record list's, in the record
    // list's order, ties of pin, manual order and update time included, NULL columns as "".
    void exportFollowsTheRecordListOrder() {
        FreshVault vault;
        const QHash<QString, QString> names{{"cat_email", "邮箱"}};
        for (int i = 0; i < 40; ++i) {
            // 17 and 40 share no factor, so each id from 0 to 39 turns up exactly once: 0, 17, 34,
            // 11 and so on.
            const QString id = QString::number((i * 17) % 40); // stored out of id order
            QVariantMap r = record(id, "n" + id, i % 5 ? "p" + id : QString(), i % 2 ? "cat_email" : "",
                                   i % 3 ? "2024-01-01 00:00:00" : "2024-02-01 00:00:00");
            // Pins, manual order and update times repeat at different intervals, which gives many
            // combinations as well as records that tie in all three.
            r.insert("pinned", i % 7 == 0 ? 1 : 0);
            r.insert("sort_order", i % 4 == 0 ? 2 : 0);
            if (i % 6 == 0) {
                // Left out of the map, these columns hold NULL. The expected list below turns NULL
                // into empty text, and the export has to do the same.
                r.remove("url");
                r.remove("notes");
            }
            await(DBHelper::insertPassword(r));
        }
        QList<QStringList> expected;
        // The record list itself is the yardstick, with its passwords decrypted and its category
        // ids replaced by names, so this test does not spell out the sorting rules.
        for (const QVariantMap& r : await(DBHelper::getAllPasswords())) {
            expected << QStringList{r["name"].toString(),
                                    r["account"].toString(),
                                    await(CryptoUtil::safeDecrypt(r["password"].toString())),
                                    r["url"].toString(),
                                    r["notes"].toString(),
                                    names.value(r["category_id"].toString(), "未分类"),
                                    r["created_time"].toString(),
                                    r["update_time"].toString()};
        }
        const SpreadsheetExchange::ExportTable table = await(SpreadsheetExchange::prepareExport(names));
        QCOMPARE(table.undecryptable, 0);
        QList<QStringList> exported;
        for (const QByteArrayList& row : table.rows) {
            QStringList texts;
            for (const QByteArray& cell : row)
                texts << QString::fromUtf8(cell);
            exported << texts;
        }
        QCOMPARE(exported, expected);

        // Beyond SQLite's sort memory, and all rows tie: their order is whatever SQLite's sort gives.
        QList<SqlStatement> many;
        for (int i = 0; i < 1500; ++i) {
            RecordImportSql::Row row;
            // 7919 shares no factor with 1500, so the ids are distinct and are stored out of
            // order.
            row.id = QStringLiteral("big%1").arg((i * 7919) % 1500);
            row.name = QStringLiteral("big %1").arg(i);
            // 1500 notes of 2000 characters come to 3 million characters in this part alone.
            row.notes = QString(2000, QChar(u'注'));
            row.createdTime = row.updateTime = QStringLiteral("2023-01-01 00:00:00");
            many << RecordImportSql::insert(row);
        }
        await(RecordStore::instance().writeBatch(many));
        QStringList recordListNames;
        for (const QVariantMap& r : await(DBHelper::getAllPasswords()))
            recordListNames << r["name"].toString();
        QStringList exportNames;
        for (const QByteArrayList& row : await(SpreadsheetExchange::prepareExport(names)).rows)
            exportNames << QString::fromUtf8(row.first());
        // Compares the order only; the values of the rows were checked above. The 40 earlier
        // records are in both lists as well.
        QCOMPARE(exportNames, recordListNames);
    }

    void exportFailuresWriteNoFile_data() {
        QTest::addColumn<bool>("withRecord");
        QTest::addColumn<QString>("toast");
        QTest::newRow("device key missing") << true << "导出失败: Exception: Device key missing";
        QTest::newRow("vault empty") << false << "暂无密码可导出";
    }

    void exportFailuresWriteNoFile() {
        QFETCH(bool, withRecord);
        QFETCH(QString, toast);
        FreshVault vault;
        if (withRecord)
            await(DBHelper::insertPassword(record("1", "a", "secret", "cat_email", "2024-01-01")));
        // Kept so that the key can be put back. The case with an empty vault leaves the keychain
        // as it is.
        const std::optional<QString> key = KeychainEntry::read();
        if (withRecord)
            KeychainEntry::remove();
        const QString path = writeFile("older-backup.xlsx", "an older backup");
        const QByteArray before = TestFiles::digest(path);
        Page page;
        FileDialogs::setNextFileName(path);
        await(SpreadsheetActions::_exportToExcel(page.host()));
        // Restored before the first comparison: a failed comparison leaves the function at once,
        // and the tests after it would then run without a key.
        KeychainEntry::write(*key);
        QCOMPARE(page.toasts.texts, QStringList{toast});
        QCOMPARE(page.toasts.errors, QList<bool>{true});
        // A failed export must leave the older file at the chosen path unchanged, and the next
        // check shows that no temporary file stays beside it.
        QCOMPARE(TestFiles::digest(path), before);
        QCOMPARE(QDir(m_files.path()).entryList(QDir::Files | QDir::Hidden).filter("older-backup").size(), 1);
    }

    void exportThenImportAgain() {
        FreshVault vault;
        await(CategoryProvider::instance().loadCategories());
        // As a number "0123" would lose its zero, and "3-4" in the next record could be taken for
        // a date. Both must return unchanged.
        await(DBHelper::insertPassword(record("1", "one", "0123", "cat_work", "2024-03-01")));
        await(DBHelper::insertPassword(record("2", "two", "3-4", "deleted-category", "2024-02-01")));
        Page page;
        const QString path = file("roundtrip.xlsx");
        FileDialogs::setNextFileName(path);
        await(SpreadsheetActions::_exportToExcel(page.host()));
        const int versionBefore = CategoryProvider::instance().dataVersion();
        ConsoleCapture console;
        importThroughPage(page, path);
        QCOMPARE(page.toasts.texts.last(), QStringLiteral("成功导入 2 条记录"));
        QCOMPARE(page.reloads, 1);
        // The version rises once for the whole import, not once per record or per new category.
        QCOMPARE(CategoryProvider::instance().dataVersion(), versionBefore + 1);
        QVERIFY(console.contains("正在读取文件: " + path));
        // The total counts the header as well: one header and two records.
        QVERIFY(console.contains("正在处理表格: Passwords, 总行数: 3"));
        QVERIFY(console.contains("正在导入第 1 行: one"));
        QVERIFY(console.contains("导入完成，共 2 条记录"));

        const QList<QVariantMap> rows = storedPasswords(vault);
        QCOMPARE(rows.size(), 4);
        const QString uncategorised = categoryIdNamed(vault, "未分类");
        // An imported record's id is the import time followed by the row's position in its
        // worksheet. The header has position 0, so the first record ends in _1.
        QCOMPARE(rows[2].value("id").toString(), QStringLiteral("%1_1").arg(kNow));
        QCOMPARE(rows[2].value("name").toString(), QStringLiteral("one"));
        QCOMPARE(plain(rows[2].value("password")), QStringLiteral("0123"));
        QCOMPARE(rows[2].value("category_id").toString(), QStringLiteral("cat_work"));
        // The creation time is that of the import; the time in the exported file's own column is
        // not taken over.
        QCOMPARE(rows[2].value("created_time").toString(),
                 QDateTime::fromMSecsSinceEpoch(kNow).toString("yyyy-MM-dd HH:mm:ss"));
        QCOMPARE(rows[3].value("id").toString(), QStringLiteral("%1_2").arg(kNow));
        QCOMPARE(plain(rows[3].value("password")), QStringLiteral("3-4"));
        // The second record's category was unknown, so the export wrote "未分类". No category of that
        // name existed, and the import created one.
        QCOMPARE(rows[3].value("category_id").toString(), uncategorised);
        const QVariantMap created =
            RawDb::query(vault.databasePath(), "SELECT * FROM category WHERE id = ?", {uncategorised})
                .value(0);
        // The number at the end is the count of records taken before the category was needed, here
        // one.
        QCOMPARE(created.value("id").toString(), QStringLiteral("cat_%1_1").arg(kNow));
        QCOMPARE(created.value("sort_order").toInt(), 99);
        QCOMPARE(created.value("is_active").toInt(), 1);
        QCOMPARE(created.value("icon").toLongLong(), 59530);
        QCOMPARE(created.value("color").toLongLong(), 4288585374LL);
        // the provider holds the new category at once
        bool held = false;
        for (const QVariantMap& c : CategoryProvider::instance().categories())
            held = held || c.value("id").toString() == uncategorised;
        QVERIFY(held);
    }

    // The success toast offers to take the import back; that removes exactly its records.
    void importCanBeTakenBack() {
        FreshVault vault;
        await(CategoryProvider::instance().loadCategories());
        await(DBHelper::insertPassword(record("1", "one", "pw-1", "cat_work", "2024-03-01")));
        await(DBHelper::insertPassword(record("2", "two", "", "cat_work", "2024-02-01")));
        const QList<QVariantMap> before = storedPasswords(vault);
        // Two worksheets with two records and one, so the undo must cover the import as a whole
        // and not just its last worksheet.
        const QString path = writeFile(
            "undo.xlsx", sheetsWorkbook({{"S", {kHeader, {"a", "x", "p"}, {"b"}}}, {"T", {kHeader, {"c"}}}}));
        Page page;
        SpreadsheetActions::Host host = page.host();
        QStringList offered;
        std::optional<ImportUndo> undo;
        // With this callback set, the success message goes here together with the undo, and the
        // plain toast stays unused.
        host.undoToast = [&](const QString& text, ImportUndo given) {
            offered << text;
            undo = given;
        };
        FileDialogs::setNextFileName(path);
        await(SpreadsheetActions::_importFromExcel(host));
        QCOMPARE(offered, QStringList{"成功导入 3 条记录"});
        QVERIFY(page.toasts.texts.isEmpty());
        QVERIFY(undo && undo->available());
        QCOMPARE(undo->ids().size(), 3);
        QCOMPARE(storedPasswords(vault).size(), 5);
        QCOMPARE(await(undo->undo()), 3);
        // Compares whole rows, so the older records must be unchanged and not merely still there.
        QCOMPARE(storedPasswords(vault), before);
        // Taken back, the vault has changed again: a second undo is refused.
        QVERIFY(!undo->available());
    }

    void importWhoseReloadFailsEndsInFailure() {
        // The rows are stored, but the page could not show them: the import does not report success.
        FreshVault vault;
        const QString path = writeFile("reload.xlsx", sheetsWorkbook({{"S", {kHeader, {"a"}, {"b"}}}}));
        Toasts toasts;
        QWidget widget;
        const SpreadsheetActions::Host host{&widget,
                                            toasts.fn(),
                                            nullptr,
                                            []() -> QCoro::Task<void> {
                                                // The throw ends the reload; the co_return after it
                                                // is not reached but is still needed to make the
                                                // lambda a coroutine.
                                                throw LockwrenError(QStringLiteral("database is locked"));
                                                co_return;
                                            },
                                            {}};
        ConsoleCapture console;
        FileDialogs::setNextFileName(path);
        await(SpreadsheetActions::_importFromExcel(host));
        // The count tells the user that the rows did arrive, although the import is reported as
        // failed.
        QCOMPARE(toasts.texts, QStringList{"导入失败: Exception: database is locked（已导入 2 条记录）"});
        QCOMPARE(toasts.errors, QList<bool>{true});
        QVERIFY(console.contains("导入抛出异常: database is locked"));
        QVERIFY(!console.contains("成功导入"));
        QCOMPARE(storedPasswords(vault).size(), 2);
    }

    void importedRowValues() {
        FreshVault vault;
        // Positions in the first worksheet: a, b and c are 1 to 3, the empty row is 4, the
        // repeated header 5, the row without a name 6, d and e are 7 and 8. Rows 4 to 6 are
        // skipped but keep their numbers, so d gets an id ending in _7. The first row of the third
        // worksheet is taken for a header whatever it says.
        const QString path = writeFile(
            "values.xlsx", sheetsWorkbook({{"第一页",
                                            {kHeader,
                                             {"a", "acc", "pw", "https://a", "n", "邮箱"},
                                             {"b", {}, {}, {}, {}, "全部"},
                                             {"c", {}, {}, {}, {}, {}},
                                             {},
                                             {"名称", "账号"},
                                             {{}, "no name", "pw"},
                                             {"d", {}, {}, {}, {}, "新分类"},
                                             {"e", {}, {}, {}, {}, "新分类"}}},
                                           {"只有表头", {kHeader}},
                                           {"第三页", {{"first row is a header"}, {"f", {}, "p2"}}}}));
        Page page;
        ConsoleCapture console;
        importThroughPage(page, path);
        QCOMPARE(page.toasts.texts, QStringList{"成功导入 6 条记录"});
        QVERIFY(console.contains("正在处理表格: 第一页, 总行数: 9"));
        QVERIFY(console.contains("正在处理表格: 只有表头, 总行数: 1"));
        QVERIFY(!console.contains(": no name"));

        const QList<QVariantMap> rows = storedPasswords(vault);
        QStringList summary;
        for (const QVariantMap& r : rows) {
            summary << QStringList{r.value("id").toString(),          r.value("name").toString(),
                                   r.value("account").toString(),     plain(r.value("password")),
                                   r.value("url").toString(),         r.value("notes").toString(),
                                   r.value("category_id").toString(), r.value("liked").toString(),
                                   r.value("sort_order").toString()}
                           .join('|');
        }
        const QString id = QString::number(kNow);
        const QString created = categoryIdNamed(vault, "新分类");
        // A missing category and "全部" both end up in cat_other, while d and e share one new
        // category. The record f has position 1 in its worksheet, an id that a already holds, so
        // it gets the ending -2.
        QCOMPARE(summary,
                 (QStringList{id + "_1|a|acc|pw|https://a|n|cat_email|0|0", id + "_2|b|||||cat_other|0|0",
                              id + "_3|c|||||cat_other|0|0", id + "_7|d|||||" + created + "|0|0",
                              id + "_8|e|||||" + created + "|0|0", id + "_1-2|f||p2|||cat_other|0|0"}));
        // Three records, a, b and c, came before the category was created.
        QCOMPARE(created, QStringLiteral("cat_%1_3").arg(kNow));
    }

    void idsNeverRepeat() {
        // Rows of two worksheets with the same index, stored within one millisecond, and ids already in
        // the vault: every record gets its own id and none replaces another.
        FreshVault vault;
        // Takes the id that the second row of the first worksheet would get.
        await(DBHelper::insertPassword(
            record(QString::number(kNow) + "_2", "existing", "x", "cat_email", "2024")));
        // The id that a category created before the first record would get. Its holder is inactive
        // but still occupies the id.
        const QString takenCategory = QStringLiteral("cat_%1_0").arg(kNow);
        QVariantMap category{{"id", takenCategory}, {"name", "deleted"}, {"is_active", 0},
                             {"icon", 1},           {"color", 2},        {"sort_order", 3},
                             {"created_time", "t"}, {"update_time", "t"}};
        await(DBHelper::insertCategory(category));
        const QString path =
            writeFile("collide.xlsx", sheetsWorkbook({{"A", {kHeader, {"a1", {}, {}, {}, {}, "新"}, {"a2"}}},
                                                      {"B", {kHeader, {"b1"}, {"b2"}}}}));
        Page page;
        importThroughPage(page, path);
        QCOMPARE(page.toasts.texts, QStringList{"成功导入 4 条记录"});
        const QString id = QString::number(kNow);
        // The existing record holds _2. a1 gets _1; a2 finds _2 taken and becomes _2-2; b1 finds
        // _1 taken and becomes _1-2; b2 finds both _2 and _2-2 taken and becomes _2-3.
        QCOMPARE(idsOf(storedPasswords(vault)),
                 (QStringList{id + "_2", id + "_1", id + "_2-2", id + "_1-2", id + "_2-3"}));
        QCOMPARE(storedPasswords(vault)[0].value("name").toString(), QStringLiteral("existing"));
        QCOMPARE(categoryIdNamed(vault, "新"), takenCategory + "-2");
        QCOMPARE(RawDb::query(vault.databasePath(), "SELECT name FROM category WHERE id = ?", {takenCategory})
                     .value(0)
                     .value("name")
                     .toString(),
                 QStringLiteral("deleted"));
    }

    void importFailingHalfwayKeepsEarlierRows_data() {
        QTest::addColumn<int>("failingRow");
        QTest::newRow("in the first batch") << 3;
        // The first batch is stored completely, and the failure then comes at the 40th row of the
        // second.
        QTest::newRow("in a later batch") << SpreadsheetExchange::kImportBatchRows + 40;
    }

    void importFailingHalfwayKeepsEarlierRows() {
        QFETCH(int, failingRow);
        FreshVault vault;
        await(DBHelper::getAllPasswords()); // creates the file
        // The trigger refuses just the row named "boom", so the failure comes from the database in
        // the middle of writing, with a message the toast can be checked for.
        RawDb::execute(vault.databasePath(),
                       {"CREATE TRIGGER refuse BEFORE INSERT ON password WHEN NEW.name = 'boom' "
                        "BEGIN SELECT RAISE(ABORT, 'disk is full'); END"});
        QList<QStringList> rows{kHeader};
        // 19 rows follow the failing one, to show that the import stops there and does not skip
        // it.
        for (int i = 1; i < failingRow + 20; ++i)
            rows << QStringList{
                i == failingRow ? "boom" : QStringLiteral("row %1").arg(i), {}, "pw", {}, {}, "新分类"};
        const QString path = writeFile("halfway.xlsx", sheetsWorkbook({{"S", rows}}));
        Page page;
        const int versionBefore = CategoryProvider::instance().dataVersion();
        ConsoleCapture console;
        importThroughPage(page, path);
        // Rows ahead of the failing one are kept even when they share its batch: with failingRow
        // 3, two records are stored.
        const int imported = failingRow - 1;
        QCOMPARE(page.toasts.texts,
                 QStringList{
                     QStringLiteral("导入失败: Exception: disk is full（已导入 %1 条记录）").arg(imported)});
        QCOMPARE(page.toasts.errors, QList<bool>{true});
        QVERIFY(console.contains("导入抛出异常: disk is full"));
        QCOMPARE(storedPasswords(vault).size(), imported);
        QCOMPARE(storedPasswords(vault).last().value("name").toString(),
                 QStringLiteral("row %1").arg(imported));
        // The category created for the earlier rows stays, since those rows refer to it.
        QVERIFY(categoryIdNamed(vault, "新分类").startsWith("cat_"));
        // the views learn about the rows that did arrive
        QCOMPARE(page.reloads, 1);
        QCOMPARE(CategoryProvider::instance().dataVersion(), versionBefore + 1);
    }

    void importOfBadFilesFailsWithTheReason_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("toast");
        QTest::newRow("not a zip")
            << QByteArray("名称,账号\n")
            << "导入失败: Exception: Not an Excel workbook (the file is not a zip archive).";
        // A readable archive whose workbook lists no worksheet.
        QTest::newRow("no worksheets") << sheetsWorkbook({}) << "导入失败: Exception: Corrupted Excel file.";
    }

    void importOfBadFilesFailsWithTheReason() {
        QFETCH(QByteArray, content);
        QFETCH(QString, toast);
        FreshVault vault;
        Page page;
        ConsoleCapture console;
        importThroughPage(page, writeFile("bad.xlsx", content));
        QCOMPARE(page.toasts.texts, QStringList{toast});
        // The log line carries the reason alone, so the toast's prefix is cut off before
        // comparing.
        QVERIFY(
            console.contains("导入抛出异常: " + toast.mid(QStringLiteral("导入失败: Exception: ").size())));
        QCOMPARE(storedPasswords(vault).size(), 0);
    }

    void hostileWorkbooksAreRefusedNamingTheLimit_data() {
        // A few ordinary rows, then a long text that many rows share: small files, huge imports.
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<QList<int>>>("rows");
        QTest::addColumn<QString>("toast");
        const QList<int> ordinary{0, 0, 0};
        // Three ordinary rows fill rows 2 to 4, so the first row with the long password is row 5,
        // as the message says.
        QList<QList<int>> passwordRows{ordinary, ordinary, ordinary};
        for (int i = 0; i < 1200; ++i)
            passwordRows << QList<int>{0, -1, 1};
        QTest::newRow("password shared by 1,200 rows")
            << QStringList{"name", noise(SpreadsheetExchange::kMaxImportPasswordChars + 1)} << passwordRows
            << "导入失败: Exception: Row 5 of worksheet \"S\": the password (column C) is longer than 65536 "
               "characters, the most an import takes";
        // One character over the limit, in the second row below the header, hence row 3. The five
        // entries before it put the text into column F.
        QTest::newRow("long category name")
            << QStringList{"name", noise(SpreadsheetExchange::kMaxImportFieldChars + 1)}
            << QList<QList<int>>{ordinary, {0, -1, -1, -1, -1, 1}}
            << "导入失败: Exception: Row 3 of worksheet \"S\": the category name (column F) is longer than "
               "65536 "
               "characters, the most an import takes";
        // The reader refuses this text while it reads the shared strings, before it gets to the
        // worksheet, so the message names that part of the file and no row.
        QTest::newRow("note longer than the reader takes")
            << QStringList{"name", noise(SpreadsheetExchange::kMaxImportNotesChars + 1)}
            << QList<QList<int>>{ordinary, {0, -1, -1, -1, 1}}
            << "导入失败: Exception: xl/sharedStrings.xml (line 1): a cell text is longer than 1048576 "
               "characters";
        // The note rows begin at row 3, so row 130 holds the 128th note. 128 notes of 1048576
        // characters make exactly 134217728, and the names push the sum over the limit in that
        // row.
        QList<QList<int>> noteRows{ordinary};
        for (int i = 0; i < 130; ++i)
            noteRows << QList<int>{0, -1, -1, -1, 1};
        QTest::newRow("notes too long together")
            << QStringList{"name", noise(SpreadsheetExchange::kMaxImportNotesChars)} << noteRows
            << "导入失败: Exception: Row 130 of worksheet \"S\": the workbook's texts are longer than "
               "134217728 "
               "characters together, the most an import takes";
    }

    void hostileWorkbooksAreRefusedNamingTheLimit() {
        QFETCH(QStringList, texts);
        QFETCH(QList<QList<int>>, rows);
        QFETCH(QString, toast);
        FreshVault vault;
        await(DBHelper::insertPassword(record("1", "kept", "secret", "cat_email", "2024-01-01")));
        Page page;
        ConsoleCapture console;
        importThroughPage(page, writeFile("hostile.xlsx", sharedStringsWorkbook(texts, rows)));
        QCOMPARE(page.toasts.texts, QStringList{toast});
        QCOMPARE(page.toasts.errors, QList<bool>{true});
        // Refused before anything was stored; what the vault held stays.
        const QList<QVariantMap> stored = storedPasswords(vault);
        // The ordinary rows ahead of the refused one were not stored either: limits are checked
        // before the first write.
        QCOMPARE(stored.size(), 1);
        QCOMPARE(plain(stored[0].value("password")), QStringLiteral("secret"));
    }

    void batchesAreBoundedByTheirTexts() {
        // Rows of 1 MiB notes: a batch holds as many as fit in its bytes, not 2,000 of them.
        FreshVault vault;
        QList<QList<int>> rows;
        for (int i = 0; i < 20; ++i)
            rows << QList<int>{0, -1, -1, -1, 1};
        const QString path =
            writeFile("long-notes.xlsx", sharedStringsWorkbook({"name", noise(1024 * 1024)}, rows));
        QList<int> progress;
        auto onProgress = [&progress](int done) { progress << done; };
        // Calls the import directly and not through the page, in order to see the progress it
        // reports.
        const int imported =
            await(SpreadsheetExchange::importWorkbook(SpreadsheetExchange::readWorkbook(path), onProgress));
        QCOMPARE(imported, 20);
        QCOMPARE(SpreadsheetExchange::kImportBatchBytes, 16 * 1024 * 1024);
        // The reports are running totals of stored rows and not batch sizes: 8, then 16, then 20
        // with the last four.
        QCOMPARE(progress.first(), 8); // eight rows of 2 MiB (UTF-16) fill a batch
        QCOMPARE(progress.at(1), 16);
        QCOMPARE(progress.last(), 20);
        QCOMPARE(storedPasswords(vault).size(), 20);
    }

    void importWithoutDeviceKeyStoresNothing() {
        FreshVault vault;
        const std::optional<QString> key = KeychainEntry::read();
        KeychainEntry::remove();
        Page page;
        importThroughPage(page,
                          writeFile("nokey.xlsx", sheetsWorkbook({{"S", {kHeader, {"a", {}, "secret"}}}})));
        // Written back before the comparisons, since a failing one would leave the later tests
        // without a key.
        KeychainEntry::write(*key);
        QCOMPARE(page.toasts.texts, QStringList{"导入失败: Exception: Device key missing"});
        QCOMPARE(storedPasswords(vault).size(), 0);
    }

    void filledInTemplateFromOpenpyxl() {
        // The template, filled in by another program below its sample row: the sample row is data too.
        if (m_python.isEmpty())
            QSKIP("python3-openpyxl is not installed (scripts/install-deps.sh installs it)");
        FreshVault vault;
        const QString path = file("filled.xlsx");
        // openpyxl writes real numbers, truth values, dates and times here, so the import has to
        // turn typed cells into text.
        QVERIFY(PeerPrograms::writeWithOpenpyxl(
            path,
            QStringLiteral(
                "{\"sheets\": [\n"
                "              {\"name\": \"Template\", \"rows\": [\n"
                "                [\"名称\", \"账号\", \"密码\", \"网址\", \"备注\", \"分类名称\"],\n"
                "                [\"示例网站\", \"user@example.com\", 123456, \"https://www.example.com\", "
                "\"备注信息\", \"邮箱\"],\n"
                "                [\"数字\", 0.5, 12.0, true, {\"date\": \"2024-05-01\"}, \"\"],\n"
                "                [],\n"
                "                [\"时间\", {\"datetime\": \"2024-05-01T12:34:56\"}, {\"time\": "
                "\"08:09:10\"}, false, \"备注\", \"全部\"]]},\n"
                "              {\"name\": \"第二页\", \"rows\": [[\"名称\"], [\"x\", 1e20, -0.25]]}]}")));
        Page page;
        importThroughPage(page, path);
        QCOMPARE(page.toasts.texts, QStringList{"成功导入 4 条记录"});
        QStringList summary;
        for (const QVariantMap& r : storedPasswords(vault))
            summary << QStringList{r.value("name").toString(),  r.value("account").toString(),
                                   plain(r.value("password")),  r.value("url").toString(),
                                   r.value("notes").toString(), r.value("category_id").toString()}
                           .join('|');
        // Values appear as a person would write them: 12.0 becomes 12, 1e20 is written out without
        // an exponent, and a date without a time has no time added. The empty row is skipped, and
        // the missing cells of the last record become empty text.
        QCOMPARE(summary,
                 (QStringList{"示例网站|user@example.com|123456|https://www.example.com|备注信息|cat_email",
                              "数字|0.5|12|true|2024-05-01|cat_other",
                              "时间|2024-05-01T12:34:56|08:09:10|false|备注|cat_other",
                              "x|100000000000000000000|-0.25|||cat_other"}));
    }
};

QTEST_MAIN(TestSpreadsheetExchange)
#include "tst_spreadsheet_exchange.moc"
