#include "core/concordance.h"
#include "core/text_utf8.h"

#include "support/text_layouts.h"

#include <QtTest>

#include <random>

using namespace orelode;

namespace {

// Each row as "number:left|right".
QStringList rows(const Concordance& c)
{
    QStringList out;
    std::string scratch;
    for (std::size_t r = 0; r < c.size(); ++r) {
        const QString left = QString::fromStdString(std::string(c.left(r, scratch)));
        out << QStringLiteral("%1:%2|%3").arg(c.number(r)).arg(left, QString::fromStdString(std::string(c.right(r, scratch))));
    }
    return out;
}

std::u32string codePoints(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size())).toStdU32String();
}

// A seed for the random layouts of a run of the test, printed when a case
// fails.
unsigned layoutSeed()
{
    static const unsigned seed = std::random_device{}();
    return seed;
}

// Everything a list shows and writes, row by row: number, offset, character
// position and both contexts, then the rows as CSV and as TSV.
QStringList everything(const Concordance& c)
{
    QStringList out;
    std::string scratch;
    for (std::size_t r = 0; r < c.size(); ++r) {
        const std::string left(c.left(r, scratch));
        const std::string right(c.right(r, scratch));
        out << QStringLiteral("%1 %2 %3 [%4|%5]")
                   .arg(c.number(r))
                   .arg(c.offset(r))
                   .arg(c.character(r))
                   .arg(QString::fromLatin1(QByteArray::fromStdString(left).toHex()),
                        QString::fromLatin1(QByteArray::fromStdString(right).toHex()));
    }
    for (const TableFormat format : {TableFormat::Csv, TableFormat::Tsv}) {
        QByteArray written;
        writeConcordance(c, nullptr, format, [&](QByteArrayView bytes) { written += bytes; });
        out << QString::fromLatin1(written.toHex());
    }
    return out;
}

} // namespace

class TestConcordance : public QObject {
    Q_OBJECT
private slots:
    void rowsOfASmallText_data();
    void rowsOfASmallText();
    void sorts_data();
    void sorts();
    void sortsAsContextsCompare();
    void filterNarrowsTheRows();
    void characterPositions();
    void runsReadAsOneText_data();
    void runsReadAsOneText();
};

void TestConcordance::rowsOfASmallText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("context");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("overlapping, context cut at the edges")
        << "xaaaay" << "aa" << 2 << QStringList{"1:x|aa", "2:xa|ay", "3:aa|y"};
    QTest::newRow("whole characters of several bytes")
        << "\u00e9\u20acab\U0001F600c" << "ab" << 1 << QStringList{"1:\u20ac|\U0001F600"};
    QTest::newRow("at the very start and end") << "abXab" << "ab" << 3 << QStringList{"1:|Xab", "2:abX|"};
    QTest::newRow("string is the text") << "ab" << "ab" << 5 << QStringList{"1:|"};
    QTest::newRow("no context") << "abab" << "b" << 0 << QStringList{"1:|", "2:|"};
    QTest::newRow("case-sensitive, nothing") << "ABC" << "abc" << 5 << QStringList{};
}

void TestConcordance::rowsOfASmallText()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(int, context);
    QFETCH(QStringList, expected);
    const std::string bytes = text.toStdString();
    for (const TextLayout& layout : textLayouts(bytes, pattern.toStdString(), layoutSeed())) {
        const LayoutNamedOnFailure named(layout.name);
        Concordance c(layout.text, pattern.toStdString(), context);
        QCOMPARE(rows(c), expected);
        QCOMPARE(c.total(), std::size_t(expected.size()));
    }
}

void TestConcordance::sorts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("numbers");
    // Left: "c" at the text's start ends its context before "t c" goes on.
    QTest::newRow("left, read leftwards") << "cat hat bat cat mat" << "at" << int(Concordance::Order::Left) << "3 1 4 2 5";
    QTest::newRow("right") << "ab ac ab aa a" << "a" << int(Concordance::Order::Right) << "6 5 4 1 3 2";
    // Contexts alike to the last character keep the text's order.
    QTest::newRow("ties in text order") << "xa xa xa" << "a" << int(Concordance::Order::Left) << "1 2 3";
    QTest::newRow("by code point, not byte") << "\u00e9a ~a \U0001F600a" << "a" << int(Concordance::Order::Left) << "2 1 3";
    QTest::newRow("position") << "ba ca aa" << "a" << int(Concordance::Order::Position) << "1 2 3 4";
}

