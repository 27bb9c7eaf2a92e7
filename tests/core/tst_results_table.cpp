/*
 * Checks formatResults against two small tables built on demand: TSV, text and CSV output is
 * compared byte for byte with literals, while JSON output is parsed back and looked into value by
 * value. The tables cover a missing count, a count of zero, strings and headings that need
 * escapes, and a table with and without slot numbers and a total. A further test gives tsvCell
 * single strings and checks that a cell made alone equals the same cell inside a table.
 */
#include "core/results_table.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace orelode;

namespace {

// Two strings counted in two texts, the second not counted at all, with a
// string that needs escapes and a heading that is not plain.
ResultsTable twoByTwo()
{
    ResultsTable table;
    // No slotHeading and no total here: the outputs then have no slot column, and the JSON has
    // neither a "slot" nor a "total".
    table.stringHeading = "string";
    table.columns = {"a.txt", "b\tc.txt"};
    // std::nullopt marks a string not counted, which differs from 0: an empty cell in TSV and CSV,
    // "-" in text, null in JSON.
    table.rows = {{"ab", {3, std::nullopt}}, {"x,\"y\n", {12345, std::nullopt}}};
    return table;
}

// The window's results: numbered slots, one column, and the total.
ResultsTable slotsWithTotal()
{
    ResultsTable table;
    table.slotHeading = "Slot";
    table.stringHeading = "String";
    table.columns = {"Hits"};
    table.rows = {{"cat", {2}}, {"", {0}}, {"not counted", {std::nullopt}}};
    // The total is taken as given, not summed: the counts above make 2, the total says 17. Its
    // label goes in the slot column and the string cell stays empty.
    table.total = ResultsTable::Row{"Total Characters", {17}};
    return table;
}

// Each table in each format, as a person reads it or a program parses it.
struct Case {
    const char* name;
    // A function rather than a table, so the case builds its table when it runs.
    ResultsTable (*table)();
    TableFormat format;
    const char* expected;
};

// In text, a column is as wide as its widest cell and two blanks part the columns. The escaped
// string of the first table takes 9 characters, so a.txt starts after 11; "Total Characters" takes
// 16, so String starts after 18. Text quotes even plain strings. CSV quotes the cell with a comma,
// a quote and a line feed, doubles the inner quote, and leaves the heading with a tab bare.
const Case kCases[] = {
    {"tsv", twoByTwo, TableFormat::Tsv, "string\ta.txt\t\"b\\tc.txt\"\nab\t3\t\n\"x,\\\"y\\n\"\t12345\t\n"},
    {"text", twoByTwo, TableFormat::Text,
     "string     a.txt  \"b\\tc.txt\"\n"
     "\"ab\"           3           -\n"
     "\"x,\\\"y\\n\"  12345           -\n"},
    {"csv", twoByTwo, TableFormat::Csv, "string,a.txt,b\tc.txt\nab,3,\n\"x,\"\"y\n\",12345,\n"},
    {"copy results", slotsWithTotal, TableFormat::Tsv, "Slot\tString\tHits\n1\tcat\t2\n2\t\t0\n3\tnot counted\t\nTotal Characters\t\t17\n"},
    {"slots as text", slotsWithTotal, TableFormat::Text,
     "Slot              String         Hits\n"
     "1                 \"cat\"             2\n"
     "2                 \"\"                0\n"
     "3                 \"not counted\"     -\n"
     "Total Characters                   17\n"},
    {"slots as csv", slotsWithTotal, TableFormat::Csv, "Slot,String,Hits\n1,cat,2\n2,,0\n3,not counted,\nTotal Characters,,17\n"},
};

} // namespace

class TestResultsTable : public QObject {
    Q_OBJECT
private slots:
    void formats_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(kCases)); ++i)
            QTest::newRow(kCases[i].name) << i;
    }

    void formats()
    {
        QFETCH(int, index);
        const Case& c = kCases[index];
        QCOMPARE(formatResults(c.table(), c.format), QByteArray(c.expected));
    }

    void tsvQuotesOnlyWhatNeedsIt_data();
    void tsvQuotesOnlyWhatNeedsIt();
    void jsonHoldsEveryValue();
};

