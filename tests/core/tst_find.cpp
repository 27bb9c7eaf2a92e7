#include "core/find.h"

#include <QtTest>

#include <random>

using namespace orelode;

class TestFind : public QObject {
    Q_OBJECT
private slots:
    void find_data();
    void find();
    void findInAPiecedDocumentAgrees();
    void findLast_data();
    void findLast();
    void findLastAgreesWithFindingForwards();
    void findLastReadsBackOverBlocks();
    void characterPositionsCountOnFromTheMark();
};

namespace {

// The text as one loaded piece, and as one piece per character (each
// inserted before the ones after it), so that every occurrence of more than
// one character runs over pieces.
std::vector<std::unique_ptr<TextDocument>> documentsOf(const QString& text)
{
    std::vector<std::unique_ptr<TextDocument>> docs;
    const QByteArray utf8 = text.toUtf8();
    docs.push_back(std::make_unique<TextDocument>(shareBytes(utf8.toStdString())));
    auto pieced = std::make_unique<TextDocument>();
    const QList<uint> characters = text.toUcs4();
    for (qsizetype k = characters.size() - 1; k >= 0; --k) {
        const char32_t c = char32_t(characters[k]);
        pieced->insert(0, QString::fromUcs4(&c, 1).toStdString());
    }
    docs.push_back(std::move(pieced));
    return docs;
}

// Find in a document, in the terms of the QString search: 1-based character
// positions, 0 for none.
qint64 findInDocument(const TextDocument& doc, const QString& what, qint64 from, CharacterMark& mark)
{
    const std::uint64_t start = byteOfCharacter(doc, std::uint64_t(std::max<qint64>(from, 1) - 1), mark);
    const std::optional<std::uint64_t> hit = findCaseInsensitive(doc, what.toStdString(), start);
    return hit ? qint64(charactersBefore(doc, *hit, mark)) + 1 : 0;
}

// The backward search in the same terms: the last occurrence that begins
// before position `before`.
qint64 findLastInDocument(const TextDocument& doc, const QString& what, qint64 before, CharacterMark& mark)
{
    const std::uint64_t end = before < 1 ? 0 : byteOfCharacter(doc, std::uint64_t(before - 1), mark);
    const std::optional<std::uint64_t> hit = findLastCaseInsensitive(doc, what.toStdString(), end);
    return hit ? qint64(charactersBefore(doc, *hit, mark)) + 1 : 0;
}

} // namespace

void TestFind::find_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("what");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("expected");

    const QString cats = QStringLiteral("Cat, cat and CAT.");
    QTest::newRow("Cat from 1") << cats << QStringLiteral("cat") << qint64(1) << qint64(1);
    QTest::newRow("cat from 2") << cats << QStringLiteral("cat") << qint64(2) << qint64(6);
    QTest::newRow("CAT from 7") << cats << QStringLiteral("cat") << qint64(7) << qint64(14);
    QTest::newRow("none after CAT") << cats << QStringLiteral("cat") << qint64(15) << qint64(0);
    QTest::newRow("overlap 1") << QStringLiteral("aaaa") << QStringLiteral("aa") << qint64(1) << qint64(1);
    QTest::newRow("overlap 2") << QStringLiteral("aaaa") << QStringLiteral("aa") << qint64(2) << qint64(2);
    QTest::newRow("overlap 3") << QStringLiteral("aaaa") << QStringLiteral("aa") << qint64(3) << qint64(3);
    QTest::newRow("overlap end") << QStringLiteral("aaaa") << QStringLiteral("aa") << qint64(4) << qint64(0);
    QTest::newRow("two-byte characters count once") << QStringLiteral("\u00e9\u00e9xAB") << QStringLiteral("ab")
                                                    << qint64(1) << qint64(4);
    QTest::newRow("an emoji counts once") << QStringLiteral("\U0001F642\U0001F642aB") << QStringLiteral("b")
                                          << qint64(1) << qint64(4);
    QTest::newRow("from counts characters") << QStringLiteral("\U0001F642a\U0001F642a") << QStringLiteral("A")
                                            << qint64(3) << qint64(4);
    QTest::newRow("emoji itself") << QStringLiteral("x\U0001F642y\U0001F642") << QStringLiteral("\U0001F642")
                                  << qint64(3) << qint64(4);
    QTest::newRow("accented capitals") << QStringLiteral("\u00c9COLE") << QStringLiteral("\u00e9cole") << qint64(1)
                                       << qint64(1);
    QTest::newRow("Greek") << QStringLiteral("x \u03a3\u039f\u03a6\u0399\u0391")
                           << QStringLiteral("\u03c3\u03bf\u03c6\u03b9\u03b1") << qint64(1) << qint64(3);
    QTest::newRow("Cyrillic") << QStringLiteral("\u041f\u0420\u0418") << QStringLiteral("\u043f\u0440\u0438")
                              << qint64(1) << qint64(1);
    QTest::newRow("across a line break") << QStringLiteral("a\nb") << QStringLiteral("A\nB") << qint64(1)
                                         << qint64(1);
    QTest::newRow("not found") << QStringLiteral("abc") << QStringLiteral("x") << qint64(1) << qint64(0);
    QTest::newRow("longer than the text") << QStringLiteral("ab") << QStringLiteral("abc") << qint64(1)
                                          << qint64(0);
    QTest::newRow("empty string finds nothing") << QStringLiteral("abc") << QString() << qint64(1) << qint64(0);
    QTest::newRow("from 0 is from 1") << QStringLiteral("abc") << QStringLiteral("A") << qint64(0) << qint64(1);
    QTest::newRow("negative from") << QStringLiteral("abc") << QStringLiteral("A") << qint64(-5) << qint64(1);
    QTest::newRow("from past the end") << QStringLiteral("abc") << QStringLiteral("c") << qint64(10) << qint64(0);
}