void TestConcordance::sorts()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(int, order);
    QFETCH(QString, numbers);
    const std::string bytes = text.toStdString();
    for (const TextLayout& layout : textLayouts(bytes, pattern.toStdString(), layoutSeed())) {
        Concordance c(layout.text, pattern.toStdString(), 3);
        c.sort(Concordance::Order::Right); // a sort before does not matter
        c.sort(Concordance::Order(order));
        QStringList got;
        for (std::size_t r = 0; r < c.size(); ++r)
            got << QString::number(c.number(r));
        const LayoutNamedOnFailure named(layout.name);
        QCOMPARE(got.join(QLatin1Char(' ')), numbers);
    }
}

void TestConcordance::sortsAsContextsCompare()
{
    // Enough rows for the large sort shared between threads, over few
    // letters so that contexts are alike for many characters; checked
    // against comparing the contexts' code points (the shorter first when
    // one begins the other) as far as the sort reads them. The filter on
    // the sorted rows keeps exactly those whose context holds its needle.
    std::mt19937 random(7);
    const char32_t letters[] = {U'a', U'b', U' ', U'\u00e9', U'\U0001F600'};
    std::u32string wide;
    for (int i = 0; i < 200000; ++i)
        wide += letters[random() % (i % 3 == 0 ? 5 : 2)];
    const std::string text = QString::fromStdU32String(wide).toStdString();
    // In one run, and in runs of a few hundred bytes, so that many contexts
    // are put together over a border.
    std::mt19937 cuts(layoutSeed());
    std::vector<std::size_t> borders;
    for (std::size_t at = 0; at < text.size(); at += 1 + cuts() % 600)
        borders.push_back(at);
    const TextLayout layouts[] = {{"one run", TextPieces(text)},
                                  {"runs of up to 600 bytes, seed " + QByteArray::number(layoutSeed()),
                                   textCutAt(text, borders)}};
    for (const auto& [layout, order] : {std::pair{0, Concordance::Order::Left}, std::pair{0, Concordance::Order::Right},
                                        std::pair{1, Concordance::Order::Left}, std::pair{1, Concordance::Order::Right}}) {
        const LayoutNamedOnFailure named(layouts[layout].name);
        Concordance c(layouts[layout].text, "a", 7);
        QVERIFY(c.total() > 65536);
        c.sort(order);
        QCOMPARE(c.size(), c.total());
        std::vector<std::uint64_t> sortedNumbers;
        std::vector<std::string> contexts;
        std::string scratch;
        std::vector<std::u32string> keys; // the context read as the sort reads it
        for (std::size_t r = 0; r < c.size(); ++r) {
            sortedNumbers.push_back(c.number(r));
            contexts.push_back(std::string(c.left(r, scratch)) + "a" + std::string(c.right(r, scratch)));
            keys.push_back(codePoints(order == Concordance::Order::Left ? c.left(r, scratch) : c.right(r, scratch)));
        }
        for (std::size_t r = 1; r < c.size(); ++r) {
            std::u32string a = keys[r - 1];
            std::u32string b = keys[r];
            if (order == Concordance::Order::Left) {
                std::reverse(a.begin(), a.end());
                std::reverse(b.begin(), b.end());
            }
            QVERIFY2(a < b || (a == b && c.number(r - 1) < c.number(r)), qPrintable(QString::number(r)));
        }
        const std::string needle = "b\u00e9a";
        c.filter(needle);
        std::size_t shown = 0;
        for (std::size_t r = 0; r < c.total(); ++r) {
            const bool holds = contexts[r].find(needle) != std::string::npos;
            QCOMPARE(shown < c.size() && c.number(shown) == sortedNumbers[r], holds);
            shown += holds;
        }
        QCOMPARE(shown, c.size());
    }
}

void TestConcordance::filterNarrowsTheRows()
{
    const std::string text = "the cat sat on the mat; the hat";
    for (const TextLayout& layout : textLayouts(text, "at", layoutSeed())) {
        const LayoutNamedOnFailure named(layout.name);
        Concordance c(layout.text, "at", 5);
        c.filter("the");
        // "sat" has only "cat s" before it and " on t" after it.
        QCOMPARE(rows(c), (QStringList{"1:the c| sat ", "3:the m|; the", "4:the h|"}));
        c.sort(Concordance::Order::Left);
        QCOMPARE(rows(c), (QStringList{"1:the c| sat ", "4:the h|", "3:the m|; the"}));
        c.filter("");
        QCOMPARE(c.size(), std::size_t(4));
        c.filter("dog");
        QCOMPARE(c.size(), std::size_t(0));
    }
}

