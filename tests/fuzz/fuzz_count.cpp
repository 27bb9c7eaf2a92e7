// countOccurrences and every kernel against the definition. The first byte
// chooses the pattern's length; the pattern and the text follow.

#include "core/count.h"
#include "core/count_kernels.h"
#include "core/count_many.h"

#include <cstdlib>
#include <string>

using namespace orelode;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t m = std::min<std::size_t>(data[0] % 64, size - 1);
    const std::string pattern(reinterpret_cast<const char*>(data + 1), m);
    const std::string text(reinterpret_cast<const char*>(data + 1 + m), size - 1 - m);

    std::int64_t expected = 0;
    if (!pattern.empty()) {
        for (std::size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + 1))
            ++expected;
    }
    if (countOccurrences(text, pattern) != expected)
        std::abort();
    if (!pattern.empty() && pattern.size() <= text.size()) {
        for (const auto& k : count_detail::supportedKernels()) {
            if (k.count(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                        reinterpret_cast<const std::uint8_t*>(pattern.data()), pattern.size())
                != expected)
                std::abort();
        }
    }
    StreamCounter stream({pattern});
    for (std::size_t at = 0; at < text.size(); at += 7)
        stream.feed(std::string_view(text).substr(at, 7));
    if (stream.counts()[0] != expected)
        std::abort();
    return 0;
}
