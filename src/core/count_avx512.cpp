// The scan of several patterns at once with AVX-512: 64 start positions a
// block. It is about 1.7 times as fast as the AVX2 scan here, where the one-pattern
// filter gains little from the wider registers (and loses on DNA), so that
// filter stays AVX2. This file alone is compiled with -mavx512bw; it is called
// only after the processor reported AVX-512 F and BW, and it must not define
// anything with external linkage except its entry point.

#include "core/count_multi_scan.h"

#include <immintrin.h>

namespace orelode {

namespace {

struct Avx512Buckets {
    static constexpr std::size_t width = 64;
    static constexpr std::size_t N = count_detail::MultiFilter::kBytes;
    using Bits = std::uint64_t;
    __m512i lo[N];
    __m512i hi[N];

    explicit Avx512Buckets(const count_detail::MultiFilter& f)
    {
        for (std::size_t j = 0; j < N; ++j) {
            lo[j] = _mm512_maskz_broadcast_i32x4(0xffff, _mm_load_si128(reinterpret_cast<const __m128i*>(f.lo[j])));
            hi[j] = _mm512_maskz_broadcast_i32x4(0xffff, _mm_load_si128(reinterpret_cast<const __m128i*>(f.hi[j])));
        }
    }
    __m512i buckets(const std::uint8_t* at) const
    {
        const __m512i nibble = _mm512_set1_epi8(0x0f);
        __m512i r = _mm512_set1_epi8(-1);
        for (std::size_t j = 0; j < N; ++j) {
            const __m512i v = _mm512_loadu_si512(at + j);
            const __m512i l = _mm512_shuffle_epi8(lo[j], _mm512_and_si512(v, nibble));
            const __m512i h = _mm512_shuffle_epi8(hi[j], _mm512_and_si512(_mm512_srli_epi16(v, 4), nibble));
            r = _mm512_ternarylogic_epi64(r, l, h, 0x80); // r & l & h
        }
        return r;
    }
    static Bits marked(__m512i r) { return _cvtmask64_u64(_mm512_test_epi8_mask(r, r)); }
    static void store(std::uint8_t* bytes, __m512i r) { _mm512_storeu_si512(bytes, r); }
};

} // namespace

std::size_t count_detail::multiScanAvx512(const MultiFilter& f, const std::uint8_t* t, std::size_t from,
                                          std::size_t to, Candidate* out, std::size_t room, std::size_t& next)
{
    return multiScan<Avx512Buckets>(f, t, from, to, out, room, next);
}

} // namespace orelode