void TestResultsTable::tsvQuotesOnlyWhatNeedsIt_data()
{
    QTest::addColumn<QByteArray>("string");
    QTest::addColumn<QByteArray>("cell");
    QTest::newRow("word") << QByteArray("LORD") << QByteArray("LORD");
    QTest::newRow("blanks inside and around") << QByteArray(" the end ") << QByteArray(" the end ");
    QTest::newRow("one space") << QByteArray(" ") << QByteArray(" ");
    QTest::newRow("comma and apostrophe") << QByteArray("a,b's") << QByteArray("a,b's");
    QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9 \xf0\x9f\x99\x82") << QByteArray("caf\xc3\xa9 \xf0\x9f\x99\x82");
    QTest::newRow("tab") << QByteArray("a\tb") << QByteArray("\"a\\tb\"");
    QTest::newRow("line feed") << QByteArray("a\n") << QByteArray("\"a\\n\"");
    QTest::newRow("carriage return") << QByteArray("\r") << QByteArray("\"\\r\"");
    QTest::newRow("quote") << QByteArray("\"q\"") << QByteArray("\"\\\"q\\\"\"");
    QTest::newRow("backslash") << QByteArray("a\\b") << QByteArray("\"a\\\\b\"");
    QTest::newRow("control character") << QByteArray("\x01") << QByteArray("\"\\x01\"");
    QTest::newRow("delete") << QByteArray("\x7f") << QByteArray("\"\\x7f\"");
    // A valid UTF-8 character (U+0085) but a control one, so both its bytes are escaped, unlike
    // those of the é and the emoji above.
    QTest::newRow("C1 control") << QByteArray("\xc2\x85") << QByteArray("\"\\xc2\\x85\"");
    QTest::newRow("not UTF-8") << QByteArray("\xff") << QByteArray("\"\\xff\"");
}

// A string needing nothing is its own cell, in a table as in a row written
// on its own; any other one is quoted and escaped.
void TestResultsTable::tsvQuotesOnlyWhatNeedsIt()
{
    QFETCH(QByteArray, string);
    QFETCH(QByteArray, cell);
    QCOMPARE(QByteArray::fromStdString(tsvCell(string.toStdString())), cell);
    ResultsTable table;
    table.stringHeading = "string";
    table.columns = {"f"};
    table.rows = {{string.toStdString(), {7}}};
    QCOMPARE(formatResults(table, TableFormat::Tsv), "string\tf\n" + cell + "\t7\n");
}

void TestResultsTable::jsonHoldsEveryValue()
{
    QJsonParseError error;
    const QJsonObject plain = QJsonDocument::fromJson(formatResults(twoByTwo(), TableFormat::Json), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(plain.value("files").toArray(), (QJsonArray{"a.txt", "b\tc.txt"}));
    const QJsonObject second = plain.value("strings").toArray().at(1).toObject();
    QCOMPARE(second.value("string").toString(), QStringLiteral("x,\"y\n"));
    QCOMPARE(second.value("shown").toString(), QStringLiteral("\"x,\\\"y\\n\""));
    // QJsonValue() is null, so the missing count keeps its place in the array. The outer
    // parentheses stop the macro from splitting its arguments at the commas in braces.
    QCOMPARE(second.value("counts").toArray(), (QJsonArray{12345, QJsonValue()}));
    QVERIFY(!second.contains("slot"));
    QVERIFY(!plain.contains("total"));

    const QJsonObject window = QJsonDocument::fromJson(formatResults(slotsWithTotal(), TableFormat::Json)).object();
    // Slots are numbered from 1 by position: the row at index 2 is slot 3.
    QCOMPARE(window.value("strings").toArray().at(2).toObject().value("slot").toInt(), 3);
    QCOMPARE(window.value("total").toObject().value("label").toString(), QStringLiteral("Total Characters"));
    QCOMPARE(window.value("total").toObject().value("counts").toArray(), (QJsonArray{17}));
}

QTEST_APPLESS_MAIN(TestResultsTable)
#include "tst_results_table.moc"
