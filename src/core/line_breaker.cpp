#include "core/line_breaker.h"

#include "core/text_utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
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

// Counts, and notes a line start every `spacing` bytes or so.
struct AnchorSink {
    const unsigned char* base;
    std::vector<RowAnchor>& anchors;
    std::uint64_t spacing;
    std::uint64_t next = spacing;
    std::uint64_t lines = 1;
    std::uint64_t last = 0;
    std::uint64_t beforeLast = 0;
    void lineAt(const unsigned char* p)
    {
        const auto at = std::uint64_t(p - base);
        beforeLast = last;
        last = at;
        if (at >= next) [[unlikely]] {
            if (anchors.empty())
                anchors.push_back(RowAnchor{0, 0});
            anchors.push_back(RowAnchor{at, lines});
            next = at + spacing;
        }
        ++lines;
    }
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
        // The bytes the common-case loop takes: spaces, and what advances
        // as a word's letter. Zero leaves the byte to the full step.
        const std::uint32_t units = bytes_[b] >> 2;
        if ((bytes_[b] & 3) == Space)
            simple_[b] = units << 1 | 1;
        else if ((bytes_[b] & 3) == Word && units != 0)
            simple_[b] = units << 1;
    }
    for (unsigned b = 0x80; b < 0x100; ++b)
        bytes_[b] = Other;
    // The block step takes every byte but controls, DEL and non-ASCII as a
    // letter or a space, so it serves only a font where each of them
    // advances.
    blocks_ = true;
    for (unsigned b = 0x20; b < 0x7F; ++b)
        blocks_ = blocks_ && simple_[b] != 0;
}

// The bytes of p[0, 64) the block step leaves to the full step (a bit each,
// the lowest for p[0]), and in `spaces` the spaces.
inline std::uint64_t LineBreaker::blockMasks(const unsigned char* p, std::uint64_t& spaces)
{
    std::uint64_t stops = 0;
    spaces = 0;
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i del = _mm_set1_epi8(0x7F);
    for (int i = 0; i < kBlock; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        // Signed, so that bytes from 0x80 on are below 0x20 too.
        const __m128i stop = _mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, del));
        stops |= std::uint64_t(std::uint32_t(_mm_movemask_epi8(stop))) << i;
        spaces |= std::uint64_t(std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, space)))) << i;
    }
#else
    for (int i = 0; i < kBlock; ++i) {
        stops |= std::uint64_t(p[i] < 0x20 || p[i] >= 0x7F) << i;
        spaces |= std::uint64_t(p[i] == ' ') << i;
    }
