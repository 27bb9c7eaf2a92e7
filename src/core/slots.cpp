/*
 * Turns slot strings into patterns and passes them to countMany. The way taken depends on
 * countsInParallel: one call for all the patterns, or a call for each. The string_view overload
 * wraps its text in TextPieces and joins the same path.
 */
#include "core/slots.h"

#include "core/count_many.h"
#include "core/text_pieces.h"

namespace orelode {

std::string_view slotPattern(std::string_view slotString)
{
    return slotString == " " ? std::string_view() : slotString;
}

void countSlots(std::string_view text, const std::vector<std::string>& slotStrings, const SlotCounted& counted)
{
    countSlots(TextPieces(text), slotStrings, counted);
}

void countSlots(const TextPieces& text, const std::vector<std::string>& slotStrings, const SlotCounted& counted,
                const CharactersCounted& characters)
{
    if (countsInParallel(text.size())) {
        std::vector<std::string> patterns;
        patterns.reserve(slotStrings.size());
        // An empty pattern still takes its place in the list, so that counts[k] below belongs to
        // slot k.
        for (const std::string& s : slotStrings)
            patterns.emplace_back(slotPattern(s));
        std::uint64_t codePoints = 0;
        const std::vector<std::int64_t> counts = countMany(text, patterns, 0, nullptr, characters ? &codePoints : nullptr);
        if (characters)
            characters(codePoints);
        for (std::size_t k = 0; k < counts.size(); ++k)
            counted(k, counts[k]);
        return;
    }
    // An empty std::function throws when called, hence the test here.
    if (characters)
        characters(countCodePoints(text));
    // One string at a time, runs however short put together as countMany
    // puts them.
    for (std::size_t k = 0; k < slotStrings.size(); ++k)
        counted(k, countMany(text, {std::string(slotPattern(slotStrings[k]))}, 1).front());
}

} // namespace orelode
