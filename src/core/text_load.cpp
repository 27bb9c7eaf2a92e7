#include "core/text_load.h"

#include <QString>

#include <algorithm>
#include <bit>
#include <cstring>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orelode {

namespace {

constexpr std::size_t kBlock = 64;

struct BlockLook {
    bool nonAscii;
    bool carriageReturn;
    unsigned characters; // bytes that start a code point
};

// One block of kBlock bytes looked at in a few instructions: most text is
// ASCII, and for it the validator is never called.
inline BlockLook lookAtBlock(const char* p)
{
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lastContinuation = _mm_set1_epi8(-65); // 0xBF as a signed byte
    __m128i high = _mm_setzero_si128();
    __m128i crs = _mm_setzero_si128();
    __m128i v[4];
    for (int i = 0; i < 4; ++i) {
        v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        high = _mm_or_si128(high, v[i]);
        crs = _mm_or_si128(crs, _mm_cmpeq_epi8(v[i], cr));
    }
    const bool nonAscii = _mm_movemask_epi8(high) != 0;
    unsigned characters = kBlock;
    if (nonAscii) {
        characters = 0;
        for (int i = 0; i < 4; ++i)
            characters += unsigned(std::popcount(unsigned(_mm_movemask_epi8(_mm_cmpgt_epi8(v[i], lastContinuation)))));
    }
    return {nonAscii, _mm_movemask_epi8(crs) != 0, characters};
#else
    std::uint64_t high = 0;
    bool carriageReturn = false;
    for (std::size_t i = 0; i < kBlock; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        high |= word;
        const std::uint64_t x = word ^ 0x0D0D0D0D0D0D0D0Du; // a zero byte where a CR was
        carriageReturn |= ((x - 0x0101010101010101u) & ~x & 0x8080808080808080u) != 0;
    }
    const bool nonAscii = (high & 0x8080808080808080u) != 0;
    const auto characters =
        nonAscii ? unsigned(countCodePoints(std::string_view(p, kBlock))) : unsigned(kBlock);
    return {nonAscii, carriageReturn, characters};
#endif
}

} // namespace

void Utf8Scanner::feed(std::string_view piece)
{
    if (broken_ || piece.empty())
        return;
    const char* const begin = piece.data();
    const char* const end = begin + piece.size();
    // The start of bytes with something past ASCII that the validator has
    // not seen yet. A sequence left open by the last piece is finished here.
    const char* unchecked = pendingSequence_ ? begin : nullptr;
    const char* p = begin;
    for (; end - p >= std::ptrdiff_t(kBlock); p += kBlock) {
        const BlockLook look = lookAtBlock(p);
        characters_ += look.characters;
        carriageReturn_ |= look.carriageReturn;
        if (look.nonAscii) {
            if (!unchecked)
                unchecked = p;
        } else if (unchecked) {
            // One ASCII byte more ends any sequence, or shows it cut short.
            if (!validator_.feed(std::string_view(unchecked, std::size_t(p + 1 - unchecked)))) {
                broken_ = true;
                return;
            }
            unchecked = nullptr;
        }
    }
    const std::string_view tail(p, std::size_t(end - p));
    characters_ += countCodePoints(tail);
    carriageReturn_ |= tail.find('\r') != std::string_view::npos;
    if (!unchecked && std::any_of(tail.begin(), tail.end(), [](char c) { return (c & 0x80) != 0; }))
        unchecked = p;
    pendingSequence_ = false;
    if (unchecked) {
        if (!validator_.feed(std::string_view(unchecked, std::size_t(end - unchecked)))) {
            broken_ = true;
            return;
        }
        pendingSequence_ = (end[-1] & 0x80) != 0;
    }
}

Utf8Scan Utf8Scanner::finish() const
{
    return {!broken_ && validator_.finish(), carriageReturn_, characters_};
}

Utf8Scan scanUtf8(std::string_view bytes)
{
    Utf8Scanner scanner;
    scanner.feed(bytes);
    return scanner.finish();
}

TextConverter::TextConverter(TextEncoding encoding, std::string& out) : encoding_(encoding), out_(out)
{
    if (encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE)
        utf16_.emplace(encoding);
}

void TextConverter::feed(std::string_view piece)
{
    const std::size_t from = out_.size();
    switch (encoding_) {
    case TextEncoding::Utf8:
        out_.append(piece);
        break;
    case TextEncoding::Latin1:
        appendLatin1AsUtf8(piece, out_);
        break;
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
        out_.append(utf16_->decode(QByteArrayView(piece.data(), qsizetype(piece.size()))).toStdString());
        break;
    }
    foldCarriageReturns(from);
}

void TextConverter::finish()
{
    if (!utf16_)
        return;
    const std::size_t from = out_.size();
    out_.append(utf16_->finish().toStdString());
    foldCarriageReturns(from);
}

// CRLF and a lone CR become "\n", in place in what was just appended; a CR
// at the end of one piece and the LF starting the next are one break.
void TextConverter::foldCarriageReturns(std::size_t from)
{
    char* const d = out_.data();
    const std::size_t n = out_.size();
    std::size_t read = from;
    if (read < n) {
        if (afterCarriageReturn_ && d[read] == '\n')
            ++read;
        afterCarriageReturn_ = false;
    }
    std::size_t write = from;
    while (read < n) {
        const void* cr = std::memchr(d + read, '\r', n - read);
        const std::size_t stop = cr ? std::size_t(static_cast<const char*>(cr) - d) : n;
        if (write != read)
            std::memmove(d + write, d + read, stop - read);
        write += stop - read;
        read = stop;
        if (read == n)
            break;
        d[write++] = '\n';
        ++read;
        if (read == n)
            afterCarriageReturn_ = true;
        else if (d[read] == '\n')
            ++read;
    }
    out_.resize(write);
    characters_ += countCodePoints(std::string_view(d + from, write - from));
}

