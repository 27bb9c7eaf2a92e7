/*
 * Checks that bytes loaded as text come out as the same UTF-8, with the same encoding and
 * character count, as a plain reference conversion through QString. Most tests take their bytes
 * from a table of rows, build the expected text with shownText, and compare it with what loadText
 * or TextConverter gives for many piece sizes. Utf8Scanner is driven on its own against
 * isValidUtf8, in both its kinds. The last tests watch the progress callback and the cancel flag.
 * Qt Test runs the function named after a test plus _data before that test, and some tables are
 * shared by calling one such function from another.
 */
#include "core/text_import.h"
#include "core/text_load.h"
#include "core/text_utf8.h"

#include <QtTest>

#include <cstring>
#include <random>

using namespace orelode;

// addColumn and QFETCH carry values by metatype, so both enums are declared as such. The macro has
// to stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(orelode::TextEncoding)
Q_DECLARE_METATYPE(orelode::Utf8Scanner::Kind)

namespace {

// What the window shows for a file today, with "\n" breaks, as UTF-8 the
// way the window converts its text (Utf8Buffer: a lone surrogate is U+FFFD).
QByteArray shownText(const QByteArray& bytes)
{
    // This is the reference for the tests below, so it works on the whole text at once, with no
    // pieces that could split anything.
    QString text = decodeTextFile(bytes);
    // CRLF has to go before the lone CR. The other way round, "a\r\nb" would become "a\n\nb", two
    // breaks in place of one.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    Utf8Buffer buffer;
    const std::string_view utf8 = buffer.assign(text);
    // The view points into the local buffer, so the bytes are copied before it goes away. The
    // explicit size keeps text after a NUL byte.
    return QByteArray(utf8.data(), qsizetype(utf8.size()));
}

QByteArray textOf(const LoadedText& loaded)
{
    const std::string_view bytes = loaded.text->bytes();
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// Each call makes a new block of bytes, so a result that equals the block passed to loadText can
// be told from one that was built anew.
SharedBytes share(const QByteArray& bytes)
{
    return shareBytes(bytes.toStdString());
}

// Writes the byte-order mark and then each 16-bit unit in the order asked for. U+00E9 gives E9 00
// in little-endian and 00 E9 in big-endian. Units are written without a check of surrogate pairs,
// which lets the rows below hold a lone one.
QByteArray utf16(const QString& text, bool bigEndian)
{
    QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const char high = char(u >> 8), low = char(u & 0xFF);
        bytes += bigEndian ? QByteArray{&high, 1} + QByteArray{&low, 1} : QByteArray{&low, 1} + QByteArray{&high, 1};
    }
    return bytes;
}

// Text from pieces that matter: multi-byte characters, every kind of break.
QByteArray mixedUtf8(std::size_t pieces, unsigned seed, bool withCarriageReturns)
{
    // The two pieces with a carriage return stand last, so that the upper limit of the random
    // index, 5 or 7, leaves them out or lets them in. A new piece without CR has to go before
    // them, and both limits have to move with it.
    static const char* const kinds[] = {"plain words ", "caf\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x99\x82",
                                        "\n",           "\xe2\x80\xa8", "\r\n",        "\r"};
    // The fixed seed gives the same generator output on every run, so a row that fails can be run
    // again as it was.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, withCarriageReturns ? 7 : 5);
    QByteArray text;
    for (std::size_t i = 0; i < pieces; ++i)
        text += kinds[pick(rng)];
    return text;
}

} // namespace

class TestTextLoad : public QObject {
    Q_OBJECT
private slots:
    void sameTextAsTheWindow_data();
    void sameTextAsTheWindow();
    // Qt Test finds a table by the name of its test, so the second test needs a function of its
    // own that fills in the same rows.
    void textTakenPieceByPiece_data() { sameTextAsTheWindow_data(); }
    void textTakenPieceByPiece();
    void scanAgreesWithTheValidator_data();
    void scanAgreesWithTheValidator();
    void everyShortSequence_data();
    void everyShortSequence();
    void largeTextSharedBetweenThreads();
    void progressReachesTheTotal_data();
    void progressReachesTheTotal();
    void cancelStopsTheLoad_data();
    void cancelStopsTheLoad();
};

