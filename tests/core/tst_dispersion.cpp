#include "core/dispersion.h"
#include "core/text_utf8.h"

#include "support/text_layouts.h"

#include <QtTest>

#include <random>

using namespace orelode;

namespace {

// The counts by brute force: every position of the text compared with every
// pattern, and each occurrence put in the bin whose bytes hold its start.
std::vector<std::vector<std::int64_t>> naiveCounts(std::string_view text, const std::vector<std::string>& patterns,
                                                   const std::vector<std::uint64_t>& starts)
{
    std::vector<std::vector<std::int64_t>> counts(patterns.size(), std::vector<std::int64_t>(starts.size() - 1, 0));
    for (std::size_t p = 0; p < patterns.size(); ++p) {
        const std::string& pattern = patterns[p];
        if (pattern.empty())
            continue;
        for (std::size_t at = 0; at + pattern.size() <= text.size(); ++at) {
            if (text.compare(at, pattern.size(), pattern) != 0)
                continue;
            // The last bin that starts at or before it.
            const auto k = std::upper_bound(starts.begin(), starts.end(), at) - starts.begin() - 1;
            ++counts[p][std::size_t(k)];
        }
    }
    return counts;
}

// Checks everything a Dispersion promises against `text`; `where` names the
// case in a failure.
void checkAgainstText(const Dispersion& d, std::string_view text, const std::vector<std::string>& patterns,
                      const QByteArray& where)
{
    QVERIFY2(d.bins() >= 1, where);
    QCOMPARE(d.textSize, std::uint64_t(text.size()));
    QCOMPARE(d.starts.front(), std::uint64_t(0));
    QCOMPARE(d.starts.back(), std::uint64_t(text.size()));
    QVERIFY2(std::is_sorted(d.starts.begin(), d.starts.end()), where);
    QCOMPARE(d.characters.size(), d.starts.size());
    for (std::size_t k = 0; k < d.starts.size(); k += 1 + d.starts.size() / 100)
        QVERIFY2(d.characters[k] == countCodePoints(text.substr(0, std::size_t(d.starts[k]))), where);
    QVERIFY2(d.characters.back() == countCodePoints(text), where);
    QVERIFY2(d.counts == naiveCounts(text, patterns, d.starts), where);
    for (std::uint64_t at = 0; at < text.size(); at += 1 + at / 7) {
        const int k = d.binOf(at);
        QVERIFY2(d.binStart(k) <= at && at < d.binEnd(k), where);
    }
}

// A seed for the random layouts of a run of the test, printed when a case
// fails.
unsigned layoutSeed()
{
    static const unsigned seed = std::random_device{}();
    return seed;
}

// Every layout with every number of threads.
std::vector<std::pair<const TextLayout*, unsigned>> layoutsAndThreads(const std::vector<TextLayout>& layouts,
                                                                      std::initializer_list<unsigned> threads)
{
    std::vector<std::pair<const TextLayout*, unsigned>> all;
    for (const TextLayout& layout : layouts)
        for (const unsigned t : threads)
            all.push_back({&layout, t});
    return all;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<std::string>)

class TestDispersion : public QObject {
    Q_OBJECT
private slots:
    void bins_data();
    void bins();
    void randomTextsAgreeWithANaiveScan_data();
    void randomTextsAgreeWithANaiveScan();
    void mergedBinsHoldTheSameOccurrences();
};

void TestDispersion::bins_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<std::vector<std::string>>("patterns");
    QTest::addColumn<int>("bins");
    QTest::addColumn<QList<QList<qint64>>>("counts");

