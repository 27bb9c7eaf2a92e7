#pragma once

#include <QStringView>

#include <cstddef>
#include <memory>
#include <string_view>

// A UTF-8 copy of a text, rebuilt in place on every assign so that a large
// text is converted without allocating once the buffer has grown to fit it.
class Utf8Buffer {
public:
    // Converts `text` (UTF-16) to UTF-8; an unpaired surrogate becomes U+FFFD.
    // The view stays valid until the next assign or the buffer's destruction.
    std::string_view assign(QStringView text);

private:
    // Grows to the largest text seen and stays; bytes past the current text
    // are stale. Never zero-filled: a 100 MB paste costs no extra pass.
    std::unique_ptr<char[]> bytes_;
    std::size_t capacity_ = 0;
};

// The number of Unicode code points of valid UTF-8: every byte that does not
// continue a multi-byte sequence starts a code point.
std::size_t countCodePoints(std::string_view utf8);
