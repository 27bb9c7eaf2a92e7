#include "core/count.h"
#include "core/count_kernels.h"

#include "support/small_alphabet.h"

#include <QtTest>

#include <random>
#include <string>

using namespace orelode;

namespace {

// The definition itself: search from each byte in turn.
std::int64_t reference(const std::string& text, const std::string& pattern)
{
    if (pattern.empty())
        return 0;
    std::int64_t count = 0;
    for (std::size_t pos = text.find(pattern); pos != std::string::npos; pos = text.find(pattern, pos + 1))
        ++count;
    return count;
}

QByteArray bytes(const std::string& s)
{
    return QByteArray::fromStdString(s);
}

std::string rep(std::string_view s, std::size_t times)
{
    std::string r;
    r.reserve(s.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        r += s;
    return r;
}

std::int64_t run(const count_detail::KernelInfo& k, const std::string& text, const std::string& pattern)
{
    return k.count(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                   reinterpret_cast<const std::uint8_t*>(pattern.data()), pattern.size());
}

// Checks countOccurrences and, where their precondition 1 <= m <= n holds,
// every kernel this processor runs. Returns the first disagreement.
QString disagreement(const std::string& text, const std::string& pattern, std::int64_t expected)
{
    auto describe = [&](const char* who, std::int64_t got) {
        return QStringLiteral("%1 counted %2, expected %3, for pattern of %4 bytes in text of %5 bytes")
            .arg(QLatin1String(who)).arg(got).arg(expected).arg(pattern.size()).arg(text.size());
    };
    if (const auto got = countOccurrences(text, pattern); got != expected)
        return describe("countOccurrences", got);
    if (pattern.empty() || pattern.size() > text.size())
        return {};
    for (const auto& k : count_detail::supportedKernels()) {
        if (const auto got = run(k, text, pattern); got != expected)
            return describe(k.name, got);
    }
    return {};
}

} // namespace

class TestCount : public QObject {
    Q_OBJECT
private slots:
    void table_data();
    void table();
    void randomSmallAlphabets();
    void repetitiveInputsSwitchToLinearSearch();
    void everyBlockBoundary();
    void periodicTextsAndPatterns();
    void multiScanFindsWhatThePortableScanFinds();
};

void TestCount::table_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("overlap aa in aaaa") << QByteArray("aaaa") << QByteArray("aa") << qint64(3);
    QTest::newRow("overlap aba") << QByteArray("abababa") << QByteArray("aba") << qint64(3);
    QTest::newRow("abc twice") << QByteArray("abcabc") << QByteArray("abc") << qint64(2);
    QTest::newRow("case: abc") << QByteArray("ABC abc") << QByteArray("abc") << qint64(1);
    QTest::newRow("case: ABC") << QByteArray("ABC abc") << QByteArray("ABC") << qint64(1);
    QTest::newRow("case: Abc") << QByteArray("ABC abc") << QByteArray("Abc") << qint64(0);
    QTest::newRow("one space is a string like any other") << QByteArray("a    b") << QByteArray(" ") << qint64(4);
    QTest::newRow("two spaces in four") << QByteArray("a    b") << QByteArray("  ") << qint64(3);
    QTest::newRow("leading blank is part of the string") << QByteArray("cat and cat") << QByteArray(" cat")
                                                       << qint64(1);
    QTest::newRow("longer than the text") << QByteArray("abc") << QByteArray("abcd") << qint64(0);
    QTest::newRow("equal to the text") << QByteArray("abcd") << QByteArray("abcd") << qint64(1);
    QTest::newRow("empty pattern") << QByteArray("abc") << QByteArray() << qint64(0);
    QTest::newRow("empty text") << QByteArray() << QByteArray("a") << qint64(0);
    QTest::newRow("both empty") << QByteArray() << QByteArray() << qint64(0);
    QTest::newRow("multi-byte character") << QByteArray("caf\xc3\xa9 \xc3\xa9t\xc3\xa9") << QByteArray("\xc3\xa9")
                                          << qint64(3);
    QTest::newRow("bytes, not characters") << QByteArray("\xc3\xa9\xc3\xa8") << QByteArray("\xc3") << qint64(2);
    QTest::newRow("NUL bytes") << QByteArray("a\0a\0\0", 5) << QByteArray("\0", 1) << qint64(3);
    QTest::newRow("high bytes overlap") << QByteArray("\xff\xff\xff") << QByteArray("\xff\xff") << qint64(2);
    QTest::newRow("only at the very end") << bytes(rep("x", 100) + "needle") << QByteArray("needle")
                                          << qint64(1);
    QTest::newRow("only at the very start") << bytes("needle" + rep("x", 100)) << QByteArray("needle")
                                            << qint64(1);
    QTest::newRow("thousands") << bytes(rep("ab ", 1500)) << QByteArray("ab") << qint64(1500);
    // Restarting a search one byte after each hit is quadratic on these; a
    // linear count finishes them at once.
    QTest::newRow("1M a, a x10000") << bytes(rep("a", 1'000'000)) << bytes(rep("a", 10'000))
                                    << qint64(990'001);
    QTest::newRow("ab x500000, ab x5000") << bytes(rep("ab", 500'000)) << bytes(rep("ab", 5'000))
                                          << qint64(495'001);
    QTest::newRow("1M a, a x500 b a x499") << bytes(rep("a", 1'000'000))
                                           << bytes(rep("a", 500) + "b" + rep("a", 499)) << qint64(0);
}

void TestCount::table()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, pattern);
    QFETCH(qint64, expected);
    const QString failure = disagreement(text.toStdString(), pattern.toStdString(), expected);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestCount::randomSmallAlphabets()
{
    // Small alphabets make candidates, overlaps and near-misses common, so
    // the filter, the verification and the last partial block all get work.
    std::mt19937 rng(20261213);
    for (int i = 0; i < 4000; ++i) {
        const auto [text, pattern] = smallAlphabetCase(rng, 200, 3000);
        const QString failure = disagreement(text, pattern, reference(text, pattern));
        QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("case %1: %2").arg(i).arg(failure)));
    }
}

void TestCount::repetitiveInputsSwitchToLinearSearch()
{
    // Long runs of one byte make every position a candidate whose check
    // compares many bytes; the count then goes on with KMP part-way through
    // the text. Counts before and after the switch must add up exactly.
    std::mt19937 rng(7);
    for (int i = 0; i < 200; ++i) {
        std::string text = rep("a", 2000 + rng() % 4000);
        for (int b = rng() % 4; b > 0; --b)
            text[rng() % text.size()] = 'b';
        const std::size_t k = 20 + rng() % 200;
        std::string pattern = rep("a", k);
        if (rng() % 2)
            pattern[rng() % k] = 'b';
        const QString failure = disagreement(text, pattern, reference(text, pattern));
        QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("case %1: %2").arg(i).arg(failure)));
    }
}

