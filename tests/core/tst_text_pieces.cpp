/*
 * Checks that text held as several separate runs reads and searches exactly like the same text in
 * one string. Tests cut a string with cutAt, or take the runs of an edited document, and hand both
 * forms to compareWithWhole, which uses a naive search of the whole string as its reference. The
 * cuts are fixed, random, or after every byte. The runs from cutAt are views, so the string they
 * were cut from has to outlive them.
 */
#include "core/count.h"
#include "core/occurrences.h"
#include "core/text_document.h"
#include "core/text_pieces.h"
#include "core/text_utf8.h"

#include "support/small_alphabet.h"
#include "support/naive_count.h"

#include <QtTest>

#include <random>
#include <string>
#include <vector>

using namespace orelode;

namespace {

using Offsets = std::vector<std::uint64_t>;

// The text cut at the given offsets (in order, each inside the text).
TextPieces cutAt(const std::string& text, const std::vector<std::size_t>& cuts)
{
    // A list of n cuts gives n + 1 runs: "abcdefghij" cut at 2, 3 and 7 gives ab, c, defg and hij.
    // Two equal cuts, or one at either end, give an empty run.
    std::vector<std::string_view> runs;
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        runs.push_back(std::string_view(text).substr(from, cut - from));
        from = cut;
    }
    runs.push_back(std::string_view(text).substr(from));
    return TextPieces(runs);
}

std::vector<std::size_t> randomCuts(std::mt19937& rng, std::size_t size, std::size_t count)
{
    std::vector<std::size_t> cuts;
    // The remainder is taken by size + 1, so a cut can fall at the very end, and values may
    // repeat; empty runs are thus part of the test. An empty text gets no cuts.
    for (std::size_t i = 0; i < count && size > 0; ++i)
        cuts.push_back(rng() % (size + 1));
    // cutAt subtracts the previous cut from the next, and unsigned sizes would wrap around if they
    // were out of order.
    std::sort(cuts.begin(), cuts.end());
    return cuts;
}

std::vector<std::size_t> everyByte(std::size_t size)
{
    std::vector<std::size_t> cuts;
    // Starts at 1, so no run is empty; a text of one byte or none is not cut.
    for (std::size_t i = 1; i < size; ++i)
        cuts.push_back(i);
    return cuts;
}

// Every reading of a text in runs against the same reading of the whole.
void compareWithWhole(const std::string& text, const TextPieces& runs, const std::string& pattern)
{
    // A failed QCOMPARE returns from this helper only, not from the test, so callers that go on
    // have to ask currentTestFailed.
    QCOMPARE(runs.size(), text.size());
    const Offsets expected = naiveOffsets(text, pattern);
    QCOMPARE(countOccurrences(runs, pattern), std::int64_t(expected.size()));
    QCOMPARE(occurrenceOffsets(runs, pattern), expected);
    QCOMPARE(countCodePoints(runs), countCodePoints(text));
    // Index of the first expected offset at or after from. It only moves forward, as both grow:
    // for "abc" in "abcabc" the offsets are 0 and 3, so starts 1 to 3 expect 3 and starts from 4
    // on expect nothing.
    std::size_t next = 0;
    for (std::uint64_t from = 0; from <= text.size(); ++from) {
        while (next < expected.size() && expected[next] < from)
            ++next;
        const std::optional<std::uint64_t> found = nextOccurrence(runs, pattern, from);
        if (next < expected.size())
            QCOMPARE(found, std::optional<std::uint64_t>(expected[next]));
        else
            QVERIFY(!found);
    }
    std::string scratch;
    for (const std::uint64_t at : expected) {
        const OccurrenceContext whole = occurrenceContext(text, at, pattern.size(), 3);
        const OccurrenceContext cut = occurrenceContext(runs, at, pattern.size(), 3, scratch);
        QCOMPARE(cut.before, whole.before);
        QCOMPARE(cut.after, whole.after);
    }
}

} // namespace

class TestTextPieces : public QObject {
    Q_OBJECT
private slots:
    void layouts_data();
    void layouts();
    void randomLayouts();
    void batchesStayWhole();
    void readAcrossRuns();
    void documentPieces();
};

void TestTextPieces::layouts_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<QList<int>>("cuts");
    // Borders inside an occurrence, at its ends, inside a UTF-8 sequence, and
    // runs shorter than the pattern, so that one occurrence spans several.
    QTest::newRow("border inside") << QByteArray("xxabcxx") << QByteArray("abc") << QList<int>{3};
    // The cut at 3 is the end of the first occurrence and the start of the second, so neither may
    // be lost or counted twice.
    QTest::newRow("border at start and end") << QByteArray("abcabc") << QByteArray("abc") << QList<int>{3};
    // Occurrences may overlap, so there are four, at 0, 1, 2 and 3, in the runs aa, a and aaa.
    QTest::newRow("overlapping over a border") << QByteArray("aaaaaa") << QByteArray("aaa") << QList<int>{2, 3};
    QTest::newRow("one byte runs") << QByteArray("abababab") << QByteArray("abab") << QList<int>{1, 2, 3, 4, 5, 6, 7};
    // The runs are "..n", "ee" and "dle..", so the middle one lies wholly inside the occurrence.
    QTest::newRow("occurrence over three runs") << QByteArray("..needle..") << QByteArray("needle") << QList<int>{3, 5};
    // The search works on bytes: the pattern is the end of one character and the start of the
    // next. Both characters are also cut in two, and the count must still be four.
    QTest::newRow("inside a sequence") << QByteArray("a\xc3\xa9\xe2\x82\xac!") << QByteArray("\xa9\xe2") << QList<int>{2, 4};
    QTest::newRow("pattern longer than text") << QByteArray("ab") << QByteArray("abc") << QList<int>{1};
    QTest::newRow("one byte pattern") << QByteArray("abcabc") << QByteArray("c") << QList<int>{3};
    QTest::newRow("empty pattern") << QByteArray("abc") << QByteArray() << QList<int>{1};
    QTest::newRow("empty text") << QByteArray() << QByteArray("a") << QList<int>{};
}

