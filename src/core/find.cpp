#include "core/find.h"

#include "core/text_utf8.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orelode {

namespace {

// A low surrogate that completes a pair does not begin a code point.
bool continuesPair(QStringView text, qsizetype i)
{
    return i > 0 && text[i].isLowSurrogate() && text[i - 1].isHighSurrogate();
}

} // namespace

qsizetype utf16Offset(QStringView text, qint64 codePoints)
{
    qsizetype i = 0;
    for (qint64 seen = 0; i < text.size(); ++i) {
        if (continuesPair(text, i))
            continue;
        if (seen++ == codePoints)
            return i;
    }
    return text.size();
}

qint64 codePointsBefore(QStringView text, qsizetype offset)
{
    qint64 n = 0;
    for (qsizetype i = 0; i < offset && i < text.size(); ++i)
        n += !continuesPair(text, i);
    return n;
}

qint64 findCaseInsensitive(QStringView text, QStringView what, qint64 from)
{
    if (what.isEmpty())
        return 0;
    const qint64 skipped = from < 1 ? 0 : from - 1;
    const qsizetype start = utf16Offset(text, skipped);
    const qsizetype hit = text.indexOf(what, start, Qt::CaseInsensitive);
    if (hit < 0)
        return 0;
    // Count on from the start instead of from the top of the text.
    return skipped + codePointsBefore(text.sliced(start), hit - start) + 1;
}

namespace {

char32_t fold(char32_t c)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + 32 : c;
    return QChar::toCaseFolded(c);
}


// Every code point whose folding differs from itself, sorted by its folding:
// the characters that match a folded character besides itself.
const std::vector<std::pair<char32_t, char32_t>>& unfoldings()
{
    static const std::vector<std::pair<char32_t, char32_t>> table = [] {
        std::vector<std::pair<char32_t, char32_t>> t;
        for (char32_t c = 0; c <= 0x10FFFF; ++c) {
            if (c == 0xD800)
                c = 0xE000; // no surrogates in UTF-8
            const char32_t f = fold(c);
            if (f != c)
                t.emplace_back(f, c);
        }
        std::sort(t.begin(), t.end());
        return t;
    }();
    return table;
}

unsigned char leadByte(char32_t c)
{
    return c < 0x80 ? (unsigned char)c : c < 0x800 ? (unsigned char)(0xC0 | (c >> 6))
         : c < 0x10000 ? (unsigned char)(0xE0 | (c >> 12)) : (unsigned char)(0xF0 | (c >> 18));
}

