// The AVX2 kernel: 32 start positions per block. This file alone is compiled
// with -mavx2; it is called only after the processor reported AVX2, and it
// must not define anything with external linkage except its entry point.

#include "core/count_filter.h"

#include <immintrin.h>

namespace orelode {

namespace {

struct Avx2 {
    static constexpr std::size_t width = 32;
    using Reg = __m256i;
    using Mask = std::uint32_t;

    static Reg load(const std::uint8_t* ptr) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ptr)); }
    static Reg splat(std::uint8_t c) { return _mm256_set1_epi8(static_cast<char>(c)); }
    static Reg eq(Reg a, Reg b) { return _mm256_cmpeq_epi8(a, b); }
    static Reg both(Reg a, Reg b) { return _mm256_and_si256(a, b); }
    static Mask mask(Reg m) { return static_cast<Mask>(_mm256_movemask_epi8(m)); }
    static Reg zero() { return _mm256_setzero_si256(); }
    // A mark is 0xFF, i.e. -1: subtracting it adds one.
    static Reg addMarks(Reg acc, Reg marks) { return _mm256_sub_epi8(acc, marks); }
    static std::uint64_t sum(Reg acc)
    {
        const __m256i sums = _mm256_sad_epu8(acc, _mm256_setzero_si256()); // four 64-bit sums
        return static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 0)) + _mm256_extract_epi64(sums, 1)
               + _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3);
    }
    static int popcount(Mask m) { return __builtin_popcount(m); }
    static unsigned ctz(Mask m) { return static_cast<unsigned>(__builtin_ctz(m)); }
};

} // namespace

std::int64_t count_detail::countAvx2(const std::uint8_t* t, std::size_t n, const std::uint8_t* p, std::size_t m)
{
    return filteredCount<Avx2>(t, n, p, m);
}

} // namespace orelode
