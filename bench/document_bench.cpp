// The document under a large text: a 1 GB text (and a 100 MB one) of lines
// of 1 to 100 bytes (about 20 million lines per GB), generated in memory.
//
//   LineIndexBuild/<MB>       index the "\n" of the whole block, one thread
//   LineIndexBuild2Threads/<MB> the same, half the parts on each of two threads
//   LineIndexQuery            newlinesBefore and lineStart at random places
//   ParagraphQuery            paragraphAt and paragraphStart at random places of
//                             a 1 GB document after 10,000 random edits
//   RandomEdits               10,000 random inserts and erases in a fresh 1 GB
//                             document (items_per_second: edits)
//   Paste100MB                insert a shared 100 MB block (indexing it)
//   UndoRedoPaste100MB        undo, then redo, of a 100 MB paste
//
// Counters: index_bytes is what the line index takes besides the text;
// pieces is the number of pieces after the edits.

#include "core/line_index.h"
#include "core/text_document.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <thread>

using namespace orelode;

namespace {

constexpr std::uint64_t kMB = 1000 * 1000;

// A view of bytes that live elsewhere for the whole program.
class StaticBytes final : public ByteStore {
public:
    explicit StaticBytes(std::string_view bytes) : bytes_(bytes) {}
    std::string_view bytes() const override { return bytes_; }

private:
    std::string_view bytes_;
};

std::string generate(std::uint64_t size)
{
    // A 1 MB pattern of lines repeated: cheap to build, and no line lines up
    // with the repeat often enough to matter.
    std::mt19937 random(42);
    std::uniform_int_distribution<int> length(1, 100);
    std::string pattern;
    while (pattern.size() < kMB) {
        pattern.append(std::size_t(length(random) - 1), 'w');
        pattern += '\n';
    }
    std::string text;
    text.reserve(size);
    while (text.size() + pattern.size() <= size)
        text += pattern;
    text.append(pattern, 0, size - text.size());
    return text;
}

SharedBytes textOf(std::uint64_t megabytes)
{
    static const std::string big = generate(1000 * kMB);
    return std::make_shared<StaticBytes>(std::string_view(big).substr(0, megabytes * kMB));
}

const LineIndex& bigIndex()
{
    static const LineIndex index(textOf(1000));
    return index;
}

void lineIndexBuild(benchmark::State& state)
{
    const SharedBytes bytes = textOf(std::uint64_t(state.range(0)));
    std::uint64_t lines = 0;
    for (auto _ : state) {
        const LineIndex index(bytes);
        lines = index.newlineCount();
        benchmark::DoNotOptimize(lines);
        state.counters["index_bytes"] = double(index.indexBytes());
    }
    state.counters["lines"] = double(lines);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes->bytes().size()));
}

void lineIndexBuild2Threads(benchmark::State& state)
{
    const SharedBytes bytes = textOf(std::uint64_t(state.range(0)));
    for (auto _ : state) {
        LineIndexBuilder builder(bytes);
        const std::size_t half = builder.partCount() / 2;
        std::thread other([&] { builder.scanParts(half, builder.partCount()); });
        builder.scanParts(0, half);
        other.join();
        benchmark::DoNotOptimize(std::move(builder).finish().newlineCount());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes->bytes().size()));
}

void lineIndexQuery(benchmark::State& state)
{
    const LineIndex& index = bigIndex();
    std::mt19937_64 random(1);
    for (auto _ : state) {
        const std::uint64_t at = random() % index.size();
        benchmark::DoNotOptimize(index.newlinesBefore(at));
        benchmark::DoNotOptimize(index.lineStart(random() % index.newlineCount()));
    }
}

void randomEdits(TextDocument& document, std::mt19937_64& random, int count)
{
    for (int i = 0; i < count; ++i) {
        const std::uint64_t at = random() % (document.size() + 1);
        if (random() % 2)
            document.insert(at, std::string_view("typed\n", 1 + random() % 6));
        else
            document.erase(at, 1 + random() % 40);
    }
}

void paragraphQuery(benchmark::State& state)
{
    TextDocument document(bigIndex());
    std::mt19937_64 random(2);
    randomEdits(document, random, 10000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(document.paragraphAt(random() % document.size()));
        benchmark::DoNotOptimize(document.paragraphStart(random() % document.paragraphCount()));
    }
    state.counters["pieces"] = double(document.pieceCount());
}

void randomEditsBench(benchmark::State& state)
{
    std::mt19937_64 random(3);
    std::size_t pieces = 0;
    for (auto _ : state) {
        TextDocument document(bigIndex());
        randomEdits(document, random, 10000);
        state.PauseTiming();
        pieces = document.pieceCount();
        state.ResumeTiming();
    }
    state.counters["pieces"] = double(pieces);
    state.SetItemsProcessed(std::int64_t(state.iterations()) * 10000);
}

void undoRedoPaste(benchmark::State& state)
{
    TextDocument document(bigIndex());
    document.insert(500 * kMB, textOf(100));
    for (auto _ : state) {
        benchmark::DoNotOptimize(document.undo());
        benchmark::DoNotOptimize(document.redo());
    }
    if (document.size() != 1100 * kMB)
        state.SkipWithError("the paste is not whole after undo and redo");
}

void pasteInsert(benchmark::State& state)
{
    TextDocument document(bigIndex());
    for (auto _ : state) {
        document.insert(500 * kMB, textOf(100));
        state.PauseTiming();
        document.undo();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(lineIndexBuild)->Name("LineIndexBuild")->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(lineIndexBuild2Threads)->Name("LineIndexBuild2Threads")->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(lineIndexQuery)->Name("LineIndexQuery")->Unit(benchmark::kMicrosecond);
BENCHMARK(paragraphQuery)->Name("ParagraphQuery")->Unit(benchmark::kMicrosecond);
BENCHMARK(randomEditsBench)->Name("RandomEdits")->Unit(benchmark::kMillisecond);
BENCHMARK(pasteInsert)->Name("Paste100MB")->Unit(benchmark::kMillisecond);
BENCHMARK(undoRedoPaste)->Name("UndoRedoPaste100MB")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
