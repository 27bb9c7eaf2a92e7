#include "core/text_read.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace orelode {

namespace {

#if defined(__linux__)
constexpr int kReadPopulateWrite = 23; // MADV_POPULATE_WRITE, Linux 5.14
constexpr std::size_t kHugePage = std::size_t(2) << 20;
#endif

// Memory of the process's own for a text read from a file: anonymous pages,
// huge where the system gives them (a fault a 4 KiB page, over a gigabyte,
// costs more than reading it), taken from the system as they are written.
class ReadBuffer final : public ByteStore {
public:
    explicit ReadBuffer(std::size_t capacity) : size_(capacity)
    {
#if defined(__linux__)
        // Room for a huge page's alignment, which the system may not give.
        length_ = capacity + kHugePage;
        void* const pages = ::mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED)
            throw std::bad_alloc();
        map_ = static_cast<char*>(pages);
        const auto at = reinterpret_cast<std::uintptr_t>(map_);
        data_ = map_ + ((kHugePage - at % kHugePage) % kHugePage);
        ::madvise(data_, capacity, MADV_HUGEPAGE);
#else
        owned_ = std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(capacity, 1));
        data_ = owned_.get();
#endif
    }
    ~ReadBuffer() override
    {
#if defined(__linux__)
        ::munmap(map_, length_);
#endif
    }
    ReadBuffer(const ReadBuffer&) = delete;
    ReadBuffer& operator=(const ReadBuffer&) = delete;

    std::string_view bytes() const override { return {data_, size_}; }
    char* data() { return data_; }

    // Takes the pages of [at, at + length) from the system in one call; a
    // system out of memory says so here rather than killing the process at
    // the first write.
    void takePages([[maybe_unused]] std::size_t at, [[maybe_unused]] std::size_t length)
    {
#if defined(__linux__)
        static const auto pageSize = std::size_t(::sysconf(_SC_PAGESIZE));
        const std::size_t begin = at & ~(pageSize - 1);
        if (::madvise(data_ + begin, at + length - begin, kReadPopulateWrite) != 0 && errno == ENOMEM)
            throw std::bad_alloc();
#endif
    }

    // The text ends at `size`; the pages past it go back to the system.
    void shrink(std::size_t size)
    {
#if defined(__linux__)
        static const auto pageSize = std::size_t(::sysconf(_SC_PAGESIZE));
        const std::size_t keep = (size + pageSize - 1) & ~(pageSize - 1);
        if (keep < size_)
            ::madvise(data_ + keep, size_ - keep, MADV_DONTNEED);
#endif
        size_ = std::min(size, size_);
    }

private:
    char* data_ = nullptr;
    std::size_t size_;
#if defined(__linux__)
    char* map_ = nullptr;
    std::size_t length_ = 0;
#else
    std::unique_ptr<char[]> owned_;
#endif
};

// One stretch of the file, read and looked at in order by one thread.
struct ReadRange {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    std::uint64_t readTo = 0;  // the bytes in [begin, readTo) are in
    std::size_t skipped = 0;   // continuation bytes at `begin`, which the range before checks
    Utf8Scanner scanner;
    // Rows: the paragraphs that end in this range, from the first that
    // starts in it (the first range's first paragraph starts at 0).
    bool seenNewline = false;
    std::uint64_t firstNewline = 0;
    std::uint64_t paragraphStart = 0; // of the paragraph not yet ended
    std::vector<std::uint32_t> rows;
    std::vector<ParagraphAnchors> anchors;
    std::exception_ptr failure;
};

std::size_t continuationBytes(std::string_view bytes)
{
    std::size_t n = 0;
    while (n < std::min<std::size_t>(bytes.size(), 4) && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80)
        ++n;
    return n;
}

