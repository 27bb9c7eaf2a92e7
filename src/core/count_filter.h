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

#include "core/count_compare.h"
#include "core/count_kernels.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orelode {

namespace {

// Verifying a candidate compares the pattern with the text. This is where an
// adversarial input (a repetitive text and pattern) would cost quadratic
// time, so the work is metered: each candidate is charged a fixed cost (its
// first 16 bytes, compared at once) plus every further byte it compares, and
// once the charge exceeds kWorkPerByte per text byte scanned, plus a start-up
// allowance, the count goes on with Knuth-Morris-Pratt, whose time is linear
// whatever the text, and which counts a repetitive stretch of text at once
// (countKmpFrom). That is faster than verifying one candidate every 16 bytes.
constexpr std::size_t kWorkPerByte = 1;
constexpr std::size_t kWorkAllowance = 4096;
// Verifying more than one candidate in 256 bytes (16 bytes of work each)
// costs more than matching three more bytes of the pattern in the filter.
constexpr double kStrongerWorkPerByte = 1.0 / 16;
constexpr std::size_t kStrongerAllowance = 256;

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

// Every byte of a pattern of K bytes compared (K is at most six): the marks
// are exact matches and are summed without looking at them one by one.
template <class V, int K>
std::int64_t exactCount(const std::uint8_t* t, std::size_t starts, const std::uint8_t* p, std::size_t from = 0)
{
    using Reg = typename V::Reg;
    using Mask = typename V::Mask;
    constexpr std::size_t W = V::width;
    Reg want[K];
    for (int j = 0; j < K; ++j)
        want[j] = V::splat(p[j]);
    auto marks = [&](std::size_t base) {
        Reg m = V::eq(V::load(t + base), want[0]);
#pragma GCC unroll 8
        for (int j = 1; j < K; ++j)
            m = V::both(m, V::eq(V::load(t + base + j), want[j]));
        return m;
    };

    const std::size_t lastBase = starts - W;
    std::uint64_t total = 0;
    std::size_t i = from;
    // Two blocks a round, into two sets of per-byte counters, for runs of up
    // to 255 rounds: a counter would overflow at the 256th.
    while (i + 2 * W <= lastBase + W) {
        const std::size_t runEnd = lastBase + W < i + 510 * W ? lastBase + W : i + 510 * W;
        Reg a = V::zero();
        Reg b = V::zero();
        for (; i + 2 * W <= runEnd; i += 2 * W) {
            a = V::addMarks(a, marks(i));
            b = V::addMarks(b, marks(i + W));
        }
        total += V::sum(a) + V::sum(b);
    }
    Reg acc = V::zero();
    for (; i <= lastBase; i += W)
        acc = V::addMarks(acc, marks(i));
    total += V::sum(acc);
    if (i < starts)
        total += V::popcount(Mask(V::mask(marks(lastBase)) & (~Mask(0) << (i - lastBase))));
    return static_cast<std::int64_t>(total);
}

// Where a filter stage stopped: at the text's end, or at a candidate from
// which a stronger filter, or a linear method, goes on.
enum class Stop { End, Stronger, Linear };

// Counts from start position i on, the candidates being the positions where
// the pattern's bytes at offsets at[0..F) match. Stops early, with i at the
// first candidate not yet verified, when verifying costs more than
// `strongerAt` work a text byte (Stop::Stronger; 0 for never) or than
// kWorkPerByte (Stop::Linear).
template <class V, std::size_t F>
Stop filterStage(const std::uint8_t* t, std::size_t n, const std::uint8_t* p, std::size_t m,
                 const std::size_t (&at)[F], double strongerAt, std::size_t& i, std::int64_t& count)
{
    using Reg = typename V::Reg;
    using Mask = typename V::Mask;
    constexpr std::size_t W = V::width;
    const std::size_t starts = n - m + 1;
    Reg want[F];
    for (std::size_t f = 0; f < F; ++f)
        want[f] = V::splat(p[at[f]]);
    auto candidates = [&](std::size_t base) -> Mask {
        Reg marks = V::eq(V::load(t + base + at[0]), want[0]);
#pragma GCC unroll 8
        for (std::size_t f = 1; f < F; ++f)
            marks = V::both(marks, V::eq(V::load(t + base + at[f]), want[f]));
        return V::mask(marks);
    };

    const std::size_t lastBase = starts - W;
    const std::size_t from = i;
    const std::size_t allowance = kWorkAllowance + 2 * m;
    std::size_t work = 0;
    Stop stop = Stop::End;
    // Verifies the candidates of one block; false once the stage stops.
    auto verify = [&](Mask mask, std::size_t base) {
        while (mask) {
            const std::size_t pos = base + V::ctz(mask);
            if (work > kStrongerAllowance) {
                const double scanned = double(pos - from);
                if (strongerAt > 0 && work > strongerAt * scanned + kStrongerAllowance) {
                    stop = Stop::Stronger;
                    i = pos;
                    return false;
                }
                if (work > kWorkPerByte * scanned + allowance) {
                    stop = Stop::Linear;
                    i = pos;
                    return false;
                }
            }
            count += sameBytes(t + pos, p, m, work);
            mask &= mask - 1;
        }
        return true;
    };

    // Four blocks a round: most blocks hold no candidate at all.
    for (; i + 3 * W <= lastBase; i += 4 * W) {
        const Mask a = candidates(i);
        const Mask b = candidates(i + W);
        const Mask c = candidates(i + 2 * W);
        const Mask d = candidates(i + 3 * W);
        if ((a | b | c | d) == 0)
            continue;
        if (!verify(a, i) || !verify(b, i + W) || !verify(c, i + 2 * W) || !verify(d, i + 3 * W))
            return stop;
    }
    for (; i <= lastBase; i += W) {
        if (!verify(candidates(i), i))
            return stop;
    }
    if (i < starts && !verify(candidates(lastBase) & (~Mask(0) << (i - lastBase)), lastBase))
        return stop;
    i = starts;
    return Stop::End;
}

template <class V>
std::int64_t filteredCount(const std::uint8_t* t, std::size_t n, const std::uint8_t* p, std::size_t m)
{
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
    case 4:
        return exactCount<V, 4>(t, starts, p);
    default:
        break;
    }

    // Candidates match the first byte, the last byte and a rare inner byte.
    // Where that leaves many (a text of few letters, such as DNA), six
    // bytes spread over the pattern are matched from there on, and where even
    // that is not enough, a linear method takes the rest.
    std::int64_t count = 0;
    std::size_t i = 0;
    const std::size_t three[] = {0, rareInnerOffset(p, m), m - 1};
    Stop stop = filterStage<V, 3>(t, n, p, m, three, kStrongerWorkPerByte, i, count);
    if (stop == Stop::Stronger && m <= 6)
        return count + (m == 5 ? exactCount<V, 5>(t, starts, p, i) : exactCount<V, 6>(t, starts, p, i));
    if (stop == Stop::Stronger) {
        std::size_t six[6];
        for (std::size_t f = 0; f < 6; ++f)
            six[f] = f * (m - 1) / 5;
        stop = filterStage<V, 6>(t, n, p, m, six, 0, i, count);
    }
    if (stop == Stop::Linear)
        count += count_detail::countKmpFrom(t, n, p, m, i);
    return count;
}

} // namespace

} // namespace orelode
