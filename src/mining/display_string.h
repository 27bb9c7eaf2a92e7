#pragma once

#include <string>
#include <string_view>

// A search string as it is shown in tables: in double quotes, with blanks
// visible by the quotes and every control character, quote, backslash and
// byte that is not UTF-8 written as an escape ("\t", "\n", "\x01", "\xff"),
// so that two different strings never look alike and the form holds no tab
// or line break.
std::string displayString(std::string_view bytes);
