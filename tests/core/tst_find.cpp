#include "core/find.h"
#include "core/text_utf8.h"

#include <QtTest>

#include <algorithm>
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
    void agreesWithTheReference_data();
    void agreesWithTheReference();
    void randomTextsAgreeWithTheReference();
    void farSearchSharedBetweenThreads_data();
    void farSearchSharedBetweenThreads();
    void farCountSharedBetweenThreads();
    void backToTheTopFromAFarMark();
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
    // As Find does it: the characters before the occurrence counted on the way.
    const std::optional<std::uint64_t> hit = findCaseInsensitive(doc, what.toStdString(), start, mark);
    if (hit && mark.byte != *hit)
        return -1;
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

// The search put as plainly as it can be: at each character's start, the
// pattern's characters folded against the text's, one by one.
std::vector<ByteRange> referenceOccurrences(std::string_view text, std::string_view what)
{
    const auto* const begin = bytesOf(text);
    const auto* const end = begin + text.size();
    std::vector<char32_t> folded;
    for (const auto* p = bytesOf(what); p < bytesOf(what) + what.size();) {
        char32_t c;
        p += readCharacter(p, bytesOf(what) + what.size(), c);
        folded.push_back(QChar::toCaseFolded(c));
    }
    std::vector<ByteRange> all;
    if (folded.empty())
        return all;
    for (const auto* at = begin; at < end;) {
        const auto* p = at;
        bool matches = true;
        for (const char32_t wanted : folded) {
            char32_t c = 0;
            if (p == end || (p += readCharacter(p, end, c), QChar::toCaseFolded(c) != wanted)) {
                matches = false;
                break;
            }
        }
        if (matches)
            all.push_back({std::uint64_t(at - begin), std::uint64_t(p - begin)});
        char32_t c;
        at += readCharacter(at, end, c);
    }
    return all;
}

// The text loaded whole, cut into a piece per character, and cut every few
// bytes, inside characters too.
std::vector<std::unique_ptr<TextDocument>> shapesOf(const std::string& text)
{
    std::vector<std::unique_ptr<TextDocument>> docs = documentsOf(QString::fromStdString(text));
    auto cut = std::make_unique<TextDocument>(shareBytes(text));
    for (std::uint64_t at = 5; at < text.size(); at += 5) {
        cut->insert(at, "#");
        cut->erase(at, 1);
    }
    docs.push_back(std::move(cut));
    return docs;
}

