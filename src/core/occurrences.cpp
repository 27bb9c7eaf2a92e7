#include "core/occurrences.h"

#include "core/count.h"
#include "core/count_kernels.h"
#include "core/text_pieces.h"
#include "core/text_utf8.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace orelode {

namespace {

using count_detail::OffsetSink;

// The locate kernel of this processor: the count's filter, chosen the same way.
count_detail::Locator locator()
{
    static const count_detail::Locator locate = count_detail::supportedKernels().front().locate;
    return locate;
}

bool locateWith(count_detail::Locator locate, std::string_view text, std::string_view pattern, std::uint64_t from,
                OffsetSink& sink)
{
    return locate(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                  reinterpret_cast<const std::uint8_t*>(pattern.data()), pattern.size(), std::size_t(from), sink);
}

// Where the character that holds byte `at` begins: a well-formed sequence
// that starts up to three bytes earlier and reaches past `at`, or `at`.
std::size_t characterStart(std::string_view text, std::size_t at)
{
    const unsigned char* t = bytesOf(text);
    for (std::size_t back = 1; back <= 3 && back <= at; ++back) {
        char32_t cp = 0;
        if (decodeUtf8Sequence(t + at - back, t + text.size(), cp) > int(back))
            return at - back;
    }
    return at;
}

// Where the character that ends at `at` begins: a well-formed sequence of
// two to four bytes that ends there, or the one byte before it.
std::size_t previousCharacter(std::string_view text, std::size_t at)
{
    const unsigned char* t = bytesOf(text);
    for (std::size_t length = 4; length >= 2; --length) {
        char32_t cp = 0;
        if (length <= at && decodeUtf8Sequence(t + at - length, t + at, cp) == int(length))
            return at - length;
    }
    return at - 1;
}

// Hands the batches on: every one but the last exactly kOccurrenceBatch long.
struct Batches {
    const std::function<bool(std::span<const std::uint64_t>)>& batch;
    std::int64_t handed = 0;

    // Hands on the first `size` offsets of the sink; false if told to stop.
    bool hand(OffsetSink& sink, std::size_t size)
    {
        handed += std::int64_t(size);
        const bool more = batch(std::span<const std::uint64_t>(sink.offsets, size));
        std::copy(sink.offsets + size, sink.offsets + sink.size, sink.offsets);
        sink.size -= size;
        return more;
    }

    static bool flush(OffsetSink& sink)
    {
        Batches& self = *static_cast<Batches*>(sink.context);
        while (sink.size >= sink.room) {
            if (!self.hand(sink, sink.room))
                return false;
        }
        return true;
    }
};

} // namespace

namespace count_detail {

std::int64_t locateWithKernel(Locator locate, std::string_view text, std::string_view pattern,
                              const std::function<bool(std::span<const std::uint64_t>)>& batch)
{
    if (pattern.empty() || pattern.size() > text.size())
        return 0;
    const auto offsets = std::make_unique_for_overwrite<std::uint64_t[]>(kOccurrenceBatch + OffsetSink::kSlack);
    Batches batches{batch};
    OffsetSink sink{offsets.get(), kOccurrenceBatch, 0, &Batches::flush, &batches};
    if (locateWith(locate, text, pattern, 0, sink) && Batches::flush(sink) && sink.size > 0)
        batches.hand(sink, sink.size);
    return batches.handed;
}

} // namespace count_detail

std::int64_t locateOccurrences(std::string_view text, std::string_view pattern,
                               const std::function<bool(std::span<const std::uint64_t>)>& batch)
{
    return count_detail::locateWithKernel(locator(), text, pattern, batch);
}

std::vector<std::uint64_t> occurrenceOffsets(std::string_view text, std::string_view pattern)
{
    return occurrenceOffsets(TextPieces(text), pattern);
}

std::optional<std::uint64_t> nextOccurrence(std::string_view text, std::string_view pattern, std::uint64_t from)
{
    if (pattern.empty() || from >= text.size() || pattern.size() > text.size() - from)
        return std::nullopt;
    // Room for one: the kernel stops at the end of the first round that finds
    // any, and the first of them is the one wanted.
    std::uint64_t offsets[1 + OffsetSink::kSlack];
    OffsetSink sink{offsets, 1, 0, [](OffsetSink&) { return false; }, nullptr};
    locateWith(locator(), text, pattern, from, sink);
    if (sink.size == 0)
        return std::nullopt;
    return offsets[0];
}

