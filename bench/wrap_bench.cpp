// Word wrap at the main window's text width, and the rows of 20 million
// paragraphs, under the offscreen platform:
//   Count/...     LineBreaker::countParagraphLines over 64 MB of English-like
//                 text (paragraphs of about 75 bytes), 13-pixel sans at 225
//                 pixels: on one thread, and split at a paragraph between two
//   Starts/...    lineStarts, paragraph by paragraph, for comparison
//   Index/...     WrapIndex over 20 million paragraphs: building it, each
//                 query and edit at random places, and setting a million
//                 counts in a row as a measuring pass does
//
// bytes_per_second counts the text once per pass.

#include "core/line_breaker.h"
#include "core/wrap_index.h"
#include "corpus.h"
#include "platform/font_advances.h"
#include "platform/fonts.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <random>
#include <thread>

using namespace orelode;

namespace {

constexpr double kTextWidth = 225;
constexpr std::size_t kTextBytes = std::size_t(64) << 20;
constexpr std::uint64_t kParagraphs = 20'000'000;

const std::string& text()
{
    // Built on the first call and kept until exit, so the views that the benchmarks cut from it
    // stay valid.
    static const std::string t = englishCorpus(kTextBytes);
    return t;
}

const AdvanceTable& advances()
{
    // The static pointer keeps the table alive until exit, so the reference returned stays good.
    // The first call must come after main has made the QGuiApplication, which Qt needs before
    // fonts are used.
    static const std::shared_ptr<const AdvanceTable> table = platform::fontAdvanceTable(platform::sansFont(13, false));
    return *table;
}

LineBreaker breaker()
{
    return LineBreaker(advances(), kTextWidth, 8 * advances().advance(U' '));
}

void countOneThread(benchmark::State& state)
{
    // Made before the loop, so building the advance table on first use is not timed.
    const LineBreaker b = breaker();
    std::vector<std::uint32_t> counts;
    for (auto _ : state) {
        // Without this the counts of all passes would pile up and the counters below would be
        // multiples of the real ones. The capacity stays, so later passes don't pay for growing
        // the vector again.
        counts.clear();
        b.countParagraphLines(text(), counts);
        benchmark::DoNotOptimize(counts.data());
    }
    std::uint64_t rows = 0;
    for (std::uint32_t c : counts)
        rows += c;
    state.counters["paragraphs"] = double(counts.size());
    state.counters["rows"] = double(rows);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text().size()));
}