void TestFind::find()
{
    QFETCH(QString, text);
    QFETCH(QString, what);
    QFETCH(qint64, from);
    QFETCH(qint64, expected);
    QCOMPARE(findCaseInsensitive(text, what, from), expected);
    for (const auto& doc : documentsOf(text)) {
        CharacterMark mark;
        QCOMPARE(findInDocument(*doc, what, from, mark), expected);
    }
}

void TestFind::findLast_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("what");
    QTest::addColumn<qint64>("before");
    QTest::addColumn<qint64>("expected");

    const QString cats = QStringLiteral("Cat, cat and CAT.");
    QTest::newRow("before the end") << cats << QStringLiteral("cat") << qint64(18) << qint64(14);
    QTest::newRow("before CAT") << cats << QStringLiteral("cat") << qint64(14) << qint64(6);
    QTest::newRow("before cat") << cats << QStringLiteral("cat") << qint64(6) << qint64(1);
    QTest::newRow("at the start") << cats << QStringLiteral("cat") << qint64(1) << qint64(0);
    QTest::newRow("one past the start") << cats << QStringLiteral("cat") << qint64(2) << qint64(1);
    QTest::newRow("one reaching past the bound") << cats << QStringLiteral("cat") << qint64(15) << qint64(14);
    QTest::newRow("overlap 3") << QStringLiteral("aaaa") << QStringLiteral("aa") << qint64(5) << qint64(3);
    QTest::newRow("overlap 2") << QStringLiteral("aaaa") << QStringLiteral("aa") << qint64(3) << qint64(2);
    QTest::newRow("overlap 1") << QStringLiteral("aaaa") << QStringLiteral("aa") << qint64(2) << qint64(1);
    QTest::newRow("overlapping ABAB") << QStringLiteral("abababa") << QStringLiteral("ABAB") << qint64(3)
                                     << qint64(1);
    QTest::newRow("two-byte characters count once") << QStringLiteral("\u00e9AB\u00e9\u00e9ab")
                                                    << QStringLiteral("ab") << qint64(6) << qint64(2);
    QTest::newRow("an emoji counts once") << QStringLiteral("\U0001F642aB\U0001F642") << QStringLiteral("b")
                                          << qint64(5) << qint64(3);
    QTest::newRow("the emoji itself") << QStringLiteral("x\U0001F642y\U0001F642") << QStringLiteral("\U0001F642")
                                      << qint64(4) << qint64(2);
    QTest::newRow("accented capitals") << QStringLiteral("\u00e9cole \u00c9COLE") << QStringLiteral("\u00e9cole")
                                       << qint64(12) << qint64(7);
    QTest::newRow("across a line break") << QStringLiteral("a\nb a\nb") << QStringLiteral("A\nB") << qint64(5)
                                         << qint64(1);
    QTest::newRow("not found") << QStringLiteral("abc") << QStringLiteral("x") << qint64(4) << qint64(0);
    QTest::newRow("longer than the text") << QStringLiteral("ab") << QStringLiteral("abc") << qint64(3)
                                          << qint64(0);
    QTest::newRow("empty string finds nothing") << QStringLiteral("abc") << QString() << qint64(4) << qint64(0);
    QTest::newRow("before 0") << QStringLiteral("abc") << QStringLiteral("a") << qint64(0) << qint64(0);
    QTest::newRow("before past the end") << QStringLiteral("abca") << QStringLiteral("A") << qint64(10)
                                         << qint64(4);
}

