#include "core/line_index.h"

#include <algorithm>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orelode {

namespace {

constexpr std::uint64_t kUnscanned = std::numeric_limits<std::uint64_t>::max();

std::string_view viewOf(const SharedBytes& store)
{
    return store ? store->bytes() : std::string_view();
}

// The UTF-16 units one byte of valid UTF-8 adds (see LineIndex::unitsIn).
unsigned unitWeight(unsigned char b)
{
    return unsigned((b & 0xC0) != 0x80) + unsigned(b >= 0xF0);
}

// The "\n" (when asked) and UTF-16 units of some bytes, sixteen at a time.
template <bool WithNewlines>
LineIndex::Counts countBytes(std::string_view bytes)
{
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    LineIndex::Counts counts;
#if defined(__SSE2__)
    // As in countIn; a byte adds up to 2 units, so the lanes are summed
    // after 127 rounds at most.
    const __m128i newline = _mm_set1_epi8('\n');
    // Signed, the bytes above 0xBF (-65) and the ASCII ones start a
    // character: they are the ones that do not continue one.
    const __m128i lastContinuation = _mm_set1_epi8(char(0xBF));
    const __m128i fourByteLead = _mm_set1_epi8(char(0xF0));
    while (n >= 16) {
        std::size_t rounds = std::min<std::size_t>(n / 16, 127);
        n -= rounds * 16;
        __m128i newlines = _mm_setzero_si128();
        __m128i units = _mm_setzero_si128();
        while (rounds--) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            if constexpr (WithNewlines)
                newlines = _mm_sub_epi8(newlines, _mm_cmpeq_epi8(block, newline));
            units = _mm_sub_epi8(units, _mm_cmpgt_epi8(block, lastContinuation));
            units = _mm_sub_epi8(units, _mm_cmpeq_epi8(_mm_max_epu8(block, fourByteLead), block));
            p += 16;
        }
        const auto sum = [](__m128i lanes) {
            const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
            return std::uint64_t(_mm_cvtsi128_si64(sums)) +
                   std::uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
        };
        if constexpr (WithNewlines)
            counts.newlines += sum(newlines);
        counts.units += sum(units);
    }
#endif
    for (; n > 0; --n, ++p) {
        if constexpr (WithNewlines)
            counts.newlines += *p == '\n';
        counts.units += unitWeight(static_cast<unsigned char>(*p));
    }
    return counts;
}

} // namespace

std::uint64_t LineIndex::countIn(std::string_view bytes)
{
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    std::uint64_t count = 0;
#if defined(__SSE2__)
    // Each comparison adds 1 to a byte lane (subtracting -1); the lanes are
    // summed before any of them can overflow, after 255 rounds.
    const __m128i newline = _mm_set1_epi8('\n');
    while (n >= 16) {
        std::size_t rounds = std::min<std::size_t>(n / 16, 255);
        n -= rounds * 16;
        __m128i lanes = _mm_setzero_si128();
        while (rounds--) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(block, newline));
            p += 16;
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += std::uint64_t(_mm_cvtsi128_si64(sums)) + std::uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; n > 0; --n, ++p)
        count += *p == '\n';
    return count;
}

std::uint64_t LineIndex::unitsIn(std::string_view bytes)
{
    return countBytes<false>(bytes).units;
}

LineIndex::Counts LineIndex::countBoth(std::string_view bytes)
{
    return countBytes<true>(bytes);
}

std::uint64_t LineIndex::byteOfUnitIn(std::string_view bytes, std::uint64_t unit)
{
    const char* const begin = bytes.data();
    const char* p = begin;
    std::size_t n = bytes.size();
    std::uint64_t seen = 0;
#if defined(__SSE2__)
    // Skip whole blocks of sixteen by their count of units; the block that
    // holds the unit is read byte by byte below.
    const __m128i lastContinuation = _mm_set1_epi8(char(0xBF));
    const __m128i fourByteLead = _mm_set1_epi8(char(0xF0));
    for (; n >= 16; n -= 16, p += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const auto starts = unsigned(_mm_movemask_epi8(_mm_cmpgt_epi8(block, lastContinuation)));
        const auto fours = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(block, fourByteLead), block)));
        const auto units = std::uint64_t(__builtin_popcount(starts) + __builtin_popcount(fours));
        if (seen + units > unit)
            break;
        seen += units;
    }
#endif
    // The first byte that takes the count past `unit` adds units, so it is
    // the lead byte of the character that holds it.
    for (; n > 0; --n, ++p) {
        seen += unitWeight(static_cast<unsigned char>(*p));
        if (seen > unit)
            return std::uint64_t(p - begin);
    }
    return bytes.size();
}

