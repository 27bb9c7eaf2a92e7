#pragma once

// The walk of the multi-pattern scan over a range of start positions, shared
// by its SIMD versions; each version's file includes this once and gives it
// its own traits. Internal linkage on purpose, as in count_filter.h.
//
// Traits S provide, for registers of S::width bytes:
//   S(const MultiFilter&)       the filter's tables in registers
//   Reg buckets(ptr) const      byte i: the buckets position ptr + i passes for
//   static Bits marked(Reg)     bit i set where byte i is not zero
//   static void store(uint8_t* bytes, Reg)

#include "core/count_kernels.h"

#include <bit>
#include <cstddef>
#include <cstdint>

namespace orelode {

namespace {

template <class S>
std::size_t multiScan(const count_detail::MultiFilter& f, const std::uint8_t* t, std::size_t from, std::size_t to,
                      count_detail::Candidate* out, std::size_t room, std::size_t& next)
{
    using Bits = typename S::Bits;
    constexpr std::size_t W = S::width;
    if (to - from < W)
        return count_detail::multiScanPortable(f, t, from, to, out, room, next);
    const S scan(f);
    std::size_t found = 0;
    auto take = [&](const auto& r, std::size_t base, Bits marked) {
        alignas(64) std::uint8_t bytes[W];
        S::store(bytes, r);
        for (; marked; marked &= marked - 1) {
            const auto k = static_cast<std::size_t>(std::countr_zero(marked));
            out[found++] = {base + k, bytes[k]};
        }
    };
    // As in the single-pattern kernels, the last block is moved back to end
    // at `to`, its already-scanned positions masked off.
    const std::size_t lastBase = to - W;
    std::size_t i = from;
    for (; i <= lastBase; i += W) {
        if (found + W > room) {
            next = i;
            return found;
        }
        const auto r = scan.buckets(t + i);
        if (const Bits marked = S::marked(r))
            take(r, i, marked);
    }
    if (i < to) {
        if (found + W > room) {
            next = i;
            return found;
        }
        const auto r = scan.buckets(t + lastBase);
        take(r, lastBase, S::marked(r) & Bits(~Bits(0) << (i - lastBase)));
    }
    next = to;
    return found;
}

} // namespace

} // namespace orelode
