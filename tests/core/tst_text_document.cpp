/*
 * Checks LineIndex, LineIndexBuilder and TextDocument against slow, plain answers: newlines by
 * std::count, UTF-16 units by Qt's own decoding, and edits by a DocumentModel that takes the same
 * edits. The free helpers work out those answers and compare, while the test slots supply texts
 * and edit sequences. A scripted or random edit goes through apply(), which runs it on document
 * and model and checks the reported change; checkAgainst() then questions the document as a whole.
 * QCOMPARE and QVERIFY inside a helper leave only that helper, so the loops ask
 * QTest::currentTestFailed() to stop at the first failure. Random input comes from fixed seeds, so
 * a failing step can be met again.
 */
#include "core/line_index.h"
#include "core/text_document.h"
#include "support/document_model.h"

#include <QtTest>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace orelode;

namespace {

// Text sizes below are written in terms of this constant, so the cases stay on and around part
// boundaries if the part size changes.
constexpr std::uint64_t kPart = LineIndex::kPartBytes;

// Counts in the half-open range [from, to). An end past the text is cut to it, and a reversed
// range or one that starts past the end gives 0, before any iterator is formed from it. The index
// is held to the same answers.
std::uint64_t naiveNewlines(std::string_view text, std::uint64_t from, std::uint64_t to)
{
    to = std::min<std::uint64_t>(to, text.size());
    return from >= to ? 0 : std::uint64_t(std::count(text.begin() + from, text.begin() + to, '\n'));
}

// The offsets where each line begins: 0, then just after every "\n".
std::vector<std::uint64_t> naiveLineStarts(std::string_view text)
{
    // The braces make one element of value 0, so even an empty text has one line. A final newline
    // opens an empty last line: "a\nbc\n" gives 0, 2 and 5.
    std::vector<std::uint64_t> starts{0};
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n')
            starts.push_back(i + 1);
    return starts;
}

// Lines of random length from `shortest` to `longest` bytes, some with a
// two-byte character, up to `size` bytes; ending with "\n" or not.
std::string linesOf(std::uint64_t size, int shortest, int longest, bool finalNewline, unsigned seed)
{
    // The engine is seeded by the caller, so two rows with the same seed and lengths differ only
    // in what the end of this function does to them.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> length(shortest, longest);
    std::string text;
    while (text.size() < size) {
        const int n = length(random);
        // Here n counts characters, and each one at index 3, 10, 17 and so on takes two bytes: n =
        // 4 gives "xxx" and one two-byte character, five bytes before the newline.
        for (int i = 0; i < n; ++i)
            text += (i % 7 == 3) ? "\xC3\xA9" : "x";
        text += '\n';
    }
    // The loop overshoots, and this cuts to the exact size that the part boundary cases need. The
    // cut and the overwritten last byte can split a two-byte character, so these texts serve byte
    // and newline checks; the unit checks use mixedText() and literals.
    text.resize(size);
    if (!text.empty()) {
        text.back() = finalNewline ? '\n' : 'z';
    }
    return text;
}

// Text of mixed characters of one to four bytes ("x", "é", "λ", "中", an
// emoji) and "\n", about `size` bytes, never cut inside a character.
std::string mixedText(std::uint64_t size, unsigned seed)
{
    static const char* const kinds[] = {"x", "y", " ", "\n", "\xC3\xA9", "\xCE\xBB", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80"};
    std::mt19937 random(seed);
    std::string text;
    // Whole characters are appended until the size is reached, so the result is at most three
    // bytes longer than asked: one byte short plus a four-byte character. Size 0 gives an empty
    // text.
    while (text.size() < size)
        text += kinds[random() % 8];
    return text;
}

// The UTF-16 units of text as Qt decodes it, and for each unit the byte
// where its character starts: the answers byteOfUnit must give.
struct NaiveUnits {
    std::vector<std::uint64_t> byteOfUnit; // one entry a unit
    std::vector<std::uint64_t> unitsBefore; // one entry a byte, and one for the end
};

// Walks the decoded units and works out how many bytes each character took in UTF-8. For a
// two-byte character followed by an emoji, byteOfUnit is 0, 2, 2 and unitsBefore is 0, 1, 1, 3, 3,
// 3, 3: both halves of the pair point to byte 2, and an offset inside the emoji already counts
// both. The text must be valid UTF-8, because Qt puts a replacement character for bad bytes and
// the byte offsets would drift.
NaiveUnits naiveUnits(const std::string& text)
{
    const QString decoded = QString::fromUtf8(text.data(), qsizetype(text.size()));
    NaiveUnits naive;
    std::uint64_t byte = 0;
    for (qsizetype u = 0; u < decoded.size(); ++u) {
        // In decoded valid text a high surrogate is followed by its low one, so reading the unit
        // at u + 1 below stays inside the string.
        const bool pair = decoded[u].isHighSurrogate();
        const char32_t cp = pair ? QChar::surrogateToUcs4(decoded[u], decoded[u + 1]) : decoded[u].unicode();
        // The limits are those of UTF-8: below 0x80 one byte, below 0x800 two, below 0x10000
        // three, otherwise four.
        const std::uint64_t bytes = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        // Offsets inside a character count it whole.
        for (std::uint64_t k = 0; k < bytes; ++k)
            naive.unitsBefore.push_back(std::uint64_t(u) + (k > 0 ? (pair ? 2 : 1) : 0));
        // A pair gets a second entry with the same byte, and the extra step of u then skips its
        // low surrogate, which would otherwise be taken for a character of its own.
        naive.byteOfUnit.push_back(byte);
        if (pair)
            naive.byteOfUnit.push_back(byte), ++u;
        byte += bytes;
    }
    // The entry for the end makes offset text.size() a valid question and gives callers the total
    // as the last element.
    naive.unitsBefore.push_back(std::uint64_t(decoded.size()));
    return naive;
}

// The unit counts of a document or index against Qt's decoding of `text`,
// at a sample of byte offsets and units (all of them for a short text).
template <typename Counted>
void checkUnits(const Counted& counted, const std::string& text, std::mt19937_64& random)
{
    // LineIndex and TextDocument both pass through here, since the template asks only for
    // unitCount(), unitsBefore() and byteOfUnit(). The naive tables are built anew from the whole
    // text at each call, which is why long texts are only sampled afterwards.
    const NaiveUnits naive = naiveUnits(text);
    const auto units = std::uint64_t(naive.byteOfUnit.size());
    QCOMPARE(counted.unitCount(), units);
    const bool every = text.size() <= 300;
    // The extra 1 includes the offset at the very end, where the answer is the total.
    for (std::uint64_t i = 0; i < (every ? text.size() + 1 : 200); ++i) {
        const std::uint64_t at = every ? i : random() % (text.size() + 1);
        QCOMPARE(counted.unitsBefore(at), naive.unitsBefore[at]);
    }
    for (std::uint64_t i = 0; i < (every ? units : 200); ++i) {
        const std::uint64_t u = every ? i : random() % std::max<std::uint64_t>(units, 1);
        if (u < units)
            QCOMPARE(counted.byteOfUnit(u), naive.byteOfUnit[u]);
    }
    // Questions past the end are allowed and are clamped: an offset beyond the text gives all
    // units, and a unit at or beyond the total gives the size in bytes.
    QCOMPARE(counted.unitsBefore(text.size() + 9), units);
    QCOMPARE(counted.byteOfUnit(units), std::uint64_t(text.size()));
    QCOMPARE(counted.byteOfUnit(units + 5), std::uint64_t(text.size()));
}

// Offsets worth asking about: every one for a short text, otherwise both
// sides of each part boundary, the ends and a random sample.
std::vector<std::uint64_t> probeOffsets(std::uint64_t size)
{
    // Short texts get each offset from 0 to size + 1, so one lies past the end.
    std::vector<std::uint64_t> at;
    if (size <= 300) {
        for (std::uint64_t i = 0; i <= size + 1; ++i)
            at.push_back(i);
        return at;
    }
    // For each boundary b this adds b - 1, b and b + 1. At b = 0 the subtraction would wrap round
    // in unsigned arithmetic, so the first entry becomes 0 and the three are 0, 0 and 1. The loop
    // runs up to one part beyond the size, which also asks past the last part.
    for (std::uint64_t b = 0; b <= size + kPart; b += kPart)
        for (std::uint64_t d : {0, 1, 2})
            at.push_back(b + d >= 1 ? b + d - 1 : 0);
    // Seeded by the size, so a text of a given size is asked the same offsets in each run.
    std::mt19937_64 random(size);
    for (int i = 0; i < 400; ++i)
        at.push_back(random() % (size + 1));
    at.push_back(size);
    at.push_back(size + 5);
    return at;
}

// Everything the document answers, against the model's text.
// Every paragraph when `everyParagraph`, otherwise a sample.
void checkAgainst(const TextDocument& document, const std::string& text, std::mt19937_64& random,
                  bool everyParagraph = true)
{
    // Size and text come first: the checks below index by offsets taken from the model's text, and
    // a wrong paragraph tells little if the bytes already differ.
    QCOMPARE(document.size(), std::uint64_t(text.size()));
    QCOMPARE(document.text(), text);
    const std::vector<std::uint64_t> starts = naiveLineStarts(text);
    QCOMPARE(document.paragraphCount(), std::uint64_t(starts.size()));
    // The sample may ask one paragraph twice. The list of starts holds at least the 0, so the
    // modulus below is never zero.
    for (std::uint64_t i = 0; i < (everyParagraph ? starts.size() : 40); ++i) {
        const std::uint64_t p = everyParagraph ? i : random() % starts.size();
        QCOMPARE(document.paragraphStart(p), starts[p]);
        // The end of a paragraph leaves out its newline: "ab\ncd" has starts 0 and 3 and ends 2
        // and 5. The last paragraph has no next start and ends with the text.
        QCOMPARE(document.paragraphEnd(p), p + 1 < starts.size() ? starts[p + 1] - 1 : text.size());
    }
    // One paragraph past the last is a legal question and answers with the end of the text.
    QCOMPARE(document.paragraphStart(starts.size()), std::uint64_t(text.size()));
    for (int i = 0; i < 30; ++i) {
        const std::uint64_t at = random() % (text.size() + 1);
        // A newline belongs to the paragraph it closes. In "ab\ncd" offset 2 is in paragraph 0 and
        // offset 3 in paragraph 1, which is the number of newlines before each.
        QCOMPARE(document.paragraphAt(at), naiveNewlines(text, 0, at));
        const std::uint64_t length = random() % 300;
        // The length may reach beyond the text; read() must then stop at the end, as substr()
        // does. The start is at most the size, where substr() still gives an empty string and does
        // not throw.
        QCOMPARE(document.read(at, length), text.substr(at, length));
    }
    QCOMPARE(document.paragraphAt(text.size() + 3), std::uint64_t(starts.size() - 1));
}

// The change an edit reports must describe exactly what differs.
void checkChange(const TextChange& change, const std::string& before, const std::string& after)
{
    // The bounds are checked before the slices below, since substr() throws for a start past the
    // end. Equal heads and equal tails mean that replacing `removed` bytes at `at` by `inserted`
    // bytes turns one text into the other. A range wider than the smallest one passes too.
    QVERIFY(change.at + change.removed <= before.size());
    QVERIFY(change.at + change.inserted <= after.size());
    QCOMPARE(after.substr(0, change.at), before.substr(0, change.at));
    QCOMPARE(after.substr(change.at + change.inserted), before.substr(change.at + change.removed));
    // Counting in the text after the edit is as good as before it, because the bytes up to
    // change.at were just found equal. The two totals below count the whole document, hence the 1
    // added to the newlines.
    QCOMPARE(change.firstParagraph, naiveNewlines(after, 0, change.at));
    QCOMPARE(change.paragraphsBefore, naiveNewlines(before, 0, before.size()) + 1);
    QCOMPARE(change.paragraphsAfter, naiveNewlines(after, 0, after.size()) + 1);
}

// One edit of a scripted sequence.
struct Op {
    // Insert reads `at` and `bytes`, Erase reads `at` and `length`, Replace reads all three, and
    // the other kinds read none. `kind` has no default, so whoever makes an Op must set it.
    // `bytes` is not owned and ends at its first zero byte.
    enum Kind { Insert, Erase, Replace, Undo, Redo, Begin, End, ClearRedo } kind;
    std::uint64_t at = 0;
    std::uint64_t length = 0;
    const char* bytes = "";
};

// The expected text and the two flags are written by hand and compared at the end, so a mistake
// that document and model have in common still shows.
struct EditRow {
    const char* name;
    const char* original;
    std::vector<Op> ops;
    const char* expected;
    bool canUndo;
    bool canRedo;
};

const std::vector<EditRow>& editRows()
{
    using O = Op;
    // Static, so the data slot and the test slot see the same rows by index. As an example, "undo
    // inside a group ends it" goes "0ab", then "10ab" in an open group; Undo closes the group and
    // returns to "0ab", the next insert gives "20ab" as a step of its own, End finds no group, and
    // the last Undo leaves "0ab" with a step on both sides.
    static const std::vector<EditRow> rows = {
        {"insert into empty", "", {{O::Insert, 0, 0, "ab\ncd"}}, "ab\ncd", true, false},
        {"insert at 0", "xyz", {{O::Insert, 0, 0, "a\n"}}, "a\nxyz", true, false},
        {"insert at end", "xyz", {{O::Insert, 3, 0, "\n"}}, "xyz\n", true, false},
        {"insert past end clamps", "xyz", {{O::Insert, 99, 0, "!"}}, "xyz!", true, false},
        {"insert inside a piece", "abcdef", {{O::Insert, 3, 0, "\n"}}, "abc\ndef", true, false},
        {"erase at 0", "ab\ncd", {{O::Erase, 0, 3}}, "cd", true, false},
        {"erase at end", "ab\ncd", {{O::Erase, 3, 2}}, "ab\n", true, false},
        {"erase across pieces", "abcdef", {{O::Insert, 2, 0, "XY"}, {O::Insert, 5, 0, "Z"}, {O::Erase, 1, 5}}, "adef",
         true, false},
        {"erase past end clamps", "abc", {{O::Erase, 1, 99}}, "a", true, false},
        {"erase nothing is no step", "abc", {{O::Erase, 1, 0}, {O::Erase, 3, 4}}, "abc", false, false},
        {"erase all", "a\nb\n", {{O::Erase, 0, 4}}, "", true, false},
        {"undo an insert", "abc", {{O::Insert, 1, 0, "\n\n"}, {O::Undo}}, "abc", false, true},
        {"undo then redo", "abc", {{O::Erase, 0, 2}, {O::Undo}, {O::Redo}}, "c", true, false},
        {"undo past the first step", "abc", {{O::Insert, 0, 0, "x"}, {O::Undo}, {O::Undo}}, "abc", false, true},
        {"new edit clears redo", "abc", {{O::Insert, 3, 0, "d"}, {O::Undo}, {O::Insert, 0, 0, "z"}, {O::Redo}}, "zabc",
         true, false},
        {"typed word is one step",
         "ab",
         {{O::Begin}, {O::Insert, 2, 0, " "}, {O::Insert, 3, 0, "c"}, {O::Insert, 4, 0, "d"}, {O::End}, {O::Undo}},
         "ab",
         false,
         true},
        {"nested groups undo as one",
         "ab",
         {{O::Begin}, {O::Insert, 0, 0, "1"}, {O::Begin}, {O::Erase, 1, 1}, {O::End}, {O::Insert, 0, 0, "2"}, {O::End},
          {O::Undo}},
         "ab",
         false,
         true},
        {"undo inside a group ends it",
         "ab",
         {{O::Insert, 0, 0, "0"}, {O::Begin}, {O::Insert, 0, 0, "1"}, {O::Undo}, {O::Insert, 0, 0, "2"}, {O::End},
          {O::Undo}},
         "0ab",
         true,
         true},
        {"empty group is no step", "ab", {{O::Begin}, {O::End}, {O::Undo}}, "ab", false, false},
        {"replace is one step", "one two", {{O::Replace, 4, 3, "2\n"}, {O::Undo}}, "one two", false, true},
        {"replace then redo", "one two", {{O::Replace, 0, 3, "1"}, {O::Undo}, {O::Redo}}, "1 two", true, false},
        {"clear redo keeps undo", "abc", {{O::Insert, 3, 0, "d"}, {O::Insert, 4, 0, "e"}, {O::Undo}, {O::ClearRedo}, {O::Redo}},
         "abcd", true, false},
        {"clear redo then undo and redo", "abc",
         {{O::Erase, 0, 1}, {O::Erase, 0, 1}, {O::Undo}, {O::ClearRedo}, {O::Undo}, {O::Redo}}, "bc", true, false},
        {"undo a paste that typing followed",
         "ab",
         {{O::Insert, 1, 0, "PASTE\n"}, {O::Insert, 7, 0, "x"}, {O::Insert, 8, 0, "y"}, {O::Undo}, {O::Undo}},
         "aPASTE\nb",
         true,
         true},
    };
    return rows;
}

// Runs one edit on both sides and checks the change the document reports. The model's text serves
// as the text after the edit, so the report is held against the expected result and not against
// the document's own; that the two texts agree is left to checkAgainst().
void apply(TextDocument& document, DocumentModel& model, const Op& op)
{
    // Must be taken before the edit, since checkChange() compares both sides of it.
    const std::string before = document.text();
    switch (op.kind) {
    case Op::Insert: {
        const TextChange change = document.insert(op.at, std::string_view(op.bytes));
        model.insert(op.at, op.bytes);
        checkChange(change, before, model.text);
        break;
    }
    case Op::Erase: {
        const TextChange change = document.erase(op.at, op.length);
        model.erase(op.at, op.length);
        checkChange(change, before, model.text);
        break;
    }
    // The model makes a replacement from an erase and an insert inside a group, because the
    // document's replace() has to undo as a single step.
    case Op::Replace: {
        model.begin();
        model.erase(op.at, op.length);
        model.insert(op.at, op.bytes);
        model.end();
        checkChange(document.replace(op.at, op.length, op.bytes), before, model.text);
        break;
    }
    // The model steps back inside the comparison, once, and says whether it had a step to take
    // back. With nothing to undo, neither side may move and there is no change to check.
    case Op::Undo: {
        const std::optional<TextChange> change = document.undo();
        QCOMPARE(change.has_value(), model.stepBack());
        if (change)
            checkChange(*change, before, model.text);
        break;
    }
    case Op::Redo: {
        const std::optional<TextChange> change = document.redo();
        QCOMPARE(change.has_value(), model.stepForward());
        if (change)
            checkChange(*change, before, model.text);
        break;
    }
    case Op::Begin:
        document.beginGroup();
        model.begin();
        break;
    // The random edits can send an End with no group open, or Begins that are never closed, and
    // both sides have to treat these alike.
    case Op::End:
        document.endGroup();
        model.end();
        break;
    case Op::ClearRedo:
        document.clearRedo();
        // The model has its list of redo steps cleared directly; its undo steps stay, as they must
        // in the document.
        model.redo.clear();
        break;
    }
}

} // namespace

// Qt Test runs each private slot as a test, and a slot with the same name and the ending _data
// fills the rows it is run with. Each test builds its own documents, so no state passes from one
// to the next.
class TestTextDocument : public QObject {
    Q_OBJECT
private slots:
    // The index against a plain count, on blocks short and long, with and
    // without a final "\n", and with lines longer than a part.
    void lineIndexAnswersAsANaiveCount_data()
    {
        // The column's name and type must match the QFETCH in the test slot, which looks the value
        // up by both.
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("newline only") << QByteArray("\n");
        QTest::newRow("newlines only") << QByteArray("\n\n\n");
        QTest::newRow("no newline") << QByteArray("abc");
        QTest::newRow("final newline") << QByteArray("ab\ncd\n");
        QTest::newRow("no final newline") << QByteArray("ab\ncd");
        // The sizes leave a last part of 77 or 3 bytes, or end exactly on a boundary with no
        // partly filled part. Lines of up to 3 * kPart characters can leave whole parts without a
        // newline, so finding a line start has to pass over them.
        const struct {
            const char* name;
            std::uint64_t size;
            int shortest, longest;
            bool finalNewline;
        } generated[] = {
            {"short lines, parts", 5 * kPart + 77, 0, 60, true},
            {"short lines, no final", 5 * kPart + 77, 0, 60, false},
            {"lines longer than a part", 9 * kPart + 3, int(kPart), int(3 * kPart), false},
            {"exactly two parts", 2 * kPart, 10, 20, true},
        };
        for (const auto& row : generated) {
            const std::string text = linesOf(row.size, row.shortest, row.longest, row.finalNewline, 7);
            QTest::newRow(row.name) << QByteArray::fromStdString(text);
        }
        // The newlines fall on the last byte of the first part, the first byte of the second and
        // the second byte of the third. The line starts are then 0, kPart, kPart + 1 and 2 * kPart
        // + 2, so one line begins right at a boundary.
        std::string boundary(3 * kPart, 'a');
        boundary[kPart - 1] = '\n';
        boundary[kPart] = '\n';
        boundary[2 * kPart + 1] = '\n';
        QTest::newRow("newlines at part boundaries") << QByteArray::fromStdString(boundary);
        // More "\n" than a byte counter of the vector loop holds before it is
        // summed.
        QTest::newRow("all newlines, many rounds") << QByteArray(int(2 * kPart + 13), '\n');
    }