int encodedLength(char32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// How often a byte starts a character in ordinary (mostly English) text,
// in thousandths, roughly: what makes one character of a pattern a better
// sieve than another. Bytes past ASCII are taken as uncommon.
int commonness(unsigned char b)
{
    static constexpr char kLetters[] = "etaoinshrdlcumwfgypbvkjxqz";
    if (b == ' ')
        return 150;
    if (b >= 'a' && b <= 'z')
        return 100 - 3 * int(std::strchr(kLetters, b) - kLetters);
    if (b >= 'A' && b <= 'Z')
        return 5;
    if (b == '\n' || b == ',' || b == '.')
        return 15;
    return 3;
}

// Bytes b with (b | mask) == value: one byte (mask 0) or two that differ in
// one bit, as the two cases of an ASCII letter do.
struct ByteTest {
    unsigned char mask = 0;
    unsigned char value = 0;
};

// The byte tests that together accept exactly the bytes of `bytes` (sorted,
// without repeats); nothing when two tests cannot.
std::optional<std::array<ByteTest, 2>> byteTests(const std::vector<unsigned char>& bytes)
{
    const auto single = [](unsigned char b) { return ByteTest{0, b}; };
    const auto paired = [](unsigned char a, unsigned char b) -> std::optional<ByteTest> {
        const unsigned diff = unsigned(a ^ b);
        if (std::popcount(diff) != 1)
            return std::nullopt;
        return ByteTest{(unsigned char)diff, (unsigned char)(a | b)};
    };
    switch (bytes.size()) {
    case 1:
        return std::array<ByteTest, 2>{single(bytes[0]), single(bytes[0])};
    case 2:
        if (const auto both = paired(bytes[0], bytes[1]))
            return std::array<ByteTest, 2>{*both, *both};
        return std::array<ByteTest, 2>{single(bytes[0]), single(bytes[1])};
    case 3:
        for (int lone = 0; lone < 3; ++lone) {
            const unsigned char a = bytes[std::size_t(lone == 0)];
            const unsigned char b = bytes[std::size_t(lone == 2 ? 1 : 2)];
            if (const auto both = paired(a, b))
                return std::array<ByteTest, 2>{*both, single(bytes[std::size_t(lone)])};
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

class FoldedPattern {
public:
    explicit FoldedPattern(std::string_view what)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(what.data());
        const auto* const end = p + what.size();
        while (p < end) {
            char32_t c;
            p += readCharacter(p, end, c);
            folded_.push_back(fold(c));
        }
        if (folded_.empty())
            return;
        // The bytes an occurrence may start with: those of the first
        // character and of every character that folds as it does.
        for (const unsigned char b : leadsOf(0))
            addLead(b);
        chooseSieve();
    }

    bool empty() const { return folded_.empty(); }
    // The most bytes an occurrence can take.
    std::size_t longest() const { return folded_.size() * 4; }

    // The next byte at or after p that may start an occurrence; end if none.
    const unsigned char* nextCandidate(const unsigned char* p, const unsigned char* end) const
    {
#if defined(__SSE2__)
        if (sieve_ != Sieve::None) {
            // A place the sieve lets through starts with a lead byte, and
            // the loop below returns it; past where the sieve can read, the
            // loop looks at the lead bytes alone.
            p = sieve_ == Sieve::Plain ? sift<false, false>(p, end)
              : sieve_ == Sieve::Twofold ? sift<true, false>(p, end) : sift<true, true>(p, end);
        } else if (leadCount_ == 1) {
            const void* hit = std::memchr(p, leads_[0], std::size_t(end - p));
            return hit ? static_cast<const unsigned char*>(hit) : end;
        } else if (leadCount_ <= int(leads_.size())) {
            __m128i wanted[4];
            for (int k = 0; k < 4; ++k)
                wanted[k] = _mm_set1_epi8(char(leads_[std::min(k, leadCount_ - 1)]));
            for (; end - p >= 16; p += 16) {
                const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                __m128i any = _mm_cmpeq_epi8(block, wanted[0]);
                for (int k = 1; k < leadCount_; ++k)
                    any = _mm_or_si128(any, _mm_cmpeq_epi8(block, wanted[k]));
                if (const int mask = _mm_movemask_epi8(any))
                    return p + __builtin_ctz(unsigned(mask));
            }
        }
#else
        if (leadCount_ == 1) {
            const void* hit = std::memchr(p, leads_[0], std::size_t(end - p));
            return hit ? static_cast<const unsigned char*>(hit) : end;
        }
#endif
        for (; p < end; ++p)
            if (isLead_[*p])
                return p;
        return end;
    }

    // Where the occurrence that starts at p ends, or nullptr when none
    // starts there; the bytes up to end are all there is to read.
    const unsigned char* matchAt(const unsigned char* p, const unsigned char* end) const
    {
        for (const char32_t wanted : folded_) {
            if (p == end)
                return nullptr;
            char32_t c;
            p += readCharacter(p, end, c);
            if (fold(c) != wanted)
                return nullptr;
        }
        return p;
    }

private:
    // The first bytes of the characters that fold as the pattern's k-th
    // does, sorted.
    std::vector<unsigned char> leadsOf(std::size_t k) const
    {
        const char32_t f = folded_[k];
        std::vector<unsigned char> leads{leadByte(f)};
        const auto& table = unfoldings();
        for (auto it = std::lower_bound(table.begin(), table.end(), std::make_pair(f, char32_t(0)));
             it != table.end() && it->first == f; ++it)
            leads.push_back(leadByte(it->second));
        std::sort(leads.begin(), leads.end());
        leads.erase(std::unique(leads.begin(), leads.end()), leads.end());
        return leads;
    }

    // The sieve for long runs: the first character's lead bytes, and those
    // of the two least common characters that lie one or two numbers of
    // bytes after it in every occurrence (as the characters before them
    // take one length or another in their cases: "s" one byte, the long s
    // two). Without such characters, or when the first character's leads
    // take more than two tests, the lead bytes alone.
    void chooseSieve()
    {
        const auto first = byteTests(leadsOf(0));
        if (!first || folded_[0] == 0xFFFD)
            return;
        struct Choice {
            int weight;
            Anchor anchor;
        };
        std::vector<Choice> choices;
        // Where the characters begin when those before them are in their
        // ASCII cases (a character with no ASCII case always as long): an
        // occurrence with any other case before an anchor has a byte past
        // ASCII before it, and the sieve lets every start near such a byte
        // through on its first character alone.
        std::vector<Choice> asciiChoices;
        std::size_t asciiOffset = 0;
        bool asciiKnown = true;
        bool twofold = false;
        std::vector<std::size_t> offsets{0}; // where the k-th character may begin
        for (std::size_t k = 1; k < folded_.size(); ++k) {
            const std::vector<int> lengths = lengthsOf(k - 1);
            std::vector<std::size_t> next;
            for (const std::size_t o : offsets)
                for (const int length : lengths)
                    next.push_back(o + std::size_t(length));
            std::sort(next.begin(), next.end());
            next.erase(std::unique(next.begin(), next.end()), next.end());
            offsets = std::move(next);
            asciiKnown = asciiKnown && folded_[k - 1] != 0xFFFD && (lengths.size() == 1 || lengths.front() == 1);
            asciiOffset += std::size_t(lengths.front());
            asciiKnown = asciiKnown && asciiOffset <= kFarthestAsciiAnchor;
            const bool exact = offsets.size() <= 2 && offsets.back() <= kFarthestAnchor;
            if (!exact && !asciiKnown)
                break;
            const std::vector<unsigned char> leads = leadsOf(k);
            const auto tests = byteTests(leads);
            if (!tests || folded_[k] == 0xFFFD)
                continue;
            int weight = 0;
            for (const unsigned char b : leads)
                weight += commonness(b);
            if (exact) {
                twofold = twofold || offsets.size() > 1;
                choices.push_back({weight * int(offsets.size()), Anchor{{offsets.front(), offsets.back()}, *tests}});
            }
            if (asciiKnown)
                asciiChoices.push_back({weight, Anchor{{asciiOffset, asciiOffset}, *tests}});
        }
        // Where some character before an anchor takes one length or another,
        // the ASCII lengths make the better sieve.
        const bool ascii = twofold && !asciiChoices.empty();
        if (ascii)
            choices = std::move(asciiChoices);
        std::stable_sort(choices.begin(), choices.end(),
                         [](const Choice& a, const Choice& b) { return a.weight < b.weight; });
        anchors_[0] = Anchor{{0, 0}, *first};
        // A missing anchor repeats the first, which lets through what it does.
        for (std::size_t a = 1; a < 3; ++a)
            anchors_[a] = a - 1 < choices.size() ? choices[a - 1].anchor : anchors_[0];
        reach_ = 0;
        bool plain = true;
        for (const Anchor& anchor : anchors_) {
            reach_ = std::max(reach_, anchor.offsets[1]);
            plain = plain && anchor.offsets[0] == anchor.offsets[1] && anchor.tests[0].mask == anchor.tests[1].mask
                 && anchor.tests[0].value == anchor.tests[1].value;
        }
        sieve_ = ascii ? Sieve::AsciiLengths : plain ? Sieve::Plain : Sieve::Twofold;
    }

    // The lengths in bytes of the characters that fold as the pattern's
    // k-th does (a stray byte read as U+FFFD takes one).
    std::vector<int> lengthsOf(std::size_t k) const
    {
        const char32_t f = folded_[k];
        std::vector<int> lengths{encodedLength(f)};
        const auto& table = unfoldings();
        for (auto it = std::lower_bound(table.begin(), table.end(), std::make_pair(f, char32_t(0)));
             it != table.end() && it->first == f; ++it)
            lengths.push_back(encodedLength(it->second));
        if (f == 0xFFFD)
            lengths.push_back(1);
        std::sort(lengths.begin(), lengths.end());
        lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
        return lengths;
    }

#if defined(__SSE2__)
    // The first place at or after p that every anchor lets through, sixteen
    // places at a time, up to where the farthest anchor would read past end;
    // end when there is none, or the place where the sieve stops reading.
    // Plain: each anchor at one offset with one test. AsciiLengths: where a
    // byte past ASCII lies in the sixteen starts or up to the farthest anchor
    // after them, the first character's test alone.
    template <bool Twofold, bool AsciiLengths>
    const unsigned char* sift(const unsigned char* p, const unsigned char* end) const
    {
        __m128i masks[3][2];
        __m128i values[3][2];
        for (int a = 0; a < 3; ++a)
            for (int t = 0; t < 2; ++t) {
                masks[a][t] = _mm_set1_epi8(char(anchors_[a].tests[t].mask));
                values[a][t] = _mm_set1_epi8(char(anchors_[a].tests[t].value));
            }
        const auto test = [&](int a, const unsigned char* at) __attribute__((always_inline)) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            const __m128i one = _mm_cmpeq_epi8(_mm_or_si128(block, masks[a][0]), values[a][0]);
            if constexpr (!Twofold)
                return one;
            return _mm_or_si128(one, _mm_cmpeq_epi8(_mm_or_si128(block, masks[a][1]), values[a][1]));
        };
        const auto passes = [&](int a, const unsigned char* at) __attribute__((always_inline)) {
            const __m128i near = test(a, at + anchors_[a].offsets[0]);
            if constexpr (!Twofold)
                return near;
            return _mm_or_si128(near, test(a, at + anchors_[a].offsets[1]));
        };
        const auto sifted = [&](const unsigned char* at) __attribute__((always_inline)) {
            const __m128i first = test(0, at);
            if constexpr (AsciiLengths) {
                const __m128i near = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
                const __m128i far = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + reach_));
                if (_mm_movemask_epi8(_mm_or_si128(near, far)) != 0)
                    return unsigned(_mm_movemask_epi8(first));
            }
            return unsigned(_mm_movemask_epi8(_mm_and_si128(first, _mm_and_si128(passes(1, at), passes(2, at)))));
        };
        for (; std::size_t(end - p) >= 32 + reach_; p += 32) {
            if (const unsigned mask = sifted(p) | sifted(p + 16) << 16)
                return p + std::countr_zero(mask);
        }
        if (std::size_t(end - p) >= 16 + reach_) {
            if (const unsigned mask = sifted(p))
                return p + std::countr_zero(mask);
            p += 16;
        }
        return p;
    }
#endif

    void addLead(unsigned char b)
    {
        if (isLead_[b])
            return;
        isLead_[b] = true;
        if (leadCount_ < int(leads_.size()))
            leads_[std::size_t(leadCount_)] = b;
        ++leadCount_;
    }

    // A character of the pattern that begins offsets[0] or offsets[1] bytes
    // into every occurrence, with the tests that take its lead bytes.
    struct Anchor {
        std::array<std::size_t, 2> offsets{};
        std::array<ByteTest, 2> tests{};
    };
    static constexpr std::size_t kFarthestAnchor = 48;
    // The bytes from a start to its farthest anchor, all looked at for bytes
    // past ASCII, lie in the two blocks of sixteen that the sieve reads.
    static constexpr std::size_t kFarthestAsciiAnchor = 16;
    enum class Sieve { None, Plain, Twofold, AsciiLengths };

    std::vector<char32_t> folded_;
    std::array<bool, 256> isLead_{};
    std::array<unsigned char, 4> leads_{};
    int leadCount_ = 0;
    std::array<Anchor, 3> anchors_{};
    std::size_t reach_ = 0; // the farthest anchor's offset
    Sieve sieve_ = Sieve::None;
};

