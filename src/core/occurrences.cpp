#include "core/occurrences.h"

#include "core/count.h"

#include <array>
#include <cstring>

namespace orelode {

std::int64_t locateOccurrences(std::string_view text, std::string_view pattern,
                               const std::function<bool(std::span<const std::uint64_t>)>& batch)
{
    if (pattern.empty() || pattern.size() > text.size())
        return 0;
    std::array<std::uint64_t, kOccurrenceBatch> found;
    std::size_t n = 0;
    std::int64_t total = 0;
    for (std::uint64_t from = 0;;) {
        const std::optional<std::uint64_t> at = nextOccurrence(text, pattern, from);
        if (!at)
            break;
        found[n++] = *at;
        from = *at + 1;
        if (n == found.size()) {
            total += std::int64_t(n);
            if (!batch(std::span<const std::uint64_t>(found.data(), n)))
                return total;
            n = 0;
        }
    }
    if (n != 0) {
        total += std::int64_t(n);
        batch(std::span<const std::uint64_t>(found.data(), n));
    }
    return total;
}

std::vector<std::uint64_t> occurrenceOffsets(std::string_view text, std::string_view pattern)
{
    std::vector<std::uint64_t> offsets;
    offsets.reserve(std::size_t(countOccurrences(text, pattern)));
    locateOccurrences(text, pattern, [&](std::span<const std::uint64_t> found) {
        offsets.insert(offsets.end(), found.begin(), found.end());
        return true;
    });
    return offsets;
}

std::optional<std::uint64_t> nextOccurrence(std::string_view text, std::string_view pattern, std::uint64_t from)
{
    if (pattern.empty() || from >= text.size() || pattern.size() > text.size() - from)
        return std::nullopt;
    const void* hit = memmem(text.data() + from, text.size() - from, pattern.data(), pattern.size());
    if (!hit)
        return std::nullopt;
    return std::uint64_t(static_cast<const char*>(hit) - text.data());
}

} // namespace orelode
