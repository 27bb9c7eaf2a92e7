// The SSE2 kernel: 16 start positions per block. SSE2 is part of every x86-64
// processor, so this is the fallback where AVX2 is missing.

#include "core/count_filter.h"

#include <emmintrin.h>

namespace orelode {

namespace {

struct Sse2 {
    static constexpr std::size_t width = 16;
    using Reg = __m128i;
    using Mask = std::uint32_t;

    static Reg load(const std::uint8_t* ptr) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(ptr)); }
    static Reg splat(std::uint8_t c) { return _mm_set1_epi8(static_cast<char>(c)); }
    static Reg eq(Reg a, Reg b) { return _mm_cmpeq_epi8(a, b); }
    static Reg both(Reg a, Reg b) { return _mm_and_si128(a, b); }
    static Mask mask(Reg m) { return static_cast<Mask>(_mm_movemask_epi8(m)); }
    static Reg zero() { return _mm_setzero_si128(); }
    // A mark is 0xFF, i.e. -1: subtracting it adds one.
    static Reg addMarks(Reg acc, Reg marks) { return _mm_sub_epi8(acc, marks); }
    static std::uint64_t sum(Reg acc)
    {
        const __m128i sums = _mm_sad_epu8(acc, _mm_setzero_si128()); // two 64-bit sums
        return static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
    }
    static int popcount(Mask m) { return __builtin_popcount(m); }
    static unsigned ctz(Mask m) { return static_cast<unsigned>(__builtin_ctz(m)); }
};

} // namespace

std::int64_t count_detail::countSse2(const std::uint8_t* t, std::size_t n, const std::uint8_t* p, std::size_t m)
{
    return filteredCount<Sse2>(t, n, p, m);
}

bool count_detail::locateSse2(const std::uint8_t* t, std::size_t n, const std::uint8_t* p, std::size_t m,
                              std::size_t from, OffsetSink& sink)
{
    return filteredLocate<Sse2>(t, n, p, m, from, sink);
}

} // namespace orelode