// Calls found(start, end) for each occurrence of `pattern` that begins in
// [from, to), in order, until it returns false.
template <typename Found>
void scanCaseInsensitive(const TextDocument& text, const FoldedPattern& pattern, std::uint64_t from,
                         std::uint64_t to, Found&& found)
{
    to = std::min(to, text.size());
    if (pattern.empty() || from >= to)
        return;
    std::uint64_t base = from;
    std::string stitched;
    text.visitPieces(from, to - from, [&](std::string_view piece) {
        const unsigned char* const begin = bytesOf(piece);
        const unsigned char* const end = begin + piece.size();
        for (const unsigned char* p = begin; (p = pattern.nextCandidate(p, end)) != end; ++p) {
            const std::uint64_t at = base + std::uint64_t(p - begin);
            std::optional<std::uint64_t> matchEnd;
            if (std::size_t(end - p) >= pattern.longest()) {
                if (const unsigned char* e = pattern.matchAt(p, end))
                    matchEnd = at + std::uint64_t(e - p);
            } else {
                // Near the piece's end the occurrence may go on in the next
                // pieces: read what it can take, wherever that lies.
                stitched = text.read(at, pattern.longest());
                if (const unsigned char* e = pattern.matchAt(bytesOf(stitched), bytesOf(stitched) + stitched.size()))
                    matchEnd = at + std::uint64_t(e - bytesOf(stitched));
            }
            if (matchEnd && !found(at, *matchEnd))
                return false;
        }
        base += piece.size();
        return true;
    });
}

