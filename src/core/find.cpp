#include "core/find.h"

#include "core/text_utf8.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orelode {

namespace {

// A low surrogate that completes a pair does not begin a code point.
bool continuesPair(QStringView text, qsizetype i)
{
    return i > 0 && text[i].isLowSurrogate() && text[i - 1].isHighSurrogate();
}

} // namespace

qsizetype utf16Offset(QStringView text, qint64 codePoints)
{
    qsizetype i = 0;
    for (qint64 seen = 0; i < text.size(); ++i) {
        if (continuesPair(text, i))
            continue;
        if (seen++ == codePoints)
            return i;
    }
    return text.size();
}

qint64 codePointsBefore(QStringView text, qsizetype offset)
{
    qint64 n = 0;
    for (qsizetype i = 0; i < offset && i < text.size(); ++i)
        n += !continuesPair(text, i);
    return n;
}

qint64 findCaseInsensitive(QStringView text, QStringView what, qint64 from)
{
    if (what.isEmpty())
        return 0;
    const qint64 skipped = from < 1 ? 0 : from - 1;
    const qsizetype start = utf16Offset(text, skipped);
    const qsizetype hit = text.indexOf(what, start, Qt::CaseInsensitive);
    if (hit < 0)
        return 0;
    // Count on from the start instead of from the top of the text.
    return skipped + codePointsBefore(text.sliced(start), hit - start) + 1;
}

namespace {

char32_t fold(char32_t c)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + 32 : c;
    return QChar::toCaseFolded(c);
}


// Every code point whose folding differs from itself, sorted by its folding:
// the characters that match a folded character besides itself.
const std::vector<std::pair<char32_t, char32_t>>& unfoldings()
{
    static const std::vector<std::pair<char32_t, char32_t>> table = [] {
        std::vector<std::pair<char32_t, char32_t>> t;
        for (char32_t c = 0; c <= 0x10FFFF; ++c) {
            if (c == 0xD800)
                c = 0xE000; // no surrogates in UTF-8
            const char32_t f = fold(c);
            if (f != c)
                t.emplace_back(f, c);
        }
        std::sort(t.begin(), t.end());
        return t;
    }();
    return table;
}

unsigned char leadByte(char32_t c)
{
    return c < 0x80 ? (unsigned char)c : c < 0x800 ? (unsigned char)(0xC0 | (c >> 6))
         : c < 0x10000 ? (unsigned char)(0xE0 | (c >> 12)) : (unsigned char)(0xF0 | (c >> 18));
}

class FoldedPattern {
public:
    explicit FoldedPattern(std::string_view what)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(what.data());
        const auto* const end = p + what.size();
        while (p < end) {
            char32_t c;
            p += readCharacter(p, end, c);
            folded_.push_back(fold(c));
        }
        if (folded_.empty())
            return;
        // The bytes an occurrence may start with: those of the first
        // character and of every character that folds as it does.
        addLead(leadByte(folded_[0]));
        const auto& table = unfoldings();
        for (auto it = std::lower_bound(table.begin(), table.end(), std::make_pair(folded_[0], char32_t(0)));
             it != table.end() && it->first == folded_[0]; ++it)
            addLead(leadByte(it->second));
    }

    bool empty() const { return folded_.empty(); }
    // The most bytes an occurrence can take.
    std::size_t longest() const { return folded_.size() * 4; }

    // The next byte at or after p that may start an occurrence; end if none.
    const unsigned char* nextCandidate(const unsigned char* p, const unsigned char* end) const
    {
        if (leadCount_ == 1) {
            const void* hit = std::memchr(p, leads_[0], std::size_t(end - p));
            return hit ? static_cast<const unsigned char*>(hit) : end;
        }
#if defined(__SSE2__)
        if (leadCount_ <= int(leads_.size())) {
            __m128i wanted[4];
            for (int k = 0; k < 4; ++k)
                wanted[k] = _mm_set1_epi8(char(leads_[std::min(k, leadCount_ - 1)]));
            for (; end - p >= 16; p += 16) {
                const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                __m128i any = _mm_cmpeq_epi8(block, wanted[0]);
                for (int k = 1; k < leadCount_; ++k)
                    any = _mm_or_si128(any, _mm_cmpeq_epi8(block, wanted[k]));
                if (const int mask = _mm_movemask_epi8(any))
                    return p + __builtin_ctz(unsigned(mask));
            }
        }
#endif
        for (; p < end; ++p)
            if (isLead_[*p])
                return p;
        return end;
    }

    // Where the occurrence that starts at p ends, or nullptr when none
    // starts there; the bytes up to end are all there is to read.
    const unsigned char* matchAt(const unsigned char* p, const unsigned char* end) const
    {
        for (const char32_t wanted : folded_) {
            if (p == end)
                return nullptr;
            char32_t c;
            p += readCharacter(p, end, c);
            if (fold(c) != wanted)
                return nullptr;
        }
        return p;
    }