OccurrenceContext occurrenceContext(std::string_view text, std::uint64_t offset, std::uint64_t length,
                                    std::size_t characters)
{
    const std::size_t n = text.size();
    const std::size_t start = std::size_t(std::min<std::uint64_t>(offset, n));
    const std::size_t end = std::size_t(std::min<std::uint64_t>(offset + length, n));
    const unsigned char* t = bytesOf(text);

    std::size_t from = start < n ? characterStart(text, start) : n;
    const std::size_t beforeEnd = from;
    for (std::size_t k = 0; k < characters && from > 0; ++k)
        from = previousCharacter(text, from);

    // The character that the occurrence ends inside of, if any, is skipped.
    std::size_t to = end;
    if (to < n && to > 0) {
        const std::size_t holder = characterStart(text, to);
        if (holder < to) {
            char32_t cp = 0;
            to = holder + std::size_t(readCharacter(t + holder, t + n, cp));
        }
    }
    const std::size_t afterStart = to;
    for (std::size_t k = 0; k < characters && to < n; ++k) {
        char32_t cp = 0;
        to += std::size_t(readCharacter(t + to, t + n, cp));
    }
    return {text.substr(from, beforeEnd - from), text.substr(afterStart, to - afterStart)};
}

namespace {

// Offsets handed on in batches of exactly kOccurrenceBatch, the last one
// excepted, however they arrive.
class Rebatch {
public:
    explicit Rebatch(const std::function<bool(std::span<const std::uint64_t>)>& batch)
        : batch_(batch), kept_(std::make_unique_for_overwrite<std::uint64_t[]>(kOccurrenceBatch))
    {
    }

    // Adds `at` to each offset found and keeps them; false once told to stop.
    bool add(std::span<const std::uint64_t> found, std::uint64_t at)
    {
        while (!found.empty()) {
            const std::size_t take = std::min(found.size(), kOccurrenceBatch - size_);
            std::uint64_t* const to = kept_.get() + size_;
            for (std::size_t i = 0; i < take; ++i)
                to[i] = found[i] + at;
            size_ += take;
            found = found.subspan(take);
            if (size_ == kOccurrenceBatch && !handOn())
                return false;
        }
        return true;
    }

    bool handOn()
    {
        if (size_ == 0)
            return true;
        handed_ += std::int64_t(size_);
        const bool more = batch_(std::span<const std::uint64_t>(kept_.get(), size_));
        size_ = 0;
        return more;
    }

    std::int64_t handed() const { return handed_; }

private:
    const std::function<bool(std::span<const std::uint64_t>)>& batch_;
    std::unique_ptr<std::uint64_t[]> kept_;
    std::size_t size_ = 0;
    std::int64_t handed_ = 0;
};

} // namespace

std::int64_t locateOccurrences(const TextPieces& text, std::string_view pattern,
                               const std::function<bool(std::span<const std::uint64_t>)>& batch)
{
    const auto runs = text.pieces();
    if (runs.size() == 1)
        return locateOccurrences(runs[0].bytes, pattern, batch);
    Rebatch out(batch);
    std::vector<std::uint64_t> across;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        const std::uint64_t at = runs[k].at;
        bool more = true;
        locateOccurrences(runs[k].bytes, pattern,
                          [&](std::span<const std::uint64_t> found) { return more = out.add(found, at); });
        // Those that run on into the next runs begin after every one inside.
        across.clear();
        straddlingOccurrences(text, k, pattern, across);
        if (!more || !out.add(across, 0))
            return out.handed();
    }
    out.handOn();
    return out.handed();
}

std::vector<std::uint64_t> occurrenceOffsets(const TextPieces& text, std::string_view pattern)
{
    std::vector<std::uint64_t> offsets;
    offsets.reserve(std::size_t(countOccurrences(text, pattern)));
    locateOccurrences(text, pattern, [&](std::span<const std::uint64_t> found) {
        offsets.insert(offsets.end(), found.begin(), found.end());
        return true;
    });
    return offsets;
}

std::optional<std::uint64_t> nextOccurrence(const TextPieces& text, std::string_view pattern, std::uint64_t from)
{
    const auto runs = text.pieces();
    std::vector<std::uint64_t> across;
    for (std::size_t k = text.pieceAt(from); k < runs.size(); ++k) {
        const std::uint64_t at = runs[k].at;
        const std::uint64_t inside = from > at ? from - at : 0;
        if (const std::optional<std::uint64_t> found = nextOccurrence(runs[k].bytes, pattern, inside))
            return at + *found;
        across.clear();
        straddlingOccurrences(text, k, pattern, across);
        for (const std::uint64_t offset : across) {
            if (offset >= from)
                return offset;
        }
    }
    return std::nullopt;
}

OccurrenceContext occurrenceContext(const TextPieces& text, std::uint64_t offset, std::uint64_t length,
                                    std::size_t characters, std::string& scratch)
{
    // Far enough each way for the characters wanted (four bytes at most
    // each) and for the sequences around the occurrence's own ends, so that
    // the context is the one the whole text would give.
    const std::uint64_t reach = 4 * std::uint64_t(characters) + 8;
    offset = std::min(offset, text.size());
    length = std::min(length, text.size() - offset);
    const std::uint64_t from = offset - std::min(offset, reach);
    const std::uint64_t to = std::min(text.size(), offset + length + reach);
    return occurrenceContext(text.read(from, to - from, scratch), offset - from, length, characters);
}

} // namespace orelode
