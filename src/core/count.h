#pragma once

#include <cstdint>
#include <string_view>

namespace orelode {

class TextPieces;

// How many times `pattern` occurs in `text`, comparing bytes exactly
// (case-sensitive, no normalisation) and counting overlapping occurrences:
// "aa" occurs three times in "aaaa". An empty pattern, or one longer than the
// text, occurs 0 times.
//
// Runs in time linear in the text's length for every text and pattern. A
// SIMD filter compares a register's width of start positions at once:
// patterns of one to four bytes are matched outright, longer ones filtered
// on their first byte, their last byte and their rarest inner byte, and the
// candidates verified. Where that leaves too many candidates (a text of few
// letters), the filter matches six bytes, or all of a pattern of five or
// six. If verifying still costs too much (a highly repetitive text and
// pattern) the count continues from there with Knuth-Morris-Pratt, which
// counts the occurrences in a stretch that repeats the pattern's period at
// once.
std::int64_t countOccurrences(std::string_view text, std::string_view pattern);

// The same count over a text in runs (text_pieces.h), the runs where they
// lie: each counted on its own, then the occurrences that run over a border
// counted once, from the bytes around it.
std::int64_t countOccurrences(const TextPieces& text, std::string_view pattern);

} // namespace orelode