    void lineIndexAnswersAsANaiveCount()
    {
        QFETCH(QByteArray, text);
        const std::string bytes = text.toStdString();
        const LineIndex index(shareBytes(bytes));
        QCOMPARE(index.size(), std::uint64_t(bytes.size()));
        QCOMPARE(index.newlineCount(), naiveNewlines(bytes, 0, bytes.size()));
        const std::vector<std::uint64_t> at = probeOffsets(bytes.size());
        for (std::size_t i = 0; i < at.size(); ++i) {
            QCOMPARE(index.newlinesBefore(at[i]), naiveNewlines(bytes, 0, at[i]));
            // Pairs each offset with another from the list, which lies before it in some cases. A
            // range that runs backwards must count 0.
            const std::uint64_t other = at[(i * 7 + 3) % at.size()];
            QCOMPARE(index.countNewlines(at[i], other), naiveNewlines(bytes, at[i], other));
        }
        const std::vector<std::uint64_t> starts = naiveLineStarts(bytes);
        // Each line is asked, not a sample, and the line after the last must give the size of the
        // text.
        for (std::uint64_t line = 0; line < starts.size(); ++line)
            QCOMPARE(index.lineStart(line), starts[line]);
        QCOMPARE(index.lineStart(starts.size()), std::uint64_t(bytes.size()));
        // The count by the vector loop, from every alignment and to every
        // length of a tail.
        for (std::size_t from = 0; from < std::min<std::size_t>(bytes.size(), 40); ++from) {
            // The view shares the memory of `bytes`, so each round begins one byte further on; a
            // copy would bring the start back to an aligned address.
            const std::string_view tail = std::string_view(bytes).substr(from);
            QCOMPARE(LineIndex::countIn(tail), naiveNewlines(bytes, from, bytes.size()));
            const std::vector<std::uint64_t> tailStarts = naiveLineStarts(tail);
            // Line starts are relative to the tail. For "ab\ncd\n" the answers for 0, 1 and 2 are
            // 0, 3 and 6, and for 3, where no newline is left, the size 6.
            for (std::uint64_t k = 0; k < std::min<std::size_t>(tailStarts.size(), 50); ++k)
                QCOMPARE(LineIndex::afterNewline(tail, k), tailStarts[k]);
            QCOMPARE(LineIndex::afterNewline(tail, tailStarts.size()), std::uint64_t(tail.size()));
        }
    }

