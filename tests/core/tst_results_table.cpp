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

} // namespace

class TestResultsTable : public QObject {
    Q_OBJECT
private slots:
    void formats_data();
    void formats();
    void jsonHoldsEveryValue();
};

void TestResultsTable::formats_data()
{
    QTest::addColumn<int>("table");
    QTest::addColumn<int>("format");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("tsv") << 0 << int(TableFormat::Tsv)
                         << QByteArray("string\ta.txt\t\"b\\tc.txt\"\n"
                                       "\"ab\"\t3\t\n"
                                       "\"x,\\\"y\\n\"\t12345\t\n");
    QTest::newRow("text") << 0 << int(TableFormat::Text)
                          << QByteArray("string     a.txt  \"b\\tc.txt\"\n"
                                        "\"ab\"           3           -\n"
                                        "\"x,\\\"y\\n\"  12345           -\n");
    QTest::newRow("csv") << 0 << int(TableFormat::Csv)
                         << QByteArray("string,a.txt,b\tc.txt\n"
                                       "ab,3,\n"
                                       "\"x,\"\"y\n\",12345,\n");
    QTest::newRow("copy results") << 1 << int(TableFormat::Tsv)
                                  << QByteArray("Slot\tString\tHits\n"
                                                "1\t\"cat\"\t2\n"
                                                "2\t\"\"\t0\n"
                                                "3\t\"not counted\"\t\n"
                                                "Total Characters\t\t17\n");
    QTest::newRow("slots as text") << 1 << int(TableFormat::Text)
                                   << QByteArray("Slot              String         Hits\n"
                                                 "1                 \"cat\"             2\n"
                                                 "2                 \"\"                0\n"
                                                 "3                 \"not counted\"     -\n"
                                                 "Total Characters                   17\n");
    QTest::newRow("slots as csv") << 1 << int(TableFormat::Csv)
                                  << QByteArray("Slot,String,Hits\n1,cat,2\n2,,0\n3,not counted,\n"
                                                "Total Characters,,17\n");
}

void TestResultsTable::formats()
{
    QFETCH(int, table);
    QFETCH(int, format);
    QFETCH(QByteArray, expected);
    const QByteArray got = formatResults(table == 0 ? twoByTwo() : slotsWithTotal(), TableFormat(format));
    QCOMPARE(got, expected);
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