    // Bins of 2 bytes: [0,2) [2,4) [4,6) [6,8).
    QTest::newRow("at the bins' edges") << QByteArray("abcdabcd") << std::vector<std::string>{"ab", "cd", "d"} << 4
                                        << QList<QList<qint64>>{{1, 0, 1, 0}, {0, 1, 0, 1}, {0, 1, 0, 1}};
    QTest::newRow("crossing into the next bin") << QByteArray("abcdabcd") << std::vector<std::string>{"bc", "dab"} << 4
                                                << QList<QList<qint64>>{{1, 0, 1, 0}, {0, 1, 0, 0}};
    QTest::newRow("overlapping") << QByteArray("aaaaa") << std::vector<std::string>{"aa", "aaa"} << 2
                                 << QList<QList<qint64>>{{3, 1}, {3, 0}}; // [0,3) [3,5)
    QTest::newRow("longer than a bin") << QByteArray("xxabcdefxx") << std::vector<std::string>{"abcdef", "fxx"} << 5
                                       << QList<QList<qint64>>{{0, 1, 0, 0, 0}, {0, 0, 0, 1, 0}};
    // Bins over 2 bytes: [0,1) [1,1) [1,2) [2,2) [2,2).
    QTest::newRow("more bins than bytes") << QByteArray("ab") << std::vector<std::string>{"a", "b", "ab"} << 5
                                          << QList<QList<qint64>>{{1, 0, 0, 0, 0}, {0, 0, 1, 0, 0}, {1, 0, 0, 0, 0}};
    QTest::newRow("empty text") << QByteArray() << std::vector<std::string>{"a", ""} << 3
                                << QList<QList<qint64>>{{0, 0, 0}, {0, 0, 0}};
    QTest::newRow("empty and too long patterns") << QByteArray("abc") << std::vector<std::string>{"", "abcd", "abc"} << 1
                                                 << QList<QList<qint64>>{{0}, {0}, {1}};
    QTest::newRow("no bins is one bin") << QByteArray("abab") << std::vector<std::string>{"ab"} << 0
                                        << QList<QList<qint64>>{{2}};

    // Bins of 256 bytes and more are counted a bin at a time: an occurrence
    // crossing into the next bin is counted once, where it starts, and one
    // starting right at a bin's start is that bin's.
    QByteArray large(16384, 'x');
    large.replace(4095, 3, "abc"); // crosses from bin 0 into bin 1
    large.replace(8192, 2, "ab");  // the first bytes of bin 2
    large.replace(16382, 2, "ab"); // the last bytes of the text
    QTest::newRow("large bins") << large << std::vector<std::string>{"ab", "abc", "bc", "xxa", "xab", "x"} << 4
                                << QList<QList<qint64>>{{1, 0, 1, 1},
                                                        {1, 0, 0, 0},
                                                        {0, 1, 0, 0},
                                                        {1, 1, 0, 1},
                                                        {1, 1, 0, 1},
                                                        {4095, 4094, 4094, 4094}};
}

void TestDispersion::bins()
{
    QFETCH(QByteArray, text);
    QFETCH(std::vector<std::string>, patterns);
    QFETCH(int, bins);
    QFETCH(QList<QList<qint64>>, counts);
    // The same counts wherever the text's runs end: the borders are put
    // where each pattern occurs in turn.
    const std::string_view bytes(text.constData(), std::size_t(text.size()));
    std::vector<TextLayout> layouts;
    for (const std::string& pattern : patterns) {
        for (TextLayout& layout : textLayouts(bytes, pattern, layoutSeed(), 8, bytes.size() < 100))
            layouts.push_back({QByteArray::fromStdString(pattern) + ", " + layout.name, std::move(layout.text)});
    }
    for (const auto& [layout, threads] : layoutsAndThreads(layouts, {1u, 2u})) {
        const LayoutNamedOnFailure named(layout->name);
        const Dispersion d = binOccurrences(layout->text, patterns, bins, threads);
        QCOMPARE(d.bins(), std::max(bins, 1));
        QCOMPARE(qsizetype(d.counts.size()), counts.size());
        for (qsizetype p = 0; p < counts.size(); ++p)
            QCOMPARE(QList<qint64>(d.counts[std::size_t(p)].begin(), d.counts[std::size_t(p)].end()), counts[p]);
        for (int k = 0; k <= d.bins(); ++k)
            QCOMPARE(d.starts[std::size_t(k)], (std::uint64_t(k) * std::uint64_t(text.size()) + std::uint64_t(d.bins()) - 1) /
                                                   std::uint64_t(d.bins()));
    }
}

