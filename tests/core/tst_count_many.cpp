#include "core/count.h"
#include "core/count_many.h"
#include "core/display_string.h"
#include "core/string_list.h"
#include "core/text_import.h"
#include "core/text_utf8.h"

#include <QtTest>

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

} // namespace

class TestCountMany : public QObject {
    Q_OBJECT
private slots:
    void blocksThreadsAndPiecesAddUp();
    void patternsCountedTogether();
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
