#include "core/line_breaker.h"

#include "core/text_utf8.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace orelode {

namespace {

// No advance or width beyond this (about 262,000 pixels), so that sums of a
// line's advances never come near overflowing.
constexpr std::int64_t kMaxUnits = std::int64_t(1) << 24;


struct CountSink {
    std::uint64_t lines = 1;
    void lineAt(const unsigned char*) { ++lines; }
};

struct StartsSink {
    const unsigned char* base;
    std::vector<std::uint64_t>& starts;
    void lineAt(const unsigned char* p) { starts.push_back(std::uint64_t(p - base)); }
};

} // namespace

AdvanceTable::AdvanceTable(PageSource source) : source_(std::move(source))
{
    measurePage(0);
}

AdvanceTable::~AdvanceTable() = default;

std::int64_t AdvanceTable::widthUnits(double pixels)
{
    if (!(pixels > 0))
        return 0;
    return std::min<std::int64_t>(std::int64_t(std::floor(pixels * kUnitsPerPixel)), kMaxUnits);
}

std::int32_t AdvanceTable::advanceUnits(double pixels)
{
    if (!(pixels > 0))
        return 0;
    return std::int32_t(std::min<double>(std::ceil(pixels * kUnitsPerPixel), double(kMaxUnits)));
}

const std::int32_t* AdvanceTable::measurePage(std::size_t page) const
{
    const std::lock_guard lock(measuring_);
    if (const std::int32_t* done = pages_[page].load(std::memory_order_acquire))
        return done; // another thread measured it while this one waited
    std::array<double, kPageSize> pixels{};
    if (source_)
        source_(char32_t(page * kPageSize), pixels);
    auto units = std::make_unique<std::int32_t[]>(kPageSize);
    for (int i = 0; i < kPageSize; ++i)
        units[i] = advanceUnits(pixels[std::size_t(i)]);
    const std::int32_t* published = units.get();
    measured_.push_back(std::move(units));
    pages_[page].store(published, std::memory_order_release);
    return published;
}

LineBreaker::LineBreaker(const AdvanceTable& advances, double width, double tabDistance)
    : advances_(advances),
      width_(AdvanceTable::widthUnits(width)),
      // A tab always moves on, however small the distance asked for.
      tab_(std::max<std::int64_t>(1, AdvanceTable::widthUnits(tabDistance))),
      replacement_(advances.units(0xFFFD))
{
    for (unsigned b = 0; b < 0x80; ++b) {
        const std::uint32_t advance = std::uint32_t(advances.units(b)) << 2;
        if (b == ' ')
            bytes_[b] = advance | Space;
        else if (b == '\t')
            bytes_[b] = Tab;
        else if (b == '\n')
            bytes_[b] = Other; // ends a paragraph when counting a whole text
        else
            bytes_[b] = advance | Word;
    }
    for (unsigned b = 0x80; b < 0x100; ++b)
        bytes_[b] = Other;
}

// The one loop behind every answer, so that counting and breaking agree.
// Runs to `end`, or with kParagraphs to the next "\n", and returns where it
// stopped. `x` is the width taken on the current line, hanging blanks
// included; `wordX` is where the word after the last blank run began.
template <bool kParagraphs, class Sink>
const unsigned char* LineBreaker::wrap(const unsigned char* p, const unsigned char* end, Sink& sink) const
{
    const unsigned char* lineStart = p;
    const unsigned char* breakAt = nullptr; // after the line's last blank run
    std::int64_t x = 0;
    std::int64_t wordX = 0;
    bool inBlanks = false;
    while (p != end) {
        const std::uint32_t entry = bytes_[*p];
        std::int64_t advance;
        int length = 1;
        switch (entry & 3) {
        case Word:
            advance = entry >> 2;
            break;
        case Space:
            x += entry >> 2;
            inBlanks = true;
            ++p;
            continue;
        case Tab:
            x = (x / tab_ + 1) * tab_;
            inBlanks = true;
            ++p;
            continue;
        default: {
            if (kParagraphs && *p == '\n')
                return p;
            char32_t cp = *p;
            if (cp >= 0x80) {
                length = decodeUtf8Sequence(p, end, cp);
                if (length == 0) {
                    length = 1;
                    cp = 0xFFFD;
                }
            }
            if (cp == 0x2028) {
                p += length;
                sink.lineAt(p);
                lineStart = p;
                breakAt = nullptr;
                x = 0;
                inBlanks = false;
                continue;
            }
            advance = advances_.units(cp);
            break;
        }
        }
        if (inBlanks) {
            inBlanks = false;
            breakAt = p;
            wordX = x;
        }
        if (x + advance > width_ && advance != 0 && p != lineStart) {
            if (breakAt) {
                // The word moves to a line of its own...
                sink.lineAt(breakAt);
                lineStart = breakAt;
                breakAt = nullptr;
                x -= wordX;
            }
            if (x + advance > width_ && p != lineStart) {
                // ...and breaks where it is still wider than the line.
                sink.lineAt(p);
                lineStart = p;
                x = 0;
            }
        }
        x += advance;
        p += length;
        // The common case, ASCII letters that fit, without the checks above.
        while (p != end) {
            const std::uint32_t next = bytes_[*p];
            const std::int64_t a = next >> 2;
            if ((next & 3) != Word || x + a > width_)
                break;
            x += a;
            ++p;
        }
    }
    return p;
}