    // UTF-16 units of the index, and of the vector loops at every alignment,
    // against Qt's decoding, on texts of one to four byte characters.
    void lineIndexCountsUnits_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("ascii") << QByteArray("hello\nworld");
        QTest::newRow("one emoji") << QByteArray("\xF0\x9F\x98\x80");
        QTest::newRow("accents and an emoji") << QByteArray("Caf\xC3\xA9 \xF0\x9F\x98\x80 \xE4\xB8\xAD.");
        // mixedText() can run three bytes over, so asking for kPart - 3 keeps this text within one
        // part.
        QTest::newRow("mixed, one part") << QByteArray::fromStdString(mixedText(kPart - 3, 1));
        QTest::newRow("mixed, many parts") << QByteArray::fromStdString(mixedText(7 * kPart + 11, 2));
        // Only four-byte characters: part boundaries fall inside them.
        std::string emoji;
        while (emoji.size() < 3 * kPart)
            emoji += "\xF0\x9F\x98\x80";
        QTest::newRow("emoji across parts") << QByteArray::fromStdString(emoji);
    }

    void lineIndexCountsUnits()
    {
        QFETCH(QByteArray, text);
        const std::string bytes = text.toStdString();
        std::mt19937_64 random(bytes.size());
        LineIndexBuilder builder(shareBytes(bytes));
        // The first half of the parts is scanned here and the rest is left to finish(), so units
        // counted in both ways meet in one index. For an empty text or a single part the half is 0
        // and finish() does it all.
        builder.scanParts(0, builder.partCount() / 2);
        // finish() is called on an rvalue and ends the builder's use; nothing may be asked of the
        // builder afterwards.
        const LineIndex index = std::move(builder).finish();
        checkUnits(index, bytes, random);
        const NaiveUnits naive = naiveUnits(bytes);
        for (std::size_t from = 0; from < std::min<std::size_t>(bytes.size(), 40); ++from) {
            const std::string_view tail = std::string_view(bytes).substr(from);
            // A tail that begins inside a character does not count that character. For a two-byte
            // character and "." from byte 1, the total is 2 and unitsBefore[1] is 1, which leaves
            // one unit, the dot.
            const std::uint64_t units = naive.unitsBefore.back() - naive.unitsBefore[from];
            QCOMPARE(LineIndex::unitsIn(tail), units);
            QCOMPARE(LineIndex::countBoth(tail).units, units);
            QCOMPARE(LineIndex::countBoth(tail).newlines, naiveNewlines(bytes, from, bytes.size()));
            // In UTF-8 the bytes of the form 10xxxxxx continue a character.
            if ((bytes[from] & 0xC0) == 0x80)
                continue; // byteOfUnitIn counts from a character start
            for (std::uint64_t u = 0; u < std::min<std::uint64_t>(units, 60); ++u)
                QCOMPARE(LineIndex::byteOfUnitIn(tail, u) + from, naive.byteOfUnit[naive.unitsBefore[from] + u]);
            QCOMPARE(LineIndex::byteOfUnitIn(tail, units), std::uint64_t(tail.size()));
        }
    }

