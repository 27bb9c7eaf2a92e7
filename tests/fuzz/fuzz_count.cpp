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

    auto definition = [&text](const std::string& p) {
        std::int64_t n = 0;
        if (!p.empty()) {
            for (std::size_t at = text.find(p); at != std::string::npos; at = text.find(p, at + 1))
                ++n;
        }
        return n;
    };
    const std::int64_t expected = definition(pattern);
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
    // Several patterns at once: this one and pieces of the text chosen by
    // its own bytes, counted together.
    std::vector<std::string> patterns = {pattern};
    for (std::size_t i = 0; i < 8 && i < text.size(); ++i) {
        const std::size_t at = static_cast<unsigned char>(text[i]) * 7 % text.size();
        patterns.push_back(text.substr(at, 4 + static_cast<unsigned char>(text[text.size() - 1 - i]) % 13));
    }
    const std::vector<std::int64_t> together = countMany(text, patterns, 1);
    for (std::size_t k = 0; k < patterns.size(); ++k) {
        if (together[k] != definition(patterns[k]))
            std::abort();
    }
    StreamCounter stream({pattern});
    for (std::size_t at = 0; at < text.size(); at += 7)
        stream.feed(std::string_view(text).substr(at, 7));
    if (stream.counts()[0] != expected)
        std::abort();
    return 0;
}
