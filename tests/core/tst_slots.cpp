#include "core/count.h"
#include "core/count_many.h"
#include "core/slots.h"

#include <QtTest>

#include <string>
#include <vector>

using namespace orelode;

namespace {

// The counts countSlots reports, checking that they come in slot order.
std::vector<std::int64_t> countedInOrder(std::string_view text, const std::vector<std::string>& strings)
{
    std::vector<std::int64_t> counts;
    countSlots(text, strings, [&](std::size_t k, std::int64_t n) {
        if (k != counts.size())
            QTest::qFail("a slot reported out of order", __FILE__, __LINE__);
        counts.push_back(n);
    });
    return counts;
}

} // namespace

class TestSlots : public QObject {
    Q_OBJECT
private slots:
    // In a text with spaces everywhere, only a string of exactly one space is
    // kept from being counted.
    void oneSpaceCountsNothing_data()
    {
        QTest::addColumn<QByteArray>("slot");
        QTest::addColumn<qint64>("count");
        const struct {
            const char* name;
            const char* slot;
            qint64 count;
        } rows[] = {
            {"empty", "", 0},       {"one space", " ", 0}, {"two spaces", "  ", 2},
            {"space, letter", " b", 2}, {"tab", "\t", 1},     {"no-break space", "\xC2\xA0", 1},
        };
        for (const auto& row : rows)
            QTest::newRow(row.name) << QByteArray(row.slot) << row.count;
    }

    void oneSpaceCountsNothing()
    {
        QFETCH(QByteArray, slot);
        QFETCH(qint64, count);
        QCOMPARE(countedInOrder("a   b\tc\xC2\xA0 b", {slot.toStdString()}), std::vector<std::int64_t>{count});
    }

    // Slot by slot below the parallel rule, every core at once above it: the
    // same counts, in slot order, either way.
    void countsInSlotOrderOnEitherSideOfTheParallelRule_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("parallel");
        QTest::newRow("small") << 4096 << false;
        QTest::newRow("large") << 3 * 1024 * 1024 << true;
    }

    void countsInSlotOrderOnEitherSideOfTheParallelRule()
    {
        QFETCH(int, size);
        QFETCH(bool, parallel);
        std::string text;
        while (text.size() < std::size_t(size))
            text += "the cat sat on the mat; aaaa ";
        QCOMPARE(countsInParallel(text.size()), parallel);
        std::vector<std::string> strings(kSlotCount);
        strings[0] = "the";
        strings[1] = " ";
        strings[2] = "aa";
        strings[5] = "mat; aaaa the";
        strings[27] = "at";
        const std::vector<std::int64_t> counts = countedInOrder(text, strings);
        QCOMPARE(counts.size(), std::size_t(kSlotCount));
        for (std::size_t k = 0; k < counts.size(); ++k)
            QCOMPARE(counts[k], countOccurrences(text, slotPattern(strings[k])));
        QCOMPARE(counts[1], 0);
        QVERIFY(counts[2] > 0 && counts[27] > 0);
    }
};

QTEST_APPLESS_MAIN(TestSlots)
#include "tst_slots.moc"
