#include "core/count.h"
#include "core/count_many.h"
#include "core/display_string.h"
#include "core/string_list.h"
#include "core/text_import.h"
#include "core/text_pieces.h"
#include "core/text_utf8.h"

#include "support/naive_count.h"

#include <QtTest>

#include <algorithm>
#include <random>

using namespace orelode;

namespace {

std::vector<std::int64_t> onePatternAtATime(const std::string& text, const std::vector<std::string>& patterns)
{
    std::vector<std::int64_t> counts;
    for (const std::string& p : patterns)
        counts.push_back(countOccurrences(text, p));
    return counts;
}

std::size_t naiveCodePoints(std::string_view text)
{
    std::size_t n = 0;
    for (const char c : text)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// The text cut at the given offsets (in any order, repeats and ends allowed).
TextPieces cutAt(std::string_view text, std::vector<std::size_t> cuts)
{
    std::sort(cuts.begin(), cuts.end());
    std::vector<std::string_view> runs;
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        runs.push_back(text.substr(from, std::min(cut, text.size()) - std::min(from, cut)));
        from = std::max(from, std::min(cut, text.size()));
    }
    runs.push_back(text.substr(from));
    return TextPieces(runs);
}

// A text of a little over 1 MiB for the layouts of runs: words of a few
// letters, blanks, and two- and three-byte characters, with a stretch of
// 200 KiB repeated three times so that strings longer than a quarter block
// (counted in a pass of their own) occur more than once; and strings to count
// in it, from one byte to 150,000, with the plain reference's counts.
struct PiecesCase {
    std::string text;
    std::size_t repeatedAt = 0; // where the repeated stretch first begins
    std::vector<std::string> patterns;
    std::vector<std::int64_t> expected;
};

const PiecesCase& piecesCase()
{
    static const PiecesCase c = [] {
        PiecesCase c;
        std::mt19937 rng(5);
        const char* const tokens[] = {"a", "b", "ab", " ", "aa", "\xc3\xa9", "\xe2\x82\xac", "ba "};
        auto random = [&](std::size_t bytes) {
            std::string s;
            while (s.size() < bytes)
                s += tokens[rng() % std::size(tokens)];
            return s;
        };
        const std::string repeated = random(200 * 1024);
        c.text = random(300 * 1024);
        c.repeatedAt = c.text.size();
        c.text += repeated + repeated + repeated + random(100 * 1024);
        c.patterns = {"a", "\xc3\xa9", "\xa9", "ab", "aa", "a b", "\xc3\xa9\xe2\x82\xac", "\xa9\xe2", "",
                      "aaaa", "abab", "b ba ", "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac", "zz"};
        for (int k = 0; k < 8; ++k)
            c.patterns.push_back(c.text.substr(rng() % (c.text.size() - 200), 1 + rng() % 150));
        for (const std::size_t length : {4000, 70'000, 150'000})
            c.patterns.push_back(repeated.substr(1000, length));
        for (const std::string& p : c.patterns)
            c.expected.push_back(naiveCount(c.text, p));
        return c;
    }();
    return c;
}

// Compares countMany over the text cut at `cuts` with the reference, on one
// thread and on two, with the UTF-8 check and the code points of the same
// pass.
void compareOverRuns(const std::vector<std::size_t>& cuts)
{
    const PiecesCase& c = piecesCase();
    const TextPieces runs = cutAt(c.text, cuts);
    QCOMPARE(runs.size(), c.text.size());
    for (const unsigned threads : {1u, 2u}) {
        bool utf8 = false;
        std::uint64_t codePoints = 0;
        const std::vector<std::int64_t> counts = countMany(runs, c.patterns, threads, &utf8, &codePoints);
        for (std::size_t k = 0; k < counts.size(); ++k) {
            if (counts[k] != c.expected[k])
                QFAIL(qPrintable(QStringLiteral("string %1 (%2 bytes) on %3 thread(s): %4, not %5")
                                     .arg(k)
                                     .arg(c.patterns[k].size())
                                     .arg(threads)
                                     .arg(counts[k])
                                     .arg(c.expected[k])));
        }
        QVERIFY(utf8);
        QCOMPARE(codePoints, std::uint64_t(naiveCodePoints(c.text)));
    }
}

} // namespace

