/*
 * Runs WrapIndex beside a plain vector with one line count for each paragraph, and demands the
 * same answers from both. Every edit is made to the index and to the vector in turn; checkAgainst
 * then walks all paragraphs, turning paragraphs into rows and rows back into paragraphs. A
 * separate test edits twenty million paragraphs, where the expected rows are worked out by hand
 * and memory is bounded. The last test follows RowAnchors, whose entries must move or vanish as
 * paragraphs before or around them change.
 */
#include "core/row_anchors.h"
#include "core/wrap_index.h"

#include <QtTest>

#include <random>

using namespace orelode;

namespace {

// The plain model the index must agree with: one count a paragraph.
void checkAgainst(const WrapIndex& index, const std::vector<std::uint32_t>& model)
{
    // A failed QCOMPARE leaves only this function. A caller that loops has to ask
    // QTest::currentTestFailed() to stop.
    QCOMPARE(index.paragraphCount(), std::uint64_t(model.size()));
    std::uint64_t row = 0;
    for (std::size_t p = 0; p < model.size(); ++p) {
        QCOMPARE(index.lines(p), model[p]);
        QCOMPARE(index.firstRow(p), row);
        const WrapIndex::RowPosition first = index.paragraphAtRow(row);
        // The paragraph's last row. The model must hold no 0, or this would name a row of the
        // paragraph before.
        const WrapIndex::RowPosition last = index.paragraphAtRow(row + model[p] - 1);
        QCOMPARE(first.paragraph, std::uint64_t(p));
        QCOMPARE(first.firstRow, row);
        QCOMPARE(last.paragraph, std::uint64_t(p));
        QCOMPARE(last.firstRow, row);
        row += model[p];
    }
    QCOMPARE(index.rowCount(), row);
    QCOMPARE(index.firstRow(model.size()), row);
    // Runs of counts copied out, across leaves and past the end.
    for (std::size_t from = 0; from <= model.size(); from += 1 + model.size() / 7) {
        // The 7 in front shows that copyLines appends and leaves what the vector already holds.
        std::vector<std::uint32_t> copied{7};
        // Two counts more than remain are asked for, and the copy must end at the last paragraph.
        // With 14 paragraphs the step is 3, so runs begin at 0, 3, 6, 9 and 12.
        index.copyLines(from, model.size() - from + 2, copied);
        QCOMPARE(copied.front(), 7u);
        QCOMPARE(std::vector<std::uint32_t>(copied.begin() + 1, copied.end()),
                 std::vector<std::uint32_t>(model.begin() + std::ptrdiff_t(from), model.end()));
    }
}

} // namespace

class TestWrapIndex : public QObject {
    Q_OBJECT
private slots:
    void emptyIndex();
    void countBelowOneIsOne();
    void againstAModel_data();
    void againstAModel();
    void twentyMillionParagraphs();
    void madeFromCounts();
    void anchorsMoveWithTheirParagraphs();
};

void TestWrapIndex::emptyIndex()
{
    WrapIndex index;
    QCOMPARE(index.paragraphCount(), 0u);
    QCOMPARE(index.rowCount(), 0u);
    QCOMPARE(index.firstRow(0), 0u);
    // Inserted paragraphs have one line each until setLines says otherwise.
    index.insert(0, 3);
    checkAgainst(index, {1, 1, 1});
    index.remove(0, 3);
    checkAgainst(index, {});
    // An index emptied by remove must accept an insert just as a new one does.
    index.insert(0, 1);
    checkAgainst(index, {1});
}

void TestWrapIndex::countBelowOneIsOne()
{
    WrapIndex index(3);
    // A count of 0 is stored as 1, so each paragraph keeps at least one row and every row has one
    // paragraph.
    index.setLines(1, 0);
    checkAgainst(index, {1, 1, 1});
}

void TestWrapIndex::againstAModel_data()
{
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<int>("maxInsert");  // paragraphs inserted at once
    QTest::addColumn<int>("maxLines");   // a count set is 1 .. maxLines
    QTest::addColumn<int>("start");      // paragraphs at the start
    QTest::newRow("single edits, small counts") << 1u << 3 << 20 << 0;
    QTest::newRow("single edits over many leaves") << 2u << 2 << 6 << 5000;
    QTest::newRow("large inserts split leaves") << 3u << 3000 << 9 << 100;
    QTest::newRow("counts of 255 lines and more") << 4u << 40 << 1000 << 1500;
}