void TestCount::everyBlockBoundary()
{
    // An occurrence at every offset of texts whose lengths straddle the block
    // widths (8, 16, 32 bytes): the last, partly masked block must neither
    // miss nor double-count a position.
    for (std::size_t n = 1; n <= 100; ++n) {
        for (const std::string pattern : {"x", "xy", "xyz", "xyzzy"}) {
            for (std::size_t at = 0; at + pattern.size() <= n; ++at) {
                std::string text(n, '.');
                text.replace(at, pattern.size(), pattern);
                const QString failure = disagreement(text, pattern, 1);
                QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("n=%1 at=%2: %3").arg(n).arg(at).arg(failure)));
            }
        }
    }
}

void TestCount::periodicTextsAndPatterns()
{
    // A pattern that repeats a short period, in a text made of stretches of
    // that period, each cut off at a random phase or by a stray byte: the
    // linear search counts a stretch's occurrences at once and must start
    // again exactly where the next one may begin. Checked through Knuth-
    // Morris-Pratt from a random start and through every kernel (where
    // dense candidates hand the count over to the linear methods).
    std::mt19937 rng(42);
    for (int round = 0; round < 400; ++round) {
        std::string period;
        for (std::size_t i = 1 + rng() % 6; i > 0; --i)
            period += char('a' + rng() % 3);
        const std::size_t m = 2 + rng() % 120;
        std::string pattern;
        while (pattern.size() < m)
            pattern += period;
        pattern = pattern.substr(rng() % period.size(), m - 1) + char(rng() % 4 ? pattern[m - 1] : 'a' + rng() % 3);
        std::string text;
        while (text.size() < 3000) {
            const std::size_t at = rng() % period.size();
            std::string stretch;
            for (std::size_t r = rng() % 400; r > 0; --r)
                stretch += period;
            text += stretch.substr(std::min(at, stretch.size()));
            if (rng() % 2)
                text += char('a' + rng() % 4);
        }
        const std::size_t from = rng() % 100;
        const std::int64_t fromThere = reference(text.substr(from), pattern);
        QCOMPARE(count_detail::countKmpFrom(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                                            reinterpret_cast<const std::uint8_t*>(pattern.data()), pattern.size(),
                                            from),
                 fromThere);
        const QString failure = disagreement(text, pattern, reference(text, pattern));
        QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("round %1: %2").arg(round).arg(failure)));
    }
}