#endif
    return stops;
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
        if (blocks_ && end - p >= kBlock) {
            // The common case, a run of ASCII letters and spaces, 64 bytes
            // at a time: the sums of their advances first, then a search of
            // the sums for each byte that does not fit, which is where a
            // line breaks. The same rules as the step below, a line at a
            // time instead of a byte at a time.
            std::uint64_t spaces;
            const std::uint64_t stops = blockMasks(p, spaces);
            const unsigned n = stops ? unsigned(std::countr_zero(stops)) : kBlock;
            if (n > 0) {
                const std::uint64_t taken = n == kBlock ? ~std::uint64_t(0) : (std::uint64_t(1) << n) - 1;
                spaces &= taken;
                const std::uint64_t letters = ~spaces & taken;
                const std::uint64_t wordStarts = letters & (spaces << 1 | (inBlanks ? 1 : 0));
                std::array<std::uint32_t, kBlock + 1> sums; // sums[k]: the advances of the block's first k bytes
                sums[0] = 0;
                std::uint32_t sum = 0;
                for (unsigned j = 0; j < n; ++j)
                    sums[j + 1] = sum += simple_[p[j]] >> 1;
                // The line's x at block byte k is sums[k] - base.
                std::int64_t base = -x;
                // The last word start after the line's start, up to and
                // with block byte `upTo`.
                auto lastWordStart = [&](unsigned upTo) {
                    std::uint64_t candidates = wordStarts & (upTo >= kBlock - 1 ? ~std::uint64_t(0) : (std::uint64_t(2) << upTo) - 1);
                    if (lineStart >= p) {
                        const std::size_t after = std::size_t(lineStart - p) + 1;
                        candidates &= after >= kBlock ? 0 : ~std::uint64_t(0) << after;
                    }
                    if (candidates) {
                        const unsigned w = unsigned(63 - std::countl_zero(candidates));
                        breakAt = p + w;
                        wordX = std::int64_t(sums[w]) - base;
                    }
                };
                for (unsigned from = 0;;) {
                    // The first byte from `from` on whose advance ends past
                    // the width; the first letter from there on is the
                    // first that does not fit.
                    const std::int64_t limit = width_ + base;
                    const auto over = std::upper_bound(sums.begin() + from + 1, sums.begin() + n + 1, limit,
                                                       [](std::int64_t v, std::uint32_t s) { return v < std::int64_t(s); });
                    const unsigned k = unsigned(over - sums.begin()) - 1;
                    if (k >= n)
                        break;
                    const std::uint64_t later = letters & (~std::uint64_t(0) << k);
                    if (!later)
                        break;
                    const unsigned i = unsigned(std::countr_zero(later));
                    const unsigned char* const at = p + i;
                    from = i + 1;
                    if (at == lineStart)
                        continue; // a lone letter wider than the line stays on it
                    lastWordStart(i);
                    if (breakAt) {
                        sink.lineAt(breakAt);
                        lineStart = breakAt;
                        breakAt = nullptr;
                        base += wordX;
                    }
                    if (std::int64_t(sums[i + 1]) - base > width_ && at != lineStart) {
                        sink.lineAt(at);
                        lineStart = at;
                        base = sums[i];
                    }
                }
                lastWordStart(n - 1);
                x = std::int64_t(sums[n]) - base;
                inBlanks = (spaces >> (n - 1)) & 1;
                p += n;
                continue;
            }
        } else {
            // The same, a byte at a time, near the end: no branch a
            // processor would mispredict but one per line (the byte that
            // does not fit) and one per other byte, which the step below
            // takes.
            for (; p != end; ++p) {
                const std::uint32_t e = simple_[*p];
                const std::int64_t a = e >> 1;
                const bool space = e & 1;
                if (e == 0 || (!space && x + a > width_))
                    break;
                const bool wordStart = inBlanks && !space;
                breakAt = wordStart ? p : breakAt;
                wordX = wordStart ? x : wordX;
                inBlanks = space;
                x += a;
            }
            if (p == end)
                break;
        }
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

std::uint64_t LineBreaker::countLines(std::string_view paragraph, std::vector<RowAnchor>& anchors,
                                      std::uint64_t spacing) const
{
    return countRun(paragraph, anchors, spacing).lines;
}

LineBreaker::RunLines LineBreaker::countRun(std::string_view run, std::vector<RowAnchor>& anchors,
                                            std::uint64_t spacing) const
{
    const auto* p = reinterpret_cast<const unsigned char*>(run.data());
    anchors.clear();
    AnchorSink sink{p, anchors, std::max<std::uint64_t>(spacing, 1)};
    wrap<false>(p, p + run.size(), sink);
    return RunLines{sink.lines, sink.last, sink.beforeLast};
}

void LineBreaker::countParagraphLines(std::string_view text, std::vector<std::uint32_t>& counts,
                                      std::vector<ParagraphAnchors>* anchors, std::uint64_t spacing) const
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    auto add = [&counts](std::uint64_t lines) {
        counts.push_back(std::uint32_t(std::min<std::uint64_t>(lines, std::numeric_limits<std::uint32_t>::max())));
    };
    std::vector<RowAnchor> found;
    for (;;) {
        if (anchors) {
            AnchorSink sink{p, found, std::max<std::uint64_t>(spacing, 1)};
            p = wrap<true>(p, end, sink);
            if (!found.empty()) {
                anchors->push_back(ParagraphAnchors{counts.size(), std::move(found)});
                found = {};
            }
            add(sink.lines);
        } else {
            CountSink sink;
            p = wrap<true>(p, end, sink);
            add(sink.lines);
        }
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
    std::vector<std::vector<ParagraphAnchors>> partAnchors(options.anchors ? ends.size() : 0);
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
            // Counted into a vector of this thread's own: vectors side by
            // side in `parts` share cache lines, and every count appended
            // there would move the line between the threads.
            std::vector<std::uint32_t> own;
            std::vector<ParagraphAnchors> ownAnchors;
            countParagraphLines(bytes, own, options.anchors ? &ownAnchors : nullptr, options.anchorSpacing);
            parts[k] = std::move(own);
            if (options.anchors)
                partAnchors[k] = std::move(ownAnchors);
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
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (options.anchors)
            for (ParagraphAnchors& found : partAnchors[k]) {
                found.paragraph += counts.size();
                options.anchors->push_back(std::move(found));
            }
        counts.insert(counts.end(), parts[k].begin(), parts[k].end());
    }
    return true;
}

} // namespace orelode