namespace {

// Where a range that would start at `at` starts instead: not inside a UTF-8
// sequence, so that each range can be checked on its own. Four continuation
// bytes in a row are invalid wherever they are split.
std::size_t rangeStart(std::string_view bytes, std::size_t at)
{
    const std::size_t last = std::min(bytes.size(), at + 4);
    while (at < last && (static_cast<unsigned char>(bytes[at]) & 0xC0) == 0x80)
        ++at;
    return at;
}

class Loading {
public:
    Loading(const TextLoadOptions& options, std::uint64_t total)
        : options_(options), piece_(std::max<std::size_t>(options.piece, 1)), total_(total)
    {
    }

    bool cancelled() const { return options_.cancel && options_.cancel->load(std::memory_order_relaxed); }

    void report()
    {
        if (options_.progress)
            options_.progress(done_.load(std::memory_order_relaxed), total_);
    }

    // The check of the bytes after any byte-order mark, shared by the threads.
    std::optional<Utf8Scan> scan(std::string_view bytes)
    {
        const auto threads = std::size_t(std::max(options_.threads, 1));
        const std::size_t ranges = bytes.size() >= 2 * piece_ * threads ? threads : 1;
        std::vector<std::size_t> starts{0};
        for (std::size_t i = 1; i < ranges; ++i)
            starts.push_back(std::max(starts.back(), rangeStart(bytes, bytes.size() / ranges * i)));
        starts.push_back(bytes.size());
        std::vector<Utf8Scan> found(ranges);
        std::atomic<bool> invalid{false};
        const auto scanRange = [&](std::size_t i, bool reporting) {
            Utf8Scanner scanner;
            for (std::size_t at = starts[i]; at < starts[i + 1]; at += piece_) {
                if (cancelled() || invalid.load(std::memory_order_relaxed))
                    return;
                const std::size_t length = std::min(piece_, starts[i + 1] - at);
                scanner.feed(bytes.substr(at, length));
                done_.fetch_add(length, std::memory_order_relaxed);
                if (scanner.broken()) {
                    invalid = true;
                    break;
                }
                if (reporting)
                    report();
            }
            found[i] = scanner.finish();
            if (!found[i].valid)
                invalid = true;
        };
        std::vector<std::thread> helpers;
        for (std::size_t i = 1; i < ranges; ++i)
            helpers.emplace_back(scanRange, i, false);
        scanRange(0, true);
        for (std::thread& t : helpers)
            t.join();
        if (cancelled())
            return std::nullopt;
        Utf8Scan scan;
        for (const Utf8Scan& s : found) {
            scan.valid = scan.valid && s.valid;
            scan.carriageReturn = scan.carriageReturn || s.carriageReturn;
            scan.characters += s.characters;
        }
        scan.valid = scan.valid && !invalid;
        report();
        return scan;
    }

    // One pass that converts the bytes; nothing when cancelled.
    std::optional<LoadedText> convert(std::string_view bytes, TextEncoding encoding, std::size_t reserve)
    {
        std::string text;
        // Untouched capacity takes no memory, so the worst case is reserved
        // and the text never moves while it grows.
        text.reserve(reserve);
        TextConverter converter(encoding, text);
        for (std::size_t at = 0; at < bytes.size(); at += piece_) {
            if (cancelled())
                return std::nullopt;
            const std::size_t length = std::min(piece_, bytes.size() - at);
            converter.feed(bytes.substr(at, length));
            done_.fetch_add(length, std::memory_order_relaxed);
            report();
        }
        converter.finish();
        if (cancelled())
            return std::nullopt;
        const std::uint64_t characters = converter.characters();
        return LoadedText{shareBytes(std::move(text)), characters, encoding};
    }

    // The conversion is another pass over `size` bytes.
    void needAnotherPass(std::uint64_t size) { total_ = done_.load() + size; }

private:
    const TextLoadOptions& options_;
    const std::size_t piece_;
    std::atomic<std::uint64_t> done_{0};
    std::uint64_t total_;
};

} // namespace

std::optional<LoadedText> loadText(const SharedBytes& file, const TextLoadOptions& options)
{
    const std::string_view bytes = file ? file->bytes() : std::string_view();
    const ByteOrderMark mark = byteOrderMark(QByteArrayView(bytes.data(), qsizetype(std::min<std::size_t>(bytes.size(), 3))));
    const std::string_view rest = bytes.substr(std::size_t(mark.size));
    Loading loading(options, rest.size());
    if (mark.encoding != TextEncoding::Utf8) // UTF-16: every two bytes give at most three
        return loading.convert(rest, mark.encoding, rest.size() / 2 * 3 + 3);
    const std::optional<Utf8Scan> scan = loading.scan(rest);
    if (!scan)
        return std::nullopt;
    if (scan->valid && mark.size == 0 && !scan->carriageReturn)
        return LoadedText{file ? file : shareBytes({}), scan->characters, TextEncoding::Utf8};
    loading.needAnotherPass(rest.size());
    if (scan->valid)
        return loading.convert(rest, TextEncoding::Utf8, rest.size());
    return loading.convert(rest, TextEncoding::Latin1, 2 * rest.size());
}

} // namespace orelode
