// The portable pieces of the count and the locate: KMP, the naive loop for
// tiny inputs, and a SWAR kernel (eight bytes in a 64-bit word) for
// processors without a SIMD kernel here.

#include "core/count_filter.h"

#include <bit>
#include <limits>
#include <vector>

namespace orelode {

namespace count_detail {
namespace {

// The first position e >= from where t[e] != t[e - q], or n: where a text
// that repeats itself with period q stops doing so. q <= from.
std::size_t periodEnd(const std::uint8_t* t, std::size_t n, std::size_t from, std::size_t q)
{
    std::size_t e = from;
    if constexpr (std::endian::native == std::endian::little) {
        for (; e + 8 <= n; e += 8) {
            std::uint64_t a;
            std::uint64_t b;
            std::memcpy(&a, t + e, 8);
            std::memcpy(&b, t + e - q, 8);
            if (a != b)
                return e + static_cast<std::size_t>(std::countr_zero(a ^ b)) / 8;
        }
    }
    while (e < n && t[e] == t[e - q])
        ++e;
    return e;
}

// Knuth-Morris-Pratt, with one shortcut for repetitive texts: after an
// occurrence at s, the text goes on repeating the pattern's period q for a
// while, and the occurrences in that stretch are exactly s, s + q, s + 2q...
// (the pattern's first q bytes are not a rotation of themselves, q being the
// shortest period). So the stretch is measured a word at a time, its
// occurrences counted at once, and the search starts afresh at its end,
// where the next occurrence may begin q - 1 bytes earlier at most. `out`
// (Tally or Collect) is told of each stretch; false when it said stop.
template <class Index, class Out>
bool kmp(const std::uint8_t* t, std::size_t n, const std::uint8_t* p, std::size_t m, std::size_t from, Out& out)
{
    // border[j]: length of the longest proper border of p[0..j).
    std::vector<Index> border(m + 1);
    border[0] = 0;
    if (m > 0)
        border[1] = 0;
    std::size_t b = 0;
    for (std::size_t j = 1; j < m; ++j) {
        while (b > 0 && p[j] != p[b])
            b = border[b];
        if (p[j] == p[b])
            ++b;
        border[j + 1] = static_cast<Index>(b);
    }
    const std::size_t q = m - border[m];

    std::size_t j = 0;
    std::size_t i = from;
    while (i < n) {
        const std::uint8_t c = t[i];
        while (j > 0 && p[j] != c)
            j = border[j];
        if (p[j] == c && ++j == m) {
            const std::size_t s = i + 1 - m;
            const std::size_t e = periodEnd(t, n, i + 1, q);
            if (!out.run(s, (e - m - s) / q + 1, q))
                return false;
            j = 0;
            i = e - q + 1;
            continue;
        }
        ++i;
    }
    return true;
}

template <class Out>
bool kmpFrom(const std::uint8_t* t, std::size_t n, const std::uint8_t* p, std::size_t m, std::size_t from, Out& out)
{
    if (m <= std::numeric_limits<std::uint32_t>::max())
        return kmp<std::uint32_t>(t, n, p, m, from, out);
    return kmp<std::size_t>(t, n, p, m, from, out);
}

struct Swar {
    static constexpr std::size_t width = 8;
    using Reg = std::uint64_t;
    using Mask = std::uint32_t;
    static constexpr Reg kLow7 = 0x7f7f7f7f7f7f7f7full;
    static constexpr Reg kHigh = ~kLow7;

    static Reg load(const std::uint8_t* ptr)
    {
        Reg x;
        std::memcpy(&x, ptr, sizeof x);
        if constexpr (std::endian::native == std::endian::big)
            x = __builtin_bswap64(x);
        return x;
    }
    static Reg splat(std::uint8_t c) { return 0x0101010101010101ull * c; }
    // Marks with the high bit of each byte. This form has no false positives,
    // unlike the shorter (x - 0x01..) & ~x trick.
    static Reg eq(Reg a, Reg b)
    {
        const Reg x = a ^ b;
        return ~(((x & kLow7) + kLow7) | x) & kHigh;
    }
    static Reg both(Reg a, Reg b) { return a & b; }
    // Gathers the eight high bits into bits 0..7, byte i to bit i.
    static Mask mask(Reg m) { return static_cast<Mask>(((m >> 7) * 0x0102040810204080ull) >> 56); }
    static Reg zero() { return 0; }
    static Reg addMarks(Reg acc, Reg marks) { return acc + (marks >> 7); }
    static std::uint64_t sum(Reg acc)
    {
        // Pairs, then quads, then all eight bytes, in wider lanes so nothing carries over.
        acc = (acc & 0x00ff00ff00ff00ffull) + ((acc >> 8) & 0x00ff00ff00ff00ffull);
        acc = (acc & 0x0000ffff0000ffffull) + ((acc >> 16) & 0x0000ffff0000ffffull);
        return (acc & 0xffffffffull) + (acc >> 32);
    }
    static int popcount(Mask m) { return std::popcount(m); }
    static unsigned ctz(Mask m) { return static_cast<unsigned>(std::countr_zero(m)); }
};

} // namespace

std::int64_t countKmpFrom(const std::uint8_t* t, std::size_t n, const std::uint8_t* p, std::size_t m,
                          std::size_t from)
{
    Tally tally;
    kmpFrom(t, n, p, m, from, tally);
    return tally.count;
}

bool locateKmpFrom(const std::uint8_t* t, std::size_t n, const std::uint8_t* p, std::size_t m, std::size_t from,
                   OffsetSink& sink)
{
    Collect out{sink};
    return kmpFrom(t, n, p, m, from, out);
}

std::int64_t countNaive(const std::uint8_t* t, std::size_t n, const std::uint8_t* p, std::size_t m)
{
    std::int64_t count = 0;
    for (std::size_t i = 0; i + m <= n; ++i)
        count += t[i] == p[0] && std::memcmp(t + i, p, m) == 0;
    return count;
}

bool locateNaive(const std::uint8_t* t, std::size_t n, const std::uint8_t* p, std::size_t m, std::size_t from,
                 OffsetSink& sink)
{
    for (std::size_t i = from; i + m <= n; ++i) {
        if (t[i] == p[0] && std::memcmp(t + i, p, m) == 0) {
            sink.offsets[sink.size++] = i;
            if (sink.size >= sink.room && !sink.flush(sink))
                return false;
        }
    }
    return true;
}

std::size_t multiScanPortable(const MultiFilter& f, const std::uint8_t* t, std::size_t from, std::size_t to,
                              Candidate* out, std::size_t room, std::size_t& next)
{
    std::size_t found = 0;
    std::size_t i = from;
    for (; i < to && found < room; ++i) {
        std::uint32_t buckets = 0xff;
        for (std::size_t j = 0; j < MultiFilter::kBytes && buckets; ++j)
            buckets &= f.lo[j][t[i + j] & 0xf] & f.hi[j][t[i + j] >> 4];
        if (buckets)
            out[found++] = {i, buckets};
    }
    next = i;
    return found;
}

std::int64_t countSwar(const std::uint8_t* t, std::size_t n, const std::uint8_t* p, std::size_t m)
{
    return filteredCount<Swar>(t, n, p, m);
}

bool locateSwar(const std::uint8_t* t, std::size_t n, const std::uint8_t* p, std::size_t m, std::size_t from,
                OffsetSink& sink)
{
    return filteredLocate<Swar>(t, n, p, m, from, sink);
}

} // namespace count_detail

} // namespace orelode
