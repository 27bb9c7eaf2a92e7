// The scan of several patterns at once with AVX-512: 64 start positions a
// block. It is about 1.7 times as fast as the AVX2 scan here, where the one-pattern
// filter gains little from the wider registers (and loses on DNA), so that
// filter stays AVX2. This file alone is compiled with -mavx512bw; it is called
// only after the processor reported AVX-512 F and BW, and it must not define
// anything with external linkage except its entry point.

#include "core/count_kernels.h"

#include <immintrin.h>

namespace orelode {

std::size_t count_detail::multiScanAvx512(const MultiFilter& f, const std::uint8_t* t, std::size_t from,
                                          std::size_t to, Candidate* out, std::size_t room, std::size_t& next)
{
    constexpr std::size_t W = 64;
    constexpr std::size_t N = MultiFilter::kBytes;
    if (to - from < W)
        return multiScanPortable(f, t, from, to, out, room, next);
    const __m512i nibble = _mm512_set1_epi8(0x0f);
    __m512i lo[N];
    __m512i hi[N];
    for (std::size_t j = 0; j < N; ++j) {
        lo[j] = _mm512_maskz_broadcast_i32x4(0xffff, _mm_load_si128(reinterpret_cast<const __m128i*>(f.lo[j])));
        hi[j] = _mm512_maskz_broadcast_i32x4(0xffff, _mm_load_si128(reinterpret_cast<const __m128i*>(f.hi[j])));
    }
    // Byte i of the result: the buckets that start position base + i passes for.
    auto buckets = [&](std::size_t base) {
        __m512i r = _mm512_set1_epi8(-1);
        for (std::size_t j = 0; j < N; ++j) {
            const __m512i v = _mm512_loadu_si512(t + base + j);
            const __m512i l = _mm512_shuffle_epi8(lo[j], _mm512_and_si512(v, nibble));
            const __m512i h = _mm512_shuffle_epi8(hi[j], _mm512_and_si512(_mm512_srli_epi16(v, 4), nibble));
            r = _mm512_ternarylogic_epi64(r, l, h, 0x80); // r & l & h
        }
        return r;
    };
    std::size_t found = 0;
    auto take = [&](__m512i r, std::size_t base, std::uint64_t marked) {
        alignas(64) std::uint8_t bytes[W];
        _mm512_store_si512(bytes, r);
        for (; marked; marked &= marked - 1) {
            const unsigned k = static_cast<unsigned>(__builtin_ctzll(marked));
            out[found++] = {base + k, bytes[k]};
        }
    };
    // The last block is moved back to end at `to`, its already-scanned
    // positions masked off.
    const std::size_t lastBase = to - W;
    std::size_t i = from;
    for (; i <= lastBase; i += W) {
        if (found + W > room) {
            next = i;
            return found;
        }
        const __m512i r = buckets(i);
        if (const std::uint64_t marked = _cvtmask64_u64(_mm512_test_epi8_mask(r, r)))
            take(r, i, marked);
    }
    if (i < to) {
        if (found + W > room) {
            next = i;
            return found;
        }
        const __m512i r = buckets(lastBase);
        take(r, lastBase, _cvtmask64_u64(_mm512_test_epi8_mask(r, r)) & (~std::uint64_t(0) << (i - lastBase)));
    }
    next = to;
    return found;
}

} // namespace orelode
