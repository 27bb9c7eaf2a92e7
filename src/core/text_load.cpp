#include "core/text_load.h"

#include "core/text_load_kernels.h"

#include <QString>

#include <QStringEncoder>

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace orelode {

namespace {

constexpr std::size_t kCheckBlock = 64;

#if defined(__linux__)
constexpr int kPopulateRead = 22;  // MADV_POPULATE_READ, Linux 5.14
constexpr int kPopulateWrite = 23; // MADV_POPULATE_WRITE
#else
constexpr int kPopulateRead = 0;
constexpr int kPopulateWrite = 0;
#endif

// Asks for the pages of [p, p + size) in one call. Only advice: an older
// system refuses it, and the pages then come a fault at a time.
void adviseRange(const char* p, std::size_t size, [[maybe_unused]] int advice)
{
#if defined(__linux__)
    if (size == 0)
        return;
    static const auto pageSize = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(p) & ~(pageSize - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(p) + size;
    ::madvise(reinterpret_cast<void*>(begin), end - begin, advice);
#else
    (void)p;
    (void)size;
#endif
}

struct BlockLook {
    bool nonAscii;
    bool carriageReturn;
    unsigned characters; // bytes that start a code point
};

// One block of kCheckBlock bytes looked at in a few instructions: most text is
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
    unsigned characters = kCheckBlock;
    if (nonAscii) {
        characters = 0;
        for (int i = 0; i < 4; ++i)
            characters += unsigned(std::popcount(unsigned(_mm_movemask_epi8(_mm_cmpgt_epi8(v[i], lastContinuation)))));
    }
    return {nonAscii, _mm_movemask_epi8(crs) != 0, characters};
#else
    std::uint64_t high = 0;
    bool carriageReturn = false;
    for (std::size_t i = 0; i < kCheckBlock; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        high |= word;
        const std::uint64_t x = word ^ 0x0D0D0D0D0D0D0D0Du; // a zero byte where a CR was
        carriageReturn |= ((x - 0x0101010101010101u) & ~x & 0x8080808080808080u) != 0;
    }
    const bool nonAscii = (high & 0x8080808080808080u) != 0;
    const auto characters =
        nonAscii ? unsigned(countCodePoints(std::string_view(p, kCheckBlock))) : unsigned(kCheckBlock);
    return {nonAscii, carriageReturn, characters};
#endif
}

} // namespace

#if ORELODE_X86_KERNELS
bool detail::hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    return has;
}
#endif

Utf8Scanner::Utf8Scanner(Kind kind)
{
#if ORELODE_X86_KERNELS
    if (kind == Kind::Vector && detail::hasAvx2())
        vector_ = std::make_unique<detail::Utf8ScanState>();
#else
    (void)kind;
#endif
}

Utf8Scanner::~Utf8Scanner() = default;

void Utf8Scanner::feed(std::string_view piece)
{
    if (broken_ || piece.empty())
        return;
    if (vector_)
        feedVector(piece);
    else
        feedPortable(piece);
}

#if ORELODE_X86_KERNELS
namespace {

bool anyByte(const unsigned char (&bytes)[32])
{
    unsigned char any = 0;
    for (const unsigned char b : bytes)
        any |= b;
    return any != 0;
}

} // namespace
#endif

void Utf8Scanner::feedVector([[maybe_unused]] std::string_view piece)
{
#if ORELODE_X86_KERNELS
    if (carriedSize_ > 0) {
        const std::size_t take = std::min(piece.size(), sizeof carried_ - carriedSize_);
        std::memcpy(carried_ + carriedSize_, piece.data(), take);
        carriedSize_ += take;
        piece.remove_prefix(take);
        if (carriedSize_ < sizeof carried_)
            return;
        detail::scanUtf8Avx2(carried_, sizeof carried_, *vector_);
        carriedSize_ = 0;
    }
    const std::size_t whole = piece.size() & ~std::size_t(31);
    detail::scanUtf8Avx2(piece.data(), whole, *vector_);
    carriedSize_ = piece.size() - whole;
    std::memcpy(carried_, piece.data() + whole, carriedSize_);
    broken_ = anyByte(vector_->error);
#endif
}

