/*
 * Cuts lines off the front of a view until nothing is left, copying each non-empty one into the
 * result.
 */
#include "core/string_list.h"

namespace orelode {

std::vector<std::string> parseStringList(std::string_view content)
{
    std::vector<std::string> strings;
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
        // Stripped before the emptiness test, so a bare "\r\n" is skipped too.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty())
            strings.emplace_back(line);
    }
    return strings;
}

} // namespace orelode
