/*
 * Holds the UTF-8 helpers against slower or independent references. Conversion from QString is
 * compared with bytes written out by hand, and the character count with loops that look at one
 * byte at a time. The validator has to give the same verdict as Qt's decoder, whether its input
 * comes whole or in two feeds, and Latin-1 conversion the same bytes as Qt. Random input comes
 * from generators with fixed seeds, and lengths are chosen around the block sizes at which a fast
 * count could go wrong.
 */
#include "core/text_utf8.h"

#include <QStringDecoder>
#include <QtTest>

#include <random>

using namespace orelode;

class TestTextUtf8 : public QObject {
    Q_OBJECT
private slots:
    void conversion_data();
    void conversion();
    void reuseAfterALongerText();
    void codePointsOfEveryLength();
    void validatorAgreesWithQt_data();
    void validatorAgreesWithQt();
    void latin1AsUtf8();
    void countingAgreesByteByByte();
};

void TestTextUtf8::conversion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<int>("codePoints");

    QTest::newRow("empty") << QString() << QByteArray() << 0;
    QTest::newRow("ascii") << QStringLiteral("abc") << QByteArray("abc") << 3;
    QTest::newRow("two-byte") << QStringLiteral("caf\u00e9") << QByteArray("caf\xc3\xa9") << 4;
    // The literal is split before b, a hex digit that would otherwise be read as part of the \xa0
    // escape.
    QTest::newRow("no-break space stays") << QStringLiteral("a\u00a0b") << QByteArray("a\xc2\xa0" "b") << 3;
    QTest::newRow("emoji is one character") << QStringLiteral("a\U0001F642") << QByteArray("a\xf0\x9f\x99\x82") << 2;
    QTest::newRow("NUL") << QString(QChar(0)) << QByteArray("\0", 1) << 1;
    // A surrogate without its partner has no UTF-8 form. It becomes U+FFFD, the bytes EF BF BD,
    // and counts as one character.
    QTest::newRow("lone high surrogate") << (QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"))
                                         << QByteArray("a\xef\xbf\xbd" "b") << 3;
    QTest::newRow("lone low surrogate at the end") << (QStringLiteral("a") + QChar(0xDC00))
                                                   << QByteArray("a\xef\xbf\xbd") << 2;
}

void TestTextUtf8::conversion()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, utf8);
    QFETCH(int, codePoints);
    Utf8Buffer buffer;
    const std::string_view got = buffer.assign(text);
    QCOMPARE(QByteArray(got.data(), qsizetype(got.size())), utf8);
    // Characters are counted, not UTF-16 units: "a" and the emoji are 3 units and 5 bytes, but 2
    // characters.
    QCOMPARE(countCodePoints(got), std::size_t(codePoints));
}

void TestTextUtf8::reuseAfterALongerText()
{
    Utf8Buffer buffer;
    buffer.assign(QString(1000, QLatin1Char('x')));
    // Shorter by 998 characters than the text before it: a length kept from the first call would
    // show here.
    const std::string_view got = buffer.assign(QStringLiteral("ab"));
    QCOMPARE(std::string(got), std::string("ab"));
}

void TestTextUtf8::codePointsOfEveryLength()
{
    // Random bytes, most of them past ASCII, at every offset and of every
    // length around the sixteen-byte steps and the point where the lanes are
    // summed (255 steps), against a byte-by-byte count.
    std::mt19937 rng(7);
    // The 40 extra bytes keep every view at its full length: the furthest ends at 16 + 12245 =
    // 12261 of 12280, so substr never shortens one.
    std::string bytes(3 * 255 * 16 + 40, '\0');
    for (char& c : bytes)
        c = char(rng());
    auto oneByOne = [](std::string_view s) {
        std::size_t n = 0;
        // A byte starts a character unless its top two bits are 10. The rule holds for malformed
        // text too, which random bytes mostly are.
        for (const char c : s)
            n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return n;
    };
    for (std::size_t at = 0; at < 17; ++at) {
        for (const std::size_t length : {0, 1, 15, 16, 17, 31, 255 * 16 - 1, 255 * 16, 255 * 16 + 1, 255 * 16 + 17,
                                         2 * 255 * 16, 3 * 255 * 16 + 5}) {
            const std::string_view s = std::string_view(bytes).substr(at, length);
            QCOMPARE(countCodePoints(s), oneByOne(s));
        }
    }
    // 5000 bytes go past 255 steps of 16, which are 4080. As all bytes are alike, a lane that
    // tallies their kind reaches 255, the most a byte can hold, and would wrap if it were summed
    // one step later.
    QCOMPARE(countCodePoints(std::string(5000, '\x80')), std::size_t(0));
    QCOMPARE(countCodePoints(std::string(5000, '\xff')), std::size_t(5000));
}

