// Workbooks LibreOffice writes, read back: a peer of its own, since LibreOffice takes long to start.
#include "core/xlsx/xlsx_reader.h"
#include "core/xlsx/xlsx_writer.h"

#include "support/peer_programs.h"

#include <QTemporaryDir>
#include <QTest>

namespace {
// Row indexes are zero-based and a row the reader does not list shows as a gap in the numbers. An
// empty cell in the middle of a row leaves two bars side by side, so a shifted column changes the
// string as surely as a changed text does.
QStringList rowsOf(const XlsxSheet& sheet) {
    QStringList out;
    for (const XlsxRow& r : sheet.rows)
        out << QString::number(r.index) + QLatin1Char(':') + r.cells.join(QLatin1Char('|'));
    return out;
}

// Two worksheets with typed cells: text, whole and fractional numbers, booleans, a date, a date-time,
// a time, an empty row, a repeated header row, the category "全部" and an empty category.
const char* kSpreadsheet = R"FODS(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:automatic-styles>
<number:date-style style:name="D"><number:year number:style="long"/><number:text>-</number:text><number:month number:style="long"/><number:text>-</number:text><number:day number:style="long"/></number:date-style>
<number:date-style style:name="DT"><number:year number:style="long"/><number:text>-</number:text><number:month number:style="long"/><number:text>-</number:text><number:day number:style="long"/><number:text> </number:text><number:hours number:style="long"/><number:text>:</number:text><number:minutes number:style="long"/><number:text>:</number:text><number:seconds number:style="long"/></number:date-style>
<number:time-style style:name="T"><number:hours number:style="long"/><number:text>:</number:text><number:minutes number:style="long"/><number:text>:</number:text><number:seconds number:style="long"/></number:time-style>
<number:boolean-style style:name="B"><number:boolean/></number:boolean-style>
<style:style style:name="cd" style:family="table-cell" style:data-style-name="D"/>
<style:style style:name="cdt" style:family="table-cell" style:data-style-name="DT"/>
<style:style style:name="ct" style:family="table-cell" style:data-style-name="T"/>
<style:style style:name="cb" style:family="table-cell" style:data-style-name="B"/>
</office:automatic-styles>
<office:body><office:spreadsheet>
<table:table table:name="第一页">
<table:table-row><table:table-cell office:value-type="string"><text:p>名称</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>账号</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell office:value-type="string"><text:p>站点</text:p></table:table-cell><table:table-cell office:value-type="float" office:value="0.1"/><table:table-cell office:value-type="float" office:value="123456"/><table:table-cell table:style-name="cb" office:value-type="boolean" office:boolean-value="true"/><table:table-cell table:style-name="cd" office:value-type="date" office:date-value="2024-05-01"/><table:table-cell table:style-name="cdt" office:value-type="date" office:date-value="2024-05-01T12:34:56"/></table:table-row>
<table:table-row><table:table-cell/></table:table-row>
<table:table-row><table:table-cell office:value-type="string"><text:p>时间</text:p></table:table-cell><table:table-cell table:style-name="ct" office:value-type="time" office:time-value="PT12H34M56S"/><table:table-cell office:value-type="float" office:value="-3.25"/><table:table-cell table:style-name="cb" office:value-type="boolean" office:boolean-value="false"/><table:table-cell office:value-type="string"><text:p>全部</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell office:value-type="string"><text:p>名称</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>账号</text:p></table:table-cell></table:table-row>
</table:table>
<table:table table:name="第二页">
<table:table-row><table:table-cell office:value-type="string"><text:p>名称</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell office:value-type="string"><text:p>x</text:p></table:table-cell></table:table-row>
</table:table>
</office:spreadsheet></office:body></office:document>
)FODS";
} // namespace

