#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orelode {

// How many visual lines (rows) each paragraph of a text takes, for millions
// of paragraphs: the first row of a paragraph, the paragraph at a row and the
// total, each in O(log n), while paragraphs are set, inserted and removed.
//
// A paragraph counts as one line until its count is set, so the first screen
// can be shown before the whole text is measured; the owner knows which
// paragraphs it has measured. A count below one is taken as one.
//
// The paragraphs are kept in leaves of a few hundred, one byte a paragraph
// (counts of 255 lines and more are kept beside the leaf), with two Fenwick
// trees over the leaves' paragraph and row sums: about one to two bytes a
// paragraph in all. Inserting or removing paragraphs touches one leaf and
// the trees; only a leaf that splits or merges rebuilds the trees (linear in
// the number of leaves, once every few hundred edits at most).
class WrapIndex {
public:
    WrapIndex() = default;
    // `paragraphs` paragraphs of one line each.
    explicit WrapIndex(std::uint64_t paragraphs);
    // A paragraph for each count, in one pass (a count below 1 is 1).
    explicit WrapIndex(std::span<const std::uint32_t> lines);

    std::uint64_t paragraphCount() const { return paragraphs_; }
    std::uint64_t rowCount() const { return rows_; }

    std::uint32_t lines(std::uint64_t paragraph) const;
    void setLines(std::uint64_t paragraph, std::uint32_t lines);
    // Sets the counts of consecutive paragraphs from `first` on.
    void setLines(std::uint64_t first, std::span<const std::uint32_t> lines);
    // Appends the counts of the paragraphs first .. first + count - 1 (those
    // there are) to `out`.
    void copyLines(std::uint64_t first, std::uint64_t count, std::vector<std::uint32_t>& out) const;

    // Inserts `count` paragraphs of one line each before `at` (at most
    // paragraphCount(): at the end).
    void insert(std::uint64_t at, std::uint64_t count);
    // Removes the paragraphs at .. at + count - 1.
    void remove(std::uint64_t at, std::uint64_t count);

    // The row on which `paragraph` starts; for paragraphCount(), rowCount().
    std::uint64_t firstRow(std::uint64_t paragraph) const;

    struct RowPosition {
        std::uint64_t paragraph;
        std::uint64_t firstRow; // of that paragraph: the row is its line row - firstRow
    };
    // The paragraph that holds `row` (below rowCount()).
    RowPosition paragraphAtRow(std::uint64_t row) const;

    // The bytes the index holds on the heap.
    std::size_t memoryBytes() const;

private:
    struct Big {
        std::uint32_t index; // in the leaf
        std::uint32_t lines;
    };
    struct Leaf {
        std::vector<std::uint8_t> small; // the count, or kBig: see big
        std::vector<Big> big;            // sorted by index
        std::uint64_t rows = 0;

        std::uint32_t lines(std::size_t i) const;
        std::int64_t set(std::size_t i, std::uint32_t lines); // returns the change in rows
        std::uint64_t rowsBefore(std::size_t i) const;
        void insert(std::size_t i, std::size_t count);
        void erase(std::size_t i, std::size_t count);
        void append(Leaf&& other);
        Leaf split(std::size_t at); // the part from `at` on moves out
    };
    struct Place {
        std::size_t leaf;
        std::size_t index;
    };

    Place locate(std::uint64_t paragraph) const;
    void rebuild();
    void addTo(std::vector<std::uint64_t>& tree, std::size_t leaf, std::int64_t delta);
    static std::uint64_t prefix(const std::vector<std::uint64_t>& tree, std::size_t leaves);
    // The leaf holding `value`'s position in the sums, and what is left of it.
    static std::size_t search(const std::vector<std::uint64_t>& tree, std::uint64_t& value);

    std::vector<Leaf> leaves_;
    std::vector<std::uint64_t> paragraphTree_; // Fenwick trees over the leaves, 1-based
    std::vector<std::uint64_t> rowTree_;
    std::uint64_t paragraphs_ = 0;
    std::uint64_t rows_ = 0;
};

} // namespace orelode
