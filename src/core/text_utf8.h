#pragma once

#include <QStringView>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace orelode {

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

// The number of Unicode code points of valid UTF-8: every byte that does
// not continue a multi-byte sequence starts a code point. (find.h counts
// them in UTF-16 text.)
std::size_t countCodePoints(std::string_view utf8);

// Tells whether bytes that arrive in pieces are well-formed UTF-8 as Unicode
// defines it (no overlong forms, no surrogates, nothing past U+10FFFF): the
// rule QStringDecoder applies, so both agree on every input. A sequence may
// be split between two pieces.
class Utf8Validator {
public:
    // False once the bytes so far are not UTF-8; it stays false.
    bool feed(std::string_view piece);
    // The whole input was UTF-8: nothing broken, no sequence cut off at the end.
    bool finish() const { return !broken_ && need_ == 0; }
    bool sawNonAscii() const { return nonAscii_; }

private:
    int need_ = 0;               // continuation bytes still to come
    unsigned char low_ = 0x80;   // the range of the next continuation byte
    unsigned char high_ = 0xBF;
    bool broken_ = false;
    bool nonAscii_ = false;
};

bool isValidUtf8(std::string_view bytes);

// The bytes of a text, as the byte-wise scanners read them.
inline const unsigned char* bytesOf(std::string_view text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

// Reads one well-formed UTF-8 sequence of two to four bytes at p, before
// end (the rules QStringDecoder applies: no overlong forms, no surrogates,
// nothing past U+10FFFF): its length, or 0 when the lead byte starts none.
inline int decodeUtf8Sequence(const unsigned char* p, const unsigned char* end, char32_t& cp)
{
    const unsigned b0 = p[0];
    const std::size_t left = std::size_t(end - p);
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (left < 2 || (p[1] & 0xC0) != 0x80)
            return 0;
        cp = char32_t(((b0 & 0x1F) << 6) | (p[1] & 0x3F));
        return 2;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (left < 3)
            return 0;
        const unsigned low = b0 == 0xE0 ? 0xA0 : 0x80;
        const unsigned high = b0 == 0xED ? 0x9F : 0xBF;
        if (p[1] < low || p[1] > high || (p[2] & 0xC0) != 0x80)
            return 0;
        cp = char32_t(((b0 & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (left < 4)
            return 0;
        const unsigned low = b0 == 0xF0 ? 0x90 : 0x80;
        const unsigned high = b0 == 0xF4 ? 0x8F : 0xBF;
        if (p[1] < low || p[1] > high || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80)
            return 0;
        cp = char32_t(((b0 & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F));
        return 4;
    }
    return 0;
}

// The character at p (before end) as every reader of a document takes it:
// a well-formed sequence, or else one byte that reads as U+FFFD. Returns
// the bytes it takes.
inline int readCharacter(const unsigned char* p, const unsigned char* end, char32_t& cp)
{
    if (*p < 0x80) {
        cp = *p;
        return 1;
    }
    if (const int n = decodeUtf8Sequence(p, end, cp))
        return n;
    cp = 0xFFFD;
    return 1;
}

// Appends the UTF-8 form of Latin-1 text to `out`: bytes from 0x80 on become
// two bytes each, as U+0080..U+00FF.
void appendLatin1AsUtf8(std::string_view latin1, std::string& out);

} // namespace orelode