void TestTextPieces::layouts()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, pattern);
    QFETCH(QList<int>, cuts);
    const std::string whole = text.toStdString();
    std::vector<std::size_t> at(cuts.begin(), cuts.end());
    compareWithWhole(whole, cutAt(whole, at), pattern.toStdString());
    // Stops at the first failure, so that the second layout does not add its own messages.
    if (QTest::currentTestFailed())
        return;
    compareWithWhole(whole, cutAt(whole, everyByte(whole.size())), pattern.toStdString());
}

void TestTextPieces::randomLayouts()
{
    // A new seed each run covers new cases over time; the warning below prints it so that a
    // failure can be repeated.
    const unsigned seed = std::random_device{}();
    std::mt19937 rng(seed);
    for (int round = 0; round < 300; ++round) {
        const SmallAlphabetCase c = smallAlphabetCase(rng, 200, 3000);
        // About a third of the rounds cut half as often as there are bytes, giving many tiny runs;
        // the others make 0 to 11 cuts.
        const std::size_t count = rng() % 3 == 0 ? c.text.size() / 2 : rng() % 12;
        const std::vector<std::size_t> cuts = randomCuts(rng, c.text.size(), count);
        compareWithWhole(c.text, cutAt(c.text, cuts), c.pattern);
        if (QTest::currentTestFailed()) {
            // All rounds draw from one generator, so repeating a round means starting from this
            // seed at round 0.
            qWarning("seed %u, round %d", seed, round);
            return;
        }
    }
}

void TestTextPieces::batchesStayWhole()
{
    // Offsets from many runs reach the caller in batches of the one size.
    std::string text(3 * kOccurrenceBatch + 17, 'a');
    // cutAt needs its cuts in order, so this list relies on kOccurrenceBatch being at least 1001.
    const TextPieces runs = cutAt(text, {1, 2, 1000, 1001, kOccurrenceBatch, 2 * kOccurrenceBatch + 5});
    std::vector<std::size_t> sizes;
    Offsets all;
    const std::int64_t handed = locateOccurrences(runs, "aa", [&](std::span<const std::uint64_t> found) {
        sizes.push_back(found.size());
        all.insert(all.end(), found.begin(), found.end());
        return true;
    });
    QCOMPARE(all, naiveOffsets(text, "aa"));
    QCOMPARE(handed, std::int64_t(all.size()));
    // The text has 3 * kOccurrenceBatch + 16 overlapping pairs: three full batches and a last one
    // of 16, which alone may be short.
    for (std::size_t i = 0; i + 1 < sizes.size(); ++i)
        QCOMPARE(sizes[i], kOccurrenceBatch);
    // Told to stop after the second batch, it stops.
    std::size_t calls = 0;
    // The callback returns true for the first batch and false for the second. The batch that
    // stopped the search still counts as handed over, hence two full batches.
    QCOMPARE(locateOccurrences(runs, "aa", [&](std::span<const std::uint64_t>) { return ++calls < 2; }),
             std::int64_t(2 * kOccurrenceBatch));
    QCOMPARE(calls, std::size_t(2));
}

void TestTextPieces::readAcrossRuns()
{
    const std::string text = "abcdefghij";
    const TextPieces runs = cutAt(text, {2, 3, 7});
    std::string scratch;
    // Both loops go one past the size, so reads that start or end beyond the text are covered and
    // have to be cut short, not fail.
    for (std::uint64_t at = 0; at <= text.size() + 1; ++at) {
        for (std::uint64_t length = 0; length <= text.size() + 1; ++length) {
            // substr shortens a length that is too long by itself but throws for a start beyond
            // the end, so only the start is limited.
            const std::string expected = text.substr(std::min<std::size_t>(at, text.size()), length);
            QCOMPARE(std::string(runs.read(at, length, scratch)), expected);
            QCOMPARE(runs.copy(at, length), expected);
        }
    }
    QCOMPARE(runs.pieceAt(0), std::size_t(0));
    // A cut belongs to the run that starts there. The runs start at 0, 2, 3 and 7, so offset 2 is
    // in run 1; offset 10, the size, gives 4, one past the last run.
    QCOMPARE(runs.pieceAt(2), std::size_t(1));
    QCOMPARE(runs.pieceAt(9), std::size_t(3));
    QCOMPARE(runs.pieceAt(10), std::size_t(4));
    // A view of the run itself where the bytes lie in one: nothing copied.
    QCOMPARE(runs.read(3, 4, scratch).data(), text.data() + 3);
}

void TestTextPieces::documentPieces()
{
    TextDocument document(shareBytes("one two three"));
    // The edits lead to "\n\none netwhree": two breaks in front, "ne" put before "two", then "o t"
    // removed. "ne" now occurs at 3, in the original text, and at 6, in the inserted one.
    document.insert(0, "\n\n");
    document.insert(6, "ne");
    document.erase(10, 3);
    const TextPieces runs = TextPieces::of(document);
    // Makes sure the edits really left the text in several runs; with a single one the comparison
    // below would prove little.
    QVERIFY(runs.pieces().size() > 2);
    QCOMPARE(runs.copy(0, runs.size()), document.text());
    compareWithWhole(document.text(), runs, "ne");
}

// These tests need no application object, so none is created.
QTEST_APPLESS_MAIN(TestTextPieces)
#include "tst_text_pieces.moc"
