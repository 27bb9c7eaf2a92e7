/*
 * Checks the line breaker with made-up character widths, so that each expected break can be worked
 * out by hand. Each test first builds an advance table from a measuring callback, then a breaker
 * on top of it, and shares no state with the other tests. Fixed rows pin single rules, while
 * random texts are held either to a slow reference or to a fresh measurement of each line. The
 * remaining work is cross-checking: listing line starts, counting one paragraph, counting a whole
 * text and counting it on threads must all agree. Line starts are byte offsets that leave out the
 * first line's 0, which is why counts are compared with the list's size plus one.
 */
#include "core/line_breaker.h"

#include <QtTest>

#include <atomic>
#include <random>
#include <thread>

using namespace orelode;

namespace {

// Every code point one unit wide, but a combining acute accent takes no room
// and U+FFFD (each invalid byte) takes two, so the tables can tell them apart.
void unitAdvances(char32_t first, std::span<double, AdvanceTable::kPageSize> advances)
{
    // The table asks for a page of consecutive code points at a time, so the slot index is an
    // offset from `first`, not a code point.
    for (std::size_t i = 0; i < advances.size(); ++i) {
        const char32_t cp = first + char32_t(i);
        advances[i] = cp == 0x0301 ? 0.0 : cp == 0xFFFD ? 2.0 : 1.0;
    }
}

constexpr double kTab = 8.0;

// QCOMPARE needs both sides of one type, and quint64 and std::uint64_t can be different types of
// the same size.
QList<quint64> toList(const std::vector<std::uint64_t>& v)
{
    return QList<quint64>(v.begin(), v.end());
}

// U+2028 is deliberately not a blank: it ends a line instead of hanging at its end.
bool isBlank(unsigned char c)
{
    return c == ' ' || c == '\t';
}

// The wrap rules of LineBreaker, one code point at a time and nothing else,
// to hold the breaker's faster paths to.
std::vector<std::uint64_t> plainLineStarts(const AdvanceTable& advances, double width, double tabDistance,
                                           std::string_view paragraph)
{
    // Everything below is in the table's whole units, 64 to a pixel, so sums are exact and a line
    // that just fits is not lost to floating-point error.
    const std::int64_t w = AdvanceTable::widthUnits(width);
    // The tab distance is a divisor below, so it must not be zero.
    const std::int64_t tab = std::max<std::int64_t>(1, AdvanceTable::widthUnits(tabDistance));
    std::vector<std::uint64_t> starts;
    std::uint64_t lineStart = 0;
    constexpr std::uint64_t kNone = ~std::uint64_t(0);
    // Byte where the current word starts, if blanks precede it on this line; `wordX` is the x at
    // that byte. With kNone the only possible break is inside the word.
    std::uint64_t breakAt = kNone;
    std::int64_t x = 0;
    std::int64_t wordX = 0;
    bool inBlanks = false;
    for (std::uint64_t i = 0; i < paragraph.size();) {
        // Four bytes hold the longest UTF-8 sequence. The window may cut a later character in
        // half, which does no harm as only the first decoded one is used.
        const QString decoded = QString::fromUtf8(paragraph.substr(i, 4).data(),
                                                  qsizetype(std::min<std::size_t>(4, paragraph.size() - i)));
        char32_t cp = decoded.isEmpty() ? U'\uFFFD' : decoded.toUcs4().front();
        std::uint64_t length = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        // The decoder gives U+FFFD both for a real one and for a bad byte, so the bytes themselves
        // decide. A bad byte advances by one, which lets a cut-off "\xe2\x80" count as two
        // characters.
        if (cp == 0xFFFD && paragraph.compare(i, 3, "\uFFFD") != 0)
            length = 1; // a byte that is not well-formed UTF-8
        // Blanks are never tested against the width, so they may run past it and hang. A tab
        // always moves on: with stops every 8, x = 1 goes to 8 and x = 8 goes to 16.
        if (cp == ' ' || cp == '\t') {
            x = cp == ' ' ? x + advances.units(cp) : (x / tab + 1) * tab;
            inBlanks = true;
            i += 1;
            continue;
        }
        // The separator stays on the line it ends, and the next line starts after it even at the
        // paragraph's end, leaving an empty last line. The old break point must be dropped, as it
        // lies on the finished line.
        if (cp == 0x2028) {
            i += length;
            starts.push_back(i);
            lineStart = i;
            breakAt = kNone;
            x = 0;
            inBlanks = false;
            continue;
        }
        const std::int64_t a = advances.units(cp);
        // The first character after blanks is where the line may break, so the blanks remain on
        // the line above.
        if (inBlanks) {
            inBlanks = false;
            breakAt = i;
            wordX = x;
        }
        // A mark without width never causes a break, which keeps it with its letter. A character
        // at the line's start is placed even when too wide, or the loop would produce empty lines.
        if (a != 0 && x + a > w && i != lineStart) {
            // The word moves down whole and keeps the width already measured. For "ab cdefghijklm"
            // at width 5, 'e' overflows at x = 5 with wordX = 3, so a line starts at byte 3 and x
            // becomes 2.
            if (breakAt != kNone) {
                starts.push_back(breakAt);
                lineStart = breakAt;
                breakAt = kNone;
                x -= wordX;
            }
            // Tested again because the moved word may still not fit. At width 2, a space, 'a' and
            // a bad byte two wide give starts at 1 and then 2. Without a break point this is the
            // only test that splits the word.
            if (x + a > w && i != lineStart) {
                starts.push_back(i);
                lineStart = i;
                x = 0;
            }
        }
        x += a;
        i += length;
    }
    return starts;
}

} // namespace

