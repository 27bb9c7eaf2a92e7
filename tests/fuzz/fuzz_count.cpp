// countOccurrences, locateOccurrences, nextOccurrence and every kernel
// against the definition. The first byte chooses the pattern's length; the
// pattern and the text follow.

#include "core/count.h"
#include "core/count_kernels.h"
#include "core/count_many.h"
#include "core/occurrences.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

using namespace orelode;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // Between 0 and 63, and never more than the bytes left. With 10 bytes of input and a first
    // byte of 70, the pattern is 6 bytes and the text 3.
    const std::size_t m = std::min<std::size_t>(data[0] % 64, size - 1);
    const std::string pattern(reinterpret_cast<const char*>(data + 1), m);
    const std::string text(reinterpret_cast<const char*>(data + 1 + m), size - 1 - m);

    auto offsetsOf = [&text](const std::string& p) {
        std::vector<std::uint64_t> offsets;
        if (!p.empty()) {
            // The search resumes one byte after each hit, so overlapping occurrences count: "aa"
            // is in "aaaa" three times. An empty pattern has none.
            for (std::size_t at = text.find(p); at != std::string::npos; at = text.find(p, at + 1))
                offsets.push_back(at);
        }
        return offsets;
    };
    auto definition = [&](const std::string& p) { return std::int64_t(offsetsOf(p).size()); };
    const std::vector<std::uint64_t> offsets = offsetsOf(pattern);
    const std::int64_t expected = std::int64_t(offsets.size());
    // A mismatch aborts, which the fuzzer reports together with the input that led to it.
    if (countOccurrences(text, pattern) != expected)
        std::abort();
    // The kernels' count functions are called directly only with a pattern of at least one byte
    // that fits the text; countOccurrences above also gets the other cases.
    if (!pattern.empty() && pattern.size() <= text.size()) {
        for (const auto& k : count_detail::supportedKernels()) {
            if (k.count(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                        reinterpret_cast<const std::uint8_t*>(pattern.data()), pattern.size())
                != expected)
                std::abort();
        }
    }
    // The offsets, through locateOccurrences and each kernel, agree with the
    // definition and with the count.
    auto located = [&](const count_detail::KernelInfo* k) {
        std::vector<std::uint64_t> got;
        const auto batch = [&got](std::span<const std::uint64_t> found) {
            got.insert(got.end(), found.begin(), found.end());
            return true;
        };
        // A null kernel stands for the public function, so both ways go through the same checks.
        const std::int64_t handed = k ? count_detail::locateWithKernel(k->locate, text, pattern, batch)
                                      : locateOccurrences(text, pattern, batch);
        // The returned number must match the offsets really handed over, even before their values
        // are compared.
        if (handed != std::int64_t(got.size()))
            std::abort();
        return got;
    };
    if (located(nullptr) != offsets || occurrenceOffsets(text, pattern) != offsets)
        std::abort();
    for (const auto& k : count_detail::supportedKernels()) {
        if (located(&k) != offsets)
            std::abort();
    }
    // The next occurrence from a place the input chooses, and from each
    // occurrence's next byte.
    const std::uint64_t from = text.empty() ? 0 : data[size - 1] * 13 % (text.size() + 2);
    // `from` can be as large as text.size() + 1, so a start past the end is tried too. lower_bound
    // finds the first offset not below it: an occurrence exactly at `from` counts as the next.
    const auto at = std::lower_bound(offsets.begin(), offsets.end(), from);
    if (nextOccurrence(text, pattern, from) != (at == offsets.end() ? std::nullopt : std::optional(*at)))
        std::abort();
    // At most 64 starts are tried, which bounds the work on a text full of matches. After the last
    // occurrence the answer must be empty.
    for (std::size_t i = 0; i < offsets.size() && i < 64; ++i) {
        const std::optional<std::uint64_t> next = nextOccurrence(text, pattern, offsets[i] + 1);
        if (next != (i + 1 < offsets.size() ? std::optional(offsets[i + 1]) : std::nullopt))
            std::abort();
    }
    // Several patterns at once: this one and pieces of the text chosen by
    // its own bytes, counted together.
    std::vector<std::string> patterns = {pattern};
    for (std::size_t i = 0; i < 8 && i < text.size(); ++i) {
        const std::size_t at = static_cast<unsigned char>(text[i]) * 7 % text.size();
        // Pieces are 4 to 16 bytes long, or shorter where the text ends first. The same piece may
        // be drawn twice, and each copy must still get its full count.
        patterns.push_back(text.substr(at, 4 + static_cast<unsigned char>(text[text.size() - 1 - i]) % 13));
    }
    const std::vector<std::int64_t> together = countMany(text, patterns, 1);
    for (std::size_t k = 0; k < patterns.size(); ++k) {
        // Counts come back in the order of the patterns, and the first of these may be empty.
        if (together[k] != definition(patterns[k]))
            std::abort();
    }
    StreamCounter stream({pattern});
    // Fed 7 bytes at a time, a pattern of 63 bytes can spread over ten pieces, so the counter has
    // to carry matches across several feeds.
    for (std::size_t at = 0; at < text.size(); at += 7)
        stream.feed(std::string_view(text).substr(at, 7));
    if (stream.counts()[0] != expected)
        std::abort();
    return 0;
}