// Runs work(k) for k in [0, count): k = 0 on the calling thread, the others
// each on a thread of its own while one can be started; work(0) must then
// do what the missing ones would have.
template <typename Work>
void onThreads(unsigned count, Work&& work)
{
    std::vector<std::thread> helpers;
    for (unsigned k = 1; k < count; ++k) {
        try {
            helpers.emplace_back([&work, k] { work(k); });
        } catch (const std::system_error&) {
            break;
        }
    }
    work(0u);
    for (std::thread& helper : helpers)
        helper.join();
}

// Threads worth starting for `bytes` to read: one for a short stretch.
unsigned threadsFor(std::uint64_t bytes)
{
    constexpr std::uint64_t kWorthAThread = 16 << 20;
    if (bytes < 2 * kWorthAThread)
        return 1;
    const unsigned cores = std::max(1u, std::min(std::thread::hardware_concurrency(), 8u));
    return unsigned(std::min<std::uint64_t>(cores, bytes / kWorthAThread));
}

// The first occurrence that begins in [from, to).
std::optional<std::uint64_t> firstIn(const TextDocument& text, const FoldedPattern& pattern, std::uint64_t from,
                                     std::uint64_t to)
{
    std::optional<std::uint64_t> first;
    scanCaseInsensitive(text, pattern, from, to, [&](std::uint64_t start, std::uint64_t) {
        first = start;
        return false;
    });
    return first;
}