void TestWrapIndex::againstAModel()
{
    QFETCH(unsigned, seed);
    QFETCH(int, maxInsert);
    QFETCH(int, maxLines);
    QFETCH(int, start);
    std::mt19937 rng(seed);
    // Braces are needed: with parentheses this line would declare a function that takes a
    // parameter named start.
    WrapIndex index{std::uint64_t(start)};
    std::vector<std::uint32_t> model(std::size_t(start), 1);
    for (int step = 0; step < 400; ++step) {
        const std::size_t size = model.size();
        // 3 and 4 both reach the default case, so runs of counts are set about twice as often as
        // each other edit.
        switch (rng() % 5) {
        case 0: { // insert, at the end too
            const std::size_t at = rng() % (size + 1);
            const std::size_t n = 1 + rng() % unsigned(maxInsert);
            index.insert(at, n);
            model.insert(model.begin() + std::ptrdiff_t(at), n, 1);
            break;
        }
        case 1: { // remove, across leaves when long
            if (size == 0)
                break;
            const std::size_t at = rng() % size;
            // Limited to what follows `at`, so the range stays inside the index. Up to twice
            // maxInsert may go at once, which lets removals outweigh inserts.
            const std::size_t n = 1 + rng() % std::min<std::size_t>(size - at, std::size_t(maxInsert) * 2);
            index.remove(at, n);
            model.erase(model.begin() + std::ptrdiff_t(at), model.begin() + std::ptrdiff_t(at + n));
            break;
        }
        case 2: { // one count
            if (size == 0)
                break;
            const std::size_t at = rng() % size;
            const auto lines = std::uint32_t(1 + rng() % unsigned(maxLines));
            index.setLines(at, lines);
            model[at] = lines;
            break;
        }
        default: { // a run of counts, as a measuring pass sets them
            if (size == 0)
                break;
            const std::size_t at = rng() % size;
            // A run of 1 to 1500 counts, never reaching past the last paragraph. setLines with a
            // vector replaces counts and adds no paragraphs.
            std::vector<std::uint32_t> lines(1 + rng() % std::min<std::size_t>(size - at, 1500));
            for (std::uint32_t& l : lines)
                l = std::uint32_t(1 + rng() % unsigned(maxLines));
            index.setLines(at, lines);
            std::copy(lines.begin(), lines.end(), model.begin() + std::ptrdiff_t(at));
            break;
        }
        }
        // A check walks the whole model, so a large one is checked every 20 steps and one under
        // 200 paragraphs after each step.
        if (step % 20 == 0 || model.size() < 200) {
            checkAgainst(index, model);
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("after step %1").arg(step)));
        }
    }
    // The loop ends at step 399, which is no multiple of 20, so a large model's last edits are
    // checked only here.
    checkAgainst(index, model);
}

// A gigabyte of text has about twenty million paragraphs.
void TestWrapIndex::twentyMillionParagraphs()
{
    constexpr std::uint64_t n = 20'000'000;
    WrapIndex index(n);
    QCOMPARE(index.rowCount(), n);
    // 32 MiB over 20 million paragraphs is under 1.7 bytes each, so the index cannot keep a 32-bit
    // count for every paragraph.
    QVERIFY2(index.memoryBytes() < 32u << 20, qPrintable(QString::number(index.memoryBytes())));
    index.setLines(n - 1, 300);
    index.setLines(n / 2, 3);
    index.insert(n / 2, 2);
    // The two inserted paragraphs take 2 rows and push the one with 3 lines to n / 2 + 2; the next
    // therefore starts at n / 2 + 2 + 3.
    QCOMPARE(index.firstRow(n / 2 + 3), n / 2 + 5);
    // The rows are n, plus 2 for the count of 3, 2 for the insert and 299 for the count of 300:
    // 20000303. The last row belongs to paragraph n + 1, whose 300 rows start at 20000003.
    QCOMPARE(index.paragraphAtRow(n + 2 + 2 + 299 - 1).paragraph, n + 1);
    QCOMPARE(index.paragraphAtRow(n + 2 + 2 + 299 - 300).firstRow, n + 2 + 2 - 1);
    QCOMPARE(index.rowCount(), n + 2 + 2 + 299);
    QVERIFY2(index.memoryBytes() < 32u << 20, qPrintable(QString::number(index.memoryBytes())));
}

