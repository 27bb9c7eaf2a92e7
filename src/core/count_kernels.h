#pragma once

// Internals of countOccurrences, shared by its kernels, its tests and its
// benchmark. Every kernel requires 1 <= m <= n and returns the overlapping
// count of p[0..m) in t[0..n).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orelode {

namespace count_detail {

using Kernel = std::int64_t (*)(const std::uint8_t* t, std::size_t n, const std::uint8_t* p, std::size_t m);

// Occurrences that start at position `from` or later, by Knuth-Morris-Pratt.
std::int64_t countKmpFrom(const std::uint8_t* t, std::size_t n, const std::uint8_t* p, std::size_t m,
                          std::size_t from);

// Plain position-by-position comparison; used where only a few start
// positions exist (n - m + 1 below a kernel's block width).
std::int64_t countNaive(const std::uint8_t* t, std::size_t n, const std::uint8_t* p, std::size_t m);

std::int64_t countSwar(const std::uint8_t* t, std::size_t n, const std::uint8_t* p, std::size_t m);
#if ORELODE_X86_KERNELS
std::int64_t countSse2(const std::uint8_t* t, std::size_t n, const std::uint8_t* p, std::size_t m);
std::int64_t countAvx2(const std::uint8_t* t, std::size_t n, const std::uint8_t* p, std::size_t m);
#endif

struct KernelInfo {
    const char* name;
    Kernel count;
};

// The kernels this processor can run, fastest first; the first is the one
// countOccurrences uses.
const std::vector<KernelInfo>& supportedKernels();

} // namespace count_detail

} // namespace orelode
