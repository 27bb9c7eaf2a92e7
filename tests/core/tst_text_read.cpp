/*
 * Checks that readText, which takes a file in pieces on one or more threads, gives the text,
 * encoding, line index, rows and anchors that loading the same bytes in one pass gives. The
 * comparing tests wrap a string in a read callback, run readText with the options built here and
 * hold the result against expected() through same(). Where the source misbehaves, the callback
 * counts its calls and changes at a chosen one: the file becomes shorter, its bytes differ or an
 * Error is thrown. The last test stops the reading from its own progress callback.
 */
#include "core/error.h"
#include "core/text_read.h"

#include <QtTest>

#include <atomic>
#include <mutex>

using namespace orelode;

namespace {

constexpr std::size_t kPiece = LineIndex::kPartBytes; // the smallest: many pieces and ranges

// Every code point 7 pixels wide, lines of 20: many rows, anchors in
// paragraphs over a MiB.
const AdvanceTable& advances()
{
    static const AdvanceTable table([](char32_t, std::span<double, AdvanceTable::kPageSize> a) {
        std::fill(a.begin(), a.end(), 7.0);
    });
    return table;
}

const LineBreaker& breaker()
{
    // 140 / 7 = 20 characters fit a row. The call to advances() completes that table first, so it
    // is also destroyed after the breaker built from it.
    static const LineBreaker b(advances(), 140, 28);
    return b;
}

// What the text of `bytes` is, as loadText, LineIndex and the line breaker
// give it on one thread.
ReadText expected(const std::string& bytes)
{
    ReadText text;
    text.text = *loadText(shareBytes(bytes));
    text.index = std::make_shared<const LineIndex>(text.text.text);
    breaker().countParagraphLines(text.text.text->bytes(), text.rows, &text.anchors);
    return text;
}

ReadAt readFrom(const std::string& bytes)
{
    // The callback holds a reference, not a copy: the string must outlive every read made through
    // it.
    return [&bytes](char* into, std::uint64_t at, std::size_t length) -> std::size_t {
        // An offset at or past the end gives 0 bytes. Without this, the unsigned subtraction below
        // would wrap for an offset past the end and the copy would leave the string.
        if (at >= bytes.size())
            return 0;
        const std::size_t n = std::min<std::size_t>(length, bytes.size() - at);
        std::memcpy(into, bytes.data() + at, n);
        return n;
    };
}

TextReadOptions options(int threads)
{
    TextReadOptions o;
    o.piece = kPiece;
    o.threads = threads;
    o.breaker = &breaker();
    return o;
}

// The same text, index and rows as `want`.
bool same(const ReadText& got, const ReadText& want)
{
    const auto compare = [](bool equal, const char* what) {
        if (!equal)
            qWarning("differs: %s", what);
        return equal;
    };
    // The sizes are compared first, so the loop never indexes past the end of want.anchors.
    bool anchorsSame = got.anchors.size() == want.anchors.size();
    for (std::size_t i = 0; anchorsSame && i < got.anchors.size(); ++i)
        anchorsSame = got.anchors[i].paragraph == want.anchors[i].paragraph &&
                      got.anchors[i].anchors == want.anchors[i].anchors;
    bool linesSame = got.index->newlineCount() == want.index->newlineCount();
    for (std::uint64_t line = 0; linesSame && line <= want.index->newlineCount(); line += 97)
        linesSame = got.index->lineStart(line) == want.index->lineStart(line);
    // The chain stops at the first difference, so a single warning names the part that differs.
    return compare(got.text.text->bytes() == want.text.text->bytes(), "text") &&
           compare(got.text.characters == want.text.characters, "characters") &&
           compare(got.text.encoding == want.text.encoding, "encoding") &&
           compare(got.index->bytes() == got.text.text->bytes(), "indexed bytes") && compare(linesSame, "lines") &&
           compare(got.rows == want.rows, "rows") && compare(anchorsSame, "anchors");
}

std::string repeated(const std::string& piece, std::size_t bytes)
{
    std::string text;
    // Only whole pieces are added, so the result may be longer than asked: 3-byte characters up to
    // 1 << 20 give 1048578 bytes. An empty piece would loop for ever.
    while (text.size() < bytes)
        text += piece;
    return text;
}

std::string numberedLines(const std::string& line, int count)
{
    std::string text;
    // The number makes each line unlike the others, so pieces joined in the wrong order would not
    // compare equal.
    for (int i = 0; i < count; ++i)
        text += std::to_string(i) + ' ' + line;
    return text;
}

} // namespace

