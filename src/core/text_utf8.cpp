#include "core/text_utf8.h"

#include <QStringEncoder>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orelode {

std::string_view Utf8Buffer::assign(QStringView text)
{
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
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
    const char* p = utf8.data();
    const char* const end = p + utf8.size();
    std::size_t n = 0;
#if defined(__SSE2__)
    // Sixty-four bytes at a time into four sets of sixteen byte-wide
    // tallies, apart so that no one waits on another, summed before any of
    // them can pass 255.
    const __m128i continuation = _mm_set1_epi8(-65);
    const __m128i zero = _mm_setzero_si128();
    const auto starts = [&](const char* at) {
        return _mm_cmpgt_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), continuation);
    };
    while (end - p >= 64) {
        const std::size_t rounds = std::min<std::size_t>(std::size_t(end - p) / 64, 255);
        __m128i t0 = zero, t1 = zero, t2 = zero, t3 = zero;
        for (std::size_t r = 0; r < rounds; ++r, p += 64) {
            t0 = _mm_sub_epi8(t0, starts(p));
            t1 = _mm_sub_epi8(t1, starts(p + 16));
            t2 = _mm_sub_epi8(t2, starts(p + 32));
            t3 = _mm_sub_epi8(t3, starts(p + 48));
        }
        const __m128i sums = _mm_add_epi64(_mm_add_epi64(_mm_sad_epu8(t0, zero), _mm_sad_epu8(t1, zero)),
                                           _mm_add_epi64(_mm_sad_epu8(t2, zero), _mm_sad_epu8(t3, zero)));
        n += std::size_t(_mm_cvtsi128_si64(sums)) + std::size_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; p < end; ++p)
        n += static_cast<signed char>(*p) > -65;
    return n;
}

bool Utf8Validator::feed(std::string_view piece)
{
    if (broken_)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
    const unsigned char* const end = p + piece.size();
    const auto continues = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    while (p < end) {
        if (need_ == 0) {
            // Most text is ASCII: skip it eight bytes at a time.
            while (end - p >= 8) {
                std::uint64_t word;
                std::memcpy(&word, p, 8);
                word &= 0x8080808080808080u;
                if (word) {
                    if constexpr (std::endian::native == std::endian::little)
                        p += std::countr_zero(word) / 8; // straight to the first byte past ASCII
                    break;
                }
                p += 8;
            }
            if (p == end)
                break;
            const unsigned char c = *p;
            if (c < 0x80) {
                ++p;
                continue;
            }
            nonAscii_ = true;
            // A whole sequence inside the piece is checked at once.
            const std::ptrdiff_t left = end - p;
            if (c >= 0xC2 && c <= 0xDF && left >= 2) {
                if (!continues(p[1]))
                    break;
                p += 2;
                continue;
            }
            if (c >= 0xE0 && c <= 0xEF && left >= 3) {
                const unsigned char low = c == 0xE0 ? 0xA0 : 0x80; // shorter forms are overlong
                const unsigned char high = c == 0xED ? 0x9F : 0xBF; // surrogates
                if (p[1] < low || p[1] > high || !continues(p[2]))
                    break;
                p += 3;
                continue;
            }
            if (c >= 0xF0 && c <= 0xF4 && left >= 4) {
                const unsigned char low = c == 0xF0 ? 0x90 : 0x80;
                const unsigned char high = c == 0xF4 ? 0x8F : 0xBF; // past U+10FFFF
                if (p[1] < low || p[1] > high || !continues(p[2]) || !continues(p[3]))
                    break;
                p += 4;
                continue;
            }
            // A sequence that runs past the piece's end, or a byte that
            // cannot start one.
            ++p;
            low_ = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
            high_ = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
            if (c >= 0xC2 && c <= 0xDF)
                need_ = 1;
            else if (c >= 0xE0 && c <= 0xEF)
                need_ = 2;
            else if (c >= 0xF0 && c <= 0xF4)
                need_ = 3;
            else
                broken_ = true;
            if (broken_)
                return false;
        } else {
            const unsigned char c = *p++;
            if (c < low_ || c > high_) {
                broken_ = true;
                return false;
            }
            low_ = 0x80;
            high_ = 0xBF;
            --need_;
        }
    }
    if (p < end) // left the loop at a byte that is not UTF-8
        broken_ = true;
    return !broken_;
}

bool isValidUtf8(std::string_view bytes)
{
    Utf8Validator validator;
    validator.feed(bytes);
    return validator.finish();
}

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

} // namespace orelode