// Every search over every shape of `text` against the reference: forwards
// from each character, back from each, and all at once.
void compareWithReference(const std::string& text, const std::string& what)
{
    const std::vector<ByteRange> expected = referenceOccurrences(text, what);
    std::vector<std::uint64_t> starts; // each character's start, and the end
    for (std::uint64_t at = 0; at < text.size(); ++at)
        if ((std::uint8_t(text[at]) & 0xC0) != 0x80)
            starts.push_back(at);
    starts.push_back(text.size());
    for (const auto& doc : shapesOf(text)) {
        QCOMPARE(doc->text(), text);
        QCOMPARE(findAllCaseInsensitive(*doc, what, 0, text.size()), expected);
        for (const std::uint64_t from : starts) {
            // None is the text's size, which no occurrence begins at.
            const auto next = std::find_if(expected.begin(), expected.end(), [&](const ByteRange& r) { return r.start >= from; });
            const std::uint64_t want = next == expected.end() ? text.size() : next->start;
            if (findCaseInsensitive(*doc, what, from).value_or(text.size()) != want)
                QFAIL(qPrintable(QStringLiteral("from byte %1 of %2 pieces").arg(from).arg(doc->pieceCount())));
            // Counting on the way, from a mark left anywhere.
            CharacterMark mark{doc->revision(), starts[std::size_t(from * 7 % starts.size())], 0};
            mark.characters = std::uint64_t(std::find(starts.begin(), starts.end(), mark.byte) - starts.begin());
            if (findCaseInsensitive(*doc, what, from, mark).value_or(text.size()) != want
                || (want < text.size() && mark.characters != std::uint64_t(std::find(starts.begin(), starts.end(), want) - starts.begin())))
                QFAIL(qPrintable(QStringLiteral("counting, from byte %1 of %2 pieces").arg(from).arg(doc->pieceCount())));
            const auto last = std::find_if(expected.rbegin(), expected.rend(), [&](const ByteRange& r) { return r.start < from; });
            const std::uint64_t wantLast = last == expected.rend() ? text.size() : last->start;
            if (findLastCaseInsensitive(*doc, what, from).value_or(text.size()) != wantLast)
                QFAIL(qPrintable(QStringLiteral("back from byte %1 of %2 pieces").arg(from).arg(doc->pieceCount())));
        }
    }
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

// Each case set in text long enough for the search to sift sixteen and
// thirty-two bytes at a time, at every place against those blocks, with
// near misses before it (the string without its last character), and at
// the very end as well as before more text.
void TestFind::agreesWithTheReference_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("what");

    const auto row = [](const char* name, const QString& text, const QString& what) {
        QTest::newRow(name) << text << what;
    };
    row("ASCII", QStringLiteral("the NeEdLe at the end"), QStringLiteral("needle at the END"));
    row("one letter", QStringLiteral("Even EVE eve"), QStringLiteral("e"));
    row("Kelvin sign in the text", QStringLiteral("\u212Aelvin KELVIN kelvin"), QStringLiteral("kelvin"));
    row("Kelvin sign first", QStringLiteral("\u212Aelvin KELVIN kelvin"), QStringLiteral("\u212Aelvin"));
    row("Kelvin sign inside", QStringLiteral("as\u212A ASK ask a\u017Fk"), QStringLiteral("ask"));
    row("long s first", QStringLiteral("\u017Funset SUNSET sunset"), QStringLiteral("sunset"));
    row("long s and Kelvin before the rarest letter",
        QStringLiteral("\u212Ai\u017F\u017Fed KISSED ki\u017Fsed"), QStringLiteral("kissed"));
    row("sharp s", QStringLiteral("STRASSE stra\u00dfe STRA\u1E9EE Stra\u00dfe"), QStringLiteral("STRA\u1E9EE"));
    row("capital sharp s first", QStringLiteral("\u1E9EA \u00dfa SSA"), QStringLiteral("\u00dfa"));
    row("final sigma", QStringLiteral("\u03a3\u039f\u03a6\u0399\u0391 \u03c2\u03bf\u03c6\u03b9\u03b1"),
        QStringLiteral("\u03c3\u03bf\u03c6\u03b9\u03b1"));
    row("final sigma last", QStringLiteral("\u03bb\u03bf\u03b3\u03bf\u03c2 \u039b\u039f\u0393\u039f\u03a3"),
        QStringLiteral("\u03bb\u03bf\u03b3\u03bf\u03c2"));
    row("micro sign and mu", QStringLiteral("\u00b5m \u03bcm \u039cM"), QStringLiteral("\u00b5m"));
    row("y with diaeresis: leads two bits apart", QStringLiteral("\u00ffes \u0178ES"), QStringLiteral("\u00ffes"));
    row("Cherokee: cases of one length, leads far apart", QStringLiteral("\uab70\u13a1 \u13a0\uab71"),
        QStringLiteral("\u13a0\u13a1"));
    row("dotted and dotless i", QStringLiteral("\u0130 \u0131 I i"), QStringLiteral("i i"));
    row("accented capitals", QStringLiteral("\u00c9COLE \u00e9cole"), QStringLiteral("\u00e9cole"));
    row("Cyrillic", QStringLiteral("\u041f\u0420\u0418 \u043f\u0440\u0438"), QStringLiteral("\u043f\u0440\u0438"));
    row("four bytes, two cases", QStringLiteral("\U00010400x \U00010428X"), QStringLiteral("\U00010428x"));
    row("emoji", QStringLiteral("a\U0001F642b \U0001F642B"), QStringLiteral("\U0001F642b"));
    row("overlapping", QStringLiteral("aAaAa"), QStringLiteral("aa"));
    row("overlapping pairs", QStringLiteral("ABababAB"), QStringLiteral("abab"));
    row("across a line break", QStringLiteral("a\nB a\nb"), QStringLiteral("A\nb"));
    row("none", QStringLiteral("needle"), QStringLiteral("needles"));
    row("longer than the sifted reach",
        QStringLiteral("The Quick Brown Fox Jumps Over The Lazy Dog, Then Sleeps Under A Tree."),
        QStringLiteral("the quick brown fox jumps over the lazy dog, then sleeps under a tree."));
}

