#pragma once

#include "core/byte_store.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace orelode {

// Where the "\n" bytes and the UTF-16 units of one block of UTF-8 fall, for
// a text of any size.
//
// The block is cut into parts of kPartBytes bytes and the index keeps, for
// each part, how many "\n" and how many UTF-16 units come before it: 16
// bytes for every 16 KiB, so 1 MiB for 1 GB whatever the line lengths. A query looks up the part and scans
// at most one part, so it costs the same anywhere in the block and for a
// block of one long line as for one of short lines.
//
// The index holds the block it describes (SharedBytes), so it stays valid on
// its own. Build it at once with the constructor, or part by part with a
// LineIndexBuilder.
class LineIndex {
public:
    static constexpr std::uint64_t kPartBytes = 16 * 1024;

    // An index of no bytes.
    LineIndex() = default;
    // Scans the whole block now, on this thread.
    explicit LineIndex(SharedBytes bytes);

    const SharedBytes& store() const { return store_; }
    std::string_view bytes() const { return bytes_; }
    std::uint64_t size() const { return bytes_.size(); }
    std::uint64_t newlineCount() const { return before_.empty() ? 0 : before_.back(); }
    std::uint64_t unitCount() const { return unitsBefore_.empty() ? 0 : unitsBefore_.back(); }

    // The "\n" in [0, offset); an offset past the end counts them all.
    std::uint64_t newlinesBefore(std::uint64_t offset) const;
    // The "\n" in [from, to), with both ends clamped to the block.
    std::uint64_t countNewlines(std::uint64_t from, std::uint64_t to) const;
    // Where line `line` begins: 0 for line 0, else just after the line-th
    // "\n" (counting from 1). A line past the last gives size().
    std::uint64_t lineStart(std::uint64_t line) const;

    // The UTF-16 units of [0, offset); an offset past the end counts them
    // all. Counted per byte (see unitsIn), so an offset inside a character
    // counts that character whole.
    std::uint64_t unitsBefore(std::uint64_t offset) const;
    // Where the character that holds UTF-16 unit `unit` starts (the unit
    // may be the second half of a surrogate pair); size() past the last.
    std::uint64_t byteOfUnit(std::uint64_t unit) const;

    // The memory the index takes besides the block itself.
    std::size_t indexBytes() const
    {
        return (before_.capacity() + unitsBefore_.capacity()) * sizeof(std::uint64_t);
    }

    // The "\n" in some bytes, by a vector loop where the processor has one.
    static std::uint64_t countIn(std::string_view bytes);
    // The UTF-16 units of some valid UTF-8. Every byte that does not
    // continue a sequence (0x80-0xBF) starts a character of one unit, and a
    // lead byte of four (0xF0 and up) adds the second unit of its surrogate
    // pair: the count is a sum over bytes, so any range of bytes, cut
    // anywhere, adds up to the count of the whole.
    static std::uint64_t unitsIn(std::string_view bytes);
    // Both at once, in one pass over the bytes.
    struct Counts {
        std::uint64_t newlines = 0;
        std::uint64_t units = 0;
    };
    static Counts countBoth(std::string_view bytes);
    // Where, in `bytes`, the character that holds unit `unit` (counting
    // from 0) starts; bytes.size() when there are no more units than that.
    static std::uint64_t byteOfUnitIn(std::string_view bytes, std::uint64_t unit);
    // Where, after the k-th "\n" of `bytes` (counting from 1), the next byte
    // is; bytes.size() when there are fewer than k.
    static std::uint64_t afterNewline(std::string_view bytes, std::uint64_t k);

private:
    friend class LineIndexBuilder;

    SharedBytes store_;
    std::string_view bytes_;
    // before_[i]: the "\n" in [0, i * kPartBytes); one more entry at the end
    // holds the total. unitsBefore_ likewise for the UTF-16 units.
    std::vector<std::uint64_t> before_;
    std::vector<std::uint64_t> unitsBefore_;
};

// Builds a LineIndex in parts, so that a worker thread can report progress
// between them, or several threads can scan at once: scanParts on disjoint
// ranges of parts may run on different threads at the same time. finish()
// scans whatever part nobody scanned.
class LineIndexBuilder {
public:
    explicit LineIndexBuilder(SharedBytes bytes);

    std::size_t partCount() const { return counts_.size(); }
    // Scans the parts [first, last), clamped to partCount(): their "\n" and
    // their UTF-16 units in the same pass.
    void scanParts(std::size_t first, std::size_t last);
    LineIndex finish() &&;

private:
    SharedBytes store_;
    std::string_view bytes_;
    std::vector<std::uint64_t> counts_;
    std::vector<std::uint64_t> units_;
};

} // namespace orelode