class TestTextRead : public QObject {
    Q_OBJECT
private slots:
    void sameAsLoadingInOnePass_data();
    void sameAsLoadingInOnePass();
    void fileCutShortWhileRead_data();
    void fileCutShortWhileRead();
    void fileOverwrittenWhileRead();
    void readFailureIsThrown();
    void cancelled();
};

void TestTextRead::sameAsLoadingInOnePass_data()
{
    QTest::addColumn<std::string>("bytes");
    const std::string lines = numberedLines("caf\xc3\xa9 \xe2\x82\xac a line of the text\n", 20000);
    QTest::newRow("lines of UTF-8") << lines;
    QTest::newRow("ends without a line break") << lines + "last words";
    // 16 KiB is no multiple of 3 or 4: characters straddle the ranges.
    QTest::newRow("3-byte characters") << repeated(repeated("\xe2\x82\xac", 2700) + "\n", 700000);
    QTest::newRow("one paragraph of 4-byte characters") << repeated("\xf0\x9f\x99\x82", 1400000);
    // Each paragraph is 50000 bytes and its two breaks, so a whole piece can lie inside one and
    // its rows have to be joined across pieces.
    QTest::newRow("paragraphs longer than a piece") << repeated(repeated("word ", 50000) + "\n\n", 800000);
    QTest::newRow("the only line break near the end") << std::string(1 << 20, 'x') + "\nend\n";
    QTest::newRow("line breaks only") << std::string(300000, '\n');
    // The lone 0xE9 comes after 20000 lines of valid UTF-8: what was already taken as UTF-8 must
    // become Latin-1 with the rest.
    QTest::newRow("not UTF-8 near the end: Latin-1") << lines + "caf\xe9\n" + lines;
    QTest::newRow("continuation bytes only: Latin-1") << std::string(100000, '\x80');
    QTest::newRow("CRLF") << numberedLines("caf\xc3\xa9 line\r\n", 30000);
    QTest::newRow("byte-order mark") << "\xEF\xBB\xBF" + lines;
    std::string utf16 = "\xFF\xFE";
    // The length 10 is passed because the literal holds NUL bytes, and a plain C string would end
    // at the first.
    for (int i = 0; i < 100000; ++i)
        utf16 += std::string("l\0i\0n\0e\0\n\0", 10);
    QTest::newRow("UTF-16") << utf16;
    QTest::newRow("two short paragraphs") << std::string("a\nb");
    QTest::newRow("empty") << std::string();
}

void TestTextRead::sameAsLoadingInOnePass()
{
    QFETCH(std::string, bytes);
    const ReadText want = expected(bytes);
    for (const int threads : {1, 2, 3}) {
        const std::optional<ReadText> got = readText(bytes.size(), readFrom(bytes), options(threads));
        QVERIFY(got);
        QVERIFY2(same(*got, want), qPrintable(QStringLiteral("%1 threads").arg(threads)));
    }
}

void TestTextRead::fileCutShortWhileRead_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<std::string>("bytes");
    QTest::addColumn<std::size_t>("kept"); // on one thread: the bytes up to the cut, whole characters
    // With pieces of 16 KiB this is 50152, one more than a multiple of 3, so a text of 3-byte
    // characters keeps 50151 bytes.
    const std::size_t cut = 3 * kPiece + 1000;
    const std::string lines = numberedLines("a line of the text\n", 40000);
    QTest::newRow("one thread") << 1 << lines << cut;
    QTest::newRow("three threads") << 3 << lines << cut;
    // The cut falls after the first of a character's three bytes: it goes,
    // and the rest is still read as UTF-8.
    QTest::newRow("inside a character") << 1 << repeated("\xe2\x82\xac", 1 << 20) << cut - cut % 3;
}

