#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Counts every pattern in one text, each exactly as countOccurrences counts
// it. The text is read block by block (a block small enough to stay in the
// processor's cache while all patterns are counted in it), and a large text
// is split between threads; occurrences that cross a block or thread border
// are counted once, in the block where they start.
// `threads` = 0 uses every core for texts of 2 MiB and more, one below that.
std::vector<std::int64_t> countMany(std::string_view text, const std::vector<std::string>& patterns,
                                    unsigned threads = 0);

// The same count over a text that arrives in pieces (a pipe, a file read in
// chunks): feed the pieces in order, then read the counts. Memory stays at
// one piece plus the longest pattern.
class StreamCounter {
public:
    explicit StreamCounter(std::vector<std::string> patterns);

    void feed(std::string_view piece);
    const std::vector<std::int64_t>& counts() const { return counts_; }

private:
    std::vector<std::string> patterns_;
    std::vector<std::int64_t> counts_;
    std::string buffer_;    // the kept tail, then the new piece
    std::size_t keep_ = 0;  // the longest pattern's length minus one
};