// Qt Test runs the private slots; one ending in `_data` fills the rows for its namesake, which
// then runs once for each row.
class TestLineBreaker : public QObject {
    Q_OBJECT
private slots:
    void lineStarts_data();
    void lineStarts();
    void paragraphsOfAText_data();
    void paragraphsOfAText();
    void randomParagraphs();
    void longParagraphsFollowTheRules_data();
    void longParagraphsFollowTheRules();
    void advancesRoundUp_data();
    void advancesRoundUp();
    void pagesMeasuredOnceAcrossThreads();
    void parallelCountStopsWhenCancelled();
    void anchorsAreSpacedLineStarts();
};

void TestLineBreaker::lineStarts_data()
{
    QTest::addColumn<QByteArray>("paragraph");
    QTest::addColumn<double>("width");
    QTest::addColumn<QList<quint64>>("starts");

    QTest::newRow("empty paragraph is one line") << QByteArray() << 10.0 << QList<quint64>{};
    QTest::newRow("fits exactly") << QByteArray("hello world") << 11.0 << QList<quint64>{};
    // "hello " takes 6 and "worl" fills the line at 10, so 'd' overflows and the whole word goes
    // back to byte 6.
    QTest::newRow("breaks after the space") << QByteArray("hello world") << 10.0 << QList<quint64>{6};
    QTest::newRow("several words a line") << QByteArray("aa bb cc dd") << 5.0 << QList<quint64>{6};
    QTest::newRow("long word breaks where it is full")
        << QByteArray("abcdefghijklmnopqrstuvwxy") << 10.0 << QList<quint64>{10, 20};
    QTest::newRow("long word moves down, then breaks")
        << QByteArray("ab cdefghijklm") << 5.0 << QList<quint64>{3, 8, 13};
    QTest::newRow("spaces hang at the end") << QByteArray("abc      def") << 5.0 << QList<quint64>{9};
    QTest::newRow("run of spaces wider than the line")
        << (QByteArray("ab") + QByteArray(30, ' ') + "cd") << 5.0 << QList<quint64>{32};
    // Only a character that is not blank can open a line by wrapping, and none follows here.
    QTest::newRow("trailing spaces make no line") << QByteArray("abcde     ") << 5.0 << QList<quint64>{};
    // The blanks fill the width, so 'a' overflows and breaks at byte 5, leaving a first line of
    // blanks alone.
    QTest::newRow("leading spaces stay on the first line") << QByteArray("     abc") << 5.0 << QList<quint64>{5};
    QTest::newRow("one code point a line when nothing fits") << QByteArray("abc") << 0.5 << QList<quint64>{1, 2};
    QTest::newRow("tab to the next stop") << QByteArray("a\tb") << 10.0 << QList<quint64>{};
    // The tab reaches 8 and "bcd" would end at 11, past 10, so the word returns to its start at
    // byte 2.
    QTest::newRow("word after a tab moves down") << QByteArray("a\tbcd") << 10.0 << QList<quint64>{2};
    QTest::newRow("tabs hang like spaces") << QByteArray("abcdefg\t\tx") << 10.0 << QList<quint64>{9};
    // Byte 10 starts a line with x back at 0; "kl" reaches 2, the tab goes to 8 and 'm' ends at 9,
    // which fits.
    QTest::newRow("tab stops count from the line's start")
        << QByteArray("abcdefghijkl\tm") << 10.0 << QList<quint64>{10};
    QTest::newRow("line separator breaks") << QByteArray("ab\u2028cd") << 10.0 << QList<quint64>{5};
    QTest::newRow("line separator at the end") << QByteArray("ab\u2028") << 10.0 << QList<quint64>{5};
    // The new line starts at byte 5, before the spaces, unlike after a wrap, where blanks stay
    // above.
    QTest::newRow("spaces after a line separator start the line")
        << QByteArray("ab\u2028  cd") << 10.0 << QList<quint64>{5};
    QTest::newRow("line separator resets the width")
        << QByteArray("abcd\u2028efgh") << 5.0 << QList<quint64>{7};
    QTest::newRow("two-byte code points") << QByteArray("\u00e9\u00e9\u00e9\u00e9\u00e9 \u00e9\u00e9\u00e9\u00e9\u00e9")
                                          << 5.0 << QList<quint64>{11};
    // Starts are bytes, not characters: five characters of four bytes fill the first line.
    QTest::newRow("four-byte code points in a long word")
        << QByteArray("\U0001F642\U0001F642\U0001F642\U0001F642\U0001F642\U0001F642\U0001F642") << 5.0
        << QList<quint64>{20};
    QTest::newRow("combining mark stays with its letter")
        << QByteArray("e\u0301e") << 0.5 << QList<quint64>{3};
    // Each bad byte is two wide, so two fill the width of 4 and the third starts a line.
    QTest::newRow("invalid bytes are a character each") << QByteArray("\xff\xfe\xfd") << 4.0 << QList<quint64>{2};
    QTest::newRow("sequence cut off counts byte by byte")
        << QByteArray("ab\xe2\x80") << 3.0 << QList<quint64>{2, 3};
    QTest::newRow("overlong form is invalid") << QByteArray("\xc0\x80") << 2.0 << QList<quint64>{1};
    QTest::newRow("surrogate is invalid") << QByteArray("\xed\xa0\x80") << 2.0 << QList<quint64>{1, 2};
    QTest::newRow("U+FFFD itself is one character") << QByteArray("\xef\xbf\xbd\xef\xbf\xbd") << 2.0
                                                    << QList<quint64>{3};
}

