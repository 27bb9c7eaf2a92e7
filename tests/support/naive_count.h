#pragma once
// Where a string occurs by the definition itself, a search from each byte
// in turn: the reference the counting core is checked against.

#include <cstdint>
#include <string_view>
#include <vector>

inline std::vector<std::uint64_t> naiveOffsets(std::string_view text, std::string_view pattern)
{
    std::vector<std::uint64_t> found;
    if (pattern.empty())
        return found;
    for (std::size_t at = text.find(pattern); at != std::string_view::npos; at = text.find(pattern, at + 1))
        found.push_back(at);
    return found;
}

inline std::int64_t naiveCount(std::string_view text, std::string_view pattern)
{
    std::int64_t n = 0;
    if (!pattern.empty()) {
        for (std::size_t at = text.find(pattern); at != std::string_view::npos; at = text.find(pattern, at + 1))
            ++n;
    }
    return n;
}