void TestFind::findLast()
{
    QFETCH(QString, text);
    QFETCH(QString, what);
    QFETCH(qint64, before);
    QFETCH(qint64, expected);
    for (const auto& doc : documentsOf(text)) {
        CharacterMark mark;
        QCOMPARE(findLastInDocument(*doc, what, before, mark), expected);
    }
    // An edited document: the text put together from two halves typed in
    // the wrong order and a stray character taken out again.
    const QList<uint> characters = text.toUcs4();
    const std::u32string all(characters.begin(), characters.end());
    const QString head = QString::fromStdU32String(all.substr(0, all.size() / 2));
    const QString tail = QString::fromStdU32String(all.substr(all.size() / 2));
    TextDocument edited(shareBytes(tail.toStdString()));
    edited.insert(0, "#");
    edited.insert(0, head.toStdString());
    edited.erase(std::uint64_t(head.toUtf8().size()), 1);
    QCOMPARE(QString::fromStdString(edited.text()), text);
    QVERIFY(text.size() < 2 || edited.pieceCount() > 1);
    CharacterMark mark;
    QCOMPARE(findLastInDocument(edited, what, before, mark), expected);
}

// Every backward search from every place gives the last of the occurrences
// that the forward search steps through before that place.
void TestFind::findLastAgreesWithFindingForwards()
{
    const QList<char32_t> alphabet{'a', 'A', 'b', 0x017F, 's', 'S', 0x00E9, 0x00C9, 0x1F642, '\n'};
    std::mt19937 random(4242);
    auto pick = [&](std::size_t n) { return std::size_t(random() % n); };
    for (int round = 0; round < 150; ++round) {
        QString text;
        for (std::size_t n = pick(30); n > 0; --n) {
            const char32_t c = alphabet[qsizetype(pick(std::size_t(alphabet.size())))];
            text += QString::fromUcs4(&c, 1);
        }
        QString what;
        for (std::size_t n = 1 + pick(3); n > 0; --n) {
            const char32_t c = alphabet[qsizetype(pick(4))];
            what += QString::fromUcs4(&c, 1);
        }
        const qint64 length = countCodePoints(text);
        for (const auto& doc : documentsOf(text)) {
            CharacterMark mark; // kept from one search to the next, as the window keeps it
            for (qint64 before = length + 1; before >= 1; --before) {
                qint64 last = 0;
                for (qint64 p = findCaseInsensitive(text, what, 1); p != 0 && p < before;
                     p = findCaseInsensitive(text, what, p + 1))
                    last = p;
                QCOMPARE(findLastInDocument(*doc, what, before, mark), last);
            }
        }
    }
}

// Occurrences far back, and one that begins in the second block read back
// from the end and runs into the first, in a text loaded whole and in one
// whose pieces part inside that occurrence.
void TestFind::findLastReadsBackOverBlocks()
{
    constexpr std::uint64_t kSize = 3'000'000;
    constexpr std::uint64_t kStraddling = kSize - 4096 - 3;
    std::string text(kSize, 'x');
    for (const std::uint64_t at : {std::uint64_t(10), std::uint64_t(1'500'000), kStraddling})
        text.replace(at, 6, "Needle");
    TextDocument whole(shareBytes(std::string(text)));
    TextDocument edited(shareBytes(std::string(text)));
    edited.insert(kStraddling + 2, "y");
    edited.erase(kStraddling + 2, 1);
    QVERIFY(edited.pieceCount() > 1);
    for (const TextDocument* doc : {&whole, &edited}) {
        QCOMPARE(findLastCaseInsensitive(*doc, "NEEDLE", kSize), std::optional<std::uint64_t>(kStraddling));
        QCOMPARE(findLastCaseInsensitive(*doc, "NEEDLE", kStraddling), std::optional<std::uint64_t>(1'500'000));
        QCOMPARE(findLastCaseInsensitive(*doc, "NEEDLE", 1'500'000), std::optional<std::uint64_t>(10));
        QCOMPARE(findLastCaseInsensitive(*doc, "NEEDLE", 10), std::nullopt);
        QCOMPARE(findLastCaseInsensitive(*doc, "needles", kSize), std::nullopt);
    }
}