void TestWrapIndex::madeFromCounts()
{
    // Over several leaves, with counts past a byte's, and below 1.
    std::vector<std::uint32_t> counts;
    // For example, 0 gives 300, 13 gives 0, 97 gives 397 and 8 gives 2. The zeros are raised to 1
    // in `expected` below.
    for (std::uint32_t i = 0; i < 2000; ++i)
        counts.push_back(i % 97 == 0 ? 300 + i : i % 13 == 0 ? 0 : 1 + i % 7);
    WrapIndex made(counts);
    std::vector<std::uint32_t> expected = counts;
    for (auto& c : expected)
        c = std::max<std::uint32_t>(c, 1);
    checkAgainst(made, expected);
    // And it edits as any other.
    made.insert(1000, 3);
    made.setLines(1001, 400);
    made.remove(10, 5);
    // The model repeats the edits in the same order: the insert at 1000 comes before the removal
    // at 10, which shifts everything after it by 5.
    expected.insert(expected.begin() + 1000, {1, 400, 1});
    expected.erase(expected.begin() + 10, expected.begin() + 15);
    checkAgainst(made, expected);
    checkAgainst(WrapIndex(std::span<const std::uint32_t>()), {});
}

// Anchors stay with their paragraphs through edits that add and remove
// paragraphs before them, and go with paragraphs an edit touches.
void TestWrapIndex::anchorsMoveWithTheirParagraphs()
{
    // The second anchor carries the tag, by which held() later recognises whose anchors it found.
    auto some = [](std::uint64_t tag) { return std::vector<RowAnchor>{{0, 0}, {tag, tag}}; };
    auto held = [](const RowAnchors& anchors) {
        QList<quint64> list;
        for (std::uint64_t p = 0; p < 100; ++p)
            if (const std::vector<RowAnchor>* a = anchors.find(p))
                list << p << a->back().byte;
        return list;
    };
    RowAnchors anchors;
    // Paragraph numbers in the list count from the first argument: 0 and 5 become 10 and 15.
    anchors.add(10, {ParagraphAnchors{0, some(100)}, ParagraphAnchors{5, some(105)}});
    anchors.set(3, some(3));
    anchors.set(4, {RowAnchor{0, 0}}); // only the start: none
    QCOMPARE(held(anchors), (QList<quint64>{3, 3, 10, 100, 15, 105}));
    anchors.replace(3, 0, 2); // two paragraphs put before paragraph 3
    QCOMPARE(held(anchors), (QList<quint64>{5, 3, 12, 100, 17, 105}));
    // Anchors of 5 and 12 lie in the replaced range and go. Paragraph 17 loses 8 before it and
    // gains 1, so it becomes 10.
    anchors.replace(5, 8, 1); // paragraphs 5..12 joined into one
    QCOMPARE(held(anchors), (QList<quint64>{10, 105}));
    // A count's anchors take the place of those there, and join the others.
    anchors.add(2, {ParagraphAnchors{0, some(1)}, ParagraphAnchors{8, some(2)}, ParagraphAnchors{9, some(3)}});
    QCOMPARE(held(anchors), (QList<quint64>{2, 1, 10, 2, 11, 3}));
    // Covers paragraphs 10 to 14. The copies are numbered from 10, so 10 and 11 come back as 0 and
    // 1, ready to be passed to add().
    const std::vector<ParagraphAnchors> copied = anchors.copy(10, 5);
    QCOMPARE(copied.size(), std::size_t(2));
    QCOMPARE(copied[0].paragraph, 0u);
    QCOMPARE(copied[1].paragraph, 1u);
    QVERIFY(copied[1].anchors == some(3));
    // Setting an empty list removes the paragraph's entry.
    anchors.set(10, {});
    QCOMPARE(held(anchors), (QList<quint64>{2, 1, 11, 3}));
}

QTEST_APPLESS_MAIN(TestWrapIndex)
#include "tst_wrap_index.moc"