void TestFind::agreesWithTheReference()
{
    QFETCH(QString, text);
    QFETCH(QString, what);
    const std::string core = text.toStdString();
    const std::string pattern = what.toStdString();
    const QList<uint> characters = what.toUcs4();
    const std::u32string allButLast(characters.begin(), characters.end() - 1);
    const std::string nearMiss = QString::fromStdU32String(allButLast).toStdString() + " ";
    std::string misses;
    while (misses.size() < 80)
        misses += nearMiss;
    for (std::size_t shift = 0; shift < 40; shift += 3) {
        std::size_t cut = shift; // whole characters only
        while (cut > 0 && (std::uint8_t(misses[cut]) & 0xC0) == 0x80)
            --cut;
        const std::string before = misses.substr(0, cut) + core;
        compareWithReference(before, pattern);
        compareWithReference(before + " " + misses, pattern);
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("after %1 bytes").arg(shift)));
    }
}

// Random texts of letters that fold in every way, and strings taken from
// them with their letters' cases changed, or made up.
void TestFind::randomTextsAgreeWithTheReference()
{
    const QList<char32_t> alphabet{'a', 'A', 'k', 'K', 's', 'S', 'e', 'E', 0x212A, 0x017F, 0x03C3, 0x03C2,
                                   0x03A3, 0x00DF, 0x1E9E, 0x0130, 0x0131, 'i', 'I', 0x00E9, 0x00C9, 0x00B5,
                                   0x03BC, 0x10400, 0x10428, 0x1F642, '\n', ' '};
    const QByteArray set = qgetenv("ORELODE_TEST_SEED");
    const unsigned seed = set.isEmpty() ? std::random_device()() : set.toUInt();
    qInfo("seed %u (ORELODE_TEST_SEED=%u repeats it)", seed, seed);
    std::mt19937 random(seed);
    auto pick = [&](std::size_t n) { return std::size_t(random() % n); };
    for (int round = 0; round < 60; ++round) {
        QList<char32_t> text;
        for (std::size_t n = pick(120); n > 0; --n)
            text.push_back(alphabet[qsizetype(pick(std::size_t(alphabet.size())))]);
        QList<char32_t> what;
        if (!text.isEmpty() && pick(3) != 0) {
            const std::size_t at = pick(std::size_t(text.size()));
            what = text.mid(qsizetype(at), qsizetype(1 + pick(6)));
            for (char32_t& c : what)
                c = pick(2) ? QChar::toUpper(c) : QChar::toLower(c);
        } else {
            for (std::size_t n = 1 + pick(4); n > 0; --n)
                what.push_back(alphabet[qsizetype(pick(std::size_t(alphabet.size())))]);
        }
        compareWithReference(QString::fromUcs4(text.constData(), text.size()).toStdString(),
                             QString::fromUcs4(what.constData(), what.size()).toStdString());
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("seed %1, round %2").arg(seed).arg(round)));
    }
}

namespace {

constexpr std::uint64_t kMiB = 1 << 20;

// 40 MiB of text with no "n": short words and a two-byte letter, so that
// characters run over every border the search and the count cut at.
std::string farText()
{
    static const std::string text = [] {
        const std::string words = "Zebra quick \u00e9t\u00e9 box, tall ";
        std::string t;
        t.reserve(40 * kMiB);
        while (t.size() + words.size() <= 40 * kMiB)
            t += words;
        return t;
    }();
    return text;
}

} // namespace

// Far occurrences are searched for on more than one thread, a block each:
// the nearest one wins wherever the others lie, one over a border of two
// blocks too, as one piece or a piece a MiB.
void TestFind::farSearchSharedBetweenThreads_data()
{
    QTest::addColumn<QList<quint64>>("places");
    QTest::addColumn<quint64>("from");
    // Blocks of 1 MiB begin 4 MiB after the start of the search.
    const quint64 border = 4 * kMiB + 7 * 2 * kMiB;
    QTest::newRow("none") << QList<quint64>{} << quint64(0);
    QTest::newRow("over a border") << QList<quint64>{border - 3} << quint64(0);
    QTest::newRow("just before a border") << QList<quint64>{border - 6, border + 1} << quint64(0);
    QTest::newRow("just after a border") << QList<quint64>{border, border + 2 * kMiB} << quint64(0);
    QTest::newRow("the nearer found first, the farther later")
        << QList<quint64>{border + 1, border + 4 * kMiB - 20, border + 6 * kMiB - 20, border + 8 * kMiB - 20}
        << quint64(0);
    QTest::newRow("the nearer of two far ones") << QList<quint64>{30 * kMiB, 9 * kMiB + 5} << quint64(0);
    QTest::newRow("the nearest of many") << QList<quint64>{39 * kMiB, 12 * kMiB, 33 * kMiB, 20 * kMiB, 11 * kMiB + 9}
                                          << quint64(0);
    QTest::newRow("one near, one far") << QList<quint64>{100, 35 * kMiB} << quint64(0);
    QTest::newRow("the far one, from past the near one") << QList<quint64>{100, 35 * kMiB} << quint64(101);
    QTest::newRow("from inside the blocks") << QList<quint64>{21 * kMiB, 26 * kMiB} << quint64(21 * kMiB + 1);
    QTest::newRow("at the very end") << QList<quint64>{40 * kMiB - 6} << quint64(0);
}