private:
    void addLead(unsigned char b)
    {
        if (isLead_[b])
            return;
        isLead_[b] = true;
        if (leadCount_ < int(leads_.size()))
            leads_[std::size_t(leadCount_)] = b;
        ++leadCount_;
    }

    std::vector<char32_t> folded_;
    std::array<bool, 256> isLead_{};
    std::array<unsigned char, 4> leads_{};
    int leadCount_ = 0;
};

// Calls found(start, end) for each occurrence of `pattern` that begins in
// [from, to), in order, until it returns false.
template <typename Found>
void scanCaseInsensitive(const TextDocument& text, const FoldedPattern& pattern, std::uint64_t from,
                         std::uint64_t to, Found&& found)
{
    to = std::min(to, text.size());
    if (pattern.empty() || from >= to)
        return;
    std::uint64_t base = from;
    std::string stitched;
    text.visitPieces(from, to - from, [&](std::string_view piece) {
        const unsigned char* const begin = bytesOf(piece);
        const unsigned char* const end = begin + piece.size();
        for (const unsigned char* p = begin; (p = pattern.nextCandidate(p, end)) != end; ++p) {
            const std::uint64_t at = base + std::uint64_t(p - begin);
            std::optional<std::uint64_t> matchEnd;
            if (std::size_t(end - p) >= pattern.longest()) {
                if (const unsigned char* e = pattern.matchAt(p, end))
                    matchEnd = at + std::uint64_t(e - p);
            } else {
                // Near the piece's end the occurrence may go on in the next
                // pieces: read what it can take, wherever that lies.
                stitched = text.read(at, pattern.longest());
                if (const unsigned char* e = pattern.matchAt(bytesOf(stitched), bytesOf(stitched) + stitched.size()))
                    matchEnd = at + std::uint64_t(e - bytesOf(stitched));
            }
            if (matchEnd && !found(at, *matchEnd))
                return false;
        }
        base += piece.size();
        return true;
    });
}

} // namespace

std::optional<std::uint64_t> findCaseInsensitive(const TextDocument& text, std::string_view what, std::uint64_t from)
{
    std::optional<std::uint64_t> first;
    scanCaseInsensitive(text, FoldedPattern(what), from, text.size(), [&](std::uint64_t start, std::uint64_t) {
        first = start;
        return false;
    });
    return first;
}

std::optional<std::uint64_t> findLastCaseInsensitive(const TextDocument& text, std::string_view what,
                                                     std::uint64_t before)
{
    const FoldedPattern pattern(what);
    // Blocks grow as the search goes back, so a distant occurrence takes few
    // of them, and a near one is found without reading far.
    std::uint64_t block = 4 << 10;
    for (std::uint64_t end = std::min(before, text.size()); end > 0 && !pattern.empty();) {
        const std::uint64_t start = end > block ? end - block : 0;
        std::optional<std::uint64_t> last;
        scanCaseInsensitive(text, pattern, start, end, [&](std::uint64_t at, std::uint64_t) {
            last = at;
            return true;
        });
        if (last)
            return last;
        end = start;
        block = std::min<std::uint64_t>(block * 2, 16 << 20);
    }
    return std::nullopt;
}

