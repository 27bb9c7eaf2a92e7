#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orelode {

// The strings of a list file: one a line, lines ended by "\n" or "\r\n"
// (the last one may lack it), empty lines skipped, every other byte kept.
std::vector<std::string> parseStringList(std::string_view content);

} // namespace orelode