void TestLineBreaker::lineStarts()
{
    QFETCH(QByteArray, paragraph);
    QFETCH(double, width);
    QFETCH(QList<quint64>, starts);
    const AdvanceTable advances(unitAdvances);
    const LineBreaker breaker(advances, width, kTab);
    const std::string_view bytes(paragraph.constData(), std::size_t(paragraph.size()));
    QCOMPARE(toList(breaker.lineStarts(bytes)), starts);
    QCOMPARE(breaker.countLines(bytes), std::uint64_t(starts.size() + 1));
}

void TestLineBreaker::paragraphsOfAText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<quint32>>("counts");

    QTest::newRow("empty text is one empty paragraph") << QByteArray() << QList<quint32>{1};
    // A newline separates paragraphs, so one at the end leaves an empty paragraph, which still
    // counts as one line.
    QTest::newRow("newline at the end") << QByteArray("abc\n") << QList<quint32>{1, 1};
    // At width 5 the twelve letters take lines of 5, 5 and 2, and the last paragraph splits into
    // "ab cd " and "ef gh".
    QTest::newRow("mixed") << QByteArray("a\n\nabcdefghijkl\nab cd ef gh") << QList<quint32>{1, 1, 3, 2};
    QTest::newRow("long word before a newline") << QByteArray("abcdefghij\nk") << QList<quint32>{2, 1};
    QTest::newRow("blanks before a newline") << QByteArray("abcde     \nx") << QList<quint32>{1, 1};
}

void TestLineBreaker::paragraphsOfAText()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<quint32>, counts);
    const AdvanceTable advances(unitAdvances);
    const LineBreaker breaker(advances, 5.0, kTab);
    std::vector<std::uint32_t> got{99}; // appended to, not replaced
    breaker.countParagraphLines(std::string_view(text.constData(), std::size_t(text.size())), got);
    QCOMPARE(got.front(), 99u);
    QCOMPARE(QList<quint32>(got.begin() + 1, got.end()), counts);
}

