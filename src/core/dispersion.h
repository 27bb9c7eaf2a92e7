#pragma once

#include "core/text_pieces.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orelode {

// Where in a text the occurrences of some strings lie: the text cut into
// bins of (nearly) equal length, and for each string how many of its
// occurrences start in each bin, counted as countOccurrences counts them
// (overlapping ones too). An occurrence belongs to the bin where it starts,
// whether or not it runs on into the next one.
//
// Bin k of n over a text of N bytes holds the bytes from ceil(k * N / n) up
// to the next bin's start: byte x lies in bin floor(x * n / N). With more
// bins than bytes, some bins are empty.
struct Dispersion {
    std::uint64_t textSize = 0;
    // The bins' first bytes, and the text's size last: bins() + 1 entries.
    std::vector<std::uint64_t> starts;
    // The number of characters (UTF-8 code points) before each entry of
    // `starts`: the last one is the text's.
    std::vector<std::uint64_t> characters;
    // By string, then by bin.
    std::vector<std::vector<std::int64_t>> counts;

    int bins() const { return int(starts.size()) - 1; }
    std::uint64_t binStart(int k) const { return starts[std::size_t(k)]; }
    std::uint64_t binEnd(int k) const { return starts[std::size_t(k) + 1]; }
    // The bin that holds byte `offset` (offset < textSize).
    int binOf(std::uint64_t offset) const;
};

// The first byte of bin k of `bins` over `size` bytes: ceil(k * size / bins).
std::uint64_t binStart(std::uint64_t size, int bins, int k);

// Bins the occurrences of every pattern in `text` into `bins` bins (at least
// one). Large bins are counted with countMany, one pass over the text for
// all the patterns, the bins shared between `threads` threads (0: every core
// once countsInParallel says so); small ones (a small text, or very many
// bins) from the occurrences' offsets. Both give the same counts. An empty
// pattern occurs nowhere.
//
// The text is read where it lies, in its runs (a document's pieces): the
// bytes within a pattern's length of a border between runs are put together
// to be counted, never more than a few kilobytes at a time, and the counts
// are those of the same text in one run.
Dispersion binOccurrences(const TextPieces& text, const std::vector<std::string>& patterns, int bins,
                          unsigned threads = 0);

// The same occurrences in fewer (or more) bins: bin i of the result is made
// of the bins k of `fine` with floor(k * bins / fine.bins()) = i, so that
// its bytes run from fine bin ceil(i * fine.bins() / bins) to the next one's.
// Cheap: a plot bins a text finely once and merges for the width it has.
Dispersion mergeBins(const Dispersion& fine, int bins);

} // namespace orelode
