#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orelode {

class TextPieces;

// The main window's search slots: twenty-eight strings, counted in a text
// by one set of rules wherever they are counted, in the window or by
// `orelode count` from the saved strings.
inline constexpr int kSlotCount = 28;

// What a slot's string counts: an empty slot, and a slot of exactly one
// space (the way a slot is kept in use without a string), count nothing;
// any other string is counted as it stands.
std::string_view slotPattern(std::string_view slotString);

// Called with a slot's index (from 0) and its count.
using SlotCounted = std::function<void(std::size_t slot, std::int64_t count)>;

// Counts each slot string in `text` as countOccurrences counts it, by the
// rule of slotPattern, and reports every count in slot order. A text that
// countsInParallel is counted on every core in one pass, and all counts
// come then; a smaller one slot by slot, each count reported as soon as it
// is known, before the next slot is counted.
void countSlots(std::string_view text, const std::vector<std::string>& slotStrings, const SlotCounted& counted);
// Called with the text's characters (code points, as countCodePoints counts
// them).
using CharactersCounted = std::function<void(std::uint64_t characters)>;

// The same over a text in runs (text_pieces.h), read where they lie. With
// `characters`, the text's characters are reported too, before any slot: on
// their own first for a smaller text, and for a large one from the same pass
// as the counts.
void countSlots(const TextPieces& text, const std::vector<std::string>& slotStrings, const SlotCounted& counted,
                const CharactersCounted& characters = {});

} // namespace orelode
