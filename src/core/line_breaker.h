#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

namespace orelode {

// The advance width of every code point, measured once and kept in fixed
// point (1/64 pixel, rounded up) so that the sums the line breaker makes are
// exact and the same on every thread and every pass: the breaker only has to
// agree with itself.
//
// Advances are measured a page of 256 code points at a time, the first time
// any code point of the page is asked for. The page of U+0000..U+00FF (ASCII
// and Latin-1) is measured at construction.
//
// Threads: reading is safe from any number of threads at once. A page not
// yet measured is measured by the first reader that needs it, under a lock,
// so the source may be called from any reading thread, one call at a time.
class AdvanceTable {
public:
    static constexpr int kPageSize = 256;
    static constexpr int kUnitsPerPixel = 64;

    // Fills `advances` with the advances, in pixels, of the code points
    // first .. first + 255. Negative advances count as zero.
    using PageSource = std::function<void(char32_t first, std::span<double, kPageSize> advances)>;

    explicit AdvanceTable(PageSource source);
    ~AdvanceTable();
    AdvanceTable(const AdvanceTable&) = delete;
    AdvanceTable& operator=(const AdvanceTable&) = delete;

    // The advance of `codePoint` in 1/64 pixel; past U+10FFFF, U+FFFD's.
    std::int32_t units(char32_t codePoint) const
    {
        if (codePoint > 0x10FFFF)
            codePoint = 0xFFFD;
        const std::int32_t* page = pages_[codePoint / kPageSize].load(std::memory_order_acquire);
        if (!page)
            page = measurePage(codePoint / kPageSize);
        return page[codePoint % kPageSize];
    }
    double advance(char32_t codePoint) const { return double(units(codePoint)) / kUnitsPerPixel; }

    // Pixels to fixed point: rounded down for a width, up for an advance, so
    // that a line whose fixed-point advances fit also fits in pixels.
    static std::int64_t widthUnits(double pixels);
    static std::int32_t advanceUnits(double pixels);

private:
    static constexpr std::size_t kPages = (0x10FFFF / kPageSize) + 1;
    const std::int32_t* measurePage(std::size_t page) const;

    PageSource source_;
    mutable std::mutex measuring_;
    mutable std::array<std::atomic<const std::int32_t*>, kPages> pages_{};
    mutable std::vector<std::unique_ptr<std::int32_t[]>> measured_; // owns the pages; under measuring_
};

// What the rows of a text depend on: the advances of its font, the width
// the lines wrap at and the tab stops. A LineBreaker made from the same
// settings, on any thread, breaks every paragraph the same way.
struct WrapSettings {
    std::shared_ptr<const AdvanceTable> advances;
    double width = 0;
    double tabDistance = 0;
    bool operator==(const WrapSettings&) const = default;
};

// A line start inside a paragraph: its byte offset from the paragraph's
// first byte and its row there (0: the first line). The line breaker's state
// is fresh at every line start, so breaking may begin again at any of them.
struct RowAnchor {
    std::uint64_t byte = 0;
    std::uint64_t row = 0;
    bool operator==(const RowAnchor&) const = default;
};

// Line starts of one long paragraph, spaced so that breaking the lines
// between two of them never takes long: {0, 0} first, then the first line
// start at least `spacing` bytes after the one before. `paragraph` is the
// paragraph's index in the text counted.
struct ParagraphAnchors {
    std::uint64_t paragraph = 0;
    std::vector<RowAnchor> anchors;
};

// Word wrap for one width. A paragraph (its UTF-8 bytes without the "\n")
// breaks into visual lines like a text editor's word wrap:
//  - a line breaks after a run of blanks (spaces and tabs): the blanks hang
//    at the end of the line however wide they are, and never start a line
//    that a wrap made;
//  - a word wider than the line breaks before the first code point that does
//    not fit, with at least one code point on each line; a code point that
//    advances nothing (a combining mark) never starts a line this way;
//  - a tab advances to the next multiple of the tab distance;
//  - U+2028 (line separator) ends its line, and a new line starts after it,
//    also at the end of the paragraph;
//  - an empty paragraph is one line;
//  - a byte that is not part of well-formed UTF-8 is one character with the
//    advance of U+FFFD.
// Offsets are bytes from the paragraph's first byte and always fall on a
// code point (or a lone invalid byte).
//
// Immutable once made: the same breaker may serve any number of threads.
// The advance table must outlive it.
class LineBreaker {
public:
    LineBreaker(const AdvanceTable& advances, double width, double tabDistance);