void Utf8Scanner::feedPortable(std::string_view piece)
{
    const char* const begin = piece.data();
    const char* const end = begin + piece.size();
    // The start of bytes with something past ASCII that the validator has
    // not seen yet. A sequence left open by the last piece is finished here.
    const char* unchecked = pendingSequence_ ? begin : nullptr;
    const char* p = begin;
    for (; end - p >= std::ptrdiff_t(kCheckBlock); p += kCheckBlock) {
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
#if ORELODE_X86_KERNELS
    if (vector_) {
        // The last bytes padded with NULs, which are ASCII: a sequence they
        // cut short is an error, as it is at the end of the text.
        detail::Utf8ScanState last = *vector_;
        char block[32] = {};
        std::memcpy(block, carried_, carriedSize_);
        detail::scanUtf8Avx2(block, sizeof block, last);
        const bool valid = !anyByte(last.error) && !anyByte(last.incomplete);
        return {valid, last.carriageReturn, last.characters - (sizeof block - carriedSize_)};
    }
#endif
    return {!broken_ && validator_.finish(), carriageReturn_, characters_};
}

Utf8Scan scanUtf8(std::string_view bytes)
{
    Utf8Scanner scanner;
    scanner.feed(bytes);
    return scanner.finish();
}

namespace {

// Pages of memory that a pass is about to read or write are asked for in
// one call: a fault a page, on a large text, costs more than the pass.
void prepareToRead(const char* p, std::size_t size)
{
    adviseRange(p, size, kPopulateRead);
}

} // namespace

class TextConverter::Buffer final : public ByteStore {
public:
    explicit Buffer(std::size_t capacity)
        : bytes_(std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(capacity, 1))), capacity_(capacity)
    {
    }
    std::string_view bytes() const override { return {bytes_.get(), size_}; }

    char* data() { return bytes_.get(); }
    std::size_t size() const { return size_; }
    void resize(std::size_t size) { size_ = size; }
    // Room for `more` bytes past the end, taken from the system at once.
    char* grow(std::size_t more)
    {
        if (more > capacity_ - size_)
            throw std::length_error("the converted text is longer than its room");
        adviseRange(bytes_.get() + size_, more, kPopulateWrite);
        return bytes_.get() + size_;
    }

private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_;
};

namespace {

std::size_t mostBytes(TextEncoding encoding, std::uint64_t size)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return std::size_t(size);
    case TextEncoding::Latin1:
        return std::size_t(2 * size);
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
        break;
    }
    // Three bytes a UTF-16 unit at most, and room for what the encoder asks
    // beyond that: a unit held back between pieces, U+FFFD for an odd byte.
    return std::size_t(size / 2 * 3 + 16);
}

inline bool hasCarriageReturn(std::uint64_t word)
{
    const std::uint64_t x = word ^ 0x0D0D0D0D0D0D0D0Du; // a zero byte where a CR was
    return ((x - 0x0101010101010101u) & ~x & 0x8080808080808080u) != 0;
}

