// The SSE2 kernel: 16 start positions per block. SSE2 is part of every x86-64
// processor, so this is the fallback where AVX2 is missing.

#include "mining/count_filter.h"

#include <emmintrin.h>

namespace {

struct Sse2 {
    static constexpr std::size_t width = 16;
    using Mask = std::uint32_t;
    using Splat = __m128i;

    static Splat splat(std::uint8_t c) { return _mm_set1_epi8(static_cast<char>(c)); }
    static Mask eq(const std::uint8_t* ptr, Splat s)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ptr));
        return static_cast<Mask>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, s)));
    }
    static int popcount(Mask m) { return __builtin_popcount(m); }
    static unsigned ctz(Mask m) { return static_cast<unsigned>(__builtin_ctz(m)); }
};

} // namespace

std::int64_t count_detail::countSse2(const std::uint8_t* t, std::size_t n, const std::uint8_t* p, std::size_t m)
{
    return filteredCount<Sse2>(t, n, p, m);
}
