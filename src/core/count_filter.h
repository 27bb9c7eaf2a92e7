#pragma once

// The filter loops shared by the counting and locating kernels. Each
// kernel's source file includes this once and instantiates filteredCount and
// filteredLocate with its own vector traits. Everything here has internal linkage on purpose: code compiled for a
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

// What the filters and Knuth-Morris-Pratt do with the occurrences they
// find: count them...
struct Tally {
    std::int64_t count = 0;
    // A candidate at `pos` verified: `match` when it is an occurrence.
    void verified(std::size_t, bool match) { count += match; }
    // `k` occurrences at s, s + q, s + 2q...; false to stop.
    bool run(std::size_t, std::size_t k, std::size_t) { count += static_cast<std::int64_t>(k); return true; }
    // After a round of the scan; false to stop.
    static constexpr bool roundDone() { return true; }
};

// ...or put their offsets into a sink, flushing it whenever it is full.
struct Collect {
    count_detail::OffsetSink& sink;
    // The offset is written in any case and kept only for a match: no branch.
    void verified(std::size_t pos, bool match)
    {
        sink.offsets[sink.size] = pos;
        sink.size += match;
    }
    bool run(std::size_t s, std::size_t k, std::size_t q)
    {
        for (; k > 0; --k, s += q) {
            sink.offsets[sink.size++] = s;
            if (sink.size >= sink.room && !sink.flush(sink))
                return false;
        }
        return true;
    }
    bool roundDone() { return sink.size < sink.room || sink.flush(sink); }
};

// Where a filter stage stopped: at the text's end, at a candidate from which
// a stronger filter, or a linear method, goes on, or where the sink said stop.
enum class Stop { End, Stronger, Linear, Halted };

// Verifies from start position i on, the candidates being the positions
// where the pattern's bytes at offsets at[0..F) match, and tells `out` of
// each. Stops early, with i at the first candidate not yet verified, when
// verifying costs more than `strongerAt` work a text byte (Stop::Stronger; 0
// for never) or than kWorkPerByte (Stop::Linear); after a round of up to
// four blocks, when `out` says so (Stop::Halted).
template <class V, std::size_t F, class Out>
Stop filterStage(const std::uint8_t* t, std::size_t n, const std::uint8_t* p, std::size_t m,
                 const std::size_t (&at)[F], double strongerAt, std::size_t& i, Out& out)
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
    // Inlined, so that no call in the loop makes the compiler reload the
    // wanted bytes' registers on every round.
    auto verify = [&](Mask mask, std::size_t base) __attribute__((always_inline)) {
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
            out.verified(pos, sameBytes(t + pos, p, m, work));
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
        if (!out.roundDone())
            return Stop::Halted;
    }
    for (; i <= lastBase; i += W) {
        if (!verify(candidates(i), i))
            return stop;
        if (!out.roundDone())
            return Stop::Halted;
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
    Tally tally;
    std::size_t i = 0;
    const std::size_t three[] = {0, rareInnerOffset(p, m), m - 1};
    Stop stop = filterStage<V, 3>(t, n, p, m, three, kStrongerWorkPerByte, i, tally);
    if (stop == Stop::Stronger && m <= 6)
        return tally.count + (m == 5 ? exactCount<V, 5>(t, starts, p, i) : exactCount<V, 6>(t, starts, p, i));
    if (stop == Stop::Stronger) {
        std::size_t six[6];
        for (std::size_t f = 0; f < 6; ++f)
            six[f] = f * (m - 1) / 5;
        stop = filterStage<V, 6>(t, n, p, m, six, 0, i, tally);
    }
    if (stop == Stop::Linear)
        tally.count += count_detail::countKmpFrom(t, n, p, m, i);
    return tally.count;
}

// Appends base + b for each bit b set in `bits` to the sink, in increasing
// order. Four offsets are written whatever their number (the sink's slack
// takes the ones past the end), so that a chunk of a few occurrences costs
// no branch a bit.
inline void emitBits(count_detail::OffsetSink& sink, std::uint64_t bits, std::uint64_t base)
{
    std::uint64_t* out = sink.offsets + sink.size;
    if (bits == ~std::uint64_t(0)) {
        for (std::uint64_t b = 0; b < 64; ++b)
            out[b] = base + b;
        sink.size += 64;
        return;
    }
    const auto found = static_cast<std::size_t>(__builtin_popcountll(bits));
    // The top bit keeps the lowest set bit where it is and makes the count
    // of trailing zeros defined once no bit is left.
    constexpr std::uint64_t kTop = std::uint64_t(1) << 63;
    auto next = [&] {
        const std::uint64_t at = base + static_cast<unsigned>(__builtin_ctzll(bits | kTop));
        bits &= bits - 1;
        return at;
    };
#pragma GCC unroll 4
    for (std::size_t j = 0; j < 4; ++j)
        out[j] = next();
    for (std::size_t j = 4; j < found; ++j)
        out[j] = next();
    sink.size += found;
}

