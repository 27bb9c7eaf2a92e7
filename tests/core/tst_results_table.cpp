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
    table.stringHeading = "string";
    table.columns = {"a.txt", "b\tc.txt"};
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
    table.total = ResultsTable::Row{"Total Characters", {17}};
    return table;
}

// Each table in each format, as a person reads it or a program parses it.
struct Case {
    const char* name;
    ResultsTable (*table)();
    TableFormat format;
    const char* expected;
};

const Case kCases[] = {
    {"tsv", twoByTwo, TableFormat::Tsv, "string\ta.txt\t\"b\\tc.txt\"\n\"ab\"\t3\t\n\"x,\\\"y\\n\"\t12345\t\n"},
    {"text", twoByTwo, TableFormat::Text,
     "string     a.txt  \"b\\tc.txt\"\n"
     "\"ab\"           3           -\n"
     "\"x,\\\"y\\n\"  12345           -\n"},
    {"csv", twoByTwo, TableFormat::Csv, "string,a.txt,b\tc.txt\nab,3,\n\"x,\"\"y\n\",12345,\n"},
    {"copy results", slotsWithTotal, TableFormat::Tsv, "Slot\tString\tHits\n1\t\"cat\"\t2\n2\t\"\"\t0\n3\t\"not counted\"\t\nTotal Characters\t\t17\n"},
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

    void jsonHoldsEveryValue();
};

void TestResultsTable::jsonHoldsEveryValue()
{
    QJsonParseError error;
    const QJsonObject plain = QJsonDocument::fromJson(formatResults(twoByTwo(), TableFormat::Json), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(plain.value("files").toArray(), (QJsonArray{"a.txt", "b\tc.txt"}));
    const QJsonObject second = plain.value("strings").toArray().at(1).toObject();
    QCOMPARE(second.value("string").toString(), QStringLiteral("x,\"y\n"));
    QCOMPARE(second.value("shown").toString(), QStringLiteral("\"x,\\\"y\\n\""));
    QCOMPARE(second.value("counts").toArray(), (QJsonArray{12345, QJsonValue()}));
    QVERIFY(!second.contains("slot"));
    QVERIFY(!plain.contains("total"));

    const QJsonObject window = QJsonDocument::fromJson(formatResults(slotsWithTotal(), TableFormat::Json)).object();
    QCOMPARE(window.value("strings").toArray().at(2).toObject().value("slot").toInt(), 3);
    QCOMPARE(window.value("total").toObject().value("label").toString(), QStringLiteral("Total Characters"));
    QCOMPARE(window.value("total").toObject().value("counts").toArray(), (QJsonArray{17}));
}

QTEST_APPLESS_MAIN(TestResultsTable)
#include "tst_results_table.moc"