// Random paragraphs: counting agrees with breaking, paragraph by paragraph
// and over the whole text, and every line is one the rules allow.
void TestLineBreaker::randomParagraphs()
{
    // No piece begins with a UTF-8 continuation byte, so a cut-off "\xe2\x80" stays invalid
    // whatever piece comes next.
    static const char* const pieces[] = {"a", "bb", "word", "\u00e9", "\U0001F642", " ", "   ", "\t",
                                         "\u2028", "\xff", "\xe2\x80", "e\u0301"};
    const AdvanceTable advances(unitAdvances);
    // A fixed seed and plain remainders give the same texts on every platform, so a failure can be
    // repeated.
    std::mt19937 rng(15);
    for (int round = 0; round < 300; ++round) {
        const double width = 1 + rng() % 24;
        const LineBreaker breaker(advances, width, kTab);
        std::string text;
        std::vector<std::uint64_t> expected;
        for (int p = 0; p < 5; ++p) {
            std::string paragraph;
            const int length = int(rng() % 60);
            for (int i = 0; i < length; ++i)
                paragraph += pieces[rng() % std::size(pieces)];
            const std::vector<std::uint64_t> starts = breaker.lineStarts(paragraph);
            QCOMPARE(breaker.countLines(paragraph), std::uint64_t(starts.size() + 1));
            expected.push_back(starts.size() + 1);

            // Each line, without its hanging blanks, fits unless it holds a
            // single character; a wrapped line never starts with a blank.
            std::vector<std::uint64_t> bounds{0};
            // Adding 0 and the paragraph's size turns the starts into line bounds, line `l`
            // running from bounds[l] to bounds[l + 1].
            bounds.insert(bounds.end(), starts.begin(), starts.end());
            bounds.push_back(paragraph.size());
            for (std::size_t l = 0; l + 1 < bounds.size(); ++l) {
                // Lines must move forward; only the last may be empty, in an empty paragraph or
                // after a closing separator.
                QVERIFY(bounds[l] < bounds[l + 1] || (l + 2 == bounds.size() && bounds[l] == bounds[l + 1]));
                std::string line = paragraph.substr(bounds[l], bounds[l + 1] - bounds[l]);
                // A line opened by a separator keeps the blanks that follow it, so it is exempt
                // from the blank check below.
                const bool afterSeparator = bounds[l] >= 3 && paragraph.compare(bounds[l] - 3, 3, "\u2028") == 0;
                if (l > 0 && !afterSeparator && !line.empty())
                    QVERIFY2(!isBlank(line.front()), paragraph.c_str());
                // The separator has to go before the blanks, since it stands after them and would
                // stop the trimming.
                if (line.size() >= 3 && line.compare(line.size() - 3, 3, "\u2028") == 0)
                    line.resize(line.size() - 3);
                while (!line.empty() && isBlank(line.back()))
                    line.pop_back();
                // One unit a code point or invalid byte (two for those), none
                // for the accent; tabs to the next multiple of eight.
                double measured = 0;
                int characters = 0;
                for (std::size_t i = 0; i < line.size();) {
                    const auto c = static_cast<unsigned char>(line[i]);
                    if (line.compare(i, 2, "\xcc\x81") == 0) {
                        i += 2;
                    } else if (c == '\t') {
                        measured = (std::floor(measured / kTab) + 1) * kTab, ++characters, ++i;
                    } else if (c == 0xff || (c == 0xe2 && line.compare(i, 3, "\u2028") != 0) ||
                               (c == 0x80 && i > 0 && static_cast<unsigned char>(line[i - 1]) == 0xe2)) {
                        measured += 2, ++characters, ++i;
                    } else {
                        measured += 1, ++characters;
                        i += c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
                    }
                }
                // Widths here start at 1, so the exception covers a bad byte, two wide, alone on a
                // line of width 1.
                QVERIFY2(measured <= width || characters == 1,
                         qPrintable(QStringLiteral("line %1 of \"%2\" at width %3")
                                        .arg(l).arg(QString::fromUtf8(paragraph)).arg(width)));
            }
            text += paragraph;
            text += '\n';
        }
        // The last newline would otherwise add an empty paragraph that `expected` does not have.
        text.pop_back();
        std::vector<std::uint32_t> counts;
        breaker.countParagraphLines(text, counts);
        QCOMPARE(std::vector<std::uint64_t>(counts.begin(), counts.end()), expected);
        // Cut into parts after line breaks and counted on several threads,
        // the counts come out the same and in order, with every byte reported.
        for (const std::size_t part : {std::size_t(1), std::size_t(7), std::size_t(64), text.size() + 1}) {
            // Part sizes run from a single byte to more than the whole text, so both the finest
            // split and no split at all are covered.
            std::vector<std::uint32_t> parallel{99}; // appended to, as the one-thread count appends
            std::uint64_t reported = 0;
            LineBreaker::ParallelOptions options;
            options.threads = 3;
            options.part = part;
            // Keeps the highest figure, so the check does not depend on the order in which
            // progress is reported.
            options.done = [&](std::uint64_t done) { reported = std::max(reported, done); };
            QVERIFY(breaker.countParagraphLines(text, parallel, options));
            QCOMPARE(parallel.front(), 99u);
            QCOMPARE(std::vector<std::uint32_t>(parallel.begin() + 1, parallel.end()), counts);
            QCOMPARE(reported, std::uint64_t(text.size()));
        }
    }
}

