// Counting speed on a 1 MB English-like corpus built in memory.
//
//   Count28/orelode        countOccurrences for the 28 search strings
//   Count28/<kernel>       the same through each kernel this processor runs
//   Count28/memmem_restart baseline: glibc memmem, restarted one byte after
//                          each hit (the obvious implementation of the count)
//   Count28/memchr_floor   28 memchr passes for a byte that never occurs: what
//                          merely reading the text 28 times costs
//   Adversarial/<case>     1 MB inputs where a restarting search is quadratic
//   Texts/<text>/<engine>  28 strings counted in one pass of each engine over
//                          1 MiB of English prose (the licence texts Debian
//                          installs), DNA, random bytes, this project's
//                          sources and UTF-8 words in non-Latin scripts:
//                          Orelode on one thread and on two, a full-table
//                          Aho-Corasick and Hyperscan (when built with it),
//                          each on one thread
//
// Every timing is per iteration; bytes_per_second counts each pass over the
// text. Before timing, the counts of every kernel are checked against the
// baseline and the program stops on a mismatch.

#include "core/count.h"
#include "core/count_kernels.h"
#include "core/count_many.h"
#include "corpus.h"
#include "peers.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

using namespace orelode;

namespace {

constexpr std::size_t kCorpusBytes = 1 << 20;

const std::string& corpus()
{
    static const std::string text = englishCorpus(kCorpusBytes);
    return text;
}

std::int64_t memmemRestart(std::string_view text, std::string_view pattern)
{
    std::int64_t count = 0;
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    while (const void* hit = memmem(at, std::size_t(end - at), pattern.data(), pattern.size())) {
        ++count;
        at = static_cast<const char*>(hit) + 1;
    }
    return count;
}

std::int64_t viaKernel(count_detail::Kernel k, std::string_view text, std::string_view pattern)
{
    if (pattern.empty() || pattern.size() > text.size())
        return 0;
    return k(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
             reinterpret_cast<const std::uint8_t*>(pattern.data()), pattern.size());
}

void count28(benchmark::State& state, const std::function<std::int64_t(std::string_view, std::string_view)>& count)
{
    const std::string& text = corpus();
    std::int64_t total = 0;
    for (auto _ : state) {
        total = 0;
        for (const std::string& s : searchStrings())
            total += count(text, s);
        benchmark::DoNotOptimize(total);
    }
    state.counters["hits"] = double(total);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size() * searchStrings().size()));
}

void memchrFloor(benchmark::State& state)
{
    const std::string& text = corpus();
    for (auto _ : state) {
        for (std::size_t i = 0; i < searchStrings().size(); ++i)
            benchmark::DoNotOptimize(std::memchr(text.data(), 0x01, text.size()));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size() * searchStrings().size()));
}

std::string rep(std::string_view s, std::size_t times)
{
    std::string r;
    for (std::size_t i = 0; i < times; ++i)
        r += s;
    return r;
}

struct Adversarial {
    const char* name;
    std::string text;
    std::string pattern;
};

std::vector<Adversarial> adversarialCases()
{
    const std::string a = rep("a", kCorpusBytes);
    const std::string ab = rep("ab", kCorpusBytes / 2);
    return {
        {"a_in_a", a, "a"},
        {"aa_in_a", a, "aa"},
        {"a100_in_a", a, rep("a", 100)},
        {"a1000_in_a", a, rep("a", 1000)},
        {"a10000_in_a", a, rep("a", 10000)},
        {"ab500_in_ab", ab, rep("ab", 500)},
        {"ab5000_in_ab", ab, rep("ab", 5000)},
        {"a500ba499_in_a", a, rep("a", 500) + "b" + rep("a", 499)},
    };
}

void checkAgreement()
{
    for (const std::string& s : searchStrings()) {
        const std::int64_t expected = memmemRestart(corpus(), s);
        for (const auto& k : count_detail::supportedKernels()) {
            if (viaKernel(k.count, corpus(), s) != expected) {
                std::fprintf(stderr, "kernel %s disagrees with memmem for \"%s\"\n", k.name, s.c_str());
                std::exit(1);
            }
        }
        if (countOccurrences(corpus(), s) != expected) {
            std::fprintf(stderr, "countOccurrences disagrees with memmem for \"%s\"\n", s.c_str());
            std::exit(1);
        }
    }
}

