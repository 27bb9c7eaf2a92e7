// The UTF-8 check of loadText with AVX2, compiled for it alone and chosen at
// run time. The check is the lookup method of Keiser and Lemire ("Validating
// UTF-8 in less than one instruction per byte", 2021): three table lookups on
// the nibbles of each byte and the one before it flag every error of a
// two-byte window, and the bytes two and three back tell where a
// continuation byte must be.

#include "core/text_load_kernels.h"

#include <immintrin.h>

#include <bit>

namespace orelode::detail {

namespace {

constexpr std::uint8_t kTooShort = 1 << 0;
constexpr std::uint8_t kTooLong = 1 << 1;
constexpr std::uint8_t kOverlong3 = 1 << 2;
constexpr std::uint8_t kTooLarge = 1 << 3;
constexpr std::uint8_t kSurrogate = 1 << 4;
constexpr std::uint8_t kOverlong2 = 1 << 5;
constexpr std::uint8_t kTooLarge1000 = 1 << 6;
constexpr std::uint8_t kOverlong4 = 1 << 6;
constexpr std::uint8_t kTwoContinuations = 1 << 7;
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoContinuations;

__m256i table(std::uint8_t t0, std::uint8_t t1, std::uint8_t t2, std::uint8_t t3, std::uint8_t t4, std::uint8_t t5,
              std::uint8_t t6, std::uint8_t t7, std::uint8_t t8, std::uint8_t t9, std::uint8_t t10, std::uint8_t t11,
              std::uint8_t t12, std::uint8_t t13, std::uint8_t t14, std::uint8_t t15)
{
    return _mm256_setr_epi8(char(t0), char(t1), char(t2), char(t3), char(t4), char(t5), char(t6), char(t7), char(t8),
                            char(t9), char(t10), char(t11), char(t12), char(t13), char(t14), char(t15), char(t0),
                            char(t1), char(t2), char(t3), char(t4), char(t5), char(t6), char(t7), char(t8), char(t9),
                            char(t10), char(t11), char(t12), char(t13), char(t14), char(t15));
}

inline __m256i high(__m256i v)
{
    return _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
}

// The input moved on by n bytes: each byte sees the one n before it.
template <int n>
inline __m256i before(__m256i input, __m256i previous)
{
    return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(previous, input, 0x21), 16 - n);
}

struct Tables {
    __m256i byte1High, byte1Low, byte2High;
};

Tables makeTables()
{
    return {table(kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTwoContinuations,
                  kTwoContinuations, kTwoContinuations, kTwoContinuations, kTooShort | kOverlong2, kTooShort,
                  kTooShort | kOverlong3 | kSurrogate, kTooShort | kTooLarge | kTooLarge1000 | kOverlong4),
            table(kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry,
                  kCarry | kTooLarge, kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
                  kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
                  kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
                  kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
                  kCarry | kTooLarge | kTooLarge1000 | kSurrogate, kCarry | kTooLarge | kTooLarge1000,
                  kCarry | kTooLarge | kTooLarge1000),
            table(kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
                  kTooLong | kOverlong2 | kTwoContinuations | kOverlong3 | kTooLarge1000 | kOverlong4,
                  kTooLong | kOverlong2 | kTwoContinuations | kOverlong3 | kTooLarge,
                  kTooLong | kOverlong2 | kTwoContinuations | kSurrogate | kTooLarge,
                  kTooLong | kOverlong2 | kTwoContinuations | kSurrogate | kTooLarge, kTooShort, kTooShort, kTooShort,
                  kTooShort)};
}

inline __m256i errorsOf(const Tables& t, __m256i input, __m256i previous)
{
    const __m256i previous1 = before<1>(input, previous);
    const __m256i special =
        _mm256_and_si256(_mm256_and_si256(_mm256_shuffle_epi8(t.byte1High, high(previous1)),
                                          _mm256_shuffle_epi8(t.byte1Low, _mm256_and_si256(previous1, _mm256_set1_epi8(0x0F)))),
                         _mm256_shuffle_epi8(t.byte2High, high(input)));
    // A byte two after a three- or four-byte lead, or three after a
    // four-byte lead, must continue; the tables flag it (TWO_CONTS) or not.
    const __m256i third = _mm256_subs_epu8(before<2>(input, previous), _mm256_set1_epi8(char(0xE0 - 0x80)));
    const __m256i fourth = _mm256_subs_epu8(before<3>(input, previous), _mm256_set1_epi8(char(0xF0 - 0x80)));
    const __m256i must = _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(char(0x80)));
    return _mm256_xor_si256(must, special);
}

// Non-zero where the last bytes start a sequence that the block does not finish.
inline __m256i incompleteAtEnd(__m256i input)
{
    const __m256i limits = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                            -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, char(0xF0 - 1),
                                            char(0xE0 - 1), char(0xC0 - 1));
    return _mm256_subs_epu8(input, limits);
}

} // namespace

void scanUtf8Avx2(const char* p, std::size_t size, Utf8ScanState& state)
{
    static const Tables tables = makeTables();
    __m256i previous = _mm256_load_si256(reinterpret_cast<const __m256i*>(state.previous));
    __m256i incomplete = _mm256_load_si256(reinterpret_cast<const __m256i*>(state.incomplete));
    __m256i error = _mm256_load_si256(reinterpret_cast<const __m256i*>(state.error));
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i lastContinuation = _mm256_set1_epi8(-65); // 0xBF as a signed byte
    std::uint64_t characters = 0;
    bool carriageReturn = false;
    const char* const end = p + size;
    for (; p < end; p += 32) {
        const __m256i input = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        carriageReturn |= _mm256_movemask_epi8(_mm256_cmpeq_epi8(input, cr)) != 0;
        if (_mm256_movemask_epi8(input) == 0) {
            error = _mm256_or_si256(error, incomplete);
            incomplete = _mm256_setzero_si256();
            characters += 32;
        } else {
            error = _mm256_or_si256(error, errorsOf(tables, input, previous));
            incomplete = incompleteAtEnd(input);
            characters += unsigned(std::popcount(unsigned(_mm256_movemask_epi8(_mm256_cmpgt_epi8(input, lastContinuation)))));
        }
        previous = input;
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(state.previous), previous);
    _mm256_store_si256(reinterpret_cast<__m256i*>(state.incomplete), incomplete);
    _mm256_store_si256(reinterpret_cast<__m256i*>(state.error), error);
    state.characters += characters;
    state.carriageReturn = state.carriageReturn || carriageReturn;
}

} // namespace orelode::detail
