// Counting speed on 1 MiB texts built in memory.
//
// The Google benchmarks (the default run; the --benchmark_* flags apply):
//
//   Count28/orelode        countOccurrences for the 28 search strings, one
//                          at a time, over 1 MiB of English prose (the
//                          licence texts Debian installs)
//   Count28/<kernel>       the same through each kernel this processor runs
//   Count28/memmem_restart baseline: glibc memmem, restarted one byte after
//                          each hit (the obvious implementation of the count)
//   Count28/memchr_floor   28 memchr passes for a byte that never occurs: what
//                          merely reading the text 28 times costs
//   Adversarial/<case>     countOccurrences on 1 MiB inputs where a restarting
//                          search is quadratic: "a"×k in "a"×N (k = 1, 2, 3,
//                          4, 6, 8, 10, 16, 32, 100, 1000, 10000), ("ab")×k
//                          in ("ab")×N (k = 5, 8, 16, 500, 5000) and
//                          "a"×k + "b" + "a"×(k−1) in "a"×N (k = 16, 500)
//   Texts/<text>/<engine>  28 strings counted in one pass of each engine over
//                          1 MiB of English prose (the licence texts Debian
//                          installs), DNA, random bytes, C++ (the QtCore
//                          headers) and UTF-8 words in non-Latin scripts:
//                          Orelode on one thread and on two, a full-table
//                          Aho-Corasick and Hyperscan (when built with it),
//                          each on one thread
//   Locate/<text>/count    the same 28 strings of each text counted one at
//                          a time with countOccurrences, for comparison with
//   Locate/<text>/locate   the offsets of their occurrences, one string at a
//                          time, handed on by locateOccurrences in batches
//   LocateE/<engine>       every "e" of 100 MB of the English prose (about
//                          ten million): locateOccurrences, countOccurrences,
//                          nextOccurrence called from one byte after each
//                          (next_walk), and glibc memchr restarted after each
//
// Every timing is per iteration; bytes_per_second counts each pass over the
// text, occurrences_per_second each offset handed on. Before timing, the counts of every kernel and engine are checked
// against the baseline, and the adversarial counts against their closed
// forms; the program stops on a mismatch.
//
// After the console output comes a summary worked out from the times just
// measured (the fastest repetition of each, or the median when only
// aggregates are reported), with a row only for what ran, so that
// --benchmark_filter leaves out the rest; none is printed with
// --benchmark_format=json or csv:
//
//   per text           ms per MiB of Orelode on 1 thread and on 2, of
//                      Aho-Corasick and of Hyperscan (each on 1 thread), and
//                      the faster peer's time over Orelode's on 1 thread and
//                      on 2 (above 1: Orelode is faster)
//   Count28            memmem_restart, sse2 and swar (the portable kernel)
//                      each over orelode, and orelode over memchr_floor
//   Locate             per text, ms per MiB of the count and of the locate,
//                      the locate's time over the count's, and the
//                      occurrences per second; then the same for "e" in 100 MB
//
// With --sweep the program runs no benchmarks but times countOccurrences
// over 1 MiB for every k from 1 to 10000 in each class of repetitive input:
// "a"×k in "a"×N; ("ab")×k in ("ab")×N; "a"×k + "b" + "a"×(k−1) in "a"×N;
// and a period of 2 to 5 letters over {a,b} or {a,b,c} (chosen afresh for
// each k from a fixed seed) repeated to k bytes, both in a text repeating
// that period (a match at every period) and in seeded random text over the
// same letters. Every k is timed once (--sweep-runs=N: the fastest of N),
// then the 100 slowest k of each class again, to the fastest of 3 runs; a
// table gives each class's slowest k, its ms per MiB, the mean over all k
// and how many k take over 1 ms per MiB. Counts are checked against closed
// forms where one exists and against memmem, restarted after each hit, for
// a few k of every class; a mismatch makes the exit status 1. It takes
// a quarter of a minute here.

#include "core/count.h"
#include "core/count_kernels.h"
#include "core/count_many.h"
#include "core/occurrences.h"
#include "corpus.h"
#include "peers.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <unistd.h>

using namespace orelode;