std::uint64_t LineIndex::afterNewline(std::string_view bytes, std::uint64_t k)
{
    if (k == 0)
        return 0;
    const char* const begin = bytes.data();
    const char* p = begin;
    std::size_t n = bytes.size();
#if defined(__SSE2__)
    // Sixteen bytes at a time: skip whole blocks by their count of "\n",
    // then pick the k-th set bit of the block that holds it. Dense lines
    // would otherwise cost a call per line.
    const __m128i newline = _mm_set1_epi8('\n');
    for (; n >= 16; n -= 16, p += 16) {
        unsigned mask = unsigned(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), newline)));
        const auto found = std::uint64_t(__builtin_popcount(mask));
        if (found < k) {
            k -= found;
            continue;
        }
        while (--k > 0)
            mask &= mask - 1;
        return std::uint64_t(p - begin) + std::uint64_t(__builtin_ctz(mask)) + 1;
    }
#endif
    for (; n > 0; --n, ++p)
        if (*p == '\n' && --k == 0)
            return std::uint64_t(p - begin) + 1;
    return bytes.size();
}

LineIndex::LineIndex(SharedBytes bytes)
{
    LineIndexBuilder builder(std::move(bytes));
    builder.scanParts(0, builder.partCount());
    *this = std::move(builder).finish();
}

std::uint64_t LineIndex::newlinesBefore(std::uint64_t offset) const
{
    if (offset >= bytes_.size())
        return newlineCount();
    const std::uint64_t part = offset / kPartBytes;
    const std::uint64_t partStart = part * kPartBytes;
    return before_[part] + countIn(bytes_.substr(partStart, offset - partStart));
}

std::uint64_t LineIndex::unitsBefore(std::uint64_t offset) const
{
    if (offset >= bytes_.size())
        return unitCount();
    const std::uint64_t part = offset / kPartBytes;
    const std::uint64_t partStart = part * kPartBytes;
    return unitsBefore_[part] + unitsIn(bytes_.substr(partStart, offset - partStart));
}

std::uint64_t LineIndex::byteOfUnit(std::uint64_t unit) const
{
    if (unit >= unitCount())
        return bytes_.size();
    // The last part with no more than `unit` units before it: the unit's
    // lead byte lies in it (a part of continuation bytes alone adds none).
    const auto boundary = std::upper_bound(unitsBefore_.begin(), unitsBefore_.end(), unit);
    const std::uint64_t part = std::uint64_t(boundary - unitsBefore_.begin()) - 1;
    const std::uint64_t partStart = part * kPartBytes;
    return partStart + byteOfUnitIn(bytes_.substr(partStart, kPartBytes), unit - unitsBefore_[part]);
}

std::uint64_t LineIndex::countNewlines(std::uint64_t from, std::uint64_t to) const
{
    if (to <= from)
        return 0;
    return newlinesBefore(to) - newlinesBefore(from);
}

std::uint64_t LineIndex::lineStart(std::uint64_t line) const
{
    if (line == 0)
        return 0;
    if (line > newlineCount())
        return bytes_.size();
    // The first part boundary with at least `line` "\n" before it; the
    // line-th "\n" lies in the part just before that boundary.
    const auto boundary = std::lower_bound(before_.begin(), before_.end(), line);
    const std::uint64_t part = std::uint64_t(boundary - before_.begin()) - 1;
    const std::uint64_t partStart = part * kPartBytes;
    return partStart + afterNewline(bytes_.substr(partStart, kPartBytes), line - before_[part]);
}

LineIndexBuilder::LineIndexBuilder(SharedBytes bytes)
    : store_(std::move(bytes)), bytes_(viewOf(store_)),
      counts_((bytes_.size() + LineIndex::kPartBytes - 1) / LineIndex::kPartBytes, kUnscanned),
      units_(counts_.size(), 0)
{
}

void LineIndexBuilder::scanParts(std::size_t first, std::size_t last)
{
    last = std::min(last, counts_.size());
    for (std::size_t part = first; part < last; ++part) {
        const LineIndex::Counts counts =
            LineIndex::countBoth(bytes_.substr(part * LineIndex::kPartBytes, LineIndex::kPartBytes));
        units_[part] = counts.units;
        counts_[part] = counts.newlines;
    }
}

LineIndex LineIndexBuilder::finish() &&
{
    LineIndex index;
    index.before_.reserve(counts_.size() + 1);
    index.unitsBefore_.reserve(counts_.size() + 1);
    std::uint64_t total = 0;
    std::uint64_t units = 0;
    for (std::size_t part = 0; part < counts_.size(); ++part) {
        if (counts_[part] == kUnscanned)
            scanParts(part, part + 1);
        index.before_.push_back(total);
        index.unitsBefore_.push_back(units);
        total += counts_[part];
        units += units_[part];
    }
    index.before_.push_back(total);
    index.unitsBefore_.push_back(units);
    index.store_ = std::move(store_);
    index.bytes_ = bytes_;
    return index;
}

} // namespace orelode