    // Where each visual line after the first starts (empty: one line).
    std::vector<std::uint64_t> lineStarts(std::string_view paragraph) const;
    // The number of visual lines, at least 1; the same as lineStarts().size() + 1.
    std::uint64_t countLines(std::string_view paragraph) const;
    // The same, putting the paragraph's anchors (see ParagraphAnchors) in
    // `anchors`; none when it is shorter than `spacing`.
    std::uint64_t countLines(std::string_view paragraph, std::vector<RowAnchor>& anchors,
                             std::uint64_t spacing) const;
    // The same, for a run of a paragraph from one of its line starts, also
    // saying where the run's last two lines start (0 for one it lacks).
    struct RunLines {
        std::uint64_t lines = 1;
        std::uint64_t lastStart = 0;
        std::uint64_t startBefore = 0;
    };
    RunLines countRun(std::string_view run, std::vector<RowAnchor>& anchors, std::uint64_t spacing) const;
    // Counts the lines of every paragraph of `text` ("\n" between paragraphs,
    // so a text ending in "\n" ends with an empty paragraph) in one pass, and
    // appends one count per paragraph to `counts` (capped at 2^32 - 1). With
    // `anchors`, appends there the anchors of each paragraph that has any
    // besides its start, each with its index in `counts`.
    void countParagraphLines(std::string_view text, std::vector<std::uint32_t>& counts,
                             std::vector<ParagraphAnchors>* anchors = nullptr,
                             std::uint64_t spacing = kAnchorSpacing) const;
    // The spacing of anchors unless asked otherwise: breaking a megabyte
    // takes a few milliseconds.
    static constexpr std::uint64_t kAnchorSpacing = std::uint64_t(1) << 20;

    // countParagraphLines over a whole text on `threads` threads: the text
    // is cut after a "\n" into parts of about `part` bytes, which the threads
    // take in turn. `done` is called on any of them with the bytes counted so
    // far (one call at a time); counting stops, returning false with `counts`
    // incomplete, once `cancel` is set.
    struct ParallelOptions {
        int threads = 1;
        std::size_t part = std::size_t(4) << 20;
        const std::atomic<bool>* cancel = nullptr;
        std::function<void(std::uint64_t done)> done;
        std::vector<ParagraphAnchors>* anchors = nullptr;
        std::uint64_t anchorSpacing = kAnchorSpacing;
    };
    bool countParagraphLines(std::string_view text, std::vector<std::uint32_t>& counts,
                             const ParallelOptions& options) const;

    // The kinds of byte, kept with its advance in the byte table: the low two
    // bits are the kind, the rest is the advance.
    enum ByteKind : std::uint32_t { Word = 0, Space = 1, Tab = 2, Other = 3 };

private:
    static constexpr int kBlock = 64;
    static std::uint64_t blockMasks(const unsigned char* p, std::uint64_t& spaces);

    template <bool kParagraphs, class Sink>
    const unsigned char* wrap(const unsigned char* p, const unsigned char* end, Sink& sink) const;

    const AdvanceTable& advances_;
    std::int64_t width_;
    std::int64_t tab_;
    std::int32_t replacement_;                // U+FFFD, for each invalid byte
    std::array<std::uint32_t, 256> bytes_{}; // kind and advance of each byte below 0x80
    std::array<std::uint32_t, 256> simple_{}; // advance << 1 | is a space; 0 for any other byte
    bool blocks_ = false;                     // every printable ASCII byte is in simple_
};

} // namespace orelode
