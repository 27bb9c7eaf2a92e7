#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <vector>

namespace orelode {

class TextPieces;

// Where a string occurs, as countOccurrences counts it: byte offsets of every
// occurrence, overlapping ones included ("aa" at 0, 1 and 2 in "aaaa"),
// compared byte for byte. An empty pattern, or one longer than the text,
// occurs nowhere.

// Hands the offsets of the occurrences of `pattern` in `text` to `batch`, in
// increasing order, a batch at a time (at most kOccurrenceBatch offsets, so
// that a caller writing them out or storing them is called once per
// thousands; every batch but the last holds exactly that many); `batch`
// returns false to stop there. Returns how many offsets were handed on.
//
// The offsets are found by the filter that countOccurrences counts with
// (count.h), in time linear in the text's length for every text and pattern
// plus a nanosecond or two for each offset: a string that is rare takes
// about as long as its count.
inline constexpr std::size_t kOccurrenceBatch = 4096;
std::int64_t locateOccurrences(std::string_view text, std::string_view pattern,
                               const std::function<bool(std::span<const std::uint64_t>)>& batch);

// The offsets of all the occurrences, in increasing order; counted first, so
// that the vector holds exactly as many as there are (8 bytes each).
std::vector<std::uint64_t> occurrenceOffsets(std::string_view text, std::string_view pattern);

// The offset of the first occurrence that begins at `from` or later; nothing
// when there is none. The same filter from `from` on, stopped at the first
// occurrence: a near one is found at once, a far one at the filter's speed.
std::optional<std::uint64_t> nextOccurrence(std::string_view text, std::string_view pattern, std::uint64_t from);

// The same over a text in runs (text_pieces.h), read where they lie: the
// offsets are in the whole text, and an occurrence that runs over a border
// between runs is found once, in its place in the order.
std::int64_t locateOccurrences(const TextPieces& text, std::string_view pattern,
                               const std::function<bool(std::span<const std::uint64_t>)>& batch);
std::vector<std::uint64_t> occurrenceOffsets(const TextPieces& text, std::string_view pattern);
std::optional<std::uint64_t> nextOccurrence(const TextPieces& text, std::string_view pattern, std::uint64_t from);

// The text around an occurrence of `length` bytes at byte `offset`: up to
// `characters` characters before it and after it, fewer at the text's
// edges. A character is a well-formed UTF-8 sequence, or else a byte on its
// own (as readCharacter in text_utf8.h takes them), and none is ever cut:
// where an occurrence begins or ends inside a character (a search for a
// part of one), that character belongs to neither side.
struct OccurrenceContext {
    std::string_view before;
    std::string_view after;
};
OccurrenceContext occurrenceContext(std::string_view text, std::uint64_t offset, std::uint64_t length,
                                    std::size_t characters);
// The same in a text in runs: views of the run that holds the context, or
// of `scratch` where it runs over a border, so valid while both are.
OccurrenceContext occurrenceContext(const TextPieces& text, std::uint64_t offset, std::uint64_t length,
                                    std::size_t characters, std::string& scratch);

} // namespace orelode