void TestTextLoad::sameTextAsTheWindow_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TextEncoding>("encoding");
    QTest::addColumn<bool>("asItIs"); // the file's own bytes are the text

    // Taking a QByteArray lets rows pass plain literals. Such a literal ends at its first NUL,
    // which is why the row with NUL bytes gives its length.
    const auto row = [](const char* name, const QByteArray& bytes, TextEncoding encoding, bool asItIs) {
        QTest::newRow(name) << bytes << encoding << asItIs;
    };
    row("empty", QByteArray(), TextEncoding::Utf8, true);
    row("ASCII", "one line\nanother\n", TextEncoding::Utf8, true);
    row("UTF-8", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82\n", TextEncoding::Utf8, true);
    // The literal is split before the b because a hex escape takes in every hex digit that
    // follows: "\xa8b" would be read as one escape.
    row("U+2028 stays a character", "a\xe2\x80\xa8" "b", TextEncoding::Utf8, true);
    row("NUL bytes", QByteArray("a\0b\0", 4), TextEncoding::Utf8, true);
    row("mixed, longer than a block", mixedUtf8(400, 1, false), TextEncoding::Utf8, true);
    row("UTF-8 byte-order mark", "\xEF\xBB\xBFmark then text", TextEncoding::Utf8, false);
    row("only a UTF-8 byte-order mark", "\xEF\xBB\xBF", TextEncoding::Utf8, false);
    row("CRLF", "one\r\ntwo\r\n", TextEncoding::Utf8, false);
    row("lone CR", "one\rtwo\r", TextEncoding::Utf8, false);
    // Only the second CR belongs to the LF, so the expected text is a, two breaks, b.
    row("CR CR LF", "a\r\r\nb", TextEncoding::Utf8, false);
    row("LF CR", "a\n\rb", TextEncoding::Utf8, false);
    row("only CRs", "\r\r\r", TextEncoding::Utf8, false);
    row("mark and CRLF", "\xEF\xBB\xBF" "a\r\nb", TextEncoding::Utf8, false);
    row("mixed breaks, longer than a block", mixedUtf8(400, 2, true), TextEncoding::Utf8, false);
    row("Latin-1", "caf\xe9 cr\xe8me\r\nna\xefve\r", TextEncoding::Latin1, false);
    // The only bad byte is the last one. All the text before it passes as UTF-8, yet the whole
    // file has to be read as Latin-1.
    row("Latin-1 after a long UTF-8 start", mixedUtf8(300, 3, false) + "\xff", TextEncoding::Latin1, false);
    row("overlong form is Latin-1", "a\xc0\x80" "b", TextEncoding::Latin1, false);
    // These three bytes have the form of a three-byte character but would stand for U+D800, a
    // surrogate, which UTF-8 does not allow.
    row("surrogate is Latin-1", "\xed\xa0\x80", TextEncoding::Latin1, false);
    row("sequence cut at the end is Latin-1", "abc\xf0\x9f\x99", TextEncoding::Latin1, false);
    // A UTF-8 character has at most three continuation bytes, and the pieces before these are
    // complete characters, so the run is invalid wherever it falls.
    row("five continuation bytes", mixedUtf8(200, 4, false) + "\x80\x80\x80\x80\x80" + mixedUtf8(200, 5, false),
        TextEncoding::Latin1, false);
    row("mark then not UTF-8", "\xEF\xBB\xBF" "caf\xe9", TextEncoding::Latin1, false);
    // The sample puts a CRLF, a lone CR, a surrogate pair and U+2028 into the UTF-16 rows. Only
    // the first two are changed, each to one "\n".
    const QString sample = QStringLiteral("caf\u00e9\r\nline\rnext \U0001F642\n\u2028end");
    row("UTF-16 LE", utf16(sample, false), TextEncoding::Utf16LE, false);
    row("UTF-16 BE", utf16(sample, true), TextEncoding::Utf16BE, false);
    row("UTF-16 LE, odd final byte", utf16(sample, false) + "x", TextEncoding::Utf16LE, false);
    row("UTF-16 BE, odd final byte", utf16(sample, true) + "x", TextEncoding::Utf16BE, false);
    row("UTF-16 lone surrogate", utf16(QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"), false),
        TextEncoding::Utf16LE, false);
    // 0xD83D is the first half of a pair, as in D83D DE42 for U+1F642. Here the input ends before
    // a second half can come, so the converter learns only at the end that it is alone.
    row("UTF-16 surrogate at the end", utf16(QStringLiteral("a") + QChar(0xD83D), true), TextEncoding::Utf16BE,
        false);
    row("only a UTF-16 byte-order mark", "\xFF\xFE", TextEncoding::Utf16LE, false);
    row("UTF-16, one byte after the mark", "\xFE\xFFz", TextEncoding::Utf16BE, false);
}

// A stream converted a piece at a time, each piece's text taken before the
// next comes (as `orelode count` reads a pipe), gives the whole text: a CRLF
// or a character split between two pieces included.
void TestTextLoad::textTakenPieceByPiece()
{
    QFETCH(QByteArray, bytes);
    QFETCH(TextEncoding, encoding);
    const QByteArray expected = shownText(bytes);
    // The converter is fed from behind the byte-order mark, so the mark's size is where the loop
    // starts. The first three bytes are enough to see the longest mark in the table, the UTF-8
    // one.
    const qsizetype mark = byteOrderMark(bytes.left(3)).size;
    for (const qsizetype piece : {1, 2, 3, 7, 64}) {
        TextConverter converter(encoding, std::uint64_t(piece));
        QByteArray text;
        // For an empty file, or one that is only a mark, the loop does not run at all, and finish
        // alone has to give the empty text.
        for (qsizetype at = mark; at < bytes.size(); at += piece) {
            const QByteArray part = bytes.mid(at, piece);
            converter.feed(std::string_view(part.data(), std::size_t(part.size())));
            // The view is appended at once, before the converter is fed again, so nothing here
            // depends on how long it stays valid.
            const std::string_view taken = converter.takeText();
            text.append(taken.data(), qsizetype(taken.size()));
        }
        // Only what has not been taken yet may come out here. Text handed out a second time would
        // show up as a repeated end in the comparison.
        const SharedBytes rest = converter.finish();
        text.append(rest->bytes().data(), qsizetype(rest->bytes().size()));
        QCOMPARE(text, expected);
        // The count covers the whole stream, including the text already taken, not just the rest
        // that finish returned.
        QCOMPARE(converter.characters(), std::uint64_t(countCodePoints(expected.toStdString())));
    }
}

void TestTextLoad::sameTextAsTheWindow()
{
    QFETCH(QByteArray, bytes);
    QFETCH(TextEncoding, encoding);
    QFETCH(bool, asItIs);
    const QByteArray expected = shownText(bytes);
    // The encoding is also asked for directly, apart from loadText, so that a row with a wrong
    // expectation fails before any load is made.
    QCOMPARE(textEncoding(bytes), encoding);
    const SharedBytes file = share(bytes);
    // Every piece size puts a border at each place: inside a CRLF, a
    // character, a UTF-16 pair; and several threads split the check.
    for (const std::size_t piece : {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(7), std::size_t(64),
                                    TextLoadOptions().piece}) {
        for (const int threads : {1, 2, 3}) {
            TextLoadOptions options;
            options.piece = piece;
            options.threads = threads;
            const std::optional<LoadedText> loaded = loadText(file, options);
            // One row makes 18 loads, six piece sizes by three thread counts, so the message names
            // the combination.
            const QByteArray where = QByteArray("piece ") + QByteArray::number(qulonglong(piece)) + " threads " +
                                     QByteArray::number(threads);
            QVERIFY2(loaded, where.constData());
            QCOMPARE(textOf(*loaded), expected);
            QCOMPARE(loaded->characters, std::uint64_t(countCodePoints(expected.toStdString())));
            QCOMPARE(loaded->encoding, encoding);
            // Checked in both directions: a text that needs no change must be the caller's own
            // bytes, and a text with a mark, a CR or another encoding must not be.
            QVERIFY2((loaded->text == file) == asItIs, where.constData());
            if (asItIs)
                QCOMPARE(loaded->text->bytes().data(), file->bytes().data());
        }
    }
}

void TestTextLoad::scanAgreesWithTheValidator_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Utf8Scanner::Kind>("kind");
    std::mt19937 rng(7);
    for (int i = 0; i < 24; ++i) {
        // Mostly valid text with a byte or two changed: errors in and around blocks.
        QByteArray bytes = mixedUtf8(60, unsigned(i), i % 2 == 0);
        // Rows change no byte, one or two by turns: sample 3 stays as it was, 4 has one byte
        // changed, 5 has two. The new byte is random and can leave the text valid, so the test
        // asks the validator instead of expecting an error.
        for (int k = 0; k < i % 3; ++k)
            bytes[std::uniform_int_distribution<qsizetype>(0, bytes.size() - 1)(rng)] = char(rng());
        // Even samples go to the vector kind and may hold carriage returns; odd ones go to the
        // portable kind and are built without them.
        const bool vector = i % 2 == 0;
        QTest::newRow(qPrintable(QStringLiteral("%1 sample %2").arg(vector ? "vector" : "portable").arg(i)))
            << bytes << (vector ? Utf8Scanner::Kind::Vector : Utf8Scanner::Kind::Portable);
    }
}