namespace {

constexpr std::size_t kCorpusBytes = 1 << 20;

const std::string& corpus()
{
    static const std::string text = proseCorpus(kCorpusBytes);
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
    std::string name;
    std::string text;
    std::string pattern;
    std::int64_t expected; // in closed form
};

std::vector<Adversarial> adversarialCases()
{
    const std::int64_t n = kCorpusBytes;
    const std::string a = rep("a", kCorpusBytes);
    const std::string ab = rep("ab", kCorpusBytes / 2);
    std::vector<Adversarial> cases;
    // "a"×k occurs at every position but the last k − 1.
    for (const std::int64_t k : {1, 2, 3, 4, 6, 8, 10, 16, 32, 100, 1000, 10000})
        cases.push_back({k == 1 ? "a_in_a" : k == 2 ? "aa_in_a" : "a" + std::to_string(k) + "_in_a", a,
                         rep("a", std::size_t(k)), n - k + 1});
    // ("ab")×k at every even position but the last k − 1.
    for (const std::int64_t k : {5, 8, 16, 500, 5000})
        cases.push_back({"ab" + std::to_string(k) + "_in_ab", ab, rep("ab", std::size_t(k)), n / 2 - k + 1});
    // A long run of candidates that all fail at the middle byte.
    for (const std::int64_t k : {16, 500})
        cases.push_back({"a" + std::to_string(k) + "ba" + std::to_string(k - 1) + "_in_a", a,
                         rep("a", std::size_t(k)) + "b" + rep("a", std::size_t(k - 1)), 0});
    return cases;
}

void checkAdversarial(const std::vector<Adversarial>& cases)
{
    for (const Adversarial& c : cases) {
        const std::int64_t got = countOccurrences(c.text, c.pattern);
        if (got != c.expected) {
            std::fprintf(stderr, "countOccurrences counts %lld for %s, not %lld\n", static_cast<long long>(got),
                         c.name.c_str(), static_cast<long long>(c.expected));
            std::exit(1);
        }
    }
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

// --- Locate ------------------------------------------------------------

// Every string's offsets against memmem restarted after each hit.
void checkLocate()
{
    for (const Text& text : texts()) {
        for (const std::string& s : text.strings) {
            std::vector<std::uint64_t> expected;
            const char* at = text.bytes.data();
            const char* const end = text.bytes.data() + text.bytes.size();
            while (const void* hit = memmem(at, std::size_t(end - at), s.data(), s.size())) {
                expected.push_back(std::uint64_t(static_cast<const char*>(hit) - text.bytes.data()));
                at = static_cast<const char*>(hit) + 1;
            }
            if (occurrenceOffsets(text.bytes, s) != expected) {
                std::fprintf(stderr, "locateOccurrences disagrees with memmem on the %s text\n", text.name);
                std::exit(1);
            }
        }
    }
}

// The offsets of `pattern` handed on and folded into a sum, so that none is
// left unread; returns how many there were.
std::int64_t locateAll(std::string_view text, std::string_view pattern, std::uint64_t& sum)
{
    return locateOccurrences(text, pattern, [&sum](std::span<const std::uint64_t> found) {
        for (const std::uint64_t at : found)
            sum += at;
        return true;
    });
}

void setOccurrenceRate(benchmark::State& state, std::int64_t perIteration)
{
    state.counters["occurrences"] = double(perIteration);
    state.counters["occurrences_per_second"] =
        benchmark::Counter(double(perIteration) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// 100 MB of the English prose, built when first asked for.
const std::string& largeProse()
{
    static const std::string text = proseCorpus(100'000'000);
    return text;
}

// --- The sweep ---------------------------------------------------------

// `unit` repeated into `out`, `bytes` bytes in all; `out` keeps its buffer.
void fillRepeating(std::string& out, std::string_view unit, std::size_t bytes)
{
    out.reserve(bytes);
    out.assign(unit.substr(0, bytes));
    while (out.size() < bytes)
        out.append(out.data(), std::min(out.size(), bytes - out.size()));
}

std::string repeatedTo(std::string_view unit, std::size_t bytes)
{
    std::string out;
    fillRepeating(out, unit, bytes);
    return out;
}

// A period of 2 to 5 letters of `alphabet`, chosen by `seed`, that is no
// repetition of a shorter string (not "abab"): in a text that repeats it, a
// pattern holding a whole period then matches at multiples of its length only.
std::string periodFor(unsigned seed, std::string_view alphabet)
{
    std::mt19937 rng(seed);
    for (;;) {
        std::string period(2 + rng() % 4, ' ');
        for (char& c : period)
            c = alphabet[rng() % alphabet.size()];
        if ((period + period).find(period, 1) == period.size())
            return period;
    }
}

std::string randomOver(std::string_view alphabet, std::size_t bytes, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string text(bytes, ' ');
    for (char& c : text)
        c = alphabet[rng() % alphabet.size()];
    return text;
}

// One input of a class: the text, the pattern, and the count when it is
// known in closed form.
struct SweepCase {
    std::string_view text;
    std::string pattern;
    std::optional<std::int64_t> expected;
};

struct SweepClass {
    std::string name;
    std::function<SweepCase(std::size_t k)> at; // the text stays valid until the next call
};

std::vector<SweepClass> sweepClasses()
{
    constexpr std::size_t n = kCorpusBytes;
    const auto as = std::make_shared<const std::string>(n, 'a');
    const auto abs = std::make_shared<const std::string>(repeatedTo("ab", n));
    std::vector<SweepClass> classes;
    classes.push_back({"a^k in a^N", [as](std::size_t k) {
                           return SweepCase{*as, std::string(k, 'a'), std::int64_t(n - k + 1)};
                       }});
    classes.push_back({"(ab)^k in (ab)^N", [abs](std::size_t k) {
                           return SweepCase{*abs, rep("ab", k), std::int64_t(n / 2 - k + 1)};
                       }});
    classes.push_back({"a^k b a^(k-1) in a^N", [as](std::size_t k) {
                           return SweepCase{*as, std::string(k, 'a') + 'b' + std::string(k - 1, 'a'), 0};
                       }});
    for (const std::string_view alphabet : {"ab", "abc"}) {
        const auto text = std::make_shared<std::string>();
        classes.push_back({"p over " + std::string(alphabet) + ", k bytes, in p^N", [text, alphabet](std::size_t k) {
                               const std::string period = periodFor(unsigned(k), alphabet);
                               fillRepeating(*text, period, n);
                               SweepCase c{*text, repeatedTo(period, k), std::nullopt};
                               if (k >= period.size())
                                   c.expected = std::int64_t((n - k) / period.size() + 1);
                               return c;
                           }});
    }
    for (const std::string_view alphabet : {"ab", "abc"}) {
        const auto text = std::make_shared<const std::string>(randomOver(alphabet, n, unsigned(alphabet.size())));
        classes.push_back({"p over " + std::string(alphabet) + ", k bytes, in random " + std::string(alphabet),
                           [text, alphabet](std::size_t k) {
                               return SweepCase{*text, repeatedTo(periodFor(unsigned(k), alphabet), k), std::nullopt};
                           }});
    }
    return classes;
}

// The k whose counts are also checked against memmem, in every class.
bool checkedByMemmem(std::size_t k)
{
    static const std::vector<std::size_t> ks = {1, 2, 3, 4, 5, 6, 7, 8, 15, 16, 17, 31, 32, 33, 64, 100, 1000, 4096, 10000};
    return std::find(ks.begin(), ks.end(), k) != ks.end();
}

// One input timed: the fastest of `runs` runs in ms per MiB, and the count.
std::pair<double, std::int64_t> timeCount(const SweepCase& in, int runs)
{
    using Clock = std::chrono::steady_clock;
    std::int64_t count = 0;
    double best = std::numeric_limits<double>::infinity();
    for (int r = 0; r < runs; ++r) {
        const Clock::time_point start = Clock::now();
        count = countOccurrences(in.text, in.pattern);
        benchmark::DoNotOptimize(count);
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return {best * double(1 << 20) / double(in.text.size()), count};
}

// Every k of every class timed `runs` times; then the slowest k of each
// class again, so that the slowest reported is the fastest of at least 3
// runs and not one unlucky run.
int sweep(int runs)
{
    constexpr std::size_t kLongest = 10000;
    constexpr std::size_t kRetimed = 100;
    const int slowestRuns = std::max(runs, 3);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point began = Clock::now();
    std::printf("countOccurrences over 1 MiB for every k from 1 to %zu: each k the fastest of %d run%s",
                kLongest, runs, runs == 1 ? "" : "s");
    if (slowestRuns > runs)
        std::printf(",\nthe %zu slowest k of each class the fastest of %d", kRetimed, slowestRuns);
    std::printf(".\np: a period of 2 to 5 letters, chosen afresh for each k, repeated to k bytes.\n"
                "checked: the counts compared with a closed form or with memmem restarted after each hit.\n\n");
    std::printf("%-34s %9s %13s %12s %9s %8s\n", "class", "slowest k", "its ms/MiB", "mean ms/MiB", "k > 1 ms",
                "checked");
    std::fflush(stdout);
    int mismatches = 0;
    for (const SweepClass& c : sweepClasses()) {
        std::vector<double> ms(kLongest + 1, 0.0);
        int checked = 0;
        for (std::size_t k = 1; k <= kLongest; ++k) {
            const SweepCase in = c.at(k);
            std::int64_t got = 0;
            std::tie(ms[k], got) = timeCount(in, runs);
            std::vector<std::int64_t> expected;
            if (in.expected)
                expected.push_back(*in.expected);
            // memmem, restarted after each hit, costs up to the hits times
            // the pattern's length: checked where that stays small.
            const bool cheap = !in.expected || *in.expected * std::int64_t(in.pattern.size()) <= (1 << 25);
            if (cheap && (checkedByMemmem(k) || (!in.expected && in.pattern.size() < 8)))
                expected.push_back(memmemRestart(in.text, in.pattern));
            for (const std::int64_t e : expected)
                if (got != e) {
                    std::fprintf(stderr, "%s, k = %zu: countOccurrences counts %lld, not %lld\n", c.name.c_str(), k,
                                 static_cast<long long>(got), static_cast<long long>(e));
                    ++mismatches;
                }
            checked += !expected.empty();
        }
        if (slowestRuns > runs) {
            std::vector<std::size_t> order(kLongest);
            for (std::size_t i = 0; i < kLongest; ++i)
                order[i] = i + 1;
            std::partial_sort(order.begin(), order.begin() + kRetimed, order.end(),
                              [&ms](std::size_t a, std::size_t b) { return ms[a] > ms[b]; });
            // One run of each a round, so that a busy spell of the machine
            // does not fall on all the runs of one k.
            for (int r = runs; r < slowestRuns; ++r)
                for (std::size_t i = 0; i < kRetimed; ++i)
                    ms[order[i]] = std::min(ms[order[i]], timeCount(c.at(order[i]), 1).first);
        }
        const auto slowest = std::max_element(ms.begin() + 1, ms.end());
        double sum = 0;
        int overOneMs = 0;
        for (std::size_t k = 1; k <= kLongest; ++k) {
            sum += ms[k];
            overOneMs += ms[k] > 1.0;
        }
        std::printf("%-34s %9td %13.3f %12.3f %9d %8d\n", c.name.c_str(), slowest - ms.begin(), *slowest,
                    sum / double(kLongest), overOneMs, checked);
        std::fflush(stdout);
    }
    std::printf("\n%.0f s in all; %s\n", std::chrono::duration<double>(Clock::now() - began).count(),
                mismatches ? "counts disagree" : "every count checked agrees");
    return mismatches ? 1 : 0;
}

// --- The summary -------------------------------------------------------

// The console output as usual, and each benchmark's real time per
// iteration kept for the summary: the fastest repetition, or the median
// when only aggregates are reported.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const double ms = run.GetAdjustedRealTime() * 1e3 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (run.run_type == Run::RT_Iteration) {
                const auto [at, added] = fastest_.emplace(run.benchmark_name(), ms);
                if (!added)
                    at->second = std::min(at->second, ms);
            } else if (run.aggregate_name == "median" && run.aggregate_unit == benchmark::kTime) {
                median_[run.run_name.str()] = ms;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Milliseconds per iteration, if the benchmark ran.
    std::optional<double> ms(const std::string& name) const
    {
        if (const auto at = fastest_.find(name); at != fastest_.end())
            return at->second;
        if (const auto at = median_.find(name); at != median_.end())
            return at->second;
        return std::nullopt;
    }

    bool empty() const { return fastest_.empty() && median_.empty(); }

private:
    std::map<std::string, double> fastest_;
    std::map<std::string, double> median_;
};

// A flag's value as Google Benchmark reads it: false for "0", "f", "n",
// "false", "no" and "off", true otherwise.
bool truthy(std::string_view value)
{
    std::string lower(value);
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower != "0" && lower != "f" && lower != "n" && lower != "false" && lower != "no" && lower != "off";
}

// The value of --name=value or --name among the arguments ("true" for the
// bare flag), if given.
std::optional<std::string> flag(int argc, char** argv, std::string_view name)
{
    std::optional<std::string> value;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.size() >= name.size() + 2 && arg.substr(0, 2) == "--" && arg.substr(2, name.size()) == name) {
            const std::string_view rest = arg.substr(2 + name.size());
            if (rest.empty())
                value = "true";
            else if (rest[0] == '=')
                value = std::string(rest.substr(1));
        }
    }
    return value;
}

// The console reporter's options as the library would choose them from
// --benchmark_color and --benchmark_counters_tabular.
benchmark::ConsoleReporter::OutputOptions consoleOptions(int argc, char** argv)
{
    const std::string color = flag(argc, argv, "benchmark_color").value_or("auto");
    const char* term = std::getenv("TERM");
    const bool colored = color == "auto" ? isatty(STDOUT_FILENO) && term && std::string_view(term) != "dumb"
                                         : truthy(color);
    const bool tabular = truthy(flag(argc, argv, "benchmark_counters_tabular").value_or("false"));
    return benchmark::ConsoleReporter::OutputOptions((colored ? benchmark::ConsoleReporter::OO_Color : 0) |
                                                     (tabular ? benchmark::ConsoleReporter::OO_Tabular : 0));
}

std::string cell(std::optional<double> value, const char* format = "%.3f")
{
    if (!value)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, format, *value);
    return text;
}

std::optional<double> ratio(std::optional<double> over, std::optional<double> under)
{
    if (!over || !under || *under <= 0)
        return std::nullopt;
    return *over / *under;
}

void printSummary(const RecordingReporter& times)
{
    // Per text, in ms per MiB.
    bool header = false;
    for (const Text& text : texts()) {
        const double perMiB = double(1 << 20) / double(text.bytes.size());
        auto msPerMiB = [&](const char* engine) -> std::optional<double> {
            const std::optional<double> ms = times.ms(std::string("Texts/") + text.name + "/" + engine);
            return ms ? std::optional<double>(*ms * perMiB) : std::nullopt;
        };
        const std::optional<double> one = msPerMiB("orelode_1_thread"), two = msPerMiB("orelode_2_threads"),
                                    ac = msPerMiB("aho_corasick"), hs = msPerMiB("hyperscan");
        if (!one && !two && !ac && !hs)
            continue;
        std::optional<double> peer = ac;
        const char* peerName = "aho_corasick";
        if (hs && (!peer || *hs < *peer)) {
            peer = hs;
            peerName = "hyperscan";
        }
        if (!header) {
            std::printf("\nTexts, ms per MiB (Orelode: 1 thread / 2 threads; peers: 1 thread);\n"
                        "peer/orelode: the faster peer's time over Orelode's (above 1: Orelode is faster)\n\n");
            std::printf("%-10s %11s %11s %12s %10s %13s %10s %10s\n", "text", "orelode 1t", "orelode 2t",
                        "aho-corasick", "hyperscan", "faster peer", "peer/1t", "peer/2t");
            header = true;
        }
        std::printf("%-10s %11s %11s %12s %10s %13s %10s %10s\n", text.name, cell(one).c_str(), cell(two).c_str(),
                    cell(ac).c_str(), cell(hs).c_str(), peer ? peerName : "-", cell(ratio(peer, one), "%.2f").c_str(),
                    cell(ratio(peer, two), "%.2f").c_str());
    }

    // Count28: how the chosen kernel compares with the baseline, the other
    // kernels and merely reading the text.
    const std::optional<double> orelode = times.ms("Count28/orelode");
    const std::pair<const char*, std::optional<double>> rows[] = {
        {"memmem_restart / orelode", ratio(times.ms("Count28/memmem_restart"), orelode)},
        {"sse2 / orelode", ratio(times.ms("Count28/sse2"), orelode)},
        {"swar / orelode", ratio(times.ms("Count28/swar"), orelode)},
        {"orelode / memchr_floor", ratio(orelode, times.ms("Count28/memchr_floor"))},
    };
    header = false;
    for (const auto& [name, value] : rows) {
        if (!value)
            continue;
        if (!header) {
            std::printf("\nCount28, 28 strings over 1 MiB, one thread: orelode %s ms per pass\n"
                        "(X / orelode above 1: orelode is faster; orelode / memchr_floor: times the cost of\n"
                        "reading the text 28 times)\n\n",
                        cell(orelode).c_str());
            header = true;
        }
        std::printf("  %-26s %8.2f\n", name, *value);
    }

    // Locate against count, one string at a time.
    header = false;
    auto locateRow = [&](const std::string& name, const std::string& count, const std::string& locate,
                         double perMiB, double occurrences) {
        const std::optional<double> c = times.ms(count), l = times.ms(locate);
        if (!c && !l)
            return;
        if (!header) {
            std::printf("\nLocate, one thread, each text's 28 strings one at a time: ms per MiB of\n"
                        "countOccurrences and of locateOccurrences (every offset handed on), the locate's\n"
                        "time over the count's, and the offsets handed on per second\n\n");
            std::printf("%-12s %10s %10s %14s %14s %16s\n", "text", "count", "locate", "locate/count",
                        "occurrences", "occurrences/s");
            header = true;
        }
        auto perMiBOf = [&](std::optional<double> ms) {
            return ms ? std::optional<double>(*ms * perMiB) : std::nullopt;
        };
        std::printf("%-12s %10s %10s %14s %14.0f %16s\n", name.c_str(), cell(perMiBOf(c)).c_str(),
                    cell(perMiBOf(l)).c_str(), cell(ratio(l, c), "%.2f").c_str(), occurrences,
                    cell(l ? std::optional<double>(occurrences / *l * 1e3) : std::nullopt, "%.3g").c_str());
    };
    for (const Text& text : texts()) {
        double occurrences = 0;
        for (const std::string& s : text.strings)
            occurrences += double(countOccurrences(text.bytes, s));
        locateRow(text.name, std::string("Locate/") + text.name + "/count",
                  std::string("Locate/") + text.name + "/locate", double(1 << 20) / double(text.bytes.size()),
                  occurrences);
    }
    if (times.ms("LocateE/locate") || times.ms("LocateE/count"))
        locateRow("e in 100 MB", "LocateE/count", "LocateE/locate", double(1 << 20) / double(largeProse().size()),
                  double(countOccurrences(largeProse(), "e")));
}

} // namespace

