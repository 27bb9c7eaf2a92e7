/*
 * Checks that countSlots gives the right count for a list of strings and reports the counts in
 * slot order, over a text in one piece and over one cut into runs. Two helpers named
 * countedInOrder collect what its callbacks report and fail the test at a break in the order; the
 * tests compare the result with fixed numbers, countOccurrences or naiveCount. Small and large
 * texts are both used, because the size decides whether the work is done slot by slot or on every
 * core.
 */
#include "core/count.h"
#include "core/count_many.h"
#include "core/slots.h"
#include "core/text_pieces.h"
#include "core/text_utf8.h"

#include "support/naive_count.h"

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
        // counts.size() is the next slot due, so a gap, a repeat or a swap is caught. qFail marks
        // the test failed but does not leave the lambda.
        if (k != counts.size())
            QTest::qFail("a slot reported out of order", __FILE__, __LINE__);
        counts.push_back(n);
    });
    return counts;
}

// The same over a text in runs, with the characters, which must come first.
std::vector<std::int64_t> countedInOrder(const TextPieces& text, const std::vector<std::string>& strings,
                                         std::uint64_t& characters)
{
    std::vector<std::int64_t> counts;
    bool told = false;
    countSlots(
        text, strings,
        [&](std::size_t k, std::int64_t n) {
            if (k != counts.size() || !told)
                QTest::qFail("a slot reported out of order", __FILE__, __LINE__);
            counts.push_back(n);
        },
        [&](std::uint64_t n) {
            // With the check of told above, this allows one report of the characters, before slot
            // 0; a second one fails too.
            if (told || !counts.empty())
                QTest::qFail("the characters reported after a slot", __FILE__, __LINE__);
            told = true;
            characters = n;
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
        // Matches may overlap: the three spaces after the first letter hold a pair at offsets 1
        // and 2, hence 2. The string " b" is found once after them and once after the no-break
        // space. The text has four single spaces, and still that slot reports 0.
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
        // Makes sure the row tests the side it names: with the rule's limit moved past 3 MiB, this
        // would fail rather than leave the parallel side untested.
        QCOMPARE(countsInParallel(text.size()), parallel);
        std::vector<std::string> strings(kSlotCount);
        strings[0] = "the";
        strings[1] = " ";
        strings[2] = "aa";
        // Found only across the join of two phrases, one ending in "mat; aaaa " and the next
        // beginning with "the".
        strings[5] = "mat; aaaa the";
        strings[27] = "at";
        const std::vector<std::int64_t> counts = countedInOrder(text, strings);
        QCOMPARE(counts.size(), std::size_t(kSlotCount));
        for (std::size_t k = 0; k < counts.size(); ++k)
            QCOMPARE(counts[k], countOccurrences(text, slotPattern(strings[k])));
        // Checked apart, since the loop takes its expected values through slotPattern. The next
        // line shows that the loop did not just compare zeros with zeros.
        QCOMPARE(counts[1], 0);
        QVERIFY(counts[2] > 0 && counts[27] > 0);
    }

    // A text in runs, small (slot by slot) or large (every core at once),
    // gives the counts of the whole text, each string and the characters,
    // wherever the borders fall.
    void countedOverRunsAsOverTheWhole_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("step"); // a border every `step` bytes
        for (const int size : {5000, 3 * 1024 * 1024}) {
            const char* scale = size < 1024 * 1024 ? "small" : "large";
            // For 5000 these are 1, 7 and 5, the last step being dropped as longer than the text.
            // The phrase used below has 34 bytes, which share no factor with 7, so borders 7 apart
            // reach each offset in it, those inside é and the dash included.
            for (const int step : {1, 7, size / 1000, 70'000}) {
                if (step < size)
                    QTest::addRow("%s, a run every %d bytes", scale, step) << size << step;
            }
        }
    }

    void countedOverRunsAsOverTheWhole()
    {
        QFETCH(int, size);
        QFETCH(int, step);
        std::string text;
        while (text.size() < std::size_t(size))
            text += "the caf\xc3\xa9 sat on the mat \xe2\x80\x94 aaaa ";
        std::vector<std::string_view> runs;
        // The runs are views into text, which must not change from here on; substr cuts the last
        // one short.
        for (std::size_t at = 0; at < text.size(); at += std::size_t(step))
            runs.push_back(std::string_view(text).substr(at, std::size_t(step)));
        std::vector<std::string> strings(kSlotCount);
        // These go into slots 0, 3, 6 and so on up to 21. "\xa9" is the second byte of é alone:
        // bytes are matched, not characters. Slot 15 gets the string that spans two phrases.
        const char* const given[] = {"the", " ", "aa", "\xc3\xa9 s", "\xa9", "mat \xe2\x80\x94 aaaa the", "a", "  "};
        for (std::size_t k = 0; k < std::size(given); ++k)
            strings[k * 3] = given[k];
        // Longer than the longest run (70,000) and than the small text. The text has no more than
        // four a's in a row, so it occurs nowhere.
        strings[27] = std::string(80'000, 'a');
        std::uint64_t characters = 0;
        const std::vector<std::int64_t> counts = countedInOrder(TextPieces(runs), strings, characters);
        QCOMPARE(counts.size(), std::size_t(kSlotCount));
        for (std::size_t k = 0; k < counts.size(); ++k)
            QCOMPARE(counts[k], naiveCount(text, slotPattern(strings[k])));
        QCOMPARE(characters, std::uint64_t(countCodePoints(text)));
        QVERIFY(counts[15] > 0);
    }
};

QTEST_APPLESS_MAIN(TestSlots)
#include "tst_slots.moc"