void TestTextLoad::scanAgreesWithTheValidator()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Utf8Scanner::Kind, kind);
    const std::string text = bytes.toStdString();
    const bool valid = isValidUtf8(text);
    // Cuts the text at every position, so each character and each block is split somewhere. The
    // first and last splits also feed an empty part.
    for (std::size_t split = 0; split <= text.size(); ++split) {
        Utf8Scanner scanner(kind);
        scanner.feed(std::string_view(text).substr(0, split));
        scanner.feed(std::string_view(text).substr(split));
        const Utf8Scan scan = scanner.finish();
        QCOMPARE(scan.valid, valid);
        // The flag has to be right for invalid text too, so an error must not hide a CR that comes
        // after it. The character count is compared for valid text alone.
        QCOMPARE(scan.carriageReturn, bytes.contains('\r'));
        if (valid)
            QCOMPARE(scan.characters, std::uint64_t(countCodePoints(text)));
    }
}

void TestTextLoad::everyShortSequence_data()
{
    QTest::addColumn<Utf8Scanner::Kind>("kind");
    QTest::addColumn<int>("at"); // where the sequence starts in a text of 64 bytes
    for (const auto& [name, kind] : {std::pair("vector", Utf8Scanner::Kind::Vector),
                                     std::pair("portable", Utf8Scanner::Kind::Portable)}) {
        // Inside the first block of 32, across into the second, at the very end.
        for (const int at : {5, 30, 60})
            QTest::newRow(qPrintable(QStringLiteral("%1 at %2").arg(name).arg(at))) << kind << at;
    }
}

