#pragma once

#include "core/results_table.h"
#include "core/text_pieces.h"

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orelode {

struct RunIndex;

// Code point positions in a UTF-8 text, found fast anywhere: the count of
// code points before every 64 KiB of the whole text, made in one pass over
// its runs, and the rest counted from the nearest of those, run by run.
class CharacterIndex {
public:
    explicit CharacterIndex(TextPieces text);
    // How many code points begin before byte `offset`.
    std::uint64_t charactersBefore(std::uint64_t offset) const;

private:
    static constexpr std::size_t kBlock = std::size_t(64) << 10;
    TextPieces text_;
    std::vector<std::uint64_t> before_; // before each block
};

// The occurrences of one string in a text as a keyword-in-context list: one
// row an occurrence, as countOccurrences counts them (overlapping ones too),
// with the characters before and after it. The text is read where it lies,
// in its runs (a document's pieces), and must stay as it is while the list
// is used; every row is what the same text in one run would give.
//
// The rows are made when asked for; the list keeps, per occurrence, its
// offset (4 bytes, 8 in a text of 4 GiB or more) and at most two row
// numbers of 4 bytes: the order of a sort and the rows a filter lets
// through.
class Concordance {
public:
    // How many characters of context each side, as the window shows them.
    static constexpr int kContext = 60;
    static constexpr int kMostContext = 200;
    static constexpr int kSortKeys = 4;
    // The most occurrences a list holds (row numbers take 4 bytes).
    static constexpr std::uint64_t kMostRows = 0xFFFFFFFFu;

    Concordance(TextPieces text, std::string pattern, int context = kContext);
    ~Concordance();

    const TextPieces& text() const { return text_; }
    const std::string& pattern() const { return pattern_; }
    int context() const { return context_; }
    // All occurrences of the string, and the rows the filter lets through.
    std::size_t total() const { return offsets_.size(); }
    std::size_t size() const;
    // More occurrences than kMostRows: the list holds the first ones.
    bool cut() const { return cut_; }
    // The memory the list holds for its rows, in bytes.
    std::size_t bytesHeld() const
    {
        return offsets_.bytesHeld() + (order_.capacity() + passed_.capacity()) * sizeof(std::uint32_t);
    }

    // Row `row` (from 0, as sorted and filtered): its occurrence's number in
    // the text (from 1), its byte offset and its character position (from 1,
    // as Find's Char # counts it).
    std::uint64_t number(std::size_t row) const { return std::uint64_t(indexOf(row)) + 1; }
    std::uint64_t offset(std::size_t row) const { return offsets_[indexOf(row)]; }
    std::uint64_t character(std::size_t row) const;
    // Up to context() characters before and after the occurrence, whole
    // characters, fewer at the text's edges: a view of the run that holds
    // them, or of `scratch` where they run over a border between runs.
    std::string_view left(std::size_t row, std::string& scratch) const;
    std::string_view right(std::size_t row, std::string& scratch) const;

    enum class Order {
        Position, // as in the text
        Left,     // by the context before, read from the string leftwards
        Right,    // by the context after, read from the string on
    };
    // Sorts the rows by code points, the context's end before any character;
    // rows alike in the first kSortKeys * 8 bytes of their context (as many
    // characters in ASCII, at least a quarter as many in any text) keep the
    // text's order, so that a sort takes a few passes over the rows however
    // alike a text's contexts are. The filter stays.
    void sort(Order order);
    Order order() const { return sortedBy_; }

    // Lets through only the rows whose context, the string with the
    // characters on both sides, holds `needle` byte for byte; an empty
    // needle lets every row through.
    void filter(std::string_view needle);
    const std::string& filterText() const { return filter_; }

private:
    std::uint32_t indexOf(std::size_t row) const;
    // The occurrence `index`'s context, as offsets into the text.
    std::uint64_t leftStart(std::uint32_t index, std::string& scratch) const;
    std::uint64_t rightEnd(std::uint32_t index, std::string& scratch) const;
    // The bytes [at, at + length): a view of the run that holds them, or
    // else put together in `scratch`.
    std::string_view read(std::uint64_t at, std::uint64_t length, std::string& scratch) const;
    // The bytes around the occurrence at `offset` that its context is found
    // in, with their offset in the whole text: the text itself when it is
    // one run, else as far each way as occurrenceContext reads for
    // context() characters (four bytes at most each, and the sequences
    // around the occurrence's ends), so that the context found in them is
    // the one the whole text gives.
    struct Surroundings {
        std::string_view bytes;
        std::uint64_t from = 0;
    };
    Surroundings surroundings(std::uint64_t offset, std::string& scratch) const;
    void applyFilter();

    TextPieces text_;
    std::string_view whole_; // the text, when it is one run
    bool oneRun_ = true;
    // In a text of several runs, the run that holds the first byte of each
    // block of it: a row's run is found at once, however many runs there are.
    std::unique_ptr<const RunIndex> blockRuns_;
    std::string pattern_;
    int context_;
    bool cut_ = false;
    // The occurrences' offsets: 4 bytes each in a text under 4 GiB, else 8.
    // Fewer bytes are also less memory to fault in: on a virtual machine
    // that is most of the time the list takes to make.
    class Offsets {
    public:
        void reserve(std::size_t n, bool wide);
        void append(std::span<const std::uint64_t> offsets);
        std::uint64_t operator[](std::size_t i) const { return wide_ ? wide64_[i] : narrow_[i]; }
        std::size_t size() const { return wide_ ? wide64_.size() : narrow_.size(); }
        std::size_t bytesHeld() const
        {
            return wide64_.capacity() * sizeof(std::uint64_t) + narrow_.capacity() * sizeof(std::uint32_t);
        }

    private:
        bool wide_ = false;
        std::vector<std::uint32_t> narrow_;
        std::vector<std::uint64_t> wide64_;
    };
    Offsets offsets_;
    std::vector<std::uint32_t> order_;  // empty: the text's order
    std::vector<std::uint32_t> passed_; // the rows the filter lets through, in order_
    bool filtered_ = false;
    Order sortedBy_ = Order::Position;
    std::string filter_;
    mutable std::unique_ptr<CharacterIndex> characters_; // made when first asked for
};

// Writes rows of a list as CSV or TSV (`format`), a header line first:
// the occurrence's number, its character position, the context before, the
// string and the context after. `rows` are the rows to write (from 0, as the
// list is sorted and filtered), all of them when null. The text is handed to
// `put` in pieces of about a megabyte, so that any number of rows can be
// written. CSV keeps every byte; TSV shows each cell as oneLine does.
void writeConcordance(const Concordance& list, const std::vector<std::size_t>* rows, TableFormat format,
                      const std::function<void(QByteArrayView)>& put);

// The form of a context or string in a one-line cell: a line break shows as
// "¶" and every other control character as a blank, so that no cell holds a
// tab or a line break.
std::string oneLine(std::string_view bytes);

} // namespace orelode
