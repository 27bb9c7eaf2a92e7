#include "core/dispersion.h"

#include "core/count.h"
#include "core/count_many.h"
#include "core/occurrences.h"
#include "core/text_utf8.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace orelode {

namespace {

// Bins this long on average or longer are counted with countMany. Below it
// the count's own set-up for every bin costs more than finding each
// occurrence's offset does (a text of 1 MB in 8192 bins takes about as long
// either way; 4 MB takes half as long by countMany).
constexpr std::uint64_t kCountedBin = 256;

// Counted stretches of a bin lie in one run, or are put together when they
// run over a border: a stretch that fits in a run is counted there if it is
// this long at least (or ends the bin), and the bytes put together run on
// over the runs shorter than that, up to about this many. Every stretch is
// a countMany of its own, whose setting up costs as much as counting a few
// kilobytes: copying them costs less.
constexpr std::uint64_t kViewedStretch = std::uint64_t(16) << 10;
constexpr std::uint64_t kGatheredStretch = std::uint64_t(64) << 10;

// Adds to `counts` the occurrences of every pattern that start in the bytes
// [from, to), by countMany over them and as much past `to` as the longest
// pattern needs; that takes in the occurrences that start past `to`, which
// are then taken off.
void countStretch(const TextPieces& text, const std::vector<std::string>& patterns, std::size_t longest,
                  std::uint64_t from, std::uint64_t to, std::int64_t* counts, std::string& scratch)
{
    const std::uint64_t reach = std::min(text.size(), to + (longest > 0 ? longest - 1 : 0));
    const std::string_view bytes = text.read(from, reach - from, scratch);
    const std::vector<std::int64_t> counted = countMany(bytes, patterns, 1);
    // Those that start at `to` or later end by `reach`: all of them lie in
    // [to, reach), a few bytes, compared here position by position.
    const std::size_t end = std::size_t(to - from);
    for (std::size_t p = 0; p < patterns.size(); ++p) {
        std::int64_t n = counted[p];
        const std::string& pattern = patterns[p];
        if (n != 0 && !pattern.empty()) {
            for (std::size_t at = end; at + pattern.size() <= bytes.size(); ++at)
                n -= bytes[at] == pattern[0] && bytes.compare(at, pattern.size(), pattern) == 0;
        }
        counts[p] += n;
    }
}

// The occurrences of every pattern that start in bin k: the bin in
// stretches, each read in one run where it can be.
void countBin(const TextPieces& text, const std::vector<std::string>& patterns, std::size_t longest, Dispersion& d,
              int k, std::vector<std::int64_t>& counts, std::string& scratch)
{
    const std::uint64_t from = d.binStart(k);
    const std::uint64_t to = d.binEnd(k);
    if (from == to)
        return;
    std::fill(counts.begin(), counts.end(), 0);
    const auto runs = text.pieces();
    const std::uint64_t tail = longest > 0 ? longest - 1 : 0;
    for (std::uint64_t at = from; at < to;) {
        std::size_t run = text.pieceAt(at);
        std::uint64_t runEnd = runs[run].at + runs[run].bytes.size();
        // As far as a stretch from here can go with all it reads in this run.
        std::uint64_t end = runEnd >= text.size() ? to : std::min(to, runEnd - std::min(runEnd, tail));
        if (end <= at || (end - at < kViewedStretch && end < to)) {
            // Near the run's end: put together up to the border, and over
            // the short runs after it.
            end = runEnd;
            while (end < to && end - at < kGatheredStretch && ++run < runs.size() &&
                   runs[run].bytes.size() < tail + kViewedStretch)
                end += runs[run].bytes.size();
            end = std::min(end, to);
        }
        countStretch(text, patterns, longest, at, end, counts.data(), scratch);
        at = end;
    }
    for (std::size_t p = 0; p < patterns.size(); ++p)
        d.counts[p][std::size_t(k)] = counts[p];
}

void countBins(const TextPieces& text, const std::vector<std::string>& patterns, Dispersion& d, unsigned threads)
{
    std::size_t longest = 0;
    for (const std::string& p : patterns)
        longest = std::max(longest, p.size());
    const int bins = d.bins();
    if (threads == 0)
        threads = countsInParallel(text.size()) ? std::max(1u, std::thread::hardware_concurrency()) : 1;
    threads = std::min<unsigned>(threads, unsigned(bins));
    // Every thread takes a run of bins and writes only to those bins.
    auto run = [&](int first, int last) {
        std::vector<std::int64_t> counts(patterns.size());
        std::string scratch;
        for (int k = first; k < last; ++k) {
            countBin(text, patterns, longest, d, k, counts, scratch);
            d.characters[std::size_t(k) + 1] = countCodePoints(text, d.binStart(k), d.binEnd(k));
        }
    };
    std::vector<std::thread> workers;
    for (unsigned t = 1; t < threads; ++t)
        workers.emplace_back(run, int(std::int64_t(bins) * t / threads), int(std::int64_t(bins) * (t + 1) / threads));
    run(0, int(std::int64_t(bins) / threads));
    for (std::thread& w : workers)
        w.join();
}

void locateInBins(const TextPieces& text, const std::vector<std::string>& patterns, Dispersion& d)
{
    for (std::size_t p = 0; p < patterns.size(); ++p) {
        std::vector<std::int64_t>& counts = d.counts[p];
        std::size_t k = 0; // the offsets come in increasing order
        locateOccurrences(text, patterns[p], [&](std::span<const std::uint64_t> found) {
            for (const std::uint64_t at : found) {
                while (d.starts[k + 1] <= at)
                    ++k;
                ++counts[k];
            }
            return true;
        });
    }
    for (int k = 0; k < d.bins(); ++k)
        d.characters[std::size_t(k) + 1] = countCodePoints(text, d.binStart(k), d.binEnd(k));
}

} // namespace