void TestTextLoad::everyShortSequence()
{
    // Every first and second byte, with third and fourth bytes from each
    // class that matters, after and before ASCII: the scan and the validator
    // agree on each.
    QFETCH(Utf8Scanner::Kind, kind);
    QFETCH(int, at);
    // The third and fourth bytes are not always continuations. After a two-byte character they can
    // form another one: C3 A9 C2 80 is valid and counts as two.
    const unsigned char classes[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0, 0xED, 0xF0, 0xF4, 0xF5, 0xFF};
    std::string text(64, 'a');
    // Caps the copy so that it cannot run past the end of the text. The rest of the text stays
    // 'a', and each round overwrites the same bytes, so nothing needs resetting.
    const std::size_t room = std::min<std::size_t>(4, text.size() - std::size_t(at));
    // Starts at 0x80 because an ASCII byte is a character by itself. With 128 first bytes, 256
    // second ones and 18 by 18 others, a row checks 10,616,832 sequences.
    for (int b0 = 0x80; b0 < 0x100; ++b0) {
        for (int b1 = 0; b1 < 0x100; ++b1) {
            for (const unsigned char b2 : classes) {
                for (const unsigned char b3 : classes) {
                    const unsigned char sequence[4] = {static_cast<unsigned char>(b0), static_cast<unsigned char>(b1), b2, b3};
                    std::memcpy(text.data() + at, sequence, room);
                    Utf8Scanner scanner(kind);
                    scanner.feed(text);
                    const Utf8Scan scan = scanner.finish();
                    // A plain comparison in this hot loop, with the message built only on failure.
                    // It prints the four bytes in hex.
                    if (scan.valid != isValidUtf8(text))
                        QFAIL(qPrintable(QStringLiteral("disagree on %1").arg(QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(sequence), 4).toHex(' ')))));
                    if (scan.valid && scan.characters != countCodePoints(text))
                        QFAIL("characters miscounted");
                    if (room < 3)
                        break;
                }
                if (room < 3)
                    break;
            }
        }
    }
}

