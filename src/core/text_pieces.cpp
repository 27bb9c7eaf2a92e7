/*
 * Presents a text held in separate runs as one sequence of bytes, so that reading, counting
 * characters and finding matches need no joined copy. The constructors and `of` build a table of
 * non-empty runs sorted by offset; `pieceAt` searches it, and `read` uses that to return either a
 * view or bytes assembled in the caller's scratch string. The code-point count walks the same
 * table. The straddling functions read a small window around a run's end, which covers the matches
 * that a search of single runs can't see.
 */
#include "core/text_pieces.h"

#include "core/count.h"
#include "core/occurrences.h"
#include "core/text_document.h"
#include "core/text_utf8.h"

#include <algorithm>

namespace orelode {

TextPieces::TextPieces(std::string_view whole)
{
    if (!whole.empty())
        pieces_.push_back({0, whole});
    size_ = whole.size();
}

TextPieces::TextPieces(const std::vector<std::string_view>& runs)
{
    pieces_.reserve(runs.size());
    for (const std::string_view run : runs) {
        if (run.empty())
            continue;
        // `size_` still holds the total before this run, which is the run's offset: runs of 2, 0
        // and 3 bytes give offsets 0 and 2 and a size of 5.
        pieces_.push_back({size_, run});
        size_ += run.size();
    }
}

TextPieces TextPieces::of(const TextDocument& document)
{
    TextPieces text;
    text.pieces_.reserve(document.pieceCount());
    document.visitPieces(0, document.size(), [&](std::string_view run) {
        if (!run.empty()) {
            text.pieces_.push_back({text.size_, run});
            text.size_ += run.size();
        }
    });
    return text;
}

std::size_t TextPieces::pieceAt(std::uint64_t offset) const
{
    if (offset >= size_)
        return pieces_.size();
    // The last run that begins at or before the offset.
    const auto after = std::upper_bound(pieces_.begin(), pieces_.end(), offset,
                                        [](std::uint64_t at, const Piece& piece) { return at < piece.at; });
    // The first run begins at 0, so `after` is past the first entry and the subtraction can't
    // wrap. With runs at 0 and 2, offset 1 gives run 0 and offset 2 gives run 1.
    return std::size_t(after - pieces_.begin()) - 1;
}

std::string_view TextPieces::read(std::uint64_t at, std::uint64_t length, std::string& scratch) const
{
    at = std::min(at, size_);
    // Compared with what is left after `at`, not through `at + length`, which could overflow for a
    // huge length.
    length = std::min(length, size_ - at);
    if (length == 0)
        return {};
    std::size_t k = pieceAt(at);
    const Piece* piece = &pieces_[k];
    const std::uint64_t inside = at - piece->at;
    if (inside + length <= piece->bytes.size())
        return piece->bytes.substr(std::size_t(inside), std::size_t(length));
    scratch.clear();
    scratch.reserve(std::size_t(length));
    std::uint64_t from = inside;
    while (scratch.size() < length) {
        const std::size_t take = std::size_t(std::min<std::uint64_t>(piece->bytes.size() - from, length - scratch.size()));
        scratch.append(piece->bytes.substr(std::size_t(from), take));
        // Only the first run is entered partway; later ones are taken from their start.
        from = 0;
        if (++k == pieces_.size())
            break;
        piece = &pieces_[k];
    }
    return scratch;
}

std::string TextPieces::copy(std::uint64_t at, std::uint64_t length) const
{
    std::string scratch;
    const std::string_view bytes = read(at, length, scratch);
    // Equal pointers mean that `read` already assembled the bytes in `scratch`; otherwise they are
    // a view of a run and still have to be copied.
    if (bytes.data() != scratch.data())
        scratch.assign(bytes);
    return scratch;
}

std::uint64_t countCodePoints(const TextPieces& text)
{
    return countCodePoints(text, 0, text.size());
}

std::uint64_t countCodePoints(const TextPieces& text, std::uint64_t from, std::uint64_t to)
{
    const auto runs = text.pieces();
    to = std::min(to, text.size());
    std::uint64_t characters = 0;
    for (std::size_t k = text.pieceAt(from); k < runs.size() && runs[k].at < to; ++k) {
        // Offsets inside the run: with runs at 0 and 2, the range [1, 4) takes [1, 2) of the first
        // and [0, 2) of the second.
        const std::uint64_t begin = std::max(from, runs[k].at) - runs[k].at;
        const std::uint64_t end = std::min<std::uint64_t>(to - runs[k].at, runs[k].bytes.size());
        characters += countCodePoints(runs[k].bytes.substr(std::size_t(begin), std::size_t(end - begin)));
    }
    return characters;
}

namespace {

// The bytes where an occurrence that begins in run `piece` and ends past it
// can lie: from the pattern's length minus one before the run's end to as
// far after it. Every occurrence inside them is one such; empty when none
// can be.
struct Border {
    std::uint64_t at = 0;
    std::string_view bytes;
};

Border aroundEnd(const TextPieces& text, std::size_t piece, std::size_t length, std::string& scratch)
{
    const auto runs = text.pieces();
    // A single byte can't cross a border, and an empty pattern would make `length - 1` wrap.
    if (length < 2 || piece + 1 >= runs.size())
        return {};
    const std::uint64_t begin = runs[piece].at;
    const std::uint64_t end = begin + runs[piece].bytes.size();
    // For a run [0, 10) and a pattern of 4 bytes the window is [7, 13): a match can start at 7, 8
    // or 9, and each ends past 10. The cut to the run's own size keeps out matches that begin in
    // an earlier run.
    const std::uint64_t from = end - std::min<std::uint64_t>(end - begin, length - 1);
    const std::uint64_t to = std::min(text.size(), end + (length - 1));
    if (to - from < length)
        return {};
    return {from, text.read(from, to - from, scratch)};
}

} // namespace

void straddlingOccurrences(const TextPieces& text, std::size_t piece, std::string_view pattern,
                           std::vector<std::uint64_t>& out)
{
    // Must outlive `border`, whose bytes may lie in it.
    std::string scratch;
    const Border border = aroundEnd(text, piece, pattern.size(), scratch);
    if (border.bytes.empty())
        return;
    locateOccurrences(border.bytes, pattern, [&](std::span<const std::uint64_t> found) {
        for (const std::uint64_t offset : found)
            out.push_back(border.at + offset);
        return true;
    });
}

std::int64_t countStraddling(const TextPieces& text, std::string_view pattern)
{
    std::int64_t count = 0;
    std::string scratch;
    for (std::size_t k = 0; k + 1 < text.pieces().size(); ++k) {
        // Each window overwrites `scratch`, so it is counted before the next is read. A match
        // spanning several runs falls only in the window of the run it begins in, so the sum
        // doesn't count it twice.
        const Border border = aroundEnd(text, k, pattern.size(), scratch);
        if (!border.bytes.empty())
            count += countOccurrences(border.bytes, pattern);
    }
    return count;
}

} // namespace orelode