// How much of `bytes` is left without the first bytes of a UTF-8 sequence
// that they end with: a read that stopped inside a character, where a file
// was cut short, would otherwise make the whole text read as Latin-1.
std::size_t wholeCharacters(std::string_view bytes)
{
    std::size_t continuations = 0;
    while (continuations < 3 && continuations < bytes.size() &&
           (static_cast<unsigned char>(bytes[bytes.size() - 1 - continuations]) & 0xC0) == 0x80)
        ++continuations;
    if (continuations == bytes.size())
        return bytes.size();
    const auto lead = static_cast<unsigned char>(bytes[bytes.size() - 1 - continuations]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return length > continuations + 1 ? bytes.size() - continuations - 1 : bytes.size();
}

// Reads [at, at + length) whole, unless the file ends first.
std::size_t readWhole(const ReadAt& read, char* into, std::uint64_t at, std::size_t length)
{
    std::size_t got = 0;
    while (got < length) {
        const std::size_t n = read(into + got, at + got, length - got);
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

bool isCancelled(const TextReadOptions& options)
{
    return options.cancel && options.cancel->load(std::memory_order_relaxed);
}

// indexText, with `base` bytes of work done before it.
std::optional<ReadText> indexFrom(const SharedBytes& bytes, const TextReadOptions& options, std::uint64_t base)
{
    const std::uint64_t size = bytes ? bytes->bytes().size() : 0;
    const std::uint64_t rowsWork = options.breaker ? size : 0;
    std::uint64_t loadTotal = 0;
    const auto report = [&](std::uint64_t done, std::uint64_t total) {
        if (options.progress)
            options.progress(base + done, base + total);
    };
    TextLoadOptions loading;
    loading.threads = options.threads;
    loading.cancel = options.cancel;
    loading.progress = [&](std::uint64_t done, std::uint64_t total) {
        loadTotal = total;
        report(done, total + rowsWork);
    };
    std::optional<LoadedText> text = loadText(bytes, loading);
    if (!text)
        return std::nullopt;
    ReadText read;
    read.text = std::move(*text);
    read.index = std::make_shared<const LineIndex>(read.text.text);
    if (options.breaker) {
        LineBreaker::ParallelOptions counting;
        counting.threads = options.threads;
        counting.cancel = options.cancel;
        const std::uint64_t textSize = read.text.text->bytes().size();
        counting.done = [&](std::uint64_t done) {
            // Scaled to the file's bytes, which the total counted.
            const std::uint64_t scaled = textSize ? done * size / textSize : size;
            report(loadTotal + scaled, loadTotal + size);
        };
        counting.anchors = &read.anchors;
        read.rows.reserve(std::size_t(read.index->newlineCount() + 1));
        if (!options.breaker->countParagraphLines(read.text.text->bytes(), read.rows, counting))
            return std::nullopt;
    }
    if (isCancelled(options))
        return std::nullopt;
    return read;
}

} // namespace

std::optional<ReadText> indexText(const SharedBytes& bytes, const TextReadOptions& options)
{
    return indexFrom(bytes, options, 0);
}

std::optional<ReadText> readText(std::uint64_t size, const ReadAt& read, const TextReadOptions& options)
{
    auto buffer = std::make_shared<ReadBuffer>(std::size_t(size));
    const std::size_t piece = std::max<std::size_t>(options.piece, 1);
    // Whole parts of the line index in every piece.
    const std::size_t step = std::max<std::size_t>(piece / LineIndex::kPartBytes, 1) * LineIndex::kPartBytes;
    const auto threads = std::size_t(std::max(options.threads, 1));
    // Ranges of a few MB, taken in turn: a thread held up elsewhere (the
    // machine may be busy) holds up the end of the load by one range at most.
    const std::uint64_t pieces = (size + step - 1) / step;
    const std::uint64_t rangeCount =
        threads == 1 ? 1 : std::clamp<std::uint64_t>(pieces / 8, std::min<std::uint64_t>(threads, pieces), 1024);
    std::vector<ReadRange> ranges(std::size_t(std::max<std::uint64_t>(rangeCount, 1)));
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        ranges[i].begin = pieces * i / ranges.size() * step;
        ranges[i].end = std::min<std::uint64_t>(pieces * (i + 1) / ranges.size() * step, size);
        ranges[i].readTo = ranges[i].begin;
    }
    ranges.back().end = size;

    LineIndexBuilder index(buffer);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> done{0};
    const auto work = [&](bool reporting) {
        for (std::size_t k; (k = next.fetch_add(1)) < ranges.size();) {
            ReadRange& range = ranges[k];
            try {
                for (std::uint64_t at = range.begin; at < range.end; at += step) {
                    if (stop.load(std::memory_order_relaxed) || isCancelled(options))
                        return;
                    const auto length = std::size_t(std::min<std::uint64_t>(step, range.end - at));
                    char* const into = buffer->data() + at;
                    buffer->takePages(std::size_t(at), length);
                    const std::size_t got = readWhole(read, into, at, length);
                    range.readTo = at + got;
                    if (got < length) // the file is shorter now than it was
                        break;
                    std::string_view bytes(into, length);
                    if (at == range.begin && k > 0) {
                        range.skipped = continuationBytes(bytes);
                        bytes.remove_prefix(range.skipped);
                    }
                    range.scanner.feed(bytes);
                    index.scanParts(std::size_t(at / LineIndex::kPartBytes),
                                    std::size_t((at + length + LineIndex::kPartBytes - 1) / LineIndex::kPartBytes));
                    if (options.breaker && !range.scanner.broken()) {
                        const std::string_view whole(into, length);
                        const std::size_t last = whole.rfind('\n');
                        if (last != std::string_view::npos) {
                            if (k > 0 && !range.seenNewline) {
                                range.firstNewline = at + whole.find('\n');
                                range.paragraphStart = range.firstNewline + 1;
                            }
                            range.seenNewline = true;
                            const std::uint64_t end = at + last;
                            if (range.paragraphStart <= end) {
                                const std::string_view text(buffer->data() + range.paragraphStart,
                                                            std::size_t(end - range.paragraphStart));
                                // A paragraph that began in an earlier piece
                                // but ends here is counted whole.
                                options.breaker->countParagraphLines(text, range.rows, &range.anchors);
                                range.paragraphStart = end + 1;
                            }
                        }
                    }
                    done.fetch_add(length, std::memory_order_relaxed);
                    if (reporting && options.progress)
                        options.progress(done.load(std::memory_order_relaxed), size);
                }
            } catch (...) {
                range.failure = std::current_exception();
                stop = true;
                return;
            }
        }
    };
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < std::min<std::size_t>(threads, ranges.size()); ++t) {
        try {
            helpers.emplace_back(work, false);
        } catch (const std::system_error&) {
            break; // the threads there are take every range
        }
    }
    work(true);
    for (std::thread& t : helpers)
        t.join();
    for (const ReadRange& range : ranges)
        if (range.failure)
            std::rethrow_exception(range.failure);
    if (isCancelled(options))
        return std::nullopt;

    const std::string_view bytes(buffer->data(), std::size_t(size));
    // A file cut short while it was read: its text ends where it ended,
    // whatever came after in ranges read later.
    for (const ReadRange& range : ranges)
        if (range.readTo < range.end) {
            buffer->shrink(wholeCharacters(bytes.substr(0, std::size_t(range.readTo))));
            return indexFrom(buffer, options, size);
        }

    // The check of each range finishes with the sequence the next range
    // begins with.
    Utf8Scan scan;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        ReadRange& range = ranges[i];
        if (i + 1 < ranges.size())
            range.scanner.feed(bytes.substr(std::size_t(range.end), ranges[i + 1].skipped));
        const Utf8Scan found = range.scanner.finish();
        scan.valid = scan.valid && found.valid;
        scan.carriageReturn = scan.carriageReturn || found.carriageReturn;
        scan.characters += found.characters;
    }
    const ByteOrderMark mark = byteOrderMark(QByteArrayView(bytes.data(), qsizetype(std::min<std::size_t>(bytes.size(), 3))));
    if (!scan.valid || scan.carriageReturn || mark.size != 0)
        return indexFrom(buffer, options, size);

    ReadText text;
    text.text = LoadedText{buffer, scan.characters, TextEncoding::Utf8};
    text.index = std::make_shared<const LineIndex>(std::move(index).finish());
    if (options.breaker) {
        // The paragraphs counted in each range, and those that run from one
        // range into another, counted here.
        const LineBreaker& breaker = *options.breaker;
        text.rows.reserve(std::size_t(text.index->newlineCount() + 1));
        std::uint64_t open = 0; // where the paragraph not yet counted starts
        const auto take = [&](ReadRange& range) {
            for (ParagraphAnchors& found : range.anchors) {
                found.paragraph += text.rows.size();
                text.anchors.push_back(std::move(found));
            }
            text.rows.insert(text.rows.end(), range.rows.begin(), range.rows.end());
            std::vector<std::uint32_t>().swap(range.rows);
            open = range.paragraphStart;
        };
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            ReadRange& range = ranges[i];
            if (!range.seenNewline)
                continue;
            if (i > 0)
                breaker.countParagraphLines(bytes.substr(std::size_t(open), std::size_t(range.firstNewline - open)),
                                            text.rows, &text.anchors);
            take(range);
        }
        breaker.countParagraphLines(bytes.substr(std::size_t(open)), text.rows, &text.anchors);
    }
    if (isCancelled(options))
        return std::nullopt;
    if (options.progress)
        options.progress(size, size);
    return text;
}

} // namespace orelode
