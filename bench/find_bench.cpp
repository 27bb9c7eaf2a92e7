// Find's parts in a document of ORELODE_FIND_MB MiB (1,000 unless set): the
// same 1 MiB of English prose over and over, with a mark at the very end, as
// one loaded piece and as a thousand pieces (a character typed into every
// megabyte and taken out again).
//   Find/far/<pieces>          the case-insensitive search for the mark, from
//                              the top; and for a string whose first letter
//                              has a case beyond ASCII (s and the long s)
//   CharactersBefore/far       the character count before the mark, from a
//                              new mark at the top
//   FindAndCount/far           both as Find does them: the characters
//                              counted as the search goes
//   ByteOfCharacter/top        the first character's byte with the mark at
//                              the end (Find again from the top)
//   FindLast/far               the backward search from the end for the
//                              first sentence's words
// Real (wall-clock) times: the long ones use every core.

#include "core/find.h"
#include "core/text_document.h"
#include "corpus.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QtGlobal>

#include <cstdlib>
#include <memory>
#include <string>

using namespace orelode;

namespace {

std::uint64_t mebibytes()
{
    const QByteArray set = qgetenv("ORELODE_FIND_MB");
    return set.isEmpty() ? 1000 : set.toULongLong();
}

constexpr std::string_view kMark = "the needle at the end, Sunset Kelvin";
constexpr std::string_view kNeedle = "needle at the end";
// A first letter that the long s (U+017F) folds to as well.
constexpr std::string_view kFromS = "sunset kelvin";

const std::string& prose()
{
    static const std::string text = [] {
        const std::string block = englishCorpus(std::size_t(1) << 20);
        std::string all;
        all.reserve(std::size_t(mebibytes() << 20) + kMark.size() + 1);
        for (std::uint64_t k = 0; k < mebibytes(); ++k)
            all += block;
        all += '\n';
        all += kMark;
        return all;
    }();
    return text;
}

// The text as one piece (pieces 1) or cut into one piece per MiB.
const TextDocument& document(std::int64_t pieces)
{
    static std::unique_ptr<TextDocument> whole;
    static std::unique_ptr<TextDocument> cut;
    std::unique_ptr<TextDocument>& doc = pieces > 1 ? cut : whole;
    if (!doc) {
        doc = std::make_unique<TextDocument>(shareBytes(prose()));
        if (pieces > 1) {
            for (std::uint64_t at = std::uint64_t(1) << 20; at < doc->size(); at += std::uint64_t(1) << 20) {
                doc->insert(at, "x");
                doc->erase(at, 1);
            }
        }
    }
    return *doc;
}

void findFar(benchmark::State& state, std::string_view what)
{
    const TextDocument& doc = document(state.range(0));
    std::optional<std::uint64_t> hit;
    for (auto _ : state)
        benchmark::DoNotOptimize(hit = findCaseInsensitive(doc, what, 0));
    if (!hit)
        std::abort();
    state.counters["pieces"] = double(doc.pieceCount());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(*hit));
}

void charactersBeforeFar(benchmark::State& state)
{
    const TextDocument& doc = document(1);
    for (auto _ : state) {
        CharacterMark mark;
        benchmark::DoNotOptimize(charactersBefore(doc, doc.size() - kMark.size(), mark));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(doc.size()));
}

void findAndCountFar(benchmark::State& state)
{
    const TextDocument& doc = document(1);
    std::uint64_t characters = 0;
    for (auto _ : state) {
        CharacterMark mark;
        const std::optional<std::uint64_t> hit = findCaseInsensitive(doc, kNeedle, 0, mark);
        benchmark::DoNotOptimize(characters = charactersBefore(doc, *hit, mark));
    }
    state.counters["characters"] = double(characters);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(doc.size()));
}

void byteOfCharacterTop(benchmark::State& state)
{
    const TextDocument& doc = document(1);
    CharacterMark mark;
    for (auto _ : state) {
        state.PauseTiming();
        charactersBefore(doc, doc.size() - kMark.size(), mark);
        state.ResumeTiming();
        benchmark::DoNotOptimize(byteOfCharacter(doc, 0, mark));
    }
}

void findLastFar(benchmark::State& state)
{
    const TextDocument& doc = document(1);
    const std::string first = prose().substr(0, prose().find(' ', 20));
    for (auto _ : state)
        benchmark::DoNotOptimize(findLastCaseInsensitive(doc, first, doc.size() - kMark.size()));
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("Find/far", [](benchmark::State& s) { findFar(s, kNeedle); })
        ->Arg(1)
        ->Arg(1000)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Find/far_from_s", [](benchmark::State& s) { findFar(s, kFromS); })
        ->Arg(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("CharactersBefore/far", charactersBeforeFar)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FindAndCount/far", findAndCountFar)->UseRealTime()->Unit(benchmark::kMillisecond);
    // Each round also counts up to the end, untimed: a few rounds only.
    benchmark::RegisterBenchmark("ByteOfCharacter/top", byteOfCharacterTop)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("FindLast/far", findLastFar)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
