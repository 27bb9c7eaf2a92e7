// countMany over a text in runs against the same text as one run: what
// reading a document's pieces where they lie costs. The text is English prose
// of ORELODE_PIECES_MB megabytes (64 unless set), built in memory; the runs
// are views of its bytes, cut at even steps (a border may fall inside a word
// or a character).
//
//   Pieces/<set>/<layout>/threads:<n>
//       <set>     strings28: the 28 search strings of the other benchmarks;
//                 drawn<k>: 28 strings drawn at random from the text (1 to 40
//                 bytes, most of them short), from the seed printed at the
//                 start (ORELODE_PIECES_SEED sets it)
//       <layout>  one_run; opened (a run of five bytes, then the rest: the
//                 two runs File > Open leaves); 1000_runs; 100000_runs
//
// Every layout's counts are checked against one run's before timing; the
// program stops on a mismatch. At the end comes each set's slowest layout
// over its one run, per thread count, and the slowest set.

#include "corpus.h"

#include "core/count_many.h"
#include "core/text_pieces.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace orelode;

namespace {

std::size_t megabytes()
{
    const QByteArray set = qgetenv("ORELODE_PIECES_MB");
    return set.isEmpty() ? 64 : std::size_t(set.toULongLong());
}

const std::string& prose()
{
    static const std::string text = englishCorpus(megabytes() << 20);
    return text;
}

TextPieces layout(const std::string& name)
{
    const std::string_view text = prose();
    if (name == "one_run")
        return TextPieces(text);
    if (name == "opened")
        return TextPieces(std::vector<std::string_view>{text.substr(0, 5), text.substr(5)});
    const std::size_t count = name == "1000_runs" ? 1000 : 100'000;
    std::vector<std::string_view> runs;
    const std::size_t step = text.size() / count;
    for (std::size_t k = 0; k < count; ++k)
        runs.push_back(text.substr(k * step, k + 1 == count ? std::string_view::npos : step));
    return TextPieces(runs);
}

// 28 strings drawn from the text: a third of one to three bytes, a third of
// four to eight, the rest up to 40.
std::vector<std::string> drawnStrings(std::mt19937& rng)
{
    const std::string& text = prose();
    std::vector<std::string> strings;
    for (int k = 0; k < 28; ++k) {
        const std::size_t length = k % 3 == 0 ? 1 + rng() % 3 : k % 3 == 1 ? 4 + rng() % 5 : 9 + rng() % 32;
        strings.push_back(text.substr(rng() % (text.size() - length), length));
    }
    return strings;
}

struct Set {
    std::string name;
    std::vector<std::string> strings;
};

std::vector<Set> sets(unsigned seed)
{
    std::vector<Set> all{{"strings28", searchStrings()}};
    std::mt19937 rng(seed);
    for (int k = 1; k <= 4; ++k)
        all.push_back({"drawn" + std::to_string(k), drawnStrings(rng)});
    return all;
}

const char* const kLayouts[] = {"one_run", "opened", "1000_runs", "100000_runs"};

// Per run: the name's fastest time.
class Fastest : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration)
                continue;
            const double ms = run.GetAdjustedRealTime();
            auto [at, fresh] = fastest.emplace(run.benchmark_name(), ms);
            if (!fresh)
                at->second = std::min(at->second, ms);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> fastest;
};

} // namespace

int main(int argc, char** argv)
{
    const QByteArray seedSet = qgetenv("ORELODE_PIECES_SEED");
    const unsigned seed = seedSet.isEmpty() ? std::random_device{}() : seedSet.toUInt();
    std::printf("text %zu MiB, seed %u (ORELODE_PIECES_SEED)\n", megabytes(), seed);
    benchmark::Initialize(&argc, argv);

    static const std::vector<Set> all = sets(seed);
    for (const Set& set : all) {
        const std::vector<std::int64_t> expected = countMany(prose(), set.strings, 1);
        for (const char* name : kLayouts) {
            const TextPieces text = layout(name);
            for (unsigned threads : {1u, 2u}) {
                if (countMany(text, set.strings, threads) != expected) {
                    std::fprintf(stderr, "%s over %s on %u threads: the counts differ from one run's\n",
                                 set.name.c_str(), name, threads);
                    return 1;
                }
            }
            benchmark::RegisterBenchmark(("Pieces/" + set.name + "/" + name).c_str(),
                                         [&set, name](benchmark::State& state) {
                                             const TextPieces text = layout(name);
                                             const unsigned threads = unsigned(state.range(0));
                                             for (auto _ : state)
                                                 benchmark::DoNotOptimize(countMany(text, set.strings, threads));
                                             state.SetBytesProcessed(std::int64_t(state.iterations()) *
                                                                     std::int64_t(text.size()));
                                         })
                ->ArgName("threads")
                ->Arg(1)
                ->Arg(2)
                ->Unit(benchmark::kMillisecond);
        }
    }
    Fastest reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Each set's slowest layout over its one run (1.00: the runs cost
    // nothing), and its ms per MiB; the slowest set last.
    const double mib = double(prose().size()) / double(1 << 20);
    double worst = 0;
    std::string worstName;
    for (const Set& set : all) {
        for (unsigned threads : {1u, 2u}) {
            const std::string suffix = "/threads:" + std::to_string(threads);
            const auto one = reporter.fastest.find("Pieces/" + set.name + "/one_run" + suffix);
            if (one == reporter.fastest.end())
                continue;
            double slowest = 0;
            for (const char* name : kLayouts) {
                const auto it = reporter.fastest.find("Pieces/" + set.name + "/" + name + suffix);
                if (it != reporter.fastest.end())
                    slowest = std::max(slowest, it->second / one->second);
            }
            std::printf("%-10s %u thread%s: %.3f ms/MiB in one run, runs at most %.3fx that\n", set.name.c_str(),
                        threads, threads == 1 ? " " : "s", one->second / mib, slowest);
            if (one->second > worst) {
                worst = one->second;
                worstName = set.name + suffix;
            }
        }
    }
    if (!worstName.empty())
        std::printf("slowest: %s, %.3f ms/MiB\n", worstName.c_str(), worst / mib);
    return 0;
}