void TestCount::multiScanFindsWhatThePortableScanFinds()
{
    // The SIMD scan of the multi-pattern filter against the one that looks
    // at one position at a time: same positions, same buckets, whatever the
    // range, and however often it must stop because its output is full.
    if (count_detail::supportedMultiScans().empty())
        QSKIP("no SIMD scan for several patterns on this processor");
    using count_detail::Candidate;
    constexpr std::size_t N = count_detail::MultiFilter::kBytes;
    std::mt19937 rng(1612);
    auto all = [](count_detail::MultiScan scan, const count_detail::MultiFilter& f, const std::string& text,
                  std::size_t from, std::size_t to, std::size_t room) {
        std::vector<std::pair<std::size_t, std::uint32_t>> found;
        std::vector<Candidate> out(room);
        while (from < to) {
            std::size_t next = from;
            const std::size_t k =
                scan(f, reinterpret_cast<const std::uint8_t*>(text.data()), from, to, out.data(), room, next);
            for (std::size_t i = 0; i < k; ++i)
                found.emplace_back(out[i].pos, out[i].buckets);
            if (next <= from && k == 0)
                break; // no progress: reported by the comparison below
            from = next;
        }
        return found;
    };
    for (int round = 0; round < 300; ++round) {
        const std::size_t letters = 1 + rng() % 40;
        std::string text(rng() % 700, '\0');
        for (char& c : text)
            c = char(rng() % 2 ? 'a' + rng() % letters : rng() % 256);
        count_detail::MultiFilter f{};
        for (std::size_t j = 0; j < N; ++j) {
            for (int x = 0; x < 16; ++x) {
                f.lo[j][x] = std::uint8_t(rng() % 3 ? rng() : 0xff);
                f.hi[j][x] = std::uint8_t(rng() % 3 ? rng() : 0xff);
            }
        }
        if (text.size() < N)
            continue;
        const std::size_t end = text.size() - N + 1;
        const std::size_t from = rng() % (end + 1);
        const std::size_t to = from + rng() % (end - from + 1);
        const std::size_t room = rng() % 2 ? 64 : 4096;
        const auto expected = all(count_detail::multiScanPortable, f, text, from, to, room);
        for (const auto& scan : count_detail::supportedMultiScans())
            QVERIFY2(all(scan.scan, f, text, from, to, room) == expected, scan.name);
    }
}

QTEST_APPLESS_MAIN(TestCount)
#include "tst_count.moc"