void TestFind::farSearchSharedBetweenThreads()
{
    QFETCH(QList<quint64>, places);
    QFETCH(quint64, from);
    std::string text = farText();
    text.resize(40 * kMiB, ' ');
    for (const quint64 at : places)
        text.replace(std::size_t(at), 6, "NeEdLe");
    std::optional<std::uint64_t> expected;
    for (const quint64 at : places)
        if (at >= from && (!expected || at < *expected))
            expected = at;
    TextDocument whole(shareBytes(text));
    TextDocument cut(shareBytes(text));
    for (std::uint64_t at = kMiB + 1; at < text.size(); at += kMiB) {
        cut.insert(at, "#");
        cut.erase(at, 1);
    }
    QVERIFY(cut.pieceCount() >= 40);
    const auto plainCount = [&](std::uint64_t offset) {
        return std::uint64_t(std::count_if(text.begin(), text.begin() + std::ptrdiff_t(offset),
                                           [](char c) { return (std::uint8_t(c) & 0xC0) != 0x80; }));
    };
    for (const TextDocument* doc : {&whole, &cut}) {
        QCOMPARE(findCaseInsensitive(*doc, "needle", from), expected);
        CharacterMark mark;
        QCOMPARE(findCaseInsensitive(*doc, "needle", from, mark), expected);
        QCOMPARE(mark.byte, expected.value_or(from));
        QCOMPARE(mark.characters, plainCount(mark.byte));
        const std::vector<ByteRange> all = findAllCaseInsensitive(*doc, "needle", from, doc->size());
        QCOMPARE(all.size(), std::size_t(std::count_if(places.begin(), places.end(), [&](quint64 at) { return at >= from; })));
    }
}

// A long count is shared between threads; the character that runs over a
// share's border counts once, and a mark left inside a character is
// counted on from rightly.
void TestFind::farCountSharedBetweenThreads()
{
    const std::string& text = farText();
    TextDocument doc(shareBytes(text));
    const auto plainCount = [&](std::uint64_t offset) {
        return std::uint64_t(std::count_if(text.begin(), text.begin() + std::ptrdiff_t(offset),
                                           [](char c) { return (std::uint8_t(c) & 0xC0) != 0x80; }));
    };
    std::vector<std::uint64_t> offsets{text.size(), text.size() - 1, 20 * kMiB, 33 * kMiB + 3};
    // Inside an é, far on: the count stops at the next character.
    offsets.push_back(text.find("\u00e9", 37 * kMiB) + 1);
    for (const std::uint64_t offset : offsets) {
        CharacterMark fresh;
        const std::uint64_t count = charactersBefore(doc, offset, fresh);
        QCOMPARE(count, plainCount(offset));
        const std::uint64_t inside = offset < text.size() && (std::uint8_t(text[offset]) & 0xC0) == 0x80;
        // On from that mark, and back to a place before it.
        QCOMPARE(byteOfCharacter(doc, count, fresh), offset + inside);
        QCOMPARE(charactersBefore(doc, offset - 1000, fresh), plainCount(offset - 1000));
    }
}

// Find again from the top when the mark was left at the end counts from the
// top, not back over the whole text.
void TestFind::backToTheTopFromAFarMark()
{
    const std::string& text = farText();
    TextDocument doc(shareBytes(text));
    CharacterMark mark;
    const std::uint64_t all = charactersBefore(doc, text.size(), mark);
    QCOMPARE(mark.byte, std::uint64_t(text.size()));
    QCOMPARE(byteOfCharacter(doc, 0, mark), std::uint64_t(0));
    QCOMPARE(mark.byte, std::uint64_t(0));
    QCOMPARE(byteOfCharacter(doc, 5, mark), std::uint64_t(5));
    // Back a little from the end steps back.
    QCOMPARE(charactersBefore(doc, text.size(), mark), all);
    QCOMPARE(charactersBefore(doc, text.size() - 30, mark), all - std::uint64_t(countCodePoints(text.substr(text.size() - 30))));
    QVERIFY(mark.byte > text.size() - 100);
}

QTEST_APPLESS_MAIN(TestFind)
#include "tst_find.moc"