// A text and the 28 strings counted in it.
struct Text {
    const char* name;
    std::string bytes;
    std::vector<std::string> strings;
};

const std::vector<Text>& texts()
{
    static const std::vector<Text> all = [] {
        std::vector<Text> t;
        t.push_back({"prose", proseCorpus(kCorpusBytes), searchStrings()});
        t.push_back({"dna", dnaCorpus(kCorpusBytes), {}});
        t.back().strings = stringsFrom(t.back().bytes, 28, 4, 20, 1);
        t.push_back({"random", randomCorpus(kCorpusBytes), {}});
        t.back().strings = stringsFrom(t.back().bytes, 28, 1, 20, 2);
        t.push_back({"source", sourceCorpus(kCorpusBytes), {}});
        t.back().strings = stringsFrom(t.back().bytes, 28, 2, 20, 3);
        t.push_back({"non_latin", nonLatinCorpus(kCorpusBytes), {}});
        t.back().strings = stringsFrom(t.back().bytes, 28, 2, 24, 4);
        return t;
    }();
    return all;
}

using Engine = std::function<std::vector<std::int64_t>(std::string_view)>;

// The engines that count a text's strings, each made for those strings.
std::vector<std::pair<std::string, Engine>> engines(const Text& text)
{
    std::vector<std::pair<std::string, Engine>> list;
    list.emplace_back("orelode_1_thread", [&text](std::string_view t) { return countMany(t, text.strings, 1); });
    list.emplace_back("orelode_2_threads", [&text](std::string_view t) { return countMany(t, text.strings, 2); });
    auto ac = std::make_shared<AhoCorasick>(text.strings);
    list.emplace_back("aho_corasick", [ac](std::string_view t) { return ac->count(t); });
    if (std::shared_ptr<HyperscanCounter> hs = HyperscanCounter::make(text.strings))
        list.emplace_back("hyperscan", [hs](std::string_view t) { return hs->count(t); });
    return list;
}

// Every engine's counts against memmem restarted after each hit, which
// counts overlapping occurrences one string at a time.
void checkTexts()
{
    for (const Text& text : texts()) {
        std::vector<std::int64_t> expected;
        for (const std::string& s : text.strings)
            expected.push_back(memmemRestart(text.bytes, s));
        for (const auto& [name, engine] : engines(text))
            if (engine(text.bytes) != expected) {
                std::fprintf(stderr, "%s disagrees with memmem on the %s text\n", name.c_str(), text.name);
                std::exit(1);
            }
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    checkAgreement();
    checkTexts();

    benchmark::RegisterBenchmark("Count28/orelode", count28, countOccurrences);
    for (const auto& k : count_detail::supportedKernels()) {
        const count_detail::Kernel fn = k.count;
        benchmark::RegisterBenchmark((std::string("Count28/") + k.name).c_str(), count28,
                                     [fn](std::string_view t, std::string_view p) { return viaKernel(fn, t, p); });
    }
    benchmark::RegisterBenchmark("Count28/memmem_restart", count28, memmemRestart);
    benchmark::RegisterBenchmark("Count28/memchr_floor", memchrFloor);

    static const std::vector<Adversarial> cases = adversarialCases();
    for (const Adversarial& c : cases) {
        benchmark::RegisterBenchmark((std::string("Adversarial/") + c.name).c_str(), [&c](benchmark::State& state) {
            std::int64_t n = 0;
            for (auto _ : state)
                benchmark::DoNotOptimize(n = countOccurrences(c.text, c.pattern));
            state.counters["hits"] = double(n);
            state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(c.text.size()));
        })->Unit(benchmark::kMillisecond);
    }

    // Interleaved: each text's engines one after another.
    for (const Text& text : texts())
        for (auto& [name, engine] : engines(text))
            benchmark::RegisterBenchmark((std::string("Texts/") + text.name + "/" + name).c_str(),
                                         [&text, engine = engine](benchmark::State& state) {
                                             for (auto _ : state)
                                                 benchmark::DoNotOptimize(engine(text.bytes));
                                             state.SetBytesProcessed(std::int64_t(state.iterations()) *
                                                                     std::int64_t(text.bytes.size()));
                                         })
                ->Unit(benchmark::kMillisecond);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
