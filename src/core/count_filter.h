#pragma once

// The filter loops shared by the counting kernels. Each kernel's source file
// includes this once and instantiates filteredCount with its own vector
// traits. Everything here has internal linkage on purpose: code compiled for a
// wider instruction set must never be merged with, or called in place of, the
// same inline function compiled for the baseline.
//
// Traits V provide, for registers of V::width bytes:
//   Reg load(ptr), Reg splat(byte)
//   Reg eq(Reg, Reg)           marks the bytes that are equal
//   Reg both(Reg, Reg)         marks the bytes marked in both
//   Mask mask(Reg)             bit i set where byte i is marked
//   Reg zero(), Reg addMarks(Reg acc, Reg marks)   per-byte counters, +1 per mark
//   uint64_t sum(Reg acc)      the sum of the per-byte counters
//   int popcount(Mask), unsigned ctz(Mask)

#include "core/count_kernels.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orelode {

namespace {

// Verifying a candidate compares the pattern's inner bytes with the text.
// This is where an adversarial input (a repetitive text and pattern) costs
// quadratic time, so the work is metered: each candidate is charged the bytes
// it compares (a 16-byte prefix first, so a typical early mismatch is cheap),
// and once the charge exceeds kWorkPerByte per text byte scanned, plus a
// start-up allowance, the count continues with KMP, which is linear.
constexpr std::size_t kWorkPerByte = 8;
constexpr std::size_t kWorkAllowance = 4096;
constexpr std::size_t kPrefix = 16;

inline bool innerMatches(const std::uint8_t* a, const std::uint8_t* b, std::size_t k, std::size_t& work)
{
    if (k <= 8) {
        work += k;
        for (std::size_t j = 0; j < k; ++j) {
            if (a[j] != b[j])
                return false;
        }
        return true;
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

// How common a byte is in prose, roughly (higher is more common). Filtering
// on a rare byte of the pattern leaves fewer candidates to verify; any choice
// gives the same count.
struct ByteRanks {
    std::uint8_t rank[256];
};

constexpr ByteRanks makeByteRanks()
{
    ByteRanks r{};
    for (int c = 0; c < 256; ++c) {
        // UTF-8 lead bytes such as 0xC3 recur; digits and punctuation less.
        r.rank[c] = c >= 0x80 ? 100 : c >= '0' && c <= '9' ? 90 : c < 0x20 ? 10 : 80;
    }
    constexpr const char* common = " etaoinshrdlucmfwygpb,.\nvkTSAIMCxjqzBPHWDRLEFNOGJKUVYXQZ";
    for (int i = 0; common[i]; ++i)
        r.rank[static_cast<std::uint8_t>(common[i])] = static_cast<std::uint8_t>(200 - i);
    return r;
}

constexpr ByteRanks kByteRanks = makeByteRanks();

// The pattern's rarest byte strictly between its first and last (m >= 3).
std::size_t rareInnerOffset(const std::uint8_t* p, std::size_t m)
{
    std::size_t best = 1;
    for (std::size_t j = 2; j + 1 < m; ++j) {
        if (kByteRanks.rank[p[j]] < kByteRanks.rank[p[best]])
            best = j;
    }
    return best;
}

// For patterns of 1 to 3 bytes every filter byte is a pattern byte, so the
// marks are exact matches and are summed without looking at them one by one.
template <class V, int K>
std::int64_t exactCount(const std::uint8_t* t, std::size_t starts, const std::uint8_t* p)
{
    using Reg = typename V::Reg;
    using Mask = typename V::Mask;
    constexpr std::size_t W = V::width;
    const Reg s0 = V::splat(p[0]);
    const Reg s1 = V::splat(p[K > 1 ? 1 : 0]);
    const Reg s2 = V::splat(p[K > 2 ? 2 : 0]);
    auto marks = [&](std::size_t base) {
        Reg m = V::eq(V::load(t + base), s0);
        if constexpr (K > 1)
            m = V::both(m, V::eq(V::load(t + base + 1), s1));
        if constexpr (K > 2)
            m = V::both(m, V::eq(V::load(t + base + 2), s2));
        return m;
    };

    const std::size_t lastBase = starts - W;
    std::uint64_t total = 0;
    Reg acc = V::zero();
    unsigned inAcc = 0;
    std::size_t i = 0;
    for (; i <= lastBase; i += W) {
        acc = V::addMarks(acc, marks(i));
        if (++inAcc == 255) { // the per-byte counters would overflow next
            total += V::sum(acc);
            acc = V::zero();
            inAcc = 0;
        }
    }
    total += V::sum(acc);
    if (i < starts)
        total += V::popcount(Mask(V::mask(marks(lastBase)) & (~Mask(0) << (i - lastBase))));
    return static_cast<std::int64_t>(total);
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
    switch (m) {
    case 1:
        return exactCount<V, 1>(t, starts, p);
    case 2:
        return exactCount<V, 2>(t, starts, p);
    case 3:
        return exactCount<V, 3>(t, starts, p);
    default:
        break;
    }

    // Candidates match the first byte, the last byte and a rare inner byte.
    const std::size_t mid = rareInnerOffset(p, m);
    const auto s0 = V::splat(p[0]);
    const auto s1 = V::splat(p[mid]);
    const auto s2 = V::splat(p[m - 1]);
    const std::uint8_t* const t1 = t + mid;
    const std::uint8_t* const t2 = t + (m - 1);
    auto candidates = [&](std::size_t base) -> Mask {
        return V::mask(V::both(V::both(V::eq(V::load(t + base), s0), V::eq(V::load(t1 + base), s1)),
                               V::eq(V::load(t2 + base), s2)));
    };

    const std::size_t lastBase = starts - W;
    const std::uint8_t* const inner = p + 1;
    const std::size_t k = m - 2;
    const std::size_t allowance = kWorkAllowance + 2 * m;
    std::size_t work = 0;
    std::int64_t count = 0;
    // Verifies the candidates of one block; false once the count has gone
    // over to KMP for the rest of the text.
    auto verify = [&](Mask mask, std::size_t base) {
        while (mask) {
            const std::size_t pos = base + V::ctz(mask);
            if (work > kWorkPerByte * pos + allowance) {
                count += count_detail::countKmpFrom(t, n, p, m, pos);
                return false;
            }
            count += innerMatches(t + pos + 1, inner, k, work);
            mask &= mask - 1;
        }
        return true;
    };

    std::size_t i = 0;
    // Two blocks a round: most blocks hold no candidate at all.
    for (; i + W <= lastBase; i += 2 * W) {
        const Mask a = candidates(i);
        const Mask b = candidates(i + W);
        if ((a | b) == 0)
            continue;
        if (!verify(a, i) || !verify(b, i + W))
            return count;
    }
    for (; i <= lastBase; i += W) {
        if (!verify(candidates(i), i))
            return count;
    }
    if (i < starts)
        verify(candidates(lastBase) & (~Mask(0) << (i - lastBase)), lastBase);
    return count;
}

} // namespace

} // namespace orelode