// The file is cut short after a few pieces are read: the text is the bytes
// up to where the file ended, on one thread exactly there, never zeros past
// it; its lines and rows are those of that text.
void TestTextRead::fileCutShortWhileRead()
{
    QFETCH(int, threads);
    QFETCH(std::string, bytes);
    QFETCH(std::size_t, kept);
    const std::size_t cut = 3 * kPiece + 1000;
    std::atomic<int> reads{0};
    const ReadAt read = [&](char* into, std::uint64_t at, std::size_t length) -> std::size_t {
        // The first three calls see the whole file, later ones a file of `cut` bytes. On one
        // thread that makes three full pieces and 1000 bytes of the fourth. The counter is atomic
        // because several threads may call this at once.
        const std::size_t end = ++reads > 3 ? cut : bytes.size();
        if (at >= end)
            return 0;
        const std::size_t n = std::min<std::size_t>(length, end - at);
        std::memcpy(into, bytes.data() + at, n);
        return n;
    };
    const std::optional<ReadText> got = readText(bytes.size(), read, options(threads));
    QVERIFY(got);
    const std::string_view text = got->text.text->bytes();
    // With several threads, one of the first three reads may already lie past the cut, so the end
    // is only bounded here and not fixed.
    QVERIFY(text.size() >= kept && text.size() < bytes.size());
    if (threads == 1)
        QCOMPARE(text.size(), kept);
    QVERIFY(std::string_view(bytes).starts_with(text));
    QCOMPARE(got->text.encoding, TextEncoding::Utf8);
    // The reference is made from the text that came back, so rows or lines counted past its end
    // would show as a difference.
    QVERIFY(same(*got, expected(std::string(text))));
}

// Another program overwrites the file while it is read: the text is what
// was read, the old bytes before the change and the new ones after.
void TestTextRead::fileOverwrittenWhileRead()
{
    const std::string before = numberedLines("the old line\n", 40000);
    std::string after = before;
    // One byte replaces one byte, so both versions have the same size and an offset means the same
    // place in either.
    std::replace(after.begin(), after.end(), 'o', '\xff'); // no longer UTF-8
    int reads = 0;
    const ReadAt read = [&](char* into, std::uint64_t at, std::size_t length) -> std::size_t {
        const std::string& now = ++reads > 2 ? after : before;
        const std::size_t n = std::min<std::size_t>(length, now.size() - at);
        std::memcpy(into, now.data() + at, n);
        return n;
    };
    const std::optional<ReadText> got = readText(before.size(), read, options(1));
    QVERIFY(got);
    // The first two pieces are old, the rest new. This also shows that the change to Latin-1 reads
    // nothing again: a second read of the first piece would return new bytes.
    QVERIFY(same(*got, expected(before.substr(0, 2 * kPiece) + after.substr(2 * kPiece))));
    QCOMPARE(got->text.encoding, TextEncoding::Latin1);
}

void TestTextRead::readFailureIsThrown()
{
    const std::string bytes = numberedLines("a line\n", 100000);
    std::atomic<int> reads{0};
    const ReadAt read = [&](char* into, std::uint64_t at, std::size_t length) -> std::size_t {
        // Equality makes exactly one call throw, on whichever thread it falls. The text is far
        // longer than five pieces, so a fifth call comes.
        if (++reads == 5)
            throw Error(QStringLiteral("Cannot read \"text.txt\": Input/output error."));
        return readFrom(bytes)(into, at, length);
    };
    for (const int threads : {1, 3}) {
        // Without the reset the second round would start past 5 and never throw.
        reads = 0;
        try {
            readText(bytes.size(), read, options(threads));
            QFAIL("no failure");
        } catch (const Error& e) {
            QCOMPARE(e.message(), QStringLiteral("Cannot read \"text.txt\": Input/output error."));
        }
    }
}

void TestTextRead::cancelled()
{
    const std::string bytes = numberedLines("a line\n", 100000);
    std::atomic<bool> cancel{false};
    TextReadOptions o = options(2);
    o.cancel = &cancel;
    std::uint64_t lastDone = 0;
    o.progress = [&](std::uint64_t done, std::uint64_t total) {
        // A failed QVERIFY leaves only this lambda; the test function itself runs on.
        QVERIFY(done <= total);
        lastDone = done;
        cancel = true;
    };
    // Cancelling is told by an empty optional, neither by an exception nor by a partial text.
    QVERIFY(!readText(bytes.size(), readFrom(bytes), o));
    QVERIFY(lastDone > 0 && lastDone < bytes.size());
}

QTEST_GUILESS_MAIN(TestTextRead)
#include "tst_text_read.moc"