void countTwoThreads(benchmark::State& state)
{
    const LineBreaker b = breaker();
    const std::string_view all = text();
    // The second part starts after the first line break at or past the middle, and the break
    // itself goes to neither part. In "ab\ncd\nef" (8 bytes) the search from 4 finds 5, so cut is
    // 6 and the parts are "ab\ncd" and "ef". This needs a break in the second half: npos + 1 is 0,
    // and both threads would then get the whole text.
    const std::size_t cut = all.find('\n', all.size() / 2) + 1;
    for (auto _ : state) {
        // Each thread appends to a vector of its own, apart from the other's.
        std::vector<std::uint32_t> second;
        std::thread other([&] {
            std::vector<std::uint32_t> counts;
            b.countParagraphLines(all.substr(cut), counts);
            // Handed over once, when the counting is done; `second` may be read only after the
            // join.
            second = std::move(counts);
        });
        std::vector<std::uint32_t> first;
        b.countParagraphLines(all.substr(0, cut - 1), first);
        // A pass lasts until the slower half is done, with the starting and joining of the thread
        // included.
        other.join();
        benchmark::DoNotOptimize(first.data());
        benchmark::DoNotOptimize(second.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(all.size()));
}

void lineStartsEachParagraph(benchmark::State& state)
{
    const LineBreaker b = breaker();
    // The first 8 MiB are enough here, since the rate is worked out from this shorter size; the
    // last paragraph may be cut short.
    const std::string_view all = std::string_view(text()).substr(0, 8 << 20);
    for (auto _ : state) {
        std::size_t lines = 0;
        // With <= an empty paragraph after a final line break counts too: "a\n" gives starts 0 and
        // 2, then `at` becomes 3 and the loop ends.
        for (std::size_t at = 0; at <= all.size();) {
            std::size_t end = all.find('\n', at);
            if (end == std::string_view::npos)
                end = all.size();
            lines += b.lineStarts(all.substr(at, end - at)).size() + 1;
            at = end + 1;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(all.size()));
}

// One index shared by the query and edit benchmarks, filled before their timed loops. The fixed
// seed gives the same counts of 1 to 4 rows every time, 2.5 on average, so about 50 million rows.
WrapIndex& bigIndex()
{
    static WrapIndex index = [] {
        WrapIndex i(kParagraphs);
        std::mt19937 rng(5);
        std::vector<std::uint32_t> counts(kParagraphs);
        for (std::uint32_t& c : counts)
            c = 1 + rng() % 4;
        i.setLines(0, counts);
        return i;
    }();
    return index;
}

void indexBuild(benchmark::State& state)
{
    // Freeing the index at the end of each pass is timed as well.
    for (auto _ : state) {
        WrapIndex index(kParagraphs);
        benchmark::DoNotOptimize(index.rowCount());
        state.counters["MiB"] = double(index.memoryBytes()) / (1 << 20);
    }
}

void indexFirstRow(benchmark::State& state)
{
    const WrapIndex& index = bigIndex();
    std::mt19937_64 rng(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(index.firstRow(rng() % kParagraphs));
    state.counters["MiB"] = double(index.memoryBytes()) / (1 << 20);
}

void indexParagraphAtRow(benchmark::State& state)
{
    const WrapIndex& index = bigIndex();
    std::mt19937_64 rng(2);
    // The time includes drawing the number and asking for the row count; the remainder keeps the
    // row below that count.
    for (auto _ : state)
        benchmark::DoNotOptimize(index.paragraphAtRow(rng() % index.rowCount()));
}

void indexSetLines(benchmark::State& state)
{
    WrapIndex& index = bigIndex();
    std::mt19937_64 rng(3);
    for (auto _ : state)
        index.setLines(rng() % kParagraphs, std::uint32_t(1 + rng() % 4));
}

void indexInsertRemove(benchmark::State& state)
{
    WrapIndex& index = bigIndex();
    std::mt19937_64 rng(4);
    // Each pass puts one in and takes one out, so the index keeps its size and places below
    // kParagraphs stay valid for later passes and benchmarks.
    for (auto _ : state) {
        const std::uint64_t at = rng() % kParagraphs;
        index.insert(at, 1);
        index.remove(rng() % kParagraphs, 1);
    }
    state.counters["MiB"] = double(index.memoryBytes()) / (1 << 20);
}

void indexMeasuringPass(benchmark::State& state)
{
    WrapIndex& index = bigIndex();
    std::vector<std::uint32_t> counts(1'000'000, 2);
    std::mt19937_64 rng(6);
    for (auto _ : state)
        index.setLines(rng() % (kParagraphs - counts.size()), counts);
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(counts.size()));
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    text(); // built once, outside the timings
    benchmark::RegisterBenchmark("Count/one_thread", countOneThread)->Unit(benchmark::kMillisecond);
    // Real time, because the CPU time measured by default is the main thread's alone and would
    // leave out the other thread's work.
    benchmark::RegisterBenchmark("Count/two_threads", countTwoThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("Starts/each_paragraph", lineStartsEachParagraph)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Index/build_20M", indexBuild)->Unit(benchmark::kMillisecond);
    // Benchmarks run in the order registered: the two queries see the index as first filled,
    // before setLines and the ones after it change it.
    benchmark::RegisterBenchmark("Index/firstRow", indexFirstRow);
    benchmark::RegisterBenchmark("Index/paragraphAtRow", indexParagraphAtRow);
    benchmark::RegisterBenchmark("Index/setLines", indexSetLines);
    benchmark::RegisterBenchmark("Index/insert_and_remove", indexInsertRemove);
    benchmark::RegisterBenchmark("Index/setLines_1M_in_a_row", indexMeasuringPass)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
