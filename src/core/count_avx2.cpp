// The AVX2 kernel: 32 start positions per block. This file alone is compiled
// with -mavx2; it is called only after the processor reported AVX2, and it
// must not define anything with external linkage except its entry points.

#include "core/count_filter.h"
#include "core/count_multi_scan.h"

#include <immintrin.h>

namespace orelode {

namespace {

// The register operations that filteredCount and filteredLocate are instantiated with; their logic
// is shared, and only the width and these primitives belong to AVX2.
struct Avx2 {
    static constexpr std::size_t width = 32;
    using Reg = __m256i;
    using Mask = std::uint32_t;

    static Reg load(const std::uint8_t* ptr) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ptr)); }
    static Reg splat(std::uint8_t c) { return _mm256_set1_epi8(static_cast<char>(c)); }
    static Reg eq(Reg a, Reg b) { return _mm256_cmpeq_epi8(a, b); }
    static Reg both(Reg a, Reg b) { return _mm256_and_si256(a, b); }
    // Bit i stands for byte i of the register, so the lowest set bit is the earliest position.
    static Mask mask(Reg m) { return static_cast<Mask>(_mm256_movemask_epi8(m)); }
    static Reg zero() { return _mm256_setzero_si256(); }
    // A mark is 0xFF, i.e. -1: subtracting it adds one.
    static Reg addMarks(Reg acc, Reg marks) { return _mm256_sub_epi8(acc, marks); }
    // Adds up 32 unsigned byte counters. Each wraps after 255, so an accumulator must be summed
    // before any byte has taken more marks than that.
    static std::uint64_t sum(Reg acc)
    {
        const __m256i sums = _mm256_sad_epu8(acc, _mm256_setzero_si256()); // four 64-bit sums
        return static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 0)) + _mm256_extract_epi64(sums, 1)
               + _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3);
    }
    static int popcount(Mask m) { return __builtin_popcount(m); }
    // The result is undefined for a zero mask, so test the mask first.
    static unsigned ctz(Mask m) { return static_cast<unsigned>(__builtin_ctz(m)); }
};

// Tests 32 start positions at once against nibble tables: each result byte belongs to one start
// position, and each of its eight bits survives only if all N text bytes from there on allow it.
struct Avx2Buckets {
    static constexpr std::size_t width = 32;
    static constexpr std::size_t N = count_detail::MultiFilter::kBytes;
    using Bits = std::uint32_t;
    __m256i lo[N];
    __m256i hi[N];

    explicit Avx2Buckets(const count_detail::MultiFilter& f)
    {
        for (std::size_t j = 0; j < N; ++j) {
            // The shuffle looks up within each 128-bit half separately, so both halves need the
            // same 16-byte table. The load requires the filter's tables to be 16-byte aligned.
            lo[j] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(f.lo[j])));
            hi[j] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(f.hi[j])));
        }
    }
    // Reads 32 bytes from each of at to at + N - 1, so N + 31 bytes must be readable from `at`.
    __m256i buckets(const std::uint8_t* at) const
    {
        const __m256i nibble = _mm256_set1_epi8(0x0f);
        __m256i r = _mm256_set1_epi8(-1);
        for (std::size_t j = 0; j < N; ++j) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + j));
            const __m256i l = _mm256_shuffle_epi8(lo[j], _mm256_and_si256(v, nibble));
            // There is no byte-wise shift, so a 16-bit one is used and the neighbour's bits masked
            // off: 0xAB12 becomes 0x0AB1, and the mask leaves 0x0A and 0x01.
            const __m256i h = _mm256_shuffle_epi8(hi[j], _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
            r = _mm256_and_si256(r, _mm256_and_si256(l, h));
        }
        return r;
    }
    static Bits marked(__m256i r)
    {
        // The comparison marks the bytes that are zero, so the inverse has a bit for each start
        // position with some bucket left.
        return ~static_cast<Bits>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(r, _mm256_setzero_si256())));
    }
    static void store(std::uint8_t* bytes, __m256i r) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes), r); }
};

} // namespace

std::size_t count_detail::multiScanAvx2(const MultiFilter& f, const std::uint8_t* t, std::size_t from,
                                        std::size_t to, Candidate* out, std::size_t room, std::size_t& next)
{
    return multiScan<Avx2Buckets>(f, t, from, to, out, room, next);
}

std::int64_t count_detail::countAvx2(const std::uint8_t* t, std::size_t n, const std::uint8_t* p, std::size_t m)
{
    return filteredCount<Avx2>(t, n, p, m);
}

bool count_detail::locateAvx2(const std::uint8_t* t, std::size_t n, const std::uint8_t* p, std::size_t m,
                              std::size_t from, OffsetSink& sink)
{
    return filteredLocate<Avx2>(t, n, p, m, from, sink);
}

} // namespace orelode