class TestCountMany : public QObject {
    Q_OBJECT
private slots:
    void blocksThreadsAndPiecesAddUp();
    void patternsCountedTogether();
    void countedWhereTheRunsLie_data();
    void countedWhereTheRunsLie();
    void randomLayoutsOfRuns();
    void encodingOverRuns_data();
    void encodingOverRuns();
    void displayString_data();
    void displayString();
    void stringList();
    void textCountedAsTheWindowReadsIt_data();
    void textCountedAsTheWindowReadsIt();
};

void TestCountMany::blocksThreadsAndPiecesAddUp()
{
    // Texts over several 256 KiB blocks, small alphabets so that occurrences
    // (self-overlapping ones included) cross every border; patterns from one
    // byte to longer than a block's share.
    std::mt19937 rng(99);
    for (int round = 0; round < 6; ++round) {
        std::string text(300'000 + rng() % 900'000, 'a');
        for (char& c : text)
            c = "aab"[rng() % 3];
        std::vector<std::string> patterns = {"a", "aa", "ab", "aba", "aaaa", "", "b", std::string(70'000, 'a')};
        for (int i = 0; i < 6; ++i) {
            const std::size_t at = rng() % (text.size() - 200);
            patterns.push_back(text.substr(at, 1 + rng() % 150));
        }
        patterns.push_back(text.substr(1000, 80'000)); // longer than a quarter block: counted in one pass
        const std::vector<std::int64_t> expected = onePatternAtATime(text, patterns);

        for (unsigned threads : {1u, 2u, 3u})
            QCOMPARE(countMany(text, patterns, threads), expected);

        StreamCounter stream(patterns);
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t n = std::min<std::size_t>(text.size() - at, 1 + rng() % 100'000);
            stream.feed(std::string_view(text).substr(at, n));
            at += n;
        }
        QCOMPARE(stream.counts(), expected);
    }
    // Pieces shorter than the pattern, one byte at a time.
    StreamCounter bytes({"aaa", "abab"});
    for (char c : std::string("aaaaababab"))
        bytes.feed(std::string_view(&c, 1));
    QCOMPARE(bytes.counts(), std::vector<std::int64_t>({3, 2}));
}

void TestCountMany::patternsCountedTogether()
{
    // Patterns of four bytes or more share one scan while their candidates
    // are rare, and leave it, each at its own point of the text, once they
    // draw too many. Words of a 20-letter alphabet, with stretches where
    // some patterns' first bytes become common only late in the text, make
    // patterns leave in the middle of blocks and of threads' shares; the
    // patterns share first bytes, overlap themselves, and occur at the
    // text's very end.
    std::mt19937 rng(2026);
    for (int round = 0; round < 8; ++round) {
        std::string text;
        const std::size_t size = 50'000 + rng() % 1'200'000;
        const std::size_t denseFrom = rng() % size;
        while (text.size() < size) {
            if (text.size() > denseFrom && rng() % 3 == 0)
                text += rng() % 2 ? "abab" : "aaaa"; // a stretch where those prefixes abound
            for (std::size_t i = 2 + rng() % 7; i > 0; --i)
                text += char('a' + rng() % 20);
            text += ' ';
        }
        std::vector<std::string> patterns = {"abab", "ababab", "aaaaa", "aaaa", "abcd", "abce", "nope nope"};
        for (int i = 0; i < 20; ++i) {
            const std::size_t at = rng() % (text.size() - 60);
            patterns.push_back(text.substr(at, 4 + rng() % 50));
        }
        patterns.push_back(text.substr(text.size() - 9)); // ends the text
        patterns.push_back(text.substr(text.size() - 4));
        const std::vector<std::int64_t> expected = onePatternAtATime(text, patterns);
        for (unsigned threads : {1u, 2u, 3u})
            QCOMPARE(countMany(text, patterns, threads), expected);
    }
}

void TestCountMany::countedWhereTheRunsLie_data()
{
    const PiecesCase& c = piecesCase();
    const std::size_t size = c.text.size();
    QTest::addColumn<std::vector<std::size_t>>("cuts");
    auto everyStep = [](std::size_t from, std::size_t to, std::size_t step) {
        std::vector<std::size_t> cuts;
        for (std::size_t at = from; at < to; at += step)
            cuts.push_back(at);
        return cuts;
    };
    QTest::newRow("one run") << std::vector<std::size_t>{};
    QTest::newRow("five bytes, then the rest") << std::vector<std::size_t>{5};
    // Each string cut in the middle of its first occurrence, and just inside
    // its ends.
    std::vector<std::size_t> inside;
    for (const std::string& p : c.patterns) {
        const std::size_t at = c.text.find(p);
        if (p.size() >= 2 && at != std::string::npos)
            for (const std::size_t cut : {at + 1, at + p.size() / 2, at + p.size() - 1})
                inside.push_back(cut);
    }
    QTest::newRow("borders inside strings") << inside;
    std::vector<std::size_t> characters;
    for (std::size_t at = 0; at < size && characters.size() < 2000; ++at) {
        if ((static_cast<unsigned char>(c.text[at]) & 0xC0) == 0x80)
            characters.push_back(at);
    }
    QTest::newRow("borders inside characters") << characters;
    std::vector<std::size_t> tiny = everyStep(c.repeatedAt - 300, c.repeatedAt + 300, 1);
    const std::vector<std::size_t> threes = everyStep(size / 2 - 30'000, size / 2 + 30'000, 3);
    tiny.insert(tiny.end(), threes.begin(), threes.end());
    QTest::newRow("many tiny runs, over the threads' split") << tiny;
    QTest::newRow("1000 runs") << everyStep(size / 1000, size, size / 1000);
    QTest::newRow("runs shorter than the long strings") << everyStep(20'000, size, 20'000);
    QTest::newRow("runs shorter than the phrases") << everyStep(100, size, 100);
    QTest::newRow("at the threads' split") << std::vector<std::size_t>{size / 2 - 1, size / 2, size / 2 + 1};
    // Runs about as long as the shortest read where they lie, long and short
    // ones in turn, and a run of one byte between.
    const std::size_t lengths[] = {65'535, 65'536, 1, 65'537, 300'000, 7};
    std::vector<std::size_t> mixed;
    for (std::size_t at = 0, k = 0; at < size; ++k) {
        at += lengths[k % std::size(lengths)];
        mixed.push_back(at);
    }
    QTest::newRow("long and short runs in turn") << mixed;
}

void TestCountMany::countedWhereTheRunsLie()
{
    QFETCH(std::vector<std::size_t>, cuts);
    compareOverRuns(cuts);
}

void TestCountMany::randomLayoutsOfRuns()
{
    const unsigned seed = std::random_device{}();
    qInfo("seed %u", seed);
    std::mt19937 rng(seed);
    const std::size_t size = piecesCase().text.size();
    for (int round = 0; round < 12; ++round) {
        const std::size_t counts[] = {1, 3, 40, 1000, 20'000};
        const std::size_t count = counts[rng() % std::size(counts)];
        std::vector<std::size_t> cuts;
        for (std::size_t k = 0; k < count; ++k)
            cuts.push_back(rng() % (size + 1));
        compareOverRuns(cuts);
        if (QTest::currentTestFailed()) {
            qWarning("seed %u, round %d", seed, round);
            return;
        }
    }
}

void TestCountMany::encodingOverRuns_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("utf8");
    // 3 MiB, so that two threads share it, with a character (or a broken
    // one) cut by every border.
    const QByteArray ascii(3 << 20, 'a');
    QTest::newRow("valid") << ascii + "caf\xc3\xa9 \xe2\x82\xac" + ascii << true;
    QTest::newRow("a sequence cut off inside") << ascii + "caf\xc3" + ascii << false;
    QTest::newRow("a lone continuation") << ascii + "\xa9\xa9" + ascii << false;
    QTest::newRow("cut off at the end") << ascii + "\xe2\x82" << false;
}

void TestCountMany::encodingOverRuns()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, utf8);
    const std::string_view whole(text.constData(), std::size_t(text.size()));
    const std::size_t middle = 3 << 20;
    for (const std::vector<std::size_t>& cuts : std::vector<std::vector<std::size_t>>{
             {}, {middle + 4}, {middle + 3, middle + 4, middle + 5, middle + 8}, {whole.size() - 1}}) {
        for (const unsigned threads : {1u, 2u}) {
            bool valid = !utf8;
            std::uint64_t codePoints = 0;
            countMany(cutAt(whole, cuts), {"a"}, threads, &valid, &codePoints);
            QCOMPARE(valid, utf8);
            QCOMPARE(codePoints, std::uint64_t(naiveCodePoints(whole)));
        }
    }
}

void TestCountMany::displayString_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("shown");
    QTest::newRow("plain") << QByteArray("the") << QByteArray("\"the\"");
    QTest::newRow("blanks visible") << QByteArray("  ") << QByteArray("\"  \"");
    QTest::newRow("controls") << QByteArray("a\tb\nc\r\x01\x7f", 8) << QByteArray("\"a\\tb\\nc\\r\\x01\\x7f\"");
    QTest::newRow("quote and backslash") << QByteArray("\"\\") << QByteArray("\"\\\"\\\\\"");
    QTest::newRow("UTF-8 kept") << QByteArray("caf\xc3\xa9 \xf0\x9f\x99\x82") << QByteArray("\"caf\xc3\xa9 \xf0\x9f\x99\x82\"");
    QTest::newRow("invalid bytes escaped") << QByteArray("a\xff\xc3") << QByteArray("\"a\\xff\\xc3\"");
    QTest::newRow("C1 control escaped") << QByteArray("\xc2\x85") << QByteArray("\"\\xc2\\x85\"");
    QTest::newRow("NUL") << QByteArray("\0", 1) << QByteArray("\"\\x00\"");
}

void TestCountMany::displayString()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, shown);
    QCOMPARE(QByteArray::fromStdString(::displayString(bytes.toStdString())), shown);
}

