#pragma once

// Comparing a candidate with its pattern, for the counting kernels and for
// the count of several patterns at once. Internal linkage on purpose, as in
// count_filter.h: each kernel's file has its own copy, compiled for its
// instruction set.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orelode {

namespace {

// The bytes a candidate is charged for at least: its first 16, compared at once.
constexpr std::size_t kPrefix = 16;

inline std::uint32_t load32(const std::uint8_t* p)
{
    std::uint32_t x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

inline std::uint64_t load64(const std::uint8_t* p)
{
    std::uint64_t x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

// Whether a[0..m) equals b[0..m), m >= 4, reading nothing outside either:
// two overlapping words for up to 16 bytes, then memcmp for the rest. Adds
// to `work` what the comparison is charged: kPrefix, and the bytes past those
// when the first kPrefix matched.
inline bool sameBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t m, std::size_t& work)
{
    work += kPrefix;
    if (m <= 8)
        return ((load32(a) ^ load32(b)) | (load32(a + m - 4) ^ load32(b + m - 4))) == 0;
    const std::size_t head = m < kPrefix ? m : kPrefix;
    if (((load64(a) ^ load64(b)) | (load64(a + head - 8) ^ load64(b + head - 8))) != 0)
        return false;
    if (m <= kPrefix)
        return true;
    work += m - kPrefix;
    return std::memcmp(a + kPrefix, b + kPrefix, m - kPrefix) == 0;
}

} // namespace

} // namespace orelode