void TestTextUtf8::validatorAgreesWithQt_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ASCII, longer than a word") << QByteArray("plain ASCII text of some length");
    QTest::newRow("two, three, four bytes") << QByteArray("caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x99\x82 end");
    QTest::newRow("noncharacter") << QByteArray("\xef\xbf\xbf");
    // F4 8F BF BF is U+10FFFF, the last code point. With 90 as the second byte, as in the next
    // row, it would be U+110000.
    QTest::newRow("highest") << QByteArray("\xf4\x8f\xbf\xbf");
    QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80");
    // Overlong forms have the right bit patterns but spell a value that fits fewer bytes: C0 80 is
    // NUL, E0 80 AF is the slash, F0 8F BF BF is U+FFFF. Checking lead and continuation bits alone
    // would accept them.
    QTest::newRow("overlong two") << QByteArray("\xc0\x80");
    QTest::newRow("overlong three") << QByteArray("\xe0\x80\xaf");
    QTest::newRow("overlong four") << QByteArray("\xf0\x8f\xbf\xbf");
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80");
    // Eight ASCII bytes stand before the bad one, so it is the first byte after a full eight-byte
    // word.
    QTest::newRow("lone continuation") << QByteArray("abcdefgh\x80");
    // Each byte is right so far; only finish() can tell that the fourth one is absent.
    QTest::newRow("cut at the end") << QByteArray("abcdefghij\xf0\x9f\x99");
    QTest::newRow("ASCII inside a sequence") << QByteArray("\xe2\x80" "a");
    QTest::newRow("Latin-1") << QByteArray("caf\xe9 cr\xe8me");
    QTest::newRow("byte F5") << QByteArray("\xf5\x80\x80\x80");
    QTest::newRow("empty") << QByteArray();
}

void TestTextUtf8::validatorAgreesWithQt()
{
    QFETCH(QByteArray, bytes);
    // Stateless makes Qt count a sequence cut off at the end as an error, instead of keeping it
    // for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    // decode() is lazy: the conversion to QString does the work, so hasError() means something
    // only after it.
    const QString decoded = decoder.decode(bytes);
    const bool qt = !decoder.hasError();
    QCOMPARE(isValidUtf8(bytes.toStdString()), qt);
    // Split into two pieces anywhere, the answer is the same.
    for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
        // The first and last cut leave one piece empty. A cut inside a character means that the
        // first feed may neither reject the half nor forget it.
        Utf8Validator v;
        v.feed(std::string_view(bytes.constData(), std::size_t(cut)));
        v.feed(std::string_view(bytes.constData() + cut, std::size_t(bytes.size() - cut)));
        QCOMPARE(v.finish(), qt);
    }
    // And in random bytes around it.
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; ++round) {
        QByteArray random = bytes;
        // These bytes sit near the limits: ED 9F can begin a valid character while ED A0 begins a
        // surrogate, and F0 9F is allowed while F0 80 is overlong.
        for (int i = 0; i < 12; ++i)
            random.insert(rng() % (random.size() + 1), "\x80\xbf\xc3\xe2\xf0\xed\x9f\xa0" "a"[rng() % 9]);
        // A fresh decoder each round, because an error stays set in the one that met it.
        QStringDecoder d(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        const QString text = d.decode(random);
        QCOMPARE(isValidUtf8(random.toStdString()), !d.hasError());
    }
}

void TestTextUtf8::latin1AsUtf8()
{
    std::string out = "x";
    // The given length carries the text past its NUL. 0x80 becomes U+0080, the bytes C2 80, and
    // the x already in `out` has to stay in front.
    appendLatin1AsUtf8(std::string_view("a\xe9\x80\xff\0b", 6), out);
    QCOMPARE(QByteArray::fromStdString(out), QString::fromLatin1("xa\xe9\x80\xff\0b", 7).toUtf8());
}

// Counted many bytes at a time: the same as one at a time, for texts of
// every length around the blocks counted at once (and past the 255 blocks
// whose tallies are summed together), from every place against them.
void TestTextUtf8::countingAgreesByteByByte()
{
    std::mt19937 rng(11);
    std::string bytes(33100, '\0');
    // Mostly continuation bytes and bytes just around them.
    for (char& b : bytes)
        b = char("\x80\xbf\xc0\x7f\x41\xc3\xe2\xf0\xff"[rng() % 9]);
    const auto oneByOne = [](std::string_view text) {
        return std::size_t(std::count_if(text.begin(), text.end(), [](char c) { return (std::uint8_t(c) & 0xC0) != 0x80; }));
    };
    // 255 blocks of 64 bytes are 16320, and 257 are 16448; lengths lie on and beside both. The
    // longest view ends at 33016, inside the 33100 bytes.
    for (std::size_t start = 0; start < 17; ++start)
        for (const std::size_t length : {0, 1, 15, 16, 17, 63, 64, 65, 127, 128, 4100, 8191, 16319, 16320, 16321, 16384, 16447, 16448, 16449, 33000})
            QCOMPARE(countCodePoints(std::string_view(bytes).substr(start, length)),
                     oneByOne(std::string_view(bytes).substr(start, length)));
    // Every byte a character, and none.
    QCOMPARE(countCodePoints(std::string(40000, 'a')), std::size_t(40000));
    QCOMPARE(countCodePoints(std::string(40000, '\x80')), std::size_t(0));
}

QTEST_APPLESS_MAIN(TestTextUtf8)
#include "tst_text_utf8.moc"
