// The AVX2 kernel: 32 start positions per block. This file alone is compiled
// with -mavx2; it is called only after the processor reported AVX2, and it
// must not define anything with external linkage except its entry point.

#include "mining/count_filter.h"

#include <immintrin.h>

namespace {

struct Avx2 {
    static constexpr std::size_t width = 32;
    using Mask = std::uint32_t;
    using Splat = __m256i;

    static Splat splat(std::uint8_t c) { return _mm256_set1_epi8(static_cast<char>(c)); }
    static Mask eq(const std::uint8_t* ptr, Splat s)
    {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ptr));
        return static_cast<Mask>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, s)));
    }
    static int popcount(Mask m) { return __builtin_popcount(m); }
    static unsigned ctz(Mask m) { return static_cast<unsigned>(__builtin_ctz(m)); }
};

} // namespace

std::int64_t count_detail::countAvx2(const std::uint8_t* t, std::size_t n, const std::uint8_t* p, std::size_t m)
{
    return filteredCount<Avx2>(t, n, p, m);
}
