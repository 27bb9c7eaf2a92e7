#pragma once

#include <string>
#include <string_view>

namespace orelode {

// A search string as it is shown in tables: in double quotes, with blanks
// visible by the quotes and every control character, quote, backslash and
// byte that is not UTF-8 written as an escape ("\t", "\n", "\x01", "\xff"),
// so that two different strings never look alike and the form holds no tab
// or line break.
std::string displayString(std::string_view bytes);

// A file name as tables and messages show it: as it is when every byte is
// printable UTF-8 and none is a quote or a backslash, else in the quoted,
// escaped form of displayString, so that no name can break a row or send a
// terminal control sequences, and no two names look alike.
std::string displayName(std::string_view bytes);

} // namespace orelode
