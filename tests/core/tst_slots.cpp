#include "core/count.h"
#include "core/count_many.h"
#include "core/slots.h"

#include <QtTest>

#include <string>
#include <vector>

using namespace orelode;

class TestSlots : public QObject {
    Q_OBJECT
private slots:
    void oneSpaceCountsNothing_data();
    void oneSpaceCountsNothing();
    void countsInSlotOrderOnEitherSideOfTheParallelRule_data();
    void countsInSlotOrderOnEitherSideOfTheParallelRule();
};

void TestSlots::oneSpaceCountsNothing_data()
{
    QTest::addColumn<QByteArray>("slot");
    QTest::addColumn<qint64>("count");
    // In a text with spaces everywhere: only a string of exactly one space is
    // kept from being counted.
    QTest::newRow("empty") << QByteArray("") << qint64(0);
    QTest::newRow("one space") << QByteArray(" ") << qint64(0);
    QTest::newRow("two spaces") << QByteArray("  ") << qint64(2);
    QTest::newRow("space then letter") << QByteArray(" b") << qint64(2);
    QTest::newRow("tab") << QByteArray("\t") << qint64(1);
    QTest::newRow("no-break space") << QByteArray("\xC2\xA0") << qint64(1);
}

void TestSlots::oneSpaceCountsNothing()
{
    QFETCH(QByteArray, slot);
    QFETCH(qint64, count);
    const std::string text = "a   b\tc\xC2\xA0 b";
    std::vector<std::int64_t> got;
    countSlots(text, {slot.toStdString()}, [&](std::size_t k, std::int64_t n) {
        QCOMPARE(k, got.size());
        got.push_back(n);
    });
    QCOMPARE(got, std::vector<std::int64_t>{count});
}

void TestSlots::countsInSlotOrderOnEitherSideOfTheParallelRule_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::newRow("small, slot by slot") << qsizetype(4096);
    QTest::newRow("large, every core at once") << qsizetype(3 * 1024 * 1024);
}

void TestSlots::countsInSlotOrderOnEitherSideOfTheParallelRule()
{
    QFETCH(qsizetype, size);
    std::string text;
    while (text.size() < std::size_t(size))
        text += "the cat sat on the mat; aaaa ";
    std::vector<std::string> strings(kSlotCount);
    strings[0] = "the";
    strings[1] = " ";
    strings[2] = "aa";
    strings[5] = "mat; aaaa the";
    strings[27] = "at";
    std::vector<std::size_t> order;
    std::vector<std::int64_t> counts;
    countSlots(text, strings, [&](std::size_t k, std::int64_t n) {
        order.push_back(k);
        counts.push_back(n);
    });
    QCOMPARE(countsInParallel(text.size()), size > 2 * 1024 * 1024);
    QCOMPARE(order.size(), std::size_t(kSlotCount));
    for (std::size_t k = 0; k < order.size(); ++k) {
        QCOMPARE(order[k], k);
        QCOMPARE(counts[k], countOccurrences(text, slotPattern(strings[k])));
    }
    QCOMPARE(counts[1], 0);
    QVERIFY(counts[2] > 0 && counts[27] > 0);
}

QTEST_APPLESS_MAIN(TestSlots)
#include "tst_slots.moc"
