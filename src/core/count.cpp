/*
 * Picks, once per process, the fastest counting routines the processor can run, and counts a
 * pattern through them. The two lists are built on first use, in order of preference, so their
 * front entry is the one to call. Counting a contiguous text goes straight to that entry; counting
 * a text in runs adds up the contiguous counts and then the occurrences that cross borders.
 */
#include "core/count.h"

#include "core/count_kernels.h"
#include "core/text_pieces.h"

#include <string_view>

namespace orelode {

namespace count_detail {

const std::vector<KernelInfo>& supportedKernels()
{
    static const std::vector<KernelInfo> kernels = [] {
        std::vector<KernelInfo> k;
#if ORELODE_X86_KERNELS
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi"))
            k.push_back({"avx2", countAvx2, locateAvx2});
        k.push_back({"sse2", countSse2, locateSse2});
#endif
        // Added on every processor, so the list is never empty and front() needs no check.
        k.push_back({"swar", countSwar, locateSwar});
        return k;
    }();
    return kernels;
}

const std::vector<MultiScanInfo>& supportedMultiScans()
{
    static const std::vector<MultiScanInfo> scans = [] {
        std::vector<MultiScanInfo> s;
#if ORELODE_X86_KERNELS
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"))
            s.push_back({"avx512", multiScanAvx512});
        // An "avx2" entry at the front means the three processor checks above it have passed, so
        // they aren't repeated here.
        if (std::string_view(supportedKernels().front().name) == "avx2")
            s.push_back({"avx2", multiScanAvx2});
#endif
        return s;
    }();
    return scans;
}

MultiScan fastMultiScan()
{
    // Null when no scan is supported, so callers must test it.
    static const MultiScan scan = supportedMultiScans().empty() ? nullptr : supportedMultiScans().front().scan;
    return scan;
}

} // namespace count_detail

std::int64_t countOccurrences(std::string_view text, std::string_view pattern)
{
    if (pattern.empty() || pattern.size() > text.size())
        return 0;
    static const count_detail::Kernel kernel = count_detail::supportedKernels().front().count;
    return kernel(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                  reinterpret_cast<const std::uint8_t*>(pattern.data()), pattern.size());
}

std::int64_t countOccurrences(const TextPieces& text, std::string_view pattern)
{
    // For "aa" in the runs "aa" and "aa", each run gives 1 and the border 1: 3, as in "aaaa".
    std::int64_t count = 0;
    for (const TextPieces::Piece& piece : text.pieces())
        count += countOccurrences(piece.bytes, pattern);
    return count + countStraddling(text, pattern);
}

} // namespace orelode
