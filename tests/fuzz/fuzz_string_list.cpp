// The command line's string-list reader on arbitrary files: no empty string,
// no line break, every byte of every line kept.

#include "core/string_list.h"

#include <cstdlib>

using namespace orelode;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    std::size_t total = 0;
    for (const std::string& s : parseStringList(content)) {
        if (s.empty() || s.find('\n') != std::string::npos || content.find(s) == std::string_view::npos)
            std::abort();
        total += s.size();
    }
    if (total > size)
        std::abort();
    return 0;
}
