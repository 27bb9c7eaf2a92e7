/*
 * Checks the substring search against offsets known in advance: those of a naive search, or an
 * arithmetic progression where the naive search would be too slow. Each text and pattern goes
 * through the public locate function and through every kernel the processor supports, and both the
 * offsets and the way they are cut into batches are compared. The helpers return a description of
 * the first fault, or an empty string, so that the calling test can add which case failed. Further
 * tests cover stopping early, finding the next occurrence from a given place, and cutting out the
 * characters around an occurrence.
 */
#include "core/count.h"
#include "core/count_kernels.h"
#include "core/occurrences.h"

#include "support/small_alphabet.h"
#include "support/naive_count.h"

#include <QtTest>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace orelode;

namespace {

using Offsets = std::vector<std::uint64_t>;

// Repeats s, so rep("ab", 3) is "ababab"; zero times gives an empty string.
std::string rep(std::string_view s, std::size_t times)
{
    std::string r;
    r.reserve(s.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        r += s;
    return r;
}

QByteArray bytes(const std::string& s)
{
    return QByteArray::fromStdString(s);
}

// What a locate hands on: the batches' sizes, and their offsets in a row.
struct Located {
    // The count the search itself reports, kept apart from the offsets so that the two can be
    // checked against each other.
    std::int64_t returned = 0;
    std::vector<std::size_t> batches;
    Offsets offsets;
};

// Runs one search and records what it hands to the callback. A null kernel means the public
// locateOccurrences. With stopAfter 0 the search is never told to stop, because the number of
// batches is at least 1 by the time it is compared.
Located locate(const count_detail::KernelInfo* kernel, std::string_view text, std::string_view pattern,
               std::size_t stopAfter = 0)
{
    Located got;
    const auto batch = [&](std::span<const std::uint64_t> found) {
        got.batches.push_back(found.size());
        got.offsets.insert(got.offsets.end(), found.begin(), found.end());
        // True asks for more. With stopAfter 2 the first batch returns true and the second returns
        // false.
        return got.batches.size() != stopAfter;
    };
    got.returned = kernel ? count_detail::locateWithKernel(kernel->locate, text, pattern, batch)
                          : locateOccurrences(text, pattern, batch);
    return got;
}

QString describe(const Offsets& got, const Offsets& expected)
{
    // The form of mismatch with both ends stops at the shorter list, so either iterator may be at
    // its end. For {0, 2} against {0, 2, 4} the message names index 2, "none", expected 4.
    const auto [g, e] = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
    return QStringLiteral("%1 offsets, expected %2; first difference at index %3: %4, expected %5")
        .arg(got.size())
        .arg(expected.size())
        .arg(g - got.begin())
        .arg(g == got.end() ? QStringLiteral("none") : QString::number(*g))
        .arg(e == expected.end() ? QStringLiteral("none") : QString::number(*e));
}

// Checks locateOccurrences and every kernel this processor runs against
// `expected`, and the batches: all but the last exactly kOccurrenceBatch
// long, none empty. Returns the first fault found.
QString locateFault(std::string_view text, std::string_view pattern, const Offsets& expected)
{
    // The null entry stands for the public function, which so passes through the same checks as
    // the kernels.
    std::vector<const count_detail::KernelInfo*> kernels{nullptr};
    for (const auto& k : count_detail::supportedKernels())
        kernels.push_back(&k);
    for (const count_detail::KernelInfo* k : kernels) {
        const QString who = k ? QString::fromLatin1(k->name) : QStringLiteral("locateOccurrences");
        const Located got = locate(k, text, pattern);
        if (got.offsets != expected)
            return who + QStringLiteral(": ") + describe(got.offsets, expected);
        if (got.returned != std::int64_t(expected.size()))
            return who + QStringLiteral(" returned %1").arg(got.returned);
        for (std::size_t b = 0; b < got.batches.size(); ++b) {
            const std::size_t size = got.batches[b];
            // Only the last batch may be short, and it may not be empty. A search without
            // occurrences has no batches at all, so the loop does not run; a final call with
            // nothing in it would be a fault.
            if (size == 0 || size > kOccurrenceBatch || (b + 1 < got.batches.size() && size != kOccurrenceBatch))
                return who + QStringLiteral(": batch %1 of %2 holds %3").arg(b).arg(got.batches.size()).arg(size);
        }
    }
    return {};
}

// nextOccurrence from `from` against the first expected offset at or after it.
QString nextFault(std::string_view text, std::string_view pattern, const Offsets& expected, std::uint64_t from)
{
    const auto at = std::lower_bound(expected.begin(), expected.end(), from);
    const std::optional<std::uint64_t> want = at == expected.end() ? std::nullopt : std::optional(*at);
    const std::optional<std::uint64_t> got = nextOccurrence(text, pattern, from);
    if (got == want)
        return {};
    auto shown = [](std::optional<std::uint64_t> v) { return v ? QString::number(*v) : QStringLiteral("none"); };
    return QStringLiteral("nextOccurrence from %1: %2, expected %3").arg(from).arg(shown(got), shown(want));
}

} // namespace

class TestOccurrences : public QObject {
    Q_OBJECT
private slots:
    void table_data();
    void table();
    void stopsWhereTheBatchSaysSo_data();
    void stopsWhereTheBatchSaysSo();
    void randomSmallAlphabets();
    void everyBlockBoundary();
    void context_data();
    void context();
};

void TestOccurrences::table_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("pattern");
    // {first, step, count} where the offsets are known in closed form and a
    // search restarted after each hit would take too long; empty otherwise,
    // and the offsets are the definition's.
    QTest::addColumn<QList<qint64>>("progression");
    // Also used for rows in which nothing is found, since an empty progression cannot say "no
    // occurrences" by itself; the naive search then supplies the empty list.
    const QList<qint64> none;

