#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orelode {

class TextDocument;

// A text read where it lies: its bytes as runs in order (a document's
// pieces: the loaded text, what was typed, a paste), with offsets counted
// over the whole text. Made without copying a byte; the runs stay valid as
// long as the bytes they view do (a document's, for as long as the
// document lives: no block of it ever moves or changes).
//
// A run may end anywhere, inside a UTF-8 sequence or inside an occurrence of
// a string; whoever reads the text here sees the bytes of the whole, not the
// runs. Empty runs are dropped.
class TextPieces {
public:
    struct Piece {
        std::uint64_t at = 0; // where the run begins in the whole text
        std::string_view bytes;
    };

    TextPieces() = default;
    // One run.
    explicit TextPieces(std::string_view whole);
    explicit TextPieces(const std::vector<std::string_view>& runs);
    // The document's text as it is now, its pieces as they lie.
    static TextPieces of(const TextDocument& document);

    std::uint64_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::span<const Piece> pieces() const { return pieces_; }
    // The text is one run, or none.
    bool contiguous() const { return pieces_.size() <= 1; }

    // The run that holds byte `offset`; pieces().size() for an offset at or
    // past the end.
    std::size_t pieceAt(std::uint64_t offset) const;

    // The bytes [at, at + length), cut to the text: a view of the run that
    // holds them all, or else a copy put together in `scratch`.
    std::string_view read(std::uint64_t at, std::uint64_t length, std::string& scratch) const;
    std::string copy(std::uint64_t at, std::uint64_t length) const;

private:
    std::vector<Piece> pieces_;
    std::uint64_t size_ = 0;
};

// Code points, as countCodePoints counts them in one run (every byte that
// does not continue a sequence starts one, wherever the runs end): in the
// whole text, or those that begin in its bytes [from, to).
std::uint64_t countCodePoints(const TextPieces& text);
std::uint64_t countCodePoints(const TextPieces& text, std::uint64_t from, std::uint64_t to);

// The occurrences of `pattern` that begin in the run `piece` and end in a
// later one, which counting each run on its own misses: offsets in the whole
// text, in increasing order, appended to `out`. Only the bytes within the
// pattern's length of the run's end are read.
void straddlingOccurrences(const TextPieces& text, std::size_t piece, std::string_view pattern,
                           std::vector<std::uint64_t>& out);
// How many there are, over every border of the text.
std::int64_t countStraddling(const TextPieces& text, std::string_view pattern);

} // namespace orelode