int main(int argc, char** argv)
{
    // --sweep and --sweep-runs=N are this program's own; the rest go to the
    // library.
    bool wantSweep = false;
    int sweepRuns = 1;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--sweep")
            wantSweep = true;
        else if (arg.substr(0, 13) == "--sweep-runs=")
            sweepRuns = std::max(1, std::atoi(argv[i] + 13));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    if (wantSweep)
        return sweep(sweepRuns);

    const std::string format = flag(argc, argv, "benchmark_format").value_or("console");
    RecordingReporter reporter(consoleOptions(argc, argv));
    benchmark::Initialize(&argc, argv);
    checkAgreement();
    checkTexts();

    benchmark::RegisterBenchmark("Count28/orelode", count28,
                                 [](std::string_view t, std::string_view p) { return countOccurrences(t, p); });
    for (const auto& k : count_detail::supportedKernels()) {
        const count_detail::Kernel fn = k.count;
        benchmark::RegisterBenchmark((std::string("Count28/") + k.name).c_str(), count28,
                                     [fn](std::string_view t, std::string_view p) { return viaKernel(fn, t, p); });
    }
    benchmark::RegisterBenchmark("Count28/memmem_restart", count28, memmemRestart);
    benchmark::RegisterBenchmark("Count28/memchr_floor", memchrFloor);

    static const std::vector<Adversarial> cases = adversarialCases();
    checkAdversarial(cases);
    for (const Adversarial& c : cases) {
        benchmark::RegisterBenchmark(("Adversarial/" + c.name).c_str(), [&c](benchmark::State& state) {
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

    // Locate, text by text, next to the count of the same strings.
    checkLocate();
    for (const Text& text : texts()) {
        benchmark::RegisterBenchmark((std::string("Locate/") + text.name + "/count").c_str(),
                                     [&text](benchmark::State& state) {
                                         std::int64_t total = 0;
                                         for (auto _ : state) {
                                             total = 0;
                                             for (const std::string& s : text.strings)
                                                 total += countOccurrences(text.bytes, s);
                                             benchmark::DoNotOptimize(total);
                                         }
                                         state.SetBytesProcessed(std::int64_t(state.iterations()) *
                                                                 std::int64_t(text.bytes.size()));
                                     })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("Locate/") + text.name + "/locate").c_str(),
                                     [&text](benchmark::State& state) {
                                         std::int64_t total = 0;
                                         for (auto _ : state) {
                                             std::uint64_t sum = 0;
                                             total = 0;
                                             for (const std::string& s : text.strings)
                                                 total += locateAll(text.bytes, s, sum);
                                             benchmark::DoNotOptimize(sum);
                                         }
                                         setOccurrenceRate(state, total);
                                         state.SetBytesProcessed(std::int64_t(state.iterations()) *
                                                                 std::int64_t(text.bytes.size()));
                                     })
            ->Unit(benchmark::kMillisecond);
    }
    // Every "e" of 100 MB: some ten million offsets.
    benchmark::RegisterBenchmark("LocateE/locate", [](benchmark::State& state) {
        const std::string& text = largeProse();
        std::int64_t total = 0;
        for (auto _ : state) {
            std::uint64_t sum = 0;
            total = locateAll(text, "e", sum);
            benchmark::DoNotOptimize(sum);
        }
        if (total != countOccurrences(text, "e"))
            state.SkipWithError("locateOccurrences disagrees with countOccurrences");
        setOccurrenceRate(state, total);
        state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LocateE/count", [](benchmark::State& state) {
        const std::string& text = largeProse();
        for (auto _ : state)
            benchmark::DoNotOptimize(countOccurrences(text, "e"));
        state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LocateE/next_walk", [](benchmark::State& state) {
        const std::string& text = largeProse();
        std::int64_t total = 0;
        for (auto _ : state) {
            std::uint64_t sum = 0;
            total = 0;
            for (std::optional<std::uint64_t> at = nextOccurrence(text, "e", 0); at;
                 at = nextOccurrence(text, "e", *at + 1)) {
                sum += *at;
                ++total;
            }
            benchmark::DoNotOptimize(sum);
        }
        setOccurrenceRate(state, total);
        state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LocateE/memchr_restart", [](benchmark::State& state) {
        const std::string& text = largeProse();
        std::int64_t total = 0;
        for (auto _ : state) {
            std::uint64_t sum = 0;
            total = 0;
            const char* at = text.data();
            const char* const end = text.data() + text.size();
            while (const void* hit = std::memchr(at, 'e', std::size_t(end - at))) {
                at = static_cast<const char*>(hit);
                sum += std::uint64_t(at - text.data());
                ++total;
                ++at;
            }
            benchmark::DoNotOptimize(sum);
        }
        setOccurrenceRate(state, total);
        state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
    })->Unit(benchmark::kMillisecond);

    if (format == "console") {
        benchmark::RunSpecifiedBenchmarks(&reporter);
        if (!reporter.empty())
            printSummary(reporter);
    } else {
        benchmark::RunSpecifiedBenchmarks(); // machine-readable output stays as the library writes it
    }
    benchmark::Shutdown();
    return 0;
}
