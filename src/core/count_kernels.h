#pragma once

// Internals of countOccurrences and locateOccurrences, shared by their
// kernels, their tests and the benchmark. Every kernel requires 1 <= m <= n;
// a count kernel returns the overlapping count of p[0..m) in t[0..n), a
// locate kernel hands on the offsets of those occurrences.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace orelode {

namespace count_detail {

using Kernel = std::int64_t (*)(const std::uint8_t* t, std::size_t n, const std::uint8_t* p, std::size_t m);

// Where a locate kernel puts the offsets it finds: it appends them to
// `offsets` and, once `size` has reached `room`, calls `flush`, which hands
// on what it can, leaves the rest at the front and returns false to stop the
// kernel. A kernel checks after each round of its scan, which may add up to
// kSlack offsets (and write kSlack entries) past `room`; whatever is left
// when the kernel returns is the caller's to hand on.
struct OffsetSink {
    static constexpr std::size_t kSlack = 256;
    std::uint64_t* offsets; // room + kSlack entries
    std::size_t room;       // at least 1
    std::size_t size;
    bool (*flush)(OffsetSink& sink);
    void* context;          // the flush's own
};

// Puts into `sink`, in increasing order, the offsets of the occurrences that
// begin at `from` or later; false if the sink's flush stopped it.
using Locator = bool (*)(const std::uint8_t* t, std::size_t n, const std::uint8_t* p, std::size_t m,
                         std::size_t from, OffsetSink& sink);

// Occurrences that start at position `from` or later, by Knuth-Morris-Pratt;
// a stretch of text that repeats the pattern's period is counted at once.
std::int64_t countKmpFrom(const std::uint8_t* t, std::size_t n, const std::uint8_t* p, std::size_t m,
                          std::size_t from);
bool locateKmpFrom(const std::uint8_t* t, std::size_t n, const std::uint8_t* p, std::size_t m, std::size_t from,
                   OffsetSink& sink);

// Plain position-by-position comparison; used where only a few start
// positions exist (n - m + 1 below a kernel's block width).
std::int64_t countNaive(const std::uint8_t* t, std::size_t n, const std::uint8_t* p, std::size_t m);
bool locateNaive(const std::uint8_t* t, std::size_t n, const std::uint8_t* p, std::size_t m, std::size_t from,
                 OffsetSink& sink);

std::int64_t countSwar(const std::uint8_t* t, std::size_t n, const std::uint8_t* p, std::size_t m);
bool locateSwar(const std::uint8_t* t, std::size_t n, const std::uint8_t* p, std::size_t m, std::size_t from,
                OffsetSink& sink);
#if ORELODE_X86_KERNELS
std::int64_t countSse2(const std::uint8_t* t, std::size_t n, const std::uint8_t* p, std::size_t m);
std::int64_t countAvx2(const std::uint8_t* t, std::size_t n, const std::uint8_t* p, std::size_t m);
bool locateSse2(const std::uint8_t* t, std::size_t n, const std::uint8_t* p, std::size_t m, std::size_t from,
                OffsetSink& sink);
bool locateAvx2(const std::uint8_t* t, std::size_t n, const std::uint8_t* p, std::size_t m, std::size_t from,
                OffsetSink& sink);
#endif

// A filter for several patterns at once, on their first kBytes bytes: the
// patterns are put in up to eight buckets, and bit b of lo[j][x] is set when
// a pattern of bucket b has, at offset j, a byte whose low nibble is x (hi[j]
// likewise for the high nibble). A start position passes for bucket b when
// each of its first kBytes bytes passes both tables; the patterns of b must
// then be compared there.
struct MultiFilter {
    static constexpr std::size_t kBytes = 4;
    alignas(16) std::uint8_t lo[kBytes][16];
    alignas(16) std::uint8_t hi[kBytes][16];
};

// A start position that passed, and the buckets it passed for.
struct Candidate {
    std::size_t pos;
    std::uint32_t buckets;
};

// Scans the start positions [from, to) of t for those that pass the filter,
// writing at most `room` (at least 64) of them to `out`; returns how many it
// wrote and sets `next` to where the scan stopped (`to` when it got there).
// Every start position scanned must have kBytes bytes of text after it: t
// must be readable up to to + kBytes - 1.
using MultiScan = std::size_t (*)(const MultiFilter& f, const std::uint8_t* t, std::size_t from, std::size_t to,
                                  Candidate* out, std::size_t room, std::size_t& next);

// The same scan, one position at a time: for short ranges, the processors
// without a SIMD scan here, and the tests.
std::size_t multiScanPortable(const MultiFilter& f, const std::uint8_t* t, std::size_t from, std::size_t to,
                              Candidate* out, std::size_t room, std::size_t& next);
#if ORELODE_X86_KERNELS
std::size_t multiScanAvx2(const MultiFilter& f, const std::uint8_t* t, std::size_t from, std::size_t to,
                          Candidate* out, std::size_t room, std::size_t& next);
std::size_t multiScanAvx512(const MultiFilter& f, const std::uint8_t* t, std::size_t from, std::size_t to,
                            Candidate* out, std::size_t room, std::size_t& next);
#endif

struct MultiScanInfo {
    const char* name;
    MultiScan scan;
};

// The SIMD scans this processor runs, fastest first; none where it has no
// SIMD scan here, and then patterns are counted one at a time.
const std::vector<MultiScanInfo>& supportedMultiScans();

// The first of those, or null.
MultiScan fastMultiScan();

struct KernelInfo {
    const char* name;
    Kernel count;
    Locator locate; // the same filter, handing on where it found them
};

// The kernels this processor can run, fastest first; the first is the one
// countOccurrences and locateOccurrences use.
const std::vector<KernelInfo>& supportedKernels();

// locateOccurrences through the given kernel: for the tests and the
// benchmark, which check and time each kernel this processor runs.
std::int64_t locateWithKernel(Locator locate, std::string_view text, std::string_view pattern,
                              const std::function<bool(std::span<const std::uint64_t>)>& batch);

} // namespace count_detail

} // namespace orelode
