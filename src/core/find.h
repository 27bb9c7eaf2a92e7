#pragma once

#include "core/text_document.h"

#include <QStringView>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace orelode {

// Positions here are 1-based Unicode code points, as the person counts
// characters: an emoji before an occurrence moves it by one, not two.

// The position of the first occurrence of `what` in `text` that begins at
// position `from` or later, comparing without regard to letter case (Unicode
// simple case folding, as Qt compares case-insensitively); 0 when there is
// none or `what` is empty. A `from` below 1 counts as 1.
qint64 findCaseInsensitive(QStringView text, QStringView what, qint64 from);

// The UTF-16 offset of the code point with 0-based index `codePoints`; the
// end of the text for an index past it.
qsizetype utf16Offset(QStringView text, qint64 codePoints);

// How many code points begin before UTF-16 offset `offset`.
qint64 codePointsBefore(QStringView text, qsizetype offset);

// The number of code points of the text (text_utf8.h counts them in UTF-8).
inline qint64 countCodePoints(QStringView text)
{
    return codePointsBefore(text, text.size());
}

// The same search in a document's UTF-8 text, in bytes: the offset of the
// first occurrence of `what` (UTF-8) that begins at byte offset `from` or
// later, compared code point by code point by simple case folding as above;
// nothing when there is none or `what` is empty. An occurrence may run over
// any number of the document's pieces; the text is never copied. Past the
// first few megabytes the search goes on on every core.
std::optional<std::uint64_t> findCaseInsensitive(const TextDocument& text, std::string_view what, std::uint64_t from);

struct CharacterMark;

// The same search, counting on the way the characters before the occurrence
// found: `mark` is left at it, so that charactersBefore there costs nothing.
// (With none found, it is left at `from`.) A far occurrence costs one read
// of the text instead of two.
std::optional<std::uint64_t> findCaseInsensitive(const TextDocument& text, std::string_view what, std::uint64_t from,
                                                 CharacterMark& mark);

// The same search backwards: the offset of the last occurrence of `what`
// that begins before byte `before`; nothing when there is none or `what` is
// empty. It reads back from `before` a block at a time, so it costs the
// distance back to the occurrence, and never copies the text.
std::optional<std::uint64_t> findLastCaseInsensitive(const TextDocument& text, std::string_view what,
                                                     std::uint64_t before);

// Bytes [start, end) of a text.
struct ByteRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    bool operator==(const ByteRange&) const = default;
};

// Every occurrence that the search above finds, overlapping ones too, that
// begins in [from, to): where each begins and ends. Reads only the bytes of
// that range and what an occurrence beginning there can take past it.
std::vector<ByteRange> findAllCaseInsensitive(const TextDocument& text, std::string_view what, std::uint64_t from,
                                              std::uint64_t to);

// A code point position with its byte offset in one state of a document,
// kept so that the next conversion counts on from it instead of from the
// start: stepping through a text costs the distance stepped.
struct CharacterMark {
    std::uint64_t revision = ~std::uint64_t(0);
    std::uint64_t byte = 0;
    std::uint64_t characters = 0;
};

// Where the code point with 0-based index `characters` begins; the text's
// size for an index past its end.
std::uint64_t byteOfCharacter(const TextDocument& text, std::uint64_t characters, CharacterMark& mark);
// How many code points begin before byte `offset`.
std::uint64_t charactersBefore(const TextDocument& text, std::uint64_t offset, CharacterMark& mark);

} // namespace orelode