void TestTextLoad::largeTextSharedBetweenThreads()
{
    // Several pieces of the default size, so that two threads each check a part.
    QByteArray bytes = mixedUtf8(2500000, 9, false);
    // Guards the point of the test: if the default piece grew, the text could become too small to
    // be shared out, and the test would still pass.
    QVERIFY(bytes.size() > qsizetype(4 * TextLoadOptions().piece));
    TextLoadOptions options;
    options.threads = 2;
    const SharedBytes file = share(bytes);
    std::optional<LoadedText> loaded = loadText(file, options);
    QVERIFY(loaded);
    QVERIFY(loaded->text == file);
    // Counted here through UTF-32, one element for each code point, and so independent of
    // countCodePoints.
    QCOMPARE(loaded->characters, std::uint64_t(QString::fromUtf8(bytes).toUcs4().size()));

    // One bad byte in the second half, where the second thread looks.
    bytes[bytes.size() * 3 / 4] = '\xff';
    loaded = loadText(share(bytes), options);
    QVERIFY(loaded);
    QCOMPARE(loaded->encoding, TextEncoding::Latin1);
    QCOMPARE(textOf(*loaded), shownText(bytes));
}

void TestTextLoad::progressReachesTheTotal_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The rows take different ways through a load: bytes kept as they are, converted UTF-8,
    // Latin-1 recognised at the last byte or at the first, and UTF-16.
    QTest::newRow("as it is") << mixedUtf8(2000, 10, false);
    QTest::newRow("converted UTF-8") << mixedUtf8(2000, 11, true);
    QTest::newRow("Latin-1 found late") << mixedUtf8(2000, 12, false) + "\xe9";
    QTest::newRow("Latin-1 found early") << "\xe9" + mixedUtf8(2000, 13, false);
    QTest::newRow("UTF-16") << utf16(QString::fromUtf8(mixedUtf8(2000, 14, true)), false);
    QTest::newRow("empty") << QByteArray();
}

void TestTextLoad::progressReachesTheTotal()
{
    QFETCH(QByteArray, bytes);
    TextLoadOptions options;
    options.piece = 1000;
    options.threads = 2;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
    // The vector has no lock, so this relies on loadText not running the callback on two threads
    // at once.
    options.progress = [&](std::uint64_t done, std::uint64_t total) { reports.emplace_back(done, total); };
    QVERIFY(loadText(share(bytes), options));
    // An empty file has to load, but nothing is asked of its reports.
    if (bytes.isEmpty())
        return;
    QVERIFY(reports.size() > 2);
    for (std::size_t i = 1; i < reports.size(); ++i) {
        // Work may be reported in uneven steps, but never backwards and never above the total
        // given in the same report. Only the last report has to reach its total.
        QVERIFY(reports[i].first >= reports[i - 1].first);
        QVERIFY(reports[i].first <= reports[i].second);
    }
    QCOMPARE(reports.back().first, reports.back().second);
}

void TestTextLoad::cancelStopsTheLoad_data()
{
    progressReachesTheTotal_data();
}

void TestTextLoad::cancelStopsTheLoad()
{
    QFETCH(QByteArray, bytes);
    // The shared table includes the empty file, which gives no report from which to cancel.
    if (bytes.isEmpty())
        QSKIP("nothing to stop");
    std::atomic<bool> cancel{false};
    TextLoadOptions options;
    options.piece = 100;
    options.cancel = &cancel;
    int reports = 0;
    options.progress = [&](std::uint64_t, std::uint64_t) {
        ++reports;
        // The flag goes up inside the first report, so the load is stopped at a known point. It
        // must then return no text, and a count of one shows that no report followed.
        cancel = true;
    };
    QVERIFY(!loadText(share(bytes), options));
    QCOMPARE(reports, 1);
}

// Runs the tests under a QCoreApplication, without a GUI. The moc output is included after the
// class because Q_OBJECT is used in a .cpp file.
QTEST_GUILESS_MAIN(TestTextLoad)
#include "tst_text_load.moc"