// Letters whose folding is not the plain one (the Kelvin sign and the long s
// fold to ASCII, final sigma to sigma, a capital sharp s to the small one),
// characters of one, two, three and four bytes, and the line break.
void TestFind::findInAPiecedDocumentAgrees()
{
    const QList<char32_t> alphabet{'a', 'A', 'k', 'K', 's', 'S', 0x212A, 0x017F, 0x03C3, 0x03C2, 0x03A3, 0x00DF,
                                   0x1E9E, 0x0130, 0x0131, 'i', 'I', 0x00E9, 0x00C9, 0x10400, 0x10428, 0x1F642,
                                   '\n', ' '};
    std::mt19937 random(12345);
    auto pick = [&](std::size_t n) { return std::size_t(random() % n); };
    for (int round = 0; round < 150; ++round) {
        QString text;
        for (std::size_t n = pick(30); n > 0; --n) {
            const char32_t c = alphabet[qsizetype(pick(std::size_t(alphabet.size())))];
            text += QString::fromUcs4(&c, 1);
        }
        QString what;
        for (std::size_t n = 1 + pick(3); n > 0; --n) {
            const char32_t c = alphabet[qsizetype(pick(std::size_t(alphabet.size()) / 2))];
            what += QString::fromUcs4(&c, 1);
        }
        const qint64 length = countCodePoints(text);
        for (const auto& doc : documentsOf(text)) {
            CharacterMark mark; // kept from one search to the next, as Find Next keeps it
            for (qint64 from = 1; from <= length + 1; ++from)
                QCOMPARE(findInDocument(*doc, what, from, mark), findCaseInsensitive(text, what, from));
        }
    }
}

void TestFind::characterPositionsCountOnFromTheMark()
{
    // A text of more than one counting block, with characters of every
    // length, asked about in every order with one mark kept throughout.
    QString text;
    for (int k = 0; k < 40000; ++k)
        text += k % 7 == 0 ? QStringLiteral("\U0001F642") : k % 5 == 0 ? QStringLiteral("\u00e9") : k % 3 == 0 ? QStringLiteral("\u20ac") : QStringLiteral("x");
    const QList<uint> characters = text.toUcs4();
    std::vector<std::uint64_t> starts; // byte offset of each character, and of the end
    std::uint64_t at = 0;
    for (const uint c : characters) {
        starts.push_back(at);
        at += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    starts.push_back(at);
    for (const auto& doc : documentsOf(text)) {
        CharacterMark mark;
        std::mt19937 random(7);
        for (int ask = 0; ask < 300; ++ask) {
            const std::size_t k = ask % 3 == 0 ? std::size_t(random() % starts.size()) : std::size_t(ask * 131 % starts.size());
            QCOMPARE(byteOfCharacter(*doc, k, mark), starts[k]);
            QCOMPARE(charactersBefore(*doc, starts[k], mark), std::uint64_t(k));
            if (k + 1 < starts.size() && starts[k + 1] - starts[k] > 1) // inside a character: the ones begun before
                QCOMPARE(charactersBefore(*doc, starts[k] + 1, mark), std::uint64_t(k + 1));
        }
        QCOMPARE(byteOfCharacter(*doc, starts.size() + 5, mark), doc->size());
        // An edit makes a new state; the mark of the old one is not used.
        doc->insert(0, "ab");
        QCOMPARE(byteOfCharacter(*doc, 2, mark), std::uint64_t(2));
        QCOMPARE(charactersBefore(*doc, doc->size(), mark), std::uint64_t(characters.size() + 2));
    }
}

QTEST_APPLESS_MAIN(TestFind)
#include "tst_find.moc"
