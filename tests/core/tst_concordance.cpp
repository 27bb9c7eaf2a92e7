#include "core/concordance.h"
#include "core/text_utf8.h"

#include <QtTest>

#include <random>

using namespace orelode;

namespace {

// Each row as "number:left|right".
QStringList rows(const Concordance& c)
{
    QStringList out;
    for (std::size_t r = 0; r < c.size(); ++r)
        out << QStringLiteral("%1:%2|%3")
                   .arg(c.number(r))
                   .arg(QString::fromStdString(std::string(c.left(r))), QString::fromStdString(std::string(c.right(r))));
    return out;
}

std::u32string codePoints(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size())).toStdU32String();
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
    Concordance c(bytes, pattern.toStdString(), context);
    QCOMPARE(rows(c), expected);
    QCOMPARE(c.total(), std::size_t(expected.size()));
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
    Concordance c(bytes, pattern.toStdString(), 3);
    c.sort(Concordance::Order::Right); // a sort before does not matter
    c.sort(Concordance::Order(order));
    QStringList got;
    for (std::size_t r = 0; r < c.size(); ++r)
        got << QString::number(c.number(r));
    QCOMPARE(got.join(QLatin1Char(' ')), numbers);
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
    for (const auto order : {Concordance::Order::Left, Concordance::Order::Right}) {
        Concordance c(text, "a", 7);
        QVERIFY(c.total() > 65536);
        c.sort(order);
        QCOMPARE(c.size(), c.total());
        std::vector<std::uint64_t> sortedNumbers;
        std::vector<std::string> contexts;
        for (std::size_t r = 0; r < c.size(); ++r) {
            sortedNumbers.push_back(c.number(r));
            contexts.push_back(std::string(c.left(r)) + "a" + std::string(c.right(r)));
        }
        for (std::size_t r = 1; r < c.size(); ++r) {
            std::u32string a = codePoints(order == Concordance::Order::Left ? c.left(r - 1) : c.right(r - 1));
            std::u32string b = codePoints(order == Concordance::Order::Left ? c.left(r) : c.right(r));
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
    Concordance c(text, "at", 5);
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

void TestConcordance::characterPositions()
{
    // Over several of the index's blocks, with characters of 1 to 4 bytes.
    std::string text;
    std::mt19937 random(3);
    const char* pieces[] = {"x", "\u00e9", "\u20ac", "\U0001F600", "x"};
    while (text.size() < (std::size_t(200) << 10))
        text += pieces[random() % 5];
    text += "x";
    Concordance c(text, "x", 2);
    QVERIFY(c.total() > 1000);
    for (std::size_t r = 0; r < c.total(); r += 97) {
        QCOMPARE(c.character(r), std::uint64_t(countCodePoints(std::string_view(text).substr(0, c.offset(r)))) + 1);
    }
    QCOMPARE(c.character(c.total() - 1), std::uint64_t(countCodePoints(text)));
}

QTEST_GUILESS_MAIN(TestConcordance)
#include "tst_concordance.moc"