void TestDispersion::randomTextsAgreeWithANaiveScan_data()
{
    // Up to 156 bins over a text of 40 KB are counted a bin at a time; more
    // are filled from the occurrences' offsets.
    QTest::addColumn<int>("bins");
    for (int bins : {1, 2, 3, 7, 9, 10, 11, 64, 997, 39'999, 80'000})
        QTest::addRow("%d bins", bins) << bins;
}

void TestDispersion::randomTextsAgreeWithANaiveScan()
{
    QFETCH(int, bins);
    // A small alphabet, with a character of two bytes, makes overlapping
    // occurrences and ones across every bin's edge; bins may start inside a
    // character.
    std::mt19937 rng(std::uint32_t(7 + bins));
    static const char* const pieces[] = {"a", "a", "b", "\xc3\xa9"};
    for (int round = 0; round < 3; ++round) {
        std::string text;
        while (text.size() < 40'000 + rng() % 1000)
            text += pieces[rng() % 4];
        std::vector<std::string> patterns = {"a", "aa", "aba", "aaaa", "", "b\xc3\xa9", "\xa9"};
        for (int i = 0; i < 5; ++i)
            patterns.push_back(text.substr(rng() % (text.size() - 40), 1 + rng() % 12));
        patterns.push_back(text.substr(20'000, 5'000)); // longer than some bins
        for (unsigned threads : {1u, 2u, 3u}) {
            const Dispersion d = binOccurrences(TextPieces(text), patterns, bins, threads);
            QCOMPARE(d.bins(), bins);
            checkAgainstText(d, text, patterns, QByteArray::number(round) + " " + QByteArray::number(threads));
        }
        // In runs, borders inside occurrences of the patterns in turn, and
        // inside bins and at their edges: the same counts.
        if (round > 0)
            continue;
        for (const std::string& pattern : {patterns[5], patterns.back()}) {
            for (const TextLayout& layout : textLayouts(text, pattern, layoutSeed(), 8, false, 300)) {
                const Dispersion d = binOccurrences(layout.text, patterns, bins, 2);
                checkAgainstText(d, text, patterns, QByteArray::number(round) + " " + layout.name);
                if (QTest::currentTestFailed())
                    return;
            }
        }
    }
}

void TestDispersion::mergedBinsHoldTheSameOccurrences()
{
    // Merging fine bins for a width: every occurrence stays, in the merged
    // bin that holds its start; the merged bins are about equal.
    std::mt19937 rng(3);
    std::string text;
    while (text.size() < 30'000)
        text += "ab\xc3\xa9"[rng() % 4];
    const std::vector<std::string> patterns = {"a", "ab", "bab", "", "\xc3\xa9"};
    const std::string_view view(text);
    for (int fineBins : {1, 3, 100, 4096, 30'000, 50'000}) {
        const Dispersion fine = binOccurrences(TextPieces(view), patterns, fineBins);
        for (int bins : {1, 2, 7, 640, 2048, 4000, 60'000}) {
            const Dispersion d = mergeBins(fine, bins);
            const QByteArray where = QByteArray::number(fineBins) + " into " + QByteArray::number(bins);
            QCOMPARE(d.bins(), bins);
            checkAgainstText(d, view, patterns, where);
            // A merged bin is off by at most one fine bin from its share.
            const double share = double(text.size()) / bins;
            const double slack = double(text.size()) / fineBins + 1;
            for (int i = 0; i < bins; i += 1 + bins / 50)
                QVERIFY2(std::abs(double(d.binStart(i)) - share * i) <= slack, where);
        }
    }
}

QTEST_APPLESS_MAIN(TestDispersion)
#include "tst_dispersion.moc"