void TestCountMany::stringList()
{
    QCOMPARE(parseStringList("one\r\ntwo\n\n  \nlast"), std::vector<std::string>({"one", "two", "  ", "last"}));
    QCOMPARE(parseStringList(""), std::vector<std::string>());
    QCOMPARE(parseStringList("\n\r\n"), std::vector<std::string>()); // empty lines, one with CRLF
}

void TestCountMany::textCountedAsTheWindowReadsIt_data()
{
    // Over several threads' shares, with the byte that decides the encoding
    // near a share's border, at the very start or end.
    QTest::addColumn<QByteArray>("file");
    const QByteArray utf8 = QByteArray("caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x99\x82 a").repeated(300'000);
    const qsizetype half = utf8.size() / 2;
    QTest::newRow("UTF-8") << utf8;
    QTest::newRow("Latin-1 at the middle") << QByteArray(utf8).insert(half, '\xe9');
    QTest::newRow("Latin-1 just before the middle") << QByteArray(utf8).insert(half - 1, '\xe9');
    QTest::newRow("sequence cut at the end") << utf8 + "\xe2\x80";
    QTest::newRow("Latin-1 first") << "\xe9" + utf8;
    QTest::newRow("only bytes past ASCII") << QByteArray("\xc3\xa9").repeated(2'000'000);
    QTest::newRow("only bytes past ASCII, one wrong") << QByteArray("\xc3\xa9").repeated(2'000'000) + "\xc3";
    QTest::newRow("UTF-16") << "\xff\xfe" + QByteArray("\x3d\xd8\x42\xde" "a\0\xe9\0", 8).repeated(300'000) + "z";
}

void TestCountMany::textCountedAsTheWindowReadsIt()
{
    QFETCH(QByteArray, file);
    const std::vector<std::string> patterns = {"\xc3\xa9", "a", "\xf0\x9f\x99\x82", "\xc3\x83", "\xef\xbf\xbd",
                                               "\xe2\x80\x94 "};
    Utf8Buffer buffer;
    const std::vector<std::int64_t> expected = onePatternAtATime(std::string(buffer.assign(decodeTextFile(file))), patterns);
    const std::string_view bytes(file.constData(), std::size_t(file.size()));

    std::mt19937 rng(3);
    TextStreamCounter stream(patterns);
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t n = std::min<std::size_t>(bytes.size() - at, 1 + rng() % 300'000);
        stream.feed(bytes.substr(at, n));
        at += n;
    }
    QCOMPARE(stream.finish(), expected);

    if (textEncoding(file) == TextEncoding::Utf8 || textEncoding(file) == TextEncoding::Latin1) {
        for (unsigned threads : {1u, 2u, 3u}) {
            bool utf8 = false;
            const std::vector<std::int64_t> counts = countMany(bytes, patterns, threads, &utf8);
            QCOMPARE(utf8, textEncoding(file) == TextEncoding::Utf8);
            if (utf8)
                QCOMPARE(counts, expected);
        }
    }
}

QTEST_APPLESS_MAIN(TestCountMany)
#include "tst_count_many.moc"