// Code points that begin in bytes [from, to).
std::uint64_t charactersIn(const TextDocument& text, std::uint64_t from, std::uint64_t to)
{
    std::uint64_t n = 0;
    text.visitPieces(from, to - from, [&](std::string_view piece) { n += countCodePoints(piece); });
    return n;
}

// The first occurrence at or after `from` (before `to` or the text's end),
// and, when `counting`, the code points that begin in [from, that
// occurrence) (or [from, to) when there is none).
struct Found {
    std::optional<std::uint64_t> at;
    std::uint64_t characters = 0;
};

// The same in [from, to): the bytes are counted a run at a time just after
// the run was searched, while the nearest cache still holds them.
Found firstCounting(const TextDocument& text, const FoldedPattern& pattern, std::uint64_t from, std::uint64_t to,
                    bool counting)
{
    if (!counting)
        return {firstIn(text, pattern, from, to), 0};
    constexpr std::uint64_t kRun = 32 << 10;
    Found found;
    for (std::uint64_t start = from; start < to; start += kRun) {
        const std::uint64_t end = std::min(to, start + kRun);
        found.at = firstIn(text, pattern, start, end);
        found.characters += charactersIn(text, start, found.at.value_or(end));
        if (found.at)
            break;
    }
    return found;
}

Found findFrom(const TextDocument& text, const FoldedPattern& pattern, std::uint64_t from, bool counting)
{
    const std::uint64_t size = text.size();
    if (pattern.empty() || from >= size)
        return {};
    // The first stretch alone: a near occurrence is found without a thread
    // started.
    constexpr std::uint64_t kAlone = 4 << 20;
    const std::uint64_t shared = std::min(size, from + kAlone);
    const Found near = firstCounting(text, pattern, from, shared, counting);
    if (near.at || shared == size)
        return near;
    // The rest in blocks that the threads take in order. A block is left
    // unread only when it begins past an occurrence found already, so every
    // block before the nearest occurrence is read and the nearest one wins.
    constexpr std::uint64_t kBlock = 1 << 20;
    const std::uint64_t blocks = (size - shared + kBlock - 1) / kBlock;
    std::vector<std::uint64_t> counts(counting ? blocks : 0, 0);
    std::atomic<std::uint64_t> next{0};
    std::atomic<std::uint64_t> nearest{size};
    onThreads(threadsFor(size - shared), [&](unsigned) {
        for (std::uint64_t block; (block = next.fetch_add(1, std::memory_order_relaxed)) < blocks;) {
            const std::uint64_t start = shared + block * kBlock;
            if (start >= nearest.load(std::memory_order_relaxed))
                return;
            const std::uint64_t end = std::min(size, start + kBlock);
            const Found inBlock = firstCounting(text, pattern, start, end, counting);
            if (counting)
                counts[block] = inBlock.characters;
            const std::optional<std::uint64_t> hit = inBlock.at;
            if (!hit)
                continue;
            std::uint64_t seen = nearest.load(std::memory_order_relaxed);
            while (*hit < seen && !nearest.compare_exchange_weak(seen, *hit, std::memory_order_relaxed)) {
            }
        }
    });
    const std::uint64_t found = nearest.load();
    Found result{found < size ? std::optional<std::uint64_t>(found) : std::nullopt, near.characters};
    if (counting) {
        // The blocks before the occurrence, and its own up to it.
        const std::uint64_t last = std::min(blocks - 1, (found - shared) / kBlock);
        for (std::uint64_t block = 0; block <= last; ++block)
            result.characters += counts[block];
    }
    return result;
}

} // namespace