    // Occurrences may overlap: "aa" starts at 0, 1 and 2, which a search that skips past each hit
    // would report as 0 and 2.
    QTest::newRow("overlap aa in aaaa") << QByteArray("aaaa") << QByteArray("aa") << QList<qint64>{0, 1, 3};
    QTest::newRow("overlap aba") << QByteArray("abababa") << QByteArray("aba") << QList<qint64>{0, 2, 3};
    QTest::newRow("case-sensitive") << QByteArray("ABC abc Abc") << QByteArray("abc") << QList<qint64>{4, 1, 1};
    QTest::newRow("longer than the text") << QByteArray("abc") << QByteArray("abcd") << none;
    QTest::newRow("equal to the text") << QByteArray("abcd") << QByteArray("abcd") << QList<qint64>{0, 1, 1};
    QTest::newRow("empty pattern") << QByteArray("abc") << QByteArray() << none;
    QTest::newRow("empty text") << QByteArray() << QByteArray("a") << none;
    QTest::newRow("multi-byte character") << QByteArray("caf\xc3\xa9 \xc3\xa9t\xc3\xa9") << QByteArray("\xc3\xa9")
                                          << none;
    // The pattern is only the first byte of two different characters and still matches, at 0 and
    // 2.
    QTest::newRow("bytes, not characters") << QByteArray("\xc3\xa9\xc3\xa8") << QByteArray("\xc3") << none;
    QTest::newRow("emoji among text") << bytes(rep("x \xf0\x9f\x99\x82 y", 300)) << QByteArray("\xf0\x9f\x99\x82")
                                      << none;
    // The explicit lengths are needed because a QByteArray made from a bare pointer ends at the
    // first NUL. The pattern is found at 1, 3 and 4.
    QTest::newRow("NUL bytes") << QByteArray("a\0a\0\0", 5) << QByteArray("\0", 1) << none;
    // The filler lengths sit on and around 64 and 128. No needle contains an x, so each text has
    // exactly one occurrence, at 0 or at n.
    for (const std::size_t n : {63, 64, 65, 127, 128, 129, 1000}) {
        for (const char* needle : {"n", "ne", "needle", "a longer needle of many bytes"}) {
            const std::string fill = rep("x", n);
            QTest::addRow("at the very start, %zu bytes, %s", n, needle)
                << bytes(needle + fill) << QByteArray(needle) << QList<qint64>{0, 1, 1};
            QTest::addRow("at the very end, %zu bytes, %s", n, needle)
                << bytes(fill + needle) << QByteArray(needle) << QList<qint64>{qint64(n), 1, 1};
        }
    }
    QTest::newRow("dense single byte") << bytes(rep("ab", 40'000)) << QByteArray("a") << QList<qint64>{0, 2, 40'000};
    QTest::newRow("every byte") << bytes(rep("a", 100'000)) << QByteArray("a") << QList<qint64>{0, 1, 100'000};
    QTest::newRow("prose-like") << bytes(rep("the cat sat on the mat; then the end. ", 2'000)) << QByteArray("the ")
                                << none;

    // Batches of exactly kOccurrenceBatch, and one more or one fewer: by the
    // exact filter, the filter with verification and Knuth-Morris-Pratt.
    const qint64 batch = kOccurrenceBatch;
    // These counts end one short of a batch, exactly on its edge, one past it, and on the edge of
    // a second batch.
    for (const qint64 k : {batch - 1, batch, batch + 1, 2 * batch}) {
        QTest::addRow("%lld single bytes", k) << bytes(rep("x.", std::size_t(k))) << QByteArray("x")
                                              << QList<qint64>{0, 2, k};
        QTest::addRow("%lld words", k) << bytes(rep("needles, ", std::size_t(k))) << QByteArray("needles")
                                       << QList<qint64>{0, 9, k};
        // A pattern of 40 in a run of k + 39 fits at (k + 39) - 40 + 1 = k places.
        QTest::addRow("%lld repeats", k) << bytes(rep("a", std::size_t(k) + 39)) << bytes(rep("a", 40))
                                         << QList<qint64>{0, 1, k};
    }

    // Periodic texts and patterns, where verifying every candidate would be
    // quadratic: the locate goes on with Knuth-Morris-Pratt.
    QTest::newRow("1M a, a x10000") << bytes(rep("a", 1'000'000)) << bytes(rep("a", 10'000))
                                    << QList<qint64>{0, 1, 990'001};
    QTest::newRow("1M a, a x2") << bytes(rep("a", 1'000'000)) << QByteArray("aa") << QList<qint64>{0, 1, 999'999};
    // The pattern is 10,000 bytes long and fits only at even offsets: (1,000,000 - 10,000) / 2 + 1
    // = 495,001.
    QTest::newRow("ab x500000, ab x5000") << bytes(rep("ab", 500'000)) << bytes(rep("ab", 5'000))
                                          << QList<qint64>{0, 2, 495'001};
    // The first "cab" starts at 2. The text has 900,000 bytes and the pattern 51, so the last
    // start is at most 899,949, and 299,982 steps of 3 fit in between, which makes 299,983
    // occurrences.
    QTest::newRow("abc x300000, cab x17") << bytes(rep("abc", 300'000)) << bytes(rep("cab", 17))
                                          << QList<qint64>{2, 3, 299'983};
    // Wherever the pattern fits, 500 bytes match before the b fails, so there are long partial
    // matches everywhere and no occurrence.
    QTest::newRow("1M a, a x500 b") << bytes(rep("a", 1'000'000)) << bytes(rep("a", 500) + "b") << none;
    QTest::newRow("1M a, a x500 b a x499") << bytes(rep("a", 1'000'000))
                                           << bytes(rep("a", 500) + "b" + rep("a", 499)) << none;
    // The pattern is one whole 1000-byte block of the text and its b can only meet a block's b, so
    // there is one occurrence per block.
    QTest::newRow("a x999 b, repeated; a x999 b") << bytes(rep(rep("a", 999) + "b", 1000))
                                                  << bytes(rep("a", 999) + "b") << QList<qint64>{0, 1000, 1000};
}

void TestOccurrences::table()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, pattern);
    QFETCH(QList<qint64>, progression);
    const std::string_view t(text.constData(), std::size_t(text.size()));
    const std::string_view p(pattern.constData(), std::size_t(pattern.size()));
    Offsets expected;
    if (progression.isEmpty()) {
        expected = naiveOffsets(t, p);
    } else {
        // {2, 3, 4} would give 2, 5, 8 and 11.
        for (qint64 k = 0; k < progression[2]; ++k)
            expected.push_back(std::uint64_t(progression[0] + k * progression[1]));
        // The product bounds the work of the naive search. A million bytes with a pattern of 2
        // give 2,000,000 and are checked; with a pattern of 10,000 they give 10,000,000,000 and
        // the closed form stands alone.
        if (text.size() * pattern.size() <= 20'000'000)
            QCOMPARE(expected, naiveOffsets(t, p)); // the closed form itself
    }

    const QString fault = locateFault(t, p, expected);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QCOMPARE(occurrenceOffsets(t, p), expected);
    QCOMPARE(countOccurrences(t, p), std::int64_t(expected.size()));

    // nextOccurrence from every offset of a short text, and from a spread of
    // places in a long one: at an occurrence, just after one, past the last.
    std::vector<std::uint64_t> froms;
    if (t.size() <= 300) {
        // Goes one past the size on purpose: starting at or behind the end has to give no
        // occurrence.
        for (std::uint64_t from = 0; from <= t.size() + 1; ++from)
            froms.push_back(from);
    } else {
        // Seeded from the sizes, so a row tries the same places on every run.
        std::mt19937_64 rng(std::uint64_t(t.size()) * 31 + p.size());
        for (int i = 0; i < 100; ++i) {
            froms.push_back(rng() % (t.size() + 1));
            if (!expected.empty()) {
                const std::uint64_t at = expected[rng() % expected.size()];
                // Starting at an occurrence must return that one, and starting one byte later must
                // return the following one, even if the two overlap.
                froms.insert(froms.end(), {at, at + 1});
            }
        }
        // The subtraction cannot wrap, as texts of 300 bytes or fewer took the other branch.
        froms.insert(froms.end(), {0, t.size() - 1, t.size(), t.size() + 5});
    }
    for (const std::uint64_t from : froms) {
        const QString next = nextFault(t, p, expected, from);
        QVERIFY2(next.isEmpty(), qPrintable(next));
    }
}

void TestOccurrences::stopsWhereTheBatchSaysSo_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("pattern");
    // More than three batches' worth, so a search that ignores the stop after one or two batches
    // would go on to deliver more.
    const std::size_t enough = 3 * kOccurrenceBatch + 100;
    QTest::newRow("exact filter") << bytes(rep("x.", enough)) << QByteArray("x");
    QTest::newRow("verified candidates") << bytes(rep("needles, ", enough)) << QByteArray("needles");
    // With 100 in the pattern, enough + 99 letters give exactly `enough` overlapping occurrences.
    QTest::newRow("Knuth-Morris-Pratt") << bytes(rep("a", enough + 99)) << bytes(rep("a", 100));
    QTest::newRow("short text") << QByteArray("aaaaaaaaaa") << QByteArray("a");
}

void TestOccurrences::stopsWhereTheBatchSaysSo()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, pattern);
    const std::string_view t(text.constData(), std::size_t(text.size()));
    const std::string_view p(pattern.constData(), std::size_t(pattern.size()));
    const Offsets all = naiveOffsets(t, p);
    for (const std::size_t stopAfter : {1, 2}) {
        std::vector<const count_detail::KernelInfo*> kernels{nullptr};
        for (const auto& k : count_detail::supportedKernels())
            kernels.push_back(&k);
        for (const count_detail::KernelInfo* k : kernels) {
            const Located got = locate(k, t, p, stopAfter);
            // No batch after the one that said stop; what came is the start of all.
            const std::size_t batches = std::min(stopAfter, (all.size() + kOccurrenceBatch - 1) / kOccurrenceBatch);
            QCOMPARE(got.batches.size(), batches);
            // After a stop the returned count covers what was delivered, including the batch whose
            // callback said stop, and not the total in the text.
            QCOMPARE(got.returned, std::int64_t(got.offsets.size()));
            QCOMPARE(got.offsets, Offsets(all.begin(), all.begin() + std::ptrdiff_t(got.offsets.size())));
        }
    }
}

void TestOccurrences::randomSmallAlphabets()
{
    // Small alphabets make candidates, overlaps and near-misses common, so
    // every stage of the filter, and the switches between them, get work;
    // checked for every kernel this processor runs.
    std::mt19937 rng(20261214);
    for (int i = 0; i < 3000; ++i) {
        const auto [text, pattern] = smallAlphabetCase(rng, 300, 20'000);
        const std::size_t n = text.size();
        const Offsets expected = naiveOffsets(text, pattern);
        QCOMPARE(countOccurrences(text, pattern), std::int64_t(expected.size()));
        const QString fault = locateFault(text, pattern, expected);
        QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("case %1: %2").arg(i).arg(fault)));
        // An empty text would make this a remainder by zero, so it starts from 0.
        const QString next = nextFault(text, pattern, expected, n == 0 ? 0 : rng() % n);
        QVERIFY2(next.isEmpty(), qPrintable(QStringLiteral("case %1: %2").arg(i).arg(next)));
    }
}

void TestOccurrences::everyBlockBoundary()
{
    // One occurrence at every offset of texts whose lengths straddle the
    // block and chunk widths (8 to 64 positions), found from every start.
    for (std::size_t n = 1; n <= 140; ++n) {
        for (const std::string pattern : {"x", "xy", "xyz", "xyzzy", "xyzzy plugh"}) {
            // Written as a sum because n - pattern.size() would wrap for a pattern longer than the
            // text; such a pattern simply gets no round.
            for (std::size_t at = 0; at + pattern.size() <= n; ++at) {
                std::string text(n, '.');
                // Replaces as many bytes as it puts in, so the text stays n long. The filler dot
                // is in no pattern, which leaves `at` as the only occurrence.
                text.replace(at, pattern.size(), pattern);
                const QString fault = locateFault(text, pattern, {at});
                QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("n=%1 at=%2: %3").arg(n).arg(at).arg(fault)));
                // 0, at / 2 and `at` must find the occurrence and at + 1 must not. The last byte,
                // n - 1, finds it only when a one-byte pattern stands there.
                for (const std::uint64_t from : {std::uint64_t(0), std::uint64_t(at), std::uint64_t(at + 1),
                                                 std::uint64_t(at / 2), std::uint64_t(n - 1)}) {
                    const QString next = nextFault(text, pattern, {at}, from);
                    QVERIFY2(next.isEmpty(), qPrintable(QStringLiteral("n=%1: %2").arg(n).arg(next)));
                }
            }
        }
    }
}

// Offset and length count bytes, while `characters` counts whole characters wanted on each side; a
// side with fewer gives what it has.
void TestOccurrences::context_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<int>("characters");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    const QByteArray greek("\xce\xb1\xce\xb2\xce\xb3\xce\xb4\xce\xb5"); // five two-byte letters
    const QByteArray smile("\xf0\x9f\x99\x82");
    // The occurrence is "de", bytes 3 and 4, with two characters taken on either side of it.
    QTest::newRow("ASCII") << QByteArray("abcdefgh") << 3ll << 2ll << 2 << QByteArray("bc") << QByteArray("fg");
    QTest::newRow("none asked") << QByteArray("abcdefgh") << 3ll << 2ll << 0 << QByteArray() << QByteArray();
    QTest::newRow("at the start") << QByteArray("abcdefgh") << 0ll << 2ll << 3 << QByteArray() << QByteArray("cde");
    QTest::newRow("at the end") << QByteArray("abcdefgh") << 6ll << 2ll << 3 << QByteArray("def") << QByteArray();
    QTest::newRow("more than there is") << QByteArray("abcdefgh") << 3ll << 1ll << 100 << QByteArray("abc")
                                        << QByteArray("efgh");
    QTest::newRow("two-byte characters") << greek << 4ll << 2ll << 1 << greek.mid(2, 2) << greek.mid(6, 2);
    QTest::newRow("four-byte characters") << smile + "ab" + smile + smile << 4ll << 2ll << 2 << smile
                                          << smile + smile;
    // The x is at byte 7, behind 1 + 4 + 2 bytes. Two characters on each side are six bytes here,
    // so counting bytes would cut the emoji.
    QTest::newRow("mixed widths") << "a" + smile + "\xc3\xa9x\xc3\xa9" + smile + "b" << 7ll << 1ll << 2
                                  << smile + "\xc3\xa9" << "\xc3\xa9" + smile;
    // A part of a character searched for: that character is on neither side.
    QTest::newRow("begins inside a character") << QByteArray("a\xc3\xa9 b") << 2ll << 1ll << 1 << QByteArray("a")
                                               << QByteArray(" ");
    QTest::newRow("ends inside a character") << QByteArray("a\xc3\xa9 b") << 1ll << 1ll << 1 << QByteArray("a")
                                             << QByteArray(" ");
    // The occurrence is the middle two bytes of the emoji. Both sides step over the rest of it,
    // and though five characters are asked for, only one is there on each side.
    QTest::newRow("inside a four-byte character") << "x" + smile + "y" << 2ll << 2ll << 5 << QByteArray("x")
                                                  << QByteArray("y");
    // Bytes that are not UTF-8 are characters of their own.
    QTest::newRow("bytes not UTF-8") << QByteArray("\xff\xfe" "a\xc3" "b") << 2ll << 1ll << 2
                                     << QByteArray("\xff\xfe") << QByteArray("\xc3" "b");
    // \xe2 and \x82 lack their third byte and count as two characters, which uses up the two asked
    // for and leaves out the x. The literal is split because a and b are hex digits and would
    // otherwise be read into the escape.
    QTest::newRow("a cut-off sequence before") << QByteArray("x\xe2\x82" "ab") << 3ll << 1ll << 2
                                               << QByteArray("\xe2\x82") << QByteArray("b");
}

void TestOccurrences::context()
{
    QFETCH(QByteArray, text);
    QFETCH(qint64, offset);
    QFETCH(qint64, length);
    QFETCH(int, characters);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    const OccurrenceContext got = occurrenceContext(std::string_view(text.constData(), std::size_t(text.size())),
                                                    std::uint64_t(offset), std::uint64_t(length), std::size_t(characters));
    // Compared as bytes, since some of the expected pieces are not valid UTF-8 and would not
    // survive a conversion to QString.
    QCOMPARE(QByteArray(got.before.data(), qsizetype(got.before.size())), before);
    QCOMPARE(QByteArray(got.after.data(), qsizetype(got.after.size())), after);
}

QTEST_APPLESS_MAIN(TestOccurrences)
#include "tst_occurrences.moc"
