/*
 * Converts UTF-16 and Latin-1 to UTF-8, counts code points and checks whether bytes are valid
 * UTF-8. The validator remembers how many continuation bytes are due and the range allowed for the
 * next one, so a sequence may be split between two calls of feed.
 */
#include "mining/text_utf8.h"

#include <QStringEncoder>

#include <bit>
#include <cstdint>
#include <cstring>

std::string_view Utf8Buffer::assign(QStringView text)
{
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    // An upper bound, not the exact length. appendToBuffer does not check for room, so the buffer
    // must have this much.
    const auto needed = static_cast<std::size_t>(encoder.requiredSpace(text.size()));
    if (capacity_ < needed) {
        bytes_.reset(); // the old text is not needed while the new one is written
        bytes_ = std::make_unique_for_overwrite<char[]>(needed);
        capacity_ = needed;
    }
    char* const begin = bytes_.get();
    const char* const end = encoder.appendToBuffer(begin, text);
    return {begin, static_cast<std::size_t>(end - begin)};
}

std::size_t countCodePoints(std::string_view utf8)
{
    // Continuation bytes are 0x80..0xBF, i.e. -128..-65 as signed bytes.
    std::size_t n = 0;
    // For C3 A9 the signed values are -61 and -87: only the first counts, giving one code point.
    for (const char c : utf8)
        n += static_cast<signed char>(c) > -65;
    return n;
}

// Once a byte is refused, later pieces are refused too. True means only that nothing is wrong so
// far: a piece may end inside a sequence, with `need_` above 0.
bool Utf8Validator::feed(std::string_view piece)
{
    if (broken_)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
    const unsigned char* const end = p + piece.size();
    while (p < end) {
        if (need_ == 0) {
            // Most text is ASCII: skip it eight bytes at a time.
            while (end - p >= 8) {
                std::uint64_t word;
                std::memcpy(&word, p, 8);
                // Leaves the top bit of each byte, which is set only past ASCII.
                word &= 0x8080808080808080u;
                if (word) {
                    // If the fourth byte is the first past ASCII, the lowest set bit is 31, and 31
                    // / 8 moves `p` on by 3.
                    p += std::countr_zero(word) / 8; // to the first byte past ASCII (little-endian)
                    break;
                }
                p += 8;
            }
            // The skip may have used up the piece, and the read below would then pass its end.
            if (p == end)
                break;
            const unsigned char c = *p++;
            if (c < 0x80)
                continue;
            nonAscii_ = true;
            low_ = 0x80;
            high_ = 0xBF;
            // C0 and C1 are left out because they could only start overlong forms.
            if (c >= 0xC2 && c <= 0xDF) {
                need_ = 1;
            } else if (c >= 0xE0 && c <= 0xEF) {
                need_ = 2;
                if (c == 0xE0)
                    low_ = 0xA0; // shorter forms are overlong
                else if (c == 0xED)
                    high_ = 0x9F; // surrogates
            } else if (c >= 0xF0 && c <= 0xF4) {
                need_ = 3;
                if (c == 0xF0)
                    low_ = 0x90;
                else if (c == 0xF4)
                    high_ = 0x8F; // past U+10FFFF
            } else {
                broken_ = true;
                return false;
            }
        } else {
            const unsigned char c = *p++;
            if (c < low_ || c > high_) {
                broken_ = true;
                return false;
            }
            // Only the byte right after the lead has a narrower range: after F0 it is 90..BF, then
            // 80..BF for the other two.
            low_ = 0x80;
            high_ = 0xBF;
            --need_;
        }
    }
    return true;
}

bool isValidUtf8(std::string_view bytes)
{
    Utf8Validator validator;
    // The result is not used here, as feed also returns true when the bytes end inside a sequence.
    validator.feed(bytes);
    return validator.finish();
}

// Counts the bytes from 0x80 up first, as each takes two bytes, so that `out` grows once to the
// exact size. E9 becomes C3 A9. `latin1` must not point into `out`, whose storage may move.
void appendLatin1AsUtf8(std::string_view latin1, std::string& out)
{
    const std::size_t start = out.size();
    std::size_t high = 0;
    for (const char c : latin1)
        high += static_cast<unsigned char>(c) >> 7;
    out.resize(start + latin1.size() + high);
    char* o = out.data() + start;
    for (const char c : latin1) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            *o++ = c;
        } else {
            *o++ = static_cast<char>(0xC0 | (b >> 6));
            *o++ = static_cast<char>(0x80 | (b & 0x3F));
        }
    }
}