std::vector<ByteRange> findAllCaseInsensitive(const TextDocument& text, std::string_view what, std::uint64_t from,
                                              std::uint64_t to)
{
    std::vector<ByteRange> all;
    scanCaseInsensitive(text, FoldedPattern(what), from, to, [&](std::uint64_t start, std::uint64_t end) {
        all.push_back({start, end});
        return true;
    });
    return all;
}

namespace {

// Code points start at every byte that does not continue a sequence.
bool startsCharacter(unsigned char b)
{
    return (b & 0xC0) != 0x80;
}

constexpr std::size_t kCountingBlock = 64 << 10;

// Code points that begin in bytes [from, to).
std::uint64_t charactersIn(const TextDocument& text, std::uint64_t from, std::uint64_t to)
{
    std::uint64_t n = 0;
    text.visitPieces(from, to - from, [&](std::string_view piece) { n += countCodePoints(piece); });
    return n;
}

// Counts on from `mark` (from the start when the mark is of another state of
// the text; back from it, a block at a time, when it lies past the place
// sought) up to the first code point start at which `stop(byte, characters)`
// holds, or the text's end, and leaves the mark there. `before(byte,
// characters)` tells whether a place lies at or before the one sought: a
// block whose end does is counted whole, without a look at each byte.
template <typename Stop, typename Before>
void countOn(const TextDocument& text, CharacterMark& mark, Stop&& stop, Before&& before)
{
    if (mark.revision != text.revision())
        mark = CharacterMark{text.revision(), 0, 0};
    // Stepping back costs the distance stepped, as stepping on does. A block
    // may begin inside a character: its continuation bytes are not counted,
    // here or below.
    while (mark.byte > 0 && !before(mark.byte, mark.characters)) {
        const std::uint64_t start = mark.byte > kCountingBlock ? mark.byte - kCountingBlock : 0;
        mark.characters -= charactersIn(text, start, mark.byte);
        mark.byte = start;
    }
    std::uint64_t byte = mark.byte;
    std::uint64_t characters = mark.characters;
    constexpr std::size_t kBlock = kCountingBlock;
    text.visitPieces(byte, text.size() - byte, [&](std::string_view piece) {
        while (!piece.empty()) {
            const std::string_view block = piece.substr(0, kBlock);
            piece.remove_prefix(block.size());
            const std::uint64_t inBlock = countCodePoints(block);
            if (before(byte + block.size(), characters + inBlock)) {
                byte += block.size();
                characters += inBlock;
                continue;
            }
            for (const unsigned char b : block) {
                if (startsCharacter(b)) {
                    if (stop(byte, characters))
                        return false;
                    ++characters;
                }
                ++byte;
            }
        }
        return true;
    });
    mark.byte = byte;
    mark.characters = characters;
}

} // namespace

std::uint64_t byteOfCharacter(const TextDocument& text, std::uint64_t characters, CharacterMark& mark)
{
    countOn(
        text, mark, [&](std::uint64_t, std::uint64_t seen) { return seen == characters; },
        [&](std::uint64_t, std::uint64_t seen) { return seen <= characters; });
    return mark.characters == characters ? mark.byte : text.size();
}

std::uint64_t charactersBefore(const TextDocument& text, std::uint64_t offset, CharacterMark& mark)
{
    offset = std::min(offset, text.size());
    countOn(
        text, mark, [&](std::uint64_t byte, std::uint64_t) { return byte >= offset; },
        [&](std::uint64_t byte, std::uint64_t) { return byte <= offset; });
    return mark.characters;
}

} // namespace orelode