void TestConcordance::characterPositions()
{
    // Over several of the index's blocks, with characters of 1 to 4 bytes.
    std::string text;
    std::mt19937 random(3);
    const char* pieces[] = {"x", "\u00e9", "\u20ac", "\U0001F600", "x"};
    while (text.size() < (std::size_t(200) << 10))
        text += pieces[random() % 5];
    text += "x";
    // In one run and cut inside sequences and around blocks' edges.
    std::vector<std::size_t> cuts;
    for (std::size_t at = 1; at < text.size(); at += 1 + random() % 5000)
        cuts.push_back(at);
    for (std::size_t block = std::size_t(64) << 10; block < text.size(); block += std::size_t(64) << 10)
        cuts.insert(cuts.end(), {block - 1, block, block + 2});
    for (const TextLayout& layout : {TextLayout{"one run", TextPieces(text)}, TextLayout{"cut", textCutAt(text, cuts)}}) {
        const LayoutNamedOnFailure named(layout.name);
        Concordance c(layout.text, "x", 2);
        QVERIFY(c.total() > 1000);
        for (std::size_t r = 0; r < c.total(); r += 97) {
            QCOMPARE(c.character(r), std::uint64_t(countCodePoints(std::string_view(text).substr(0, c.offset(r)))) + 1);
        }
        QCOMPARE(c.character(c.total() - 1), std::uint64_t(countCodePoints(text)));
    }
}

void TestConcordance::runsReadAsOneText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<int>("context");
    QTest::addColumn<QByteArray>("filter");
    const QString mixed = QStringLiteral("ab \u00e9ab\u20acab \U0001F600ab\nab\tabab\u00e9\u00e9 zab xab");
    QTest::newRow("mixed widths") << mixed.repeated(3) << QByteArray("ab") << 3 << QByteArray("\xc3\xa9");
    QTest::newRow("one byte of context") << mixed << QByteArray("ab") << 1 << QByteArray("\tab");
    QTest::newRow("whole sequences as the string") << mixed << QByteArray("\xc3\xa9") << 2 << QByteArray("a");
    QTest::newRow("overlapping") << QStringLiteral("aaaa\u00e9aaa") << QByteArray("aa") << 2 << QByteArray("\xc3");
    QTest::newRow("long contexts") << mixed.repeated(3) + QString(200, QLatin1Char('x')) + mixed.repeated(3)
                                   << QByteArray("ab") << 60 << QByteArray("xxx");
    QTest::newRow("no context") << mixed << QByteArray("ab") << 0 << QByteArray("x");
    QTest::newRow("none") << mixed << QByteArray("abc") << 5 << QByteArray();
    // A search for a part of a character: the characters it cuts belong to
    // neither side, wherever the runs end.
    QTest::newRow("part of a sequence") << mixed.repeated(2) << QByteArray("\xa9" "a") << 2 << QByteArray();
    QTest::newRow("ends inside a sequence") << mixed.repeated(2) << QByteArray("\xe2\x82") << 3 << QByteArray();
}

void TestConcordance::runsReadAsOneText()
{
    // Every layout of the text shows and writes what the text in one run
    // does: the same rows, offsets, character positions and contexts, in
    // every order, filtered or not.
    QFETCH(QString, text);
    QFETCH(QByteArray, pattern);
    QFETCH(int, context);
    QFETCH(QByteArray, filter);
    const std::string bytes = text.toStdString();
    const std::string string = pattern.toStdString();
    const auto orders = {Concordance::Order::Position, Concordance::Order::Left, Concordance::Order::Right};
    Concordance whole(TextPieces(bytes), string, context);
    QCOMPARE(whole.total() > 0, pattern != "abc");
    std::vector<QStringList> expected;
    for (const auto order : orders) {
        whole.sort(order);
        whole.filter("");
        expected.push_back(everything(whole));
        whole.filter(filter.toStdString());
        expected.push_back(everything(whole));
    }
    // A filter given narrows the rows.
    QVERIFY(expected[1].size() < expected[0].size() || filter.isEmpty());
    for (const TextLayout& layout : textLayouts(bytes, string, layoutSeed(), 4 * std::size_t(context) + 8)) {
        const LayoutNamedOnFailure named(layout.name);
        Concordance c(layout.text, string, context);
        std::size_t k = 0;
        for (const auto order : orders) {
            c.sort(order);
            c.filter("");
            QCOMPARE(everything(c), expected[k++]);
            c.filter(filter.toStdString());
            QCOMPARE(everything(c), expected[k++]);
        }
    }
}

QTEST_GUILESS_MAIN(TestConcordance)
#include "tst_concordance.moc"