// The offsets of a pattern of K bytes (K is at most six), every byte
// compared, from start position `from` on, 64 start positions a chunk.
// Requires starts >= 64.
template <class V, int K>
bool exactLocate(const std::uint8_t* t, std::size_t starts, const std::uint8_t* p, std::size_t from,
                 count_detail::OffsetSink& sink)
{
    using Reg = typename V::Reg;
    constexpr std::size_t W = V::width;
    constexpr std::size_t C = 64;
    static_assert(C % W == 0 && 2 * C <= count_detail::OffsetSink::kSlack);
    Reg want[K];
    for (int j = 0; j < K; ++j)
        want[j] = V::splat(p[j]);
    auto chunk = [&](std::size_t base) {
        std::uint64_t bits = 0;
#pragma GCC unroll 8
        for (std::size_t b = 0; b < C / W; ++b) {
            const std::uint8_t* at = t + base + b * W;
            Reg m = V::eq(V::load(at), want[0]);
#pragma GCC unroll 8
            for (int j = 1; j < K; ++j)
                m = V::both(m, V::eq(V::load(at + j), want[j]));
            bits |= std::uint64_t(V::mask(m)) << (b * W);
        }
        return bits;
    };

    std::size_t i = from;
    // Two chunks a round: where the pattern is rare, most hold nothing.
    for (; i + 2 * C <= starts; i += 2 * C) {
        const std::uint64_t a = chunk(i);
        const std::uint64_t b = chunk(i + C);
        if ((a | b) == 0)
            continue;
        emitBits(sink, a, i);
        emitBits(sink, b, i + C);
        if (sink.size >= sink.room && !sink.flush(sink))
            return false;
    }
    if (i + C <= starts) {
        emitBits(sink, chunk(i), i);
        i += C;
        if (sink.size >= sink.room && !sink.flush(sink))
            return false;
    }
    // The last chunk moved back to end exactly at `starts`, the positions
    // already scanned masked off.
    if (i < starts) {
        const std::size_t base = starts - C;
        emitBits(sink, chunk(base) & (~std::uint64_t(0) << (i - base)), base);
    }
    return true;
}

// The same stages as filteredCount, each occurrence's offset put into the
// sink, from start position `from` on.
template <class V>
bool filteredLocate(const std::uint8_t* t, std::size_t n, const std::uint8_t* p, std::size_t m, std::size_t from,
                    count_detail::OffsetSink& sink)
{
    constexpr std::size_t W = V::width;
    static_assert(4 * W <= count_detail::OffsetSink::kSlack);
    const std::size_t starts = n - m + 1;
    if (from >= starts)
        return true;
    if (starts < 64)
        return count_detail::locateNaive(t, n, p, m, from, sink);
    switch (m) {
    case 1:
        return exactLocate<V, 1>(t, starts, p, from, sink);
    case 2:
        return exactLocate<V, 2>(t, starts, p, from, sink);
    case 3:
        return exactLocate<V, 3>(t, starts, p, from, sink);
    case 4:
        return exactLocate<V, 4>(t, starts, p, from, sink);
    default:
        break;
    }

    Collect out{sink};
    std::size_t i = from;
    const std::size_t three[] = {0, rareInnerOffset(p, m), m - 1};
    Stop stop = filterStage<V, 3>(t, n, p, m, three, kStrongerWorkPerByte, i, out);
    // A stage stopped part-way through a round: the sink may be full.
    if (stop == Stop::Halted || (stop != Stop::End && !out.roundDone()))
        return false;
    if (stop == Stop::Stronger && m <= 6)
        return m == 5 ? exactLocate<V, 5>(t, starts, p, i, sink) : exactLocate<V, 6>(t, starts, p, i, sink);
    if (stop == Stop::Stronger) {
        std::size_t six[6];
        for (std::size_t f = 0; f < 6; ++f)
            six[f] = f * (m - 1) / 5;
        stop = filterStage<V, 6>(t, n, p, m, six, 0, i, out);
        if (stop == Stop::Halted || (stop != Stop::End && !out.roundDone()))
            return false;
    }
    if (stop == Stop::Linear)
        return count_detail::locateKmpFrom(t, n, p, m, i, sink);
    return true;
}

} // namespace

} // namespace orelode