std::optional<std::uint64_t> findCaseInsensitive(const TextDocument& text, std::string_view what, std::uint64_t from)
{
    return findFrom(text, FoldedPattern(what), from, false).at;
}

std::optional<std::uint64_t> findCaseInsensitive(const TextDocument& text, std::string_view what, std::uint64_t from,
                                                 CharacterMark& mark)
{
    const FoldedPattern pattern(what);
    if (pattern.empty() || from >= text.size())
        return std::nullopt;
    const std::uint64_t before = charactersBefore(text, from, mark);
    const Found found = findFrom(text, pattern, from, true);
    if (found.at)
        mark = CharacterMark{text.revision(), *found.at, before + found.characters};
    return found.at;
}

std::optional<std::uint64_t> findLastCaseInsensitive(const TextDocument& text, std::string_view what,
                                                     std::uint64_t before)
{
    const FoldedPattern pattern(what);
    // Blocks grow as the search goes back, so a distant occurrence takes few
    // of them, and a near one is found without reading far.
    std::uint64_t block = 4 << 10;
    for (std::uint64_t end = std::min(before, text.size()); end > 0 && !pattern.empty();) {
        const std::uint64_t start = end > block ? end - block : 0;
        std::optional<std::uint64_t> last;
        scanCaseInsensitive(text, pattern, start, end, [&](std::uint64_t at, std::uint64_t) {
            last = at;
            return true;
        });
        if (last)
            return last;
        end = start;
        block = std::min<std::uint64_t>(block * 2, 16 << 20);
    }
    return std::nullopt;
}

std::vector<ByteRange> findAllCaseInsensitive(const TextDocument& text, std::string_view what, std::uint64_t from,
                                              std::uint64_t to)
{
    std::vector<ByteRange> all;
    scanCaseInsensitive(text, FoldedPattern(what), from, to, [&](std::uint64_t start, std::uint64_t end) {
        all.push_back({start, end});
        return true;
    });
    return all;
}