void TestLineBreaker::longParagraphsFollowTheRules_data()
{
    QTest::addColumn<bool>("silentLetter");
    QTest::newRow("every printable character advances") << false;
    QTest::newRow("a printable character that does not") << true;
}

// Long runs of ASCII letters and spaces, where the breaker takes many bytes
// at a time, among everything else, in fractional advances that differ from
// letter to letter: every line start is where the rules put it.
void TestLineBreaker::longParagraphsFollowTheRules()
{
    QFETCH(bool, silentLetter);
    // Advances run from 0.75 to 2.55 and mostly are not whole 64ths, so rounding takes part: 'a'
    // is 97, 97 % 7 is 6, and 2.55 pixels become 164 units. The silent 'q' is a printable letter
    // that must not cause a break.
    const AdvanceTable advances([silentLetter](char32_t first, std::span<double, AdvanceTable::kPageSize> a) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            const char32_t cp = first + char32_t(i);
            a[i] = cp == 0x0301 || (silentLetter && cp == U'q') ? 0.0 : 0.75 + double(cp % 7) * 0.3;
        }
    });
    static const char* const others[] = {"\t", "\u00e9", "\u2028", "\xff", "e\u0301", "\x01", "\x7f", "q"};
    std::mt19937 rng(16);
    for (int round = 0; round < 400; ++round) {
        // Every fifth round is wide, 50 to 449, so that lines hold long stretches of text; the
        // others, 1 to 60, break often.
        const double width = round % 5 == 0 ? 50 + rng() % 400 : 1 + rng() % 60;
        const double tabDistance = 1 + rng() % 12;
        const LineBreaker breaker(advances, width, tabDistance);
        std::string text;
        std::vector<std::uint32_t> expected;
        for (int p = 0; p < 4; ++p) {
            std::string paragraph;
            const int pieces = int(rng() % 120);
            for (int i = 0; i < pieces; ++i) {
                // Of twenty kinds, twelve add a word of 1 to 12 printable characters, five a
                // single space, two a run of up to 90 spaces and one something special.
                const unsigned kind = rng() % 20;
                if (kind < 12)
                    for (unsigned n = 1 + rng() % 12; n > 0; --n)
                        paragraph += char('!' + rng() % 94);
                else if (kind < 17)
                    paragraph += ' ';
                else if (kind < 19)
                    paragraph.append(1 + rng() % 90, ' ');
                else
                    paragraph += others[rng() % std::size(others)];
            }
            // The expected starts come from the reference and not from the breaker, so an error
            // shared by listing and counting still shows.
            const std::vector<std::uint64_t> starts = plainLineStarts(advances, width, tabDistance, paragraph);
            QCOMPARE(toList(breaker.lineStarts(paragraph)), toList(starts));
            QCOMPARE(breaker.countLines(paragraph), std::uint64_t(starts.size() + 1));
            expected.push_back(std::uint32_t(starts.size() + 1));
            text += paragraph;
            text += '\n';
        }
        text.pop_back();
        std::vector<std::uint32_t> counts;
        breaker.countParagraphLines(text, counts);
        QCOMPARE(counts, expected);
    }
}