std::vector<std::uint64_t> LineBreaker::lineStarts(std::string_view paragraph) const
{
    std::vector<std::uint64_t> starts;
    const auto* p = reinterpret_cast<const unsigned char*>(paragraph.data());
    StartsSink sink{p, starts};
    wrap<false>(p, p + paragraph.size(), sink);
    return starts;
}

std::uint64_t LineBreaker::countLines(std::string_view paragraph) const
{
    const auto* p = reinterpret_cast<const unsigned char*>(paragraph.data());
    CountSink sink;
    wrap<false>(p, p + paragraph.size(), sink);
    return sink.lines;
}

void LineBreaker::countParagraphLines(std::string_view text, std::vector<std::uint32_t>& counts) const
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    for (;;) {
        CountSink sink;
        p = wrap<true>(p, end, sink);
        counts.push_back(std::uint32_t(std::min<std::uint64_t>(sink.lines, std::numeric_limits<std::uint32_t>::max())));
        if (p == end)
            return;
        ++p; // past the "\n"
    }
}

bool LineBreaker::countParagraphLines(std::string_view text, std::vector<std::uint32_t>& counts,
                                      const ParallelOptions& options) const
{
    // The parts, each ending just after a "\n" (the last at the text's end),
    // so that every part holds whole paragraphs.
    std::vector<std::size_t> ends;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = std::min(text.size(), at + std::max<std::size_t>(options.part, 1));
        if (end < text.size()) {
            const std::size_t newline = text.find('\n', end - 1);
            end = newline == std::string_view::npos ? text.size() : newline + 1;
        }
        ends.push_back(end);
        at = end;
    }
    if (ends.empty())
        ends.push_back(0);
    std::vector<std::vector<std::uint32_t>> parts(ends.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopped{false};
    std::mutex reporting;
    std::uint64_t counted = 0;
    auto work = [&] {
        for (std::size_t k; (k = next.fetch_add(1)) < ends.size();) {
            if (options.cancel && options.cancel->load(std::memory_order_relaxed)) {
                stopped = true;
                return;
            }
            const std::size_t from = k == 0 ? 0 : ends[k - 1];
            // A part after a "\n" holds the paragraphs that follow it; the
            // empty paragraph after a final "\n" belongs to the last part.
            std::string_view bytes = text.substr(from, ends[k] - from);
            if (k + 1 < ends.size())
                bytes.remove_suffix(1);
            countParagraphLines(bytes, parts[k]);
            if (options.done) {
                const std::lock_guard lock(reporting);
                counted += ends[k] - from;
                options.done(counted);
            }
        }
    };
    const int threads = std::clamp<int>(options.threads, 1, int(ends.size()));
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread& t : helpers)
        t.join();
    if (stopped)
        return false;
    std::size_t total = counts.size();
    for (const auto& part : parts)
        total += part.size();
    counts.reserve(total);
    for (const auto& part : parts)
        counts.insert(counts.end(), part.begin(), part.end());
    return true;
}

} // namespace orelode