// Both tests hand a file to LibreOffice, read the xlsx that comes back and compare whole rows as
// strings. Without the program they skip instead of failing, and neither depends on what the other
// left behind, since each works in its own temporary folder.
class TestXlsxLibreOffice : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsWhatLibreOfficeWrites() {
        QTemporaryDir dir;
        const QString source = dir.filePath("peer.fods");
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kSpreadsheet);
        // Closing flushes the buffered bytes to disk; another process opens this path next and
        // must find the document whole.
        file.close();
        const QString xlsx = PeerPrograms::convertWithLibreOffice(source, dir.path());
        // An empty path is taken to mean that there is no LibreOffice to run, so the test ends
        // here as skipped.
        if (xlsx.isEmpty())
            QSKIP("LibreOffice is not installed (scripts/install-deps.sh installs libreoffice-calc-nogui)");
        const XlsxWorkbook book = XlsxReader::readFile(xlsx);
        QCOMPARE(book.sheets.size(), 2);
        QCOMPARE(book.sheets[0].name, QStringLiteral("第一页"));
        // Five rows are counted although only four are listed below: the third holds one empty
        // cell, so it adds to the count but yields no "2:" entry.
        QCOMPARE(book.sheets[0].rowCount, 5);
        // Typed cells come back as text in one fixed form: the boolean as true, the date as
        // 2024-05-01, the date-time with a T between its halves, and the time without any day.
        QCOMPARE(rowsOf(book.sheets[0]),
                 (QStringList{"0:名称|账号", "1:站点|0.1|123456|true|2024-05-01|2024-05-01T12:34:56",
                              "3:时间|12:34:56|-3.25|false|全部", "4:名称|账号"}));
        QCOMPARE(book.sheets[1].name, QStringLiteral("第二页"));
        QCOMPARE(rowsOf(book.sheets[1]), (QStringList{"0:名称", "1:x"}));
    }

    // Our own workbook, opened and saved again by LibreOffice: every cell comes back as the text we
    // wrote, none taken for a formula, number, date or truth value.
    void libreOfficeKeepsOurTexts() {
        QTemporaryDir dir;
        const QString ours = dir.filePath("ours.xlsx");
        // Each text invites a wrong reading: formulas, a number with a leading zero, an exponent,
        // a truth value, a date, outer and doubled spaces, XML special characters, a character
        // beyond 16 bits and a line break.
        const QStringList texts{"=1+1",   "=SUM(A1:A2)", "0123",          "1e5",
                                "TRUE",   "2024-05-01",  " two  spaces ", "a & b < c > d \"e\" 'f'",
                                "名称 🔑", "line\nbreak"};
        XlsxWriter writer(ours);
        const int template_ = writer.addWorksheet("Template");
        writer.setTextColumns(template_, 0, 5, 22);
        const int plain = writer.addWorksheet("Passwords");
        writer.setColumnWidth(plain, 0, 7, 22);
        for (int i = 0; i < texts.size(); ++i) {
            // The column cycles through 0 to 5, the columns given to setTextColumns above, so the
            // texts run down the sheet as a diagonal and every one of those columns gets at least
            // one.
            writer.writeText(template_, i, i % 6, texts[i]);
            writer.writeText(plain, i, 0, texts[i]);
            // An empty text between two filled cells shows whether the third column keeps its
            // place after the round trip.
            writer.writeText(plain, i, 1, QString());
            writer.writeText(plain, i, 2, texts[i]);
        }
        // The workbook has to be finished before LibreOffice is pointed at its path.
        writer.close();

        // The input is an xlsx already, so the result goes to a folder of its own and cannot land
        // on ours.xlsx.
        const QString again = PeerPrograms::convertWithLibreOffice(ours, dir.filePath("out"));
        if (again.isEmpty())
            QSKIP("LibreOffice is not installed (scripts/install-deps.sh installs libreoffice-calc-nogui)");
        const XlsxWorkbook book = XlsxReader::readFile(again);
        QCOMPARE(book.sheets.size(), 2);
        QCOMPARE(book.sheets[0].name, QStringLiteral("Template"));
        QCOMPARE(book.sheets[1].name, QStringLiteral("Passwords"));
        QStringList expectedTemplate, expectedPlain;
        for (int i = 0; i < texts.size(); ++i) {
            // One bar stands for each empty cell before the text. For i = 7 the column is 7 % 6 =
            // 1, which gives "7:|" followed by the text.
            expectedTemplate << QString::number(i) + ':' + QString(i % 6, '|') + texts[i];
            // The two bars enclose the empty column 1; a cell lost there would leave a single bar.
            expectedPlain << QString::number(i) + ':' + texts[i] + "||" + texts[i];
        }
        QCOMPARE(rowsOf(book.sheets[0]), expectedTemplate);
        QCOMPARE(rowsOf(book.sheets[1]), expectedPlain);
    }
};

// Written out instead of using a QTest main macro because the variable must be in the environment
// before qExec runs the tests. Its unit is milliseconds, so 900000 allows each test function 15
// minutes. A QCoreApplication is enough, as nothing here draws.
int main(int argc, char* argv[]) {
    // LibreOffice alone may take minutes on a busy machine.
    qputenv("QTEST_FUNCTION_TIMEOUT", "900000");
    QCoreApplication app(argc, argv);
    TestXlsxLibreOffice test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_xlsx_libreoffice.moc"