namespace {

// Code points start at every byte that does not continue a sequence.
bool startsCharacter(unsigned char b)
{
    return (b & 0xC0) != 0x80;
}

constexpr std::size_t kCountingBlock = 64 << 10;

// Code points that begin in [from, to), a long stretch shared between threads.
std::uint64_t charactersInParallel(const TextDocument& text, std::uint64_t from, std::uint64_t to)
{
    const unsigned threads = threadsFor(to - from);
    if (threads <= 1)
        return charactersIn(text, from, to);
    std::vector<std::uint64_t> counts(threads, 0);
    std::atomic<unsigned> next{0};
    const std::uint64_t share = (to - from + threads - 1) / threads;
    onThreads(threads, [&](unsigned) {
        for (unsigned k; (k = next.fetch_add(1, std::memory_order_relaxed)) < threads;) {
            const std::uint64_t start = std::min(to, from + share * k);
            counts[k] = charactersIn(text, start, std::min(to, start + share));
        }
    });
    std::uint64_t n = 0;
    for (const std::uint64_t c : counts)
        n += c;
    return n;
}

// Counts on from `mark` (from the start when the mark is of another state of
// the text, or when the place sought lies nearer the start than the mark;
// back from the mark, a block at a time, when it lies past the place sought
// but nearer) up to the first code point start at which `stop(byte,
// characters)` holds, or the text's end, and leaves the mark there.
// `before(byte, characters)` tells whether a place lies at or before the one
// sought: a block whose end does is counted whole, without a look at each
// byte. The place sought lies at byte `atMost` or before.
template <typename Stop, typename Before>
void countOn(const TextDocument& text, CharacterMark& mark, std::uint64_t atMost, Stop&& stop, Before&& before)
{
    if (mark.revision != text.revision() || (mark.byte > atMost && atMost < mark.byte - atMost))
        mark = CharacterMark{text.revision(), 0, 0};
    // Stepping back costs the distance stepped, as stepping on does. A block
    // may begin inside a character: its continuation bytes are not counted,
    // here or below.
    while (mark.byte > 0 && !before(mark.byte, mark.characters)) {
        const std::uint64_t start = mark.byte > kCountingBlock ? mark.byte - kCountingBlock : 0;
        mark.characters -= charactersIn(text, start, mark.byte);
        mark.byte = start;
    }
    std::uint64_t byte = mark.byte;
    std::uint64_t characters = mark.characters;
    constexpr std::size_t kBlock = kCountingBlock;
    text.visitPieces(byte, text.size() - byte, [&](std::string_view piece) {
        while (!piece.empty()) {
            const std::string_view block = piece.substr(0, kBlock);
            piece.remove_prefix(block.size());
            const std::uint64_t inBlock = countCodePoints(block);
            if (before(byte + block.size(), characters + inBlock)) {
                byte += block.size();
                characters += inBlock;
                continue;
            }
            for (const unsigned char b : block) {
                if (startsCharacter(b)) {
                    if (stop(byte, characters))
                        return false;
                    ++characters;
                }
                ++byte;
            }
        }
        return true;
    });
    mark.byte = byte;
    mark.characters = characters;
}

} // namespace

std::uint64_t byteOfCharacter(const TextDocument& text, std::uint64_t characters, CharacterMark& mark)
{
    // No character takes more than four bytes (a stray byte takes one).
    const std::uint64_t atMost = characters > text.size() / 4 ? text.size() : characters * 4;
    countOn(
        text, mark, atMost, [&](std::uint64_t, std::uint64_t seen) { return seen == characters; },
        [&](std::uint64_t, std::uint64_t seen) { return seen <= characters; });
    return mark.characters == characters ? mark.byte : text.size();
}

std::uint64_t charactersBefore(const TextDocument& text, std::uint64_t offset, CharacterMark& mark)
{
    offset = std::min(offset, text.size());
    if (mark.revision != text.revision())
        mark = CharacterMark{text.revision(), 0, 0};
    // A long way on is counted on all cores at once; the mark may rest
    // inside a character, whose start it has counted already.
    if (mark.byte <= offset && offset - mark.byte >= kCountingBlock)
        mark = CharacterMark{mark.revision, offset, mark.characters + charactersInParallel(text, mark.byte, offset)};
    countOn(
        text, mark, offset, [&](std::uint64_t byte, std::uint64_t) { return byte >= offset; },
        [&](std::uint64_t byte, std::uint64_t) { return byte <= offset; });
    return mark.characters;
}

} // namespace orelode