    // Edits, undo and redo at character boundaries, of loaded blocks, typed
    // chunks and pasted blocks of mixed characters: the units the tree keeps
    // agree with Qt's decoding of the text after every step.
    void unitsFollowEdits_data()
    {
        QTest::addColumn<unsigned>("seed");
        QTest::addColumn<int>("originalSize");
        QTest::newRow("loaded text of parts") << 1u << int(3 * kPart + 7);
        QTest::newRow("typed into nothing") << 2u << 0;
        QTest::newRow("short loaded text") << 3u << 50;
    }

    void unitsFollowEdits()
    {
        QFETCH(unsigned, seed);
        QFETCH(int, originalSize);
        std::mt19937_64 random(seed);
        const std::string original = mixedText(std::uint64_t(originalSize), seed);
        TextDocument document(shareBytes(original));
        // The text is kept as a plain string here, with no history, so after undo and redo it is
        // taken from the document. Those steps test the units; whether undo brings back the right
        // text is tested by the scripted and random edits.
        std::string text = original;
        // A random character start of the text.
        const auto characterStart = [&](std::uint64_t at) {
            at = std::min<std::uint64_t>(at, text.size());
            while (at > 0 && at < text.size() && (text[at] & 0xC0) == 0x80)
                --at;
            return at;
        };
        for (int step = 0; step < 400; ++step) {
            const int pick = int(random() % 10);
            const std::uint64_t at = characterStart(random() % (text.size() + 1));
            // Of ten steps, four insert on average, three erase, two undo and one redoes, so the
            // text tends to grow and there is mostly something to undo.
            if (pick < 4) {
                // Typing, now and then a paste with a block of its own.
                const std::string bytes = mixedText(random() % 8 == 0 ? 9000 : 1 + random() % 9, unsigned(random()));
                document.insert(at, std::string_view(bytes));
                text.insert(at, bytes);
            } else if (pick < 7) {
                // `at` is a character start, so stepping back from any later offset stops there at
                // the latest. The end is therefore never before `at`, and the unsigned difference
                // below cannot wrap.
                const std::uint64_t end = characterStart(at + random() % (random() % 5 == 0 ? 20000 : 30));
                document.erase(at, end - at);
                text.erase(at, end - at);
            } else if (pick < 9) {
                if (document.undo())
                    text = document.text();
            } else if (document.redo()) {
                text = document.text();
            }
            QCOMPARE(document.text(), text);
            checkUnits(document, text, random);
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("at step %1").arg(step)));
        }
    }

    // Scanned in parts, in any order, from two threads at once, or not at
    // all before finish(): the same index as one built at once.
    void lineIndexBuiltInPartsIsTheSame_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("finish scans all") << 0;
        QTest::newRow("two threads") << 1;
        QTest::newRow("some parts left") << 2;
        QTest::newRow("ranges past the end") << 3;
    }

    void lineIndexBuiltInPartsIsTheSame()
    {
        QFETCH(int, way);
        const std::string text = linesOf(11 * kPart + 5, 0, 90, false, 3);
        LineIndexBuilder builder(shareBytes(text));
        // Eleven full parts and one of 5 bytes.
        QCOMPARE(builder.partCount(), std::size_t(12));
        if (way == 1) {
            // The two threads scan ranges that do not overlap, the end of each range being
            // exclusive. Both are joined before finish() takes the builder, which must not happen
            // while a scan still runs.
            std::thread first([&] { builder.scanParts(0, 6); });
            std::thread second([&] { builder.scanParts(6, 12); });
            first.join();
            second.join();
        } else if (way == 2) {
            // Scans parts 3, 4 and 9 only, so finish() has to fill gaps before, between and after
            // them.
            builder.scanParts(3, 5);
            builder.scanParts(9, 10);
        } else if (way == 3) {
            // The range reaches beyond the 12 parts and has to be cut to them. The later parts are
            // also scanned before the earlier ones.
            builder.scanParts(10, 99);
            builder.scanParts(0, 10);
        }
        const LineIndex index = std::move(builder).finish();
        const std::vector<std::uint64_t> starts = naiveLineStarts(text);
        // There is one line more than there are newlines.
        QCOMPARE(index.newlineCount(), std::uint64_t(starts.size() - 1));
        for (std::uint64_t line = 0; line < starts.size(); ++line)
            QCOMPARE(index.lineStart(line), starts[line]);
        for (std::uint64_t at : probeOffsets(text.size()))
            QCOMPARE(index.newlinesBefore(at), naiveNewlines(text, 0, at));
    }

    // Scripted edits, undo and redo, each checked against a plain string,
    // with the change each reports.
    void editsAgreeWithAString_data()
    {
        QTest::addColumn<int>("row");
        // Rows pass only an index, as EditRow is no type that a test column can hold without being
        // registered.
        for (std::size_t i = 0; i < editRows().size(); ++i)
            QTest::newRow(editRows()[i].name) << int(i);
    }

    void editsAgreeWithAString()
    {
        QFETCH(int, row);
        const EditRow& r = editRows()[std::size_t(row)];
        TextDocument document(shareBytes(r.original));
        // The model begins with the same text and no history, as the document does.
        DocumentModel model{r.original, {}, {}, 0, false, {}};
        std::mt19937_64 random(1);
        for (const Op& op : r.ops) {
            apply(document, model, op);
            // Once the two sides differ, later operations would only report the same mistake
            // again, so the script stops here.
            if (QTest::currentTestFailed())
                return;
            checkAgainst(document, model.text, random);
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(document.text(), std::string(r.expected));
        QCOMPARE(document.canUndo(), r.canUndo);
        QCOMPARE(document.canRedo(), r.canRedo);
    }

    // Paragraphs of texts with nothing or only line breaks in them.
    void paragraphsOfSmallTexts_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<qulonglong>>("starts");
        QTest::addColumn<QList<qulonglong>>("ends");
        // An end equal to its start is an empty paragraph. A single "\n" therefore makes two: one
        // from 0 to 0 that it closes, and one from 1 to 1 after it.
        QTest::newRow("empty") << QByteArray() << QList<qulonglong>{0} << QList<qulonglong>{0};
        QTest::newRow("newline only") << QByteArray("\n") << QList<qulonglong>{0, 1} << QList<qulonglong>{0, 1};
        QTest::newRow("two newlines") << QByteArray("\n\n") << QList<qulonglong>{0, 1, 2}
                                      << QList<qulonglong>{0, 1, 2};
        QTest::newRow("one line") << QByteArray("abc") << QList<qulonglong>{0} << QList<qulonglong>{3};
        QTest::newRow("final newline") << QByteArray("a\nbc\n") << QList<qulonglong>{0, 2, 5}
                                       << QList<qulonglong>{1, 4, 5};
    }

    void paragraphsOfSmallTexts()
    {
        QFETCH(QByteArray, text);
        QFETCH(QList<qulonglong>, starts);
        QFETCH(QList<qulonglong>, ends);
        // Loaded, and typed into an empty document: the same answers.
        TextDocument loaded(shareBytes(text.toStdString()));
        TextDocument typed;
        // Inserts one byte at a time at the end, so the paragraph numbers come from edits and not
        // from a text that was loaded whole.
        for (qsizetype i = 0; i < text.size(); ++i)
            typed.insert(std::uint64_t(i), std::string_view(text.constData() + i, 1));
        for (const TextDocument* document : {&loaded, &typed}) {
            QCOMPARE(document->paragraphCount(), std::uint64_t(starts.size()));
            for (qsizetype p = 0; p < starts.size(); ++p) {
                QCOMPARE(document->paragraphStart(std::uint64_t(p)), std::uint64_t(starts[p]));
                QCOMPARE(document->paragraphEnd(std::uint64_t(p)), std::uint64_t(ends[p]));
                // The first offset of a paragraph belongs to it and not to the one before, also
                // when it is empty and begins at the end of the text.
                QCOMPARE(document->paragraphAt(starts[p]), std::uint64_t(p));
            }
        }
    }

    // Thousands of random edits, grouped, undone and redone, on a loaded
    // text of several index parts, checked after each against a string.
    void randomEditsAgreeWithAString_data()
    {
        QTest::addColumn<unsigned>("seed");
        QTest::addColumn<int>("originalSize");
        QTest::newRow("loaded text") << 1u << int(3 * kPart);
        QTest::newRow("empty start") << 2u << 0;
        QTest::newRow("another seed") << 3u << int(kPart / 2);
    }

    void randomEditsAgreeWithAString()
    {
        QFETCH(unsigned, seed);
        QFETCH(int, originalSize);
        std::mt19937_64 random(seed);
        const std::string original = linesOf(std::uint64_t(originalSize), 0, 40, false, seed);
        TextDocument document(shareBytes(original));
        DocumentModel model{original, {}, {}, 0, false, {}};
        // The two-byte entry can be split by later edits at any offset. That is fine here, where
        // bytes and paragraphs are compared but no units.
        const char* alphabet[] = {"a", "b", "\n", "\xC3\xA9", "\n\n", "xy"};
        for (int step = 0; step < 3000; ++step) {
            const std::uint64_t size = model.text.size();
            // Offsets run up to size + 1, one past the end, so clamping is tested too. Adding 2
            // also keeps the modulus above zero for an empty text.
            const std::uint64_t at = random() % (size + 2);
            Op op;
            op.at = at;
            std::string bytes;
            // In a hundred steps about 40 insert, 30 erase, 8 replace, 8 undo, 6 redo, 4 open a
            // group and 4 close one. Begin and End are drawn without regard to each other, so
            // groups nest and stray Ends occur.
            const int pick = int(random() % 100);
            if (pick < 40) {
                op.kind = Op::Insert;
                // Now and then a paste big enough for a block of its own.
                const std::uint64_t length = random() % 50 == 0 ? 9000 + random() % 3000 : 1 + random() % 12;
                // Whole entries are appended, so the text may come out one byte longer than
                // `length`.
                while (bytes.size() < length)
                    bytes += alphabet[random() % 6];
            } else if (pick < 70) {
                op.kind = Op::Erase;
                // One erase in ten may take anything up to the whole text, across many pieces. The
                // others stay under 20 bytes and are sometimes 0, which must not become a step.
                op.length = random() % 10 == 0 ? random() % (size + 1) : random() % 20;
            } else if (pick < 78) {
                op.kind = Op::Replace;
                op.length = random() % 30;
                bytes = alphabet[random() % 6];
            } else if (pick < 86) {
                op.kind = Op::Undo;
            } else if (pick < 92) {
                op.kind = Op::Redo;
            } else if (pick < 96) {
                op.kind = Op::Begin;
            } else {
                op.kind = Op::End;
            }
            // The pointer is taken after the last change to `bytes`, which would otherwise make it
            // stale, and the string lives until the end of this round.
            op.bytes = bytes.c_str();
            apply(document, model, op);
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("at step %1").arg(step)));
            // Asking for each paragraph at each of 3000 steps would be slow, so the full check
            // comes every 25 steps and a sample of 40 in between.
            checkAgainst(document, model.text, random, step % 25 == 0);
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("at step %1").arg(step)));
            // Edits in a group still open count as undoable before the group is closed, since
            // undo() would take them back.
            QCOMPARE(document.canUndo(), !model.undo.empty() || model.openEdited);
            QCOMPARE(document.canRedo(), !model.redo.empty());
        }
    }

    // The pieces of a range come in order, cut to it, and stop on request.
    void visitPiecesInOrder()
    {
        TextDocument document(shareBytes("0123456789"));
        document.insert(3, std::string_view("abc"));
        document.insert(8, std::string_view("XY"));
        document.insert(0, std::string_view("<"));
        const std::string text = document.text();
        // The pieces are now "<", "012", "abc", "34", "XY" and "56789"; the loops below start and
        // end inside each of them and on their borders.
        QCOMPARE(text, std::string("<012abc34XY56789"));
        for (std::uint64_t at = 0; at <= text.size(); ++at) {
            // The longest range goes one byte past the end and must be cut to the text. Length 0
            // must visit nothing, as empty pieces are refused below.
            for (std::uint64_t length = 0; length <= text.size() - at + 1; ++length) {
                std::string seen;
                document.visitPieces(at, length, [&](std::string_view piece) {
                    QVERIFY(!piece.empty());
                    seen += piece;
                });
                QCOMPARE(seen, text.substr(at, length));
            }
        }
        std::vector<std::string> firstTwo;
        // A visitor that returns a value is asked whether to go on. It answers true after "<" and
        // false after "012", so "abc" is never visited. The visitors that return nothing see the
        // whole range.
        document.visitPieces(0, text.size(), [&](std::string_view piece) {
            firstTwo.emplace_back(piece);
            return firstTwo.size() < 2;
        });
        QCOMPARE(firstTwo, (std::vector<std::string>{"<", "012"}));
    }

    // The loaded text and a pasted block are shared, never copied: not when
    // read whole, nor after undo and redo of the paste.
    void blocksAreSharedNotCopied()
    {
        // The test keeps its own hold on the block, so it can still ask for its bytes after
        // handing it to the document.
        const SharedBytes loaded = shareBytes(linesOf(kPart + 10, 0, 30, true, 5));
        TextDocument document(loaded);
        // A range of one byte visits one piece and yields the address of its first byte; in an
        // empty document nothing would be visited and the result would be null.
        const auto firstView = [&] {
            const char* seen = nullptr;
            document.visitPieces(0, 1, [&](std::string_view piece) { seen = piece.data(); });
            return seen;
        };
        // The text is longer than one index part, yet it is one piece: parts divide the index, not
        // the document.
        QCOMPARE(document.pieceCount(), std::size_t(1));
        QCOMPARE(firstView(), loaded->bytes().data());

        const SharedBytes pasted = shareBytes(std::string(3 * kPart, 'p'));
        document.insert(5, pasted);
        const auto pastedView = [&] {
            const char* seen = nullptr;
            document.visitPieces(5, 1, [&](std::string_view piece) { seen = piece.data(); });
            return seen;
        };
        QCOMPARE(pastedView(), pasted->bytes().data());
        QVERIFY(document.undo());
        // The paste had split the loaded text at offset 5. Undo must restore the single piece and
        // not leave two halves side by side.
        QCOMPARE(document.pieceCount(), std::size_t(1));
        QCOMPARE(firstView(), loaded->bytes().data());
        QVERIFY(document.redo());
        QCOMPARE(pastedView(), pasted->bytes().data());
        QCOMPARE(document.size(), std::uint64_t(loaded->bytes().size() + pasted->bytes().size()));
    }

    // Typing one key after another grows one piece instead of adding one a
    // key, so a long session of typing does not cost a node a byte.
    void typingGrowsOnePiece()
    {
        TextDocument document(shareBytes("head\ntail"));
        for (int i = 0; i < 2000; ++i)
            document.insert(5 + std::uint64_t(i), std::string_view(i % 10 == 9 ? "\n" : "k"));
        // The pieces are "head\n", the 2000 typed bytes and "tail".
        QCOMPARE(document.pieceCount(), std::size_t(3));
        QCOMPARE(document.paragraphCount(), std::uint64_t(2 + 200));
        // Every tenth key is a newline, 200 in all. The last is key 1999 at offset 5 + 1999 =
        // 2004, so the last paragraph begins at 2005.
        QCOMPARE(document.paragraphStart(201), std::uint64_t(2005));
    }

    // A group reports one change that covers all its edits.
    void groupReportsOneChange()
    {
        TextDocument document(shareBytes("abcdef"));
        document.beginGroup();
        document.insert(1, std::string_view("X\n"));
        // The text is now "aX\nbcdef", and offset 4 is where "cd" begins. The "b" lies between the
        // two edits, so one change that covers both has to include it although it stays the same.
        document.erase(4, 2);
        document.endGroup();
        QCOMPARE(document.text(), std::string("aX\nbef"));
        const std::optional<TextChange> back = document.undo();
        QVERIFY(back);
        // "X\nb" went back to "bcd".
        QCOMPARE(*back, (TextChange{1, 3, 3, 0, 2, 1}));
        const std::optional<TextChange> again = document.redo();
        QVERIFY(again);
        // Redo is the same change the other way round: three bytes at 1 for three, with the
        // paragraph counts going from 1 to 2.
        QCOMPARE(*again, (TextChange{1, 3, 3, 0, 1, 2}));
    }

    // The next undo and redo are told before they are made, an open group
    // as the one step it will undo as.
    void nextUndoAndRedoAreTheirChanges()
    {
        TextDocument document(shareBytes("abcdef"));
        QVERIFY(!document.nextUndo());
        document.beginGroup();
        document.insert(1, std::string_view("X\n"));
        document.erase(4, 2);
        // Asked while the group is open and kept, so that it can be compared below with what is
        // told and done after the group has closed and a later step was undone.
        const std::optional<TextChange> open = document.nextUndo();
        document.endGroup();
        document.erase(0, 1);
        const std::optional<TextChange> first = document.nextUndo();
        QVERIFY(first && !document.nextRedo());
        // nextUndo() only looks; undo() must then report exactly the change that was foretold.
        QCOMPARE(document.undo(), first);
        QCOMPARE(document.nextUndo(), open);
        QCOMPARE(document.undo(), open);
        // After both steps are undone, the next redo is the group again, since steps are redone in
        // the order they were made.
        const std::optional<TextChange> redo = document.nextRedo();
        QVERIFY(redo && !document.nextUndo());
        QCOMPARE(document.redo(), redo);
    }

    // A state is the text as the edits made it: undo and redo bring back
    // the state they return to, though the revision moves on.
    void undoAndRedoBringBackTheirStates()
    {
        TextDocument document;
        TextDocument other;
        // Two empty documents hold the same text but differ in state, so a state also tells
        // documents apart.
        QVERIFY(document.state() != other.state());
        const std::uint64_t empty = document.state();
        document.insert(0, std::string_view("a"));
        const std::uint64_t a = document.state();
        document.beginGroup();
        document.insert(1, std::string_view("b"));
        document.insert(2, std::string_view("c"));
        document.endGroup();
        const std::uint64_t abc = document.state();
        // The whole group ends in one new state. A single undo from it below leads back to `a`,
        // not to a state between the two inserts.
        QCOMPARE(std::set<std::uint64_t>({empty, a, abc}).size(), std::size_t(3));

        const std::uint64_t revision = document.revision();
        document.undo();
        QCOMPARE(document.state(), a);
        // The revision must differ after an undo, even though the state is one the document had
        // before.
        QVERIFY(document.revision() != revision);
        document.undo();
        QCOMPARE(document.state(), empty);
        document.redo();
        QCOMPARE(document.state(), a);
        document.redo();
        QCOMPARE(document.state(), abc);
        document.undo();
        // The document stands at "a" again, so this makes "abc" once more. A state stands for the
        // edits that led to it and not for the bytes, so it must be a new one.
        document.insert(1, std::string_view("bc")); // the text of a state before, by a new edit
        QVERIFY(document.state() != abc);
        QVERIFY(document.state() != a);
    }
};

// Makes a main() without an application object, which these tests do not need as they use no event
// loop. The .moc file below must be included because the Q_OBJECT class is defined in a source
// file, not a header.
QTEST_APPLESS_MAIN(TestTextDocument)

#include "tst_text_document.moc"
