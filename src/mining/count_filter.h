#pragma once

// The filter loop shared by the counting kernels. Each kernel's source file
// includes this once and instantiates filteredCount with its own vector
// traits. Everything here has internal linkage on purpose: code compiled for a
// wider instruction set must never be merged with, or called in place of, the
// same inline function compiled for the baseline.
//
// Traits V provide:
//   width               bytes examined per block
//   Mask                an unsigned integer with at least `width` bits
//   Splat splat(byte)   the byte repeated across a register
//   Mask eq(ptr, splat) bit i set where ptr[i] == the splatted byte
//   int popcount(Mask), unsigned ctz(Mask)

#include "mining/count_kernels.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Verifying a candidate compares the pattern's middle bytes with the text.
// This is where an adversarial input (a repetitive text and pattern) costs
// quadratic time, so the work is metered: each candidate is charged the bytes
// it compares (a 16-byte prefix first, so a typical early mismatch is cheap),
// and once the charge exceeds kWorkPerByte per text byte scanned, plus a
// start-up allowance, the count continues with KMP, which is linear.
constexpr std::size_t kWorkPerByte = 8;
constexpr std::size_t kWorkAllowance = 4096;
constexpr std::size_t kPrefix = 16;

inline bool middleMatches(const std::uint8_t* a, const std::uint8_t* b, std::size_t k, std::size_t& work)
{
    if (a[0] != b[0]) {
        work += 1;
        return false;
    }
    if (k <= kPrefix) {
        work += k;
        return std::memcmp(a, b, k) == 0;
    }
    work += kPrefix;
    if (std::memcmp(a, b, kPrefix) != 0)
        return false;
    work += k - kPrefix;
    return std::memcmp(a + kPrefix, b + kPrefix, k - kPrefix) == 0;
}

template <class V>
std::int64_t filteredCount(const std::uint8_t* t, std::size_t n, const std::uint8_t* p, std::size_t m)
{
    using Mask = typename V::Mask;
    constexpr std::size_t W = V::width;
    const std::size_t starts = n - m + 1; // valid start positions: 0 .. starts-1
    if (starts < W)
        return count_detail::countNaive(t, n, p, m);

    // Blocks cover start positions [i, i+W). The last block is moved back to
    // end exactly at `starts` and its already-scanned positions masked off, so
    // no load reads past the text and no scalar tail loop is needed.
    const std::size_t lastBase = starts - W;
    const auto first = V::splat(p[0]);
    const auto last = V::splat(p[m - 1]);
    const std::uint8_t* const tl = t + (m - 1);
    std::int64_t count = 0;

    if (m <= 2) {
        // The two bytes cover the whole pattern: every set bit is a match.
        auto blockMask = [&](std::size_t base) -> Mask {
            return m == 1 ? V::eq(t + base, first) : Mask(V::eq(t + base, first) & V::eq(tl + base, last));
        };
        std::size_t i = 0;
        for (; i + 2 * W <= starts; i += 2 * W)
            count += V::popcount(blockMask(i)) + V::popcount(blockMask(i + W));
        for (; i <= lastBase; i += W)
            count += V::popcount(blockMask(i));
        if (i < starts)
            count += V::popcount(Mask(blockMask(lastBase) & (~Mask(0) << (i - lastBase))));
        return count;
    }

    const std::uint8_t* const pm = p + 1;
    const std::size_t k = m - 2;
    const std::size_t allowance = kWorkAllowance + 2 * m;
    std::size_t work = 0;
    std::size_t i = 0;
    for (;;) {
        const bool tail = i > lastBase;
        const std::size_t base = tail ? lastBase : i;
        Mask mask = V::eq(t + base, first) & V::eq(tl + base, last);
        if (tail)
            mask &= ~Mask(0) << (i - lastBase);
        while (mask) {
            const std::size_t pos = base + V::ctz(mask);
            if (work > kWorkPerByte * pos + allowance)
                return count + count_detail::countKmpFrom(t, n, p, m, pos);
            count += middleMatches(t + pos + 1, pm, k, work);
            mask &= mask - 1;
        }
        if (tail)
            return count;
        i += W;
        if (i >= starts)
            return count;
    }
}

} // namespace