// Latin-1 as UTF-8 with CRs made "\n" (a CR just before is `afterCr`: an LF
// then goes), written at `out`; returns the end. ASCII without a CR, most of
// any text, is copied eight bytes at a time.
char* latin1ToUtf8(std::string_view latin1, char* out, bool& afterCr)
{
    const char* p = latin1.data();
    const char* const end = p + latin1.size();
    if (p < end && afterCr && *p == '\n')
        ++p;
    if (!latin1.empty())
        afterCr = false;
    while (p < end) {
        if (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if ((word & 0x8080808080808080u) == 0 && !hasCarriageReturn(word)) {
                std::memcpy(out, p, 8);
                p += 8;
                out += 8;
                continue;
            }
        }
        const auto b = static_cast<unsigned char>(*p++);
        if (b == '\r') {
            *out++ = '\n';
            if (p == end)
                afterCr = true;
            else if (*p == '\n')
                ++p;
        } else if (b < 0x80) {
            *out++ = char(b);
        } else {
            *out++ = static_cast<char>(0xC0 | (b >> 6));
            *out++ = static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

// UTF-8 copied with CRs made "\n", as latin1ToUtf8 does.
char* copyFoldingCarriageReturns(std::string_view utf8, char* out, bool& afterCr)
{
    const char* p = utf8.data();
    const char* const end = p + utf8.size();
    if (p < end && afterCr && *p == '\n')
        ++p;
    if (!utf8.empty())
        afterCr = false;
    while (p < end) {
        const auto* cr = static_cast<const char*>(std::memchr(p, '\r', std::size_t(end - p)));
        const char* const stop = cr ? cr : end;
        std::memcpy(out, p, std::size_t(stop - p));
        out += stop - p;
        if (!cr)
            break;
        *out++ = '\n';
        p = cr + 1;
        if (p == end)
            afterCr = true;
        else if (*p == '\n')
            ++p;
    }
    return out;
}

} // namespace

TextConverter::TextConverter(TextEncoding encoding, std::uint64_t size)
    : encoding_(encoding), out_(std::make_unique<Buffer>(mostBytes(encoding, size)))
{
    if (encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE)
        utf16_.emplace(encoding);
}

TextConverter::~TextConverter() = default;

void TextConverter::feed(std::string_view piece)
{
    dropTaken();
    const std::size_t from = out_->size();
    switch (encoding_) {
    case TextEncoding::Utf8: {
        char* const at = out_->grow(piece.size());
        out_->resize(std::size_t(copyFoldingCarriageReturns(piece, at, afterCarriageReturn_) - out_->data()));
        break;
    }
    case TextEncoding::Latin1: {
        char* const at = out_->grow(2 * piece.size());
        out_->resize(std::size_t(latin1ToUtf8(piece, at, afterCarriageReturn_) - out_->data()));
        break;
    }
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
        append(utf16_->decode(QByteArrayView(piece.data(), qsizetype(piece.size()))));
        foldCarriageReturns(from);
        return;
    }
    characters_ += countCodePoints(out_->bytes().substr(from));
}

void TextConverter::append(QStringView text)
{
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    char* const at = out_->grow(std::size_t(encoder.requiredSpace(text.size())));
    out_->resize(std::size_t(encoder.appendToBuffer(at, text) - out_->data()));
}

std::string_view TextConverter::takeText()
{
    dropTaken();
    taken_ = true;
    return out_->bytes();
}

void TextConverter::dropTaken()
{
    if (taken_)
        out_->resize(0);
    taken_ = false;
}

SharedBytes TextConverter::finish()
{
    dropTaken();
    if (utf16_) {
        const std::size_t from = out_->size();
        append(utf16_->finish());
        foldCarriageReturns(from);
    }
    return SharedBytes(std::move(out_));
}

// CRLF and a lone CR become "\n", in place in what was just appended; a CR
// at the end of one piece and the LF starting the next are one break.
void TextConverter::foldCarriageReturns(std::size_t from)
{
    char* const d = out_->data();
    const std::size_t n = out_->size();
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
    out_->resize(write);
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
                prepareToRead(bytes.data() + at, length);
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
    std::optional<LoadedText> convert(std::string_view bytes, TextEncoding encoding)
    {
        TextConverter converter(encoding, bytes.size());
        for (std::size_t at = 0; at < bytes.size(); at += piece_) {
            if (cancelled())
                return std::nullopt;
            const std::size_t length = std::min(piece_, bytes.size() - at);
            prepareToRead(bytes.data() + at, length);
            converter.feed(bytes.substr(at, length));
            done_.fetch_add(length, std::memory_order_relaxed);
            report();
        }
        SharedBytes text = converter.finish();
        if (cancelled())
            return std::nullopt;
        return LoadedText{std::move(text), converter.characters(), encoding};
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
        return loading.convert(rest, mark.encoding);
    const std::optional<Utf8Scan> scan = loading.scan(rest);
    if (!scan)
        return std::nullopt;
    if (scan->valid && mark.size == 0 && !scan->carriageReturn)
        return LoadedText{file ? file : shareBytes({}), scan->characters, TextEncoding::Utf8};
    loading.needAnotherPass(rest.size());
    if (scan->valid)
        return loading.convert(rest, TextEncoding::Utf8);
    return loading.convert(rest, TextEncoding::Latin1);
}

} // namespace orelode