std::uint64_t binStart(std::uint64_t size, int bins, int k)
{
    // ceil(k * size / bins), without k * size overflowing.
    const std::uint64_t n = std::uint64_t(bins);
    const std::uint64_t whole = size / n;
    const std::uint64_t rest = size % n;
    return std::uint64_t(k) * whole + (std::uint64_t(k) * rest + n - 1) / n;
}

int Dispersion::binOf(std::uint64_t offset) const
{
    // The last bin that starts at or before it; empty bins before it start
    // there too, but end there.
    return int(std::upper_bound(starts.begin(), starts.end() - 1, offset) - starts.begin()) - 1;
}

Dispersion binOccurrences(const TextPieces& text, const std::vector<std::string>& patterns, int bins,
                          unsigned threads)
{
    bins = std::max(bins, 1);
    Dispersion d;
    d.textSize = text.size();
    d.starts.resize(std::size_t(bins) + 1);
    for (int k = 0; k <= bins; ++k)
        d.starts[std::size_t(k)] = binStart(text.size(), bins, k);
    d.characters.assign(std::size_t(bins) + 1, 0);
    d.counts.assign(patterns.size(), std::vector<std::int64_t>(std::size_t(bins), 0));
    if (text.size() / std::uint64_t(bins) >= kCountedBin)
        countBins(text, patterns, d, threads);
    else
        locateInBins(text, patterns, d);
    for (int k = 0; k < bins; ++k)
        d.characters[std::size_t(k) + 1] += d.characters[std::size_t(k)];
    return d;
}

Dispersion mergeBins(const Dispersion& fine, int bins)
{
    bins = std::max(bins, 1);
    const int from = fine.bins();
    Dispersion d;
    d.textSize = fine.textSize;
    d.starts.resize(std::size_t(bins) + 1);
    d.characters.resize(std::size_t(bins) + 1);
    for (int i = 0; i <= bins; ++i) {
        const std::size_t k = std::size_t(binStart(std::uint64_t(from), bins, i));
        d.starts[std::size_t(i)] = fine.starts[k];
        d.characters[std::size_t(i)] = fine.characters[k];
    }
    d.counts.assign(fine.counts.size(), std::vector<std::int64_t>(std::size_t(bins), 0));
    for (std::size_t p = 0; p < fine.counts.size(); ++p) {
        const std::vector<std::int64_t>& in = fine.counts[p];
        std::vector<std::int64_t>& out = d.counts[p];
        for (int k = 0; k < from; ++k)
            out[std::size_t(std::uint64_t(k) * std::uint64_t(bins) / std::uint64_t(from))] += in[std::size_t(k)];
    }
    return d;
}

} // namespace orelode