void TestLineBreaker::advancesRoundUp_data()
{
    QTest::addColumn<double>("pixels");
    QTest::addColumn<int>("units");
    QTest::newRow("whole") << 7.0 << 7 * 64;
    // 7.23 * 64 is 462.72, which rounds up to 463.
    QTest::newRow("fraction rounds up") << 7.23 << 463;
    QTest::newRow("exact sixty-fourth") << 0.015625 << 1;
    QTest::newRow("negative is none") << -3.0 << 0;
}

void TestLineBreaker::advancesRoundUp()
{
    QFETCH(double, pixels);
    QFETCH(int, units);
    const AdvanceTable advances([pixels](char32_t, std::span<double, AdvanceTable::kPageSize> a) {
        std::fill(a.begin(), a.end(), pixels);
    });
    QCOMPARE(advances.units(U'x'), units);
    // Rounding up means a stored advance is never below the measured one, so text judged to fit is
    // not wider than the line.
    QVERIFY(advances.advance(U'x') >= pixels);
}

void TestLineBreaker::pagesMeasuredOnceAcrossThreads()
{
    // One counter for each page, indexed by page number, so its size must cover the code points
    // drawn by the readers below. They are atomic because a page may be measured on whichever
    // thread needs it first.
    std::array<std::atomic<int>, 0x110> calls{};
    const AdvanceTable advances([&calls](char32_t first, std::span<double, AdvanceTable::kPageSize> a) {
        ++calls[first / AdvanceTable::kPageSize];
        for (std::size_t i = 0; i < a.size(); ++i)
            a[i] = double((first + i) % 50) / 4;
    });
    // Mismatches are counted and checked after the join, as a failing QCOMPARE in a thread would
    // return from the lambda alone.
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&advances, &wrong, t] {
            std::mt19937 rng{unsigned(t)};
            for (int i = 0; i < 20000; ++i) {
                const char32_t cp = char32_t(rng() % 0x11000);
                if (advances.units(cp) != int(cp % 50) * 16)
                    ++wrong;
            }
        });
    }
    for (std::thread& r : readers)
        r.join();
    QCOMPARE(wrong.load(), 0);
    // Random reads may miss a page, so zero is allowed; two would mean that threads measured the
    // same page twice.
    for (std::size_t page = 0; page < calls.size(); ++page)
        QVERIFY2(calls[page] <= 1, qPrintable(QString::number(page)));
    QCOMPARE(calls[0].load(), 1); // Latin-1 at construction
    // A value past the last Unicode code point is measured as U+FFFD.
    QCOMPARE(advances.units(0x10FFFF + 1), advances.units(0xFFFD));
}

void TestLineBreaker::parallelCountStopsWhenCancelled()
{
    const AdvanceTable table(unitAdvances);
    const LineBreaker breaker(table, 10.0, kTab);
    const std::string text = std::string(100, 'a') + "\n" + std::string(100, 'b');
    // Set before the call, so the outcome does not depend on thread timing.
    const std::atomic<bool> cancel{true};
    LineBreaker::ParallelOptions options;
    options.threads = 2;
    options.part = 10;
    options.cancel = &cancel;
    std::vector<std::uint32_t> counts;
    QVERIFY(!breaker.countParagraphLines(text, counts, options));
    // A cancelled count must not leave a partial result behind.
    QVERIFY(counts.empty());
}

// Anchors of paragraphs short and long, with words, tabs, line separators
// and words wider than a line: each is a line start with its row, the first
// one at least `spacing` bytes after the one before; every count gives the
// same ones.
void TestLineBreaker::anchorsAreSpacedLineStarts()
{
    const AdvanceTable table(unitAdvances);
    const LineBreaker breaker(table, 12.0, kTab);
    static const char* const pieces[] = {"ab ", "word ", "\t", "\u2028", "xxxxxxxxxxxxxxxxxxxxxxxxxxx", "  ", "e\u0301 "};
    std::mt19937 rng(7);
    std::vector<std::string> paragraphs;
    std::string text;
    for (int i = 0; i < 60; ++i) {
        std::string paragraph;
        // About a third of the paragraphs are too short for an anchor at spacing 100 or more, so
        // paragraphs that must be absent from the result are tested too.
        const std::size_t length = std::size_t(rng() % 3) == 0 ? rng() % 40 : rng() % 3000;
        while (paragraph.size() < length)
            paragraph += pieces[rng() % std::size(pieces)];
        paragraphs.push_back(paragraph);
        text += paragraph + "\n";
    }
    text.pop_back();
    // At spacing 1 every line start after the first is an anchor; larger spacings skip some.
    for (const std::uint64_t spacing : {std::uint64_t(1), std::uint64_t(100), std::uint64_t(1000)}) {
        std::vector<std::uint32_t> counts;
        std::vector<ParagraphAnchors> found;
        breaker.countParagraphLines(text, counts, &found, spacing);
        QCOMPARE(counts.size(), paragraphs.size());
        // Makes sure the comparisons below have anchors to work on.
        QVERIFY(found.size() >= 10);
        // `found` lists only paragraphs that have anchors, in text order, so this moves on only
        // when one is expected.
        auto anchored = found.begin();
        for (std::size_t i = 0; i < paragraphs.size(); ++i) {
            const std::vector<std::uint64_t> starts = breaker.lineStarts(paragraphs[i]);
            std::vector<RowAnchor> expected;
            // Row 0 starts at byte 0, so starts[row - 1] belongs to `row`. With spacing 100,
            // starts 40, 90, 130, 180, 240 give anchors {0, 0}, {130, 3} and {240, 5}: distance is
            // measured from the last anchor kept, not from the last line.
            for (std::size_t row = 1, last = 0; row <= starts.size(); ++row)
                if (starts[row - 1] >= last + spacing) {
                    // The anchor for the paragraph's start is added only once another one follows;
                    // otherwise the list stays empty.
                    if (expected.empty())
                        expected.push_back(RowAnchor{0, 0});
                    expected.push_back(RowAnchor{starts[row - 1], row});
                    last = starts[row - 1];
                }
            // The stale entry must vanish: this call replaces the list, whereas counting a text
            // appends to its counts.
            std::vector<RowAnchor> alone{RowAnchor{5, 5}};
            QCOMPARE(breaker.countLines(paragraphs[i], alone, spacing), std::uint64_t(starts.size() + 1));
            QVERIFY(alone == expected);
            // `alone` still holds the previous result, so equality below also shows that this call
            // replaces the list.
            const LineBreaker::RunLines run = breaker.countRun(paragraphs[i], alone, spacing);
            QCOMPARE(run.lines, std::uint64_t(starts.size() + 1));
            // Both offsets are 0 where the line is the paragraph's first: starts 6 and 12 give 12
            // and 6, while a single start 6 gives 6 and 0.
            QCOMPARE(run.lastStart, starts.empty() ? 0 : starts.back());
            QCOMPARE(run.startBefore, starts.size() < 2 ? 0 : starts[starts.size() - 2]);
            QVERIFY(alone == expected);
            if (expected.empty())
                continue;
            QVERIFY(anchored != found.end());
            QCOMPARE(anchored->paragraph, std::uint64_t(i));
            QVERIFY2(anchored->anchors == expected, qPrintable(QStringLiteral("paragraph %1").arg(i)));
            ++anchored;
        }
        // Any entry left over would belong to a paragraph that should have no anchors.
        QVERIFY(anchored == found.end());
        // Counted in parts on threads, after counts already there.
        for (const std::size_t part : {std::size_t(1), std::size_t(500), text.size()}) {
            std::vector<std::uint32_t> parallel{7, 7};
            std::vector<ParagraphAnchors> parallelFound;
            LineBreaker::ParallelOptions options;
            options.threads = 2;
            options.part = part;
            options.anchors = &parallelFound;
            options.anchorSpacing = spacing;
            QVERIFY(breaker.countParagraphLines(text, parallel, options));
            QCOMPARE(parallelFound.size(), found.size());
            for (std::size_t k = 0; k < found.size(); ++k) {
                // Paragraph numbers are positions in the counts vector, so the two counts already
                // there shift each by 2.
                QCOMPARE(parallelFound[k].paragraph, found[k].paragraph + 2);
                QVERIFY(parallelFound[k].anchors == found[k].anchors);
            }
        }
    }
}

// No application object is created, as the tests need no event loop and take their widths from
// callbacks instead of fonts. The moc output is included after the class because Q_OBJECT is used
// in a source file.
QTEST_APPLESS_MAIN(TestLineBreaker)
#include "tst_line_breaker.moc"
