#include "core/count_many.h"

#include "core/count.h"
#include "core/count_compare.h"
#include "core/count_kernels.h"
#include "core/text_pieces.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <thread>

namespace orelode {

namespace {

// Small enough to stay in a core's L2 cache while up to 28 patterns run
// over it, large enough that the per-block overhead does not show.
constexpr std::size_t kScanBlock = 256 * 1024;
// Patterns longer than this are counted over the whole range at once:
// repeating their overlap in every block would cost more than it saves.
constexpr std::size_t kLongPattern = kScanBlock / 4;

// Which bytes a thread checks for UTF-8: from its share's first ASCII byte
// up to the next share's (offsets in the whole text). No sequence crosses an
// ASCII byte, so each thread's part is whole in itself; a border between
// runs may fall inside a sequence, and the validator, fed the runs in
// order, reads it whole.
struct Utf8Check {
    Utf8Validator validator;
    std::uint64_t from = 0;
    std::uint64_t to = 0;

    // The bytes [a, b) of a run that begins at `runAt` in the whole text.
    void feed(std::string_view run, std::uint64_t runAt, std::size_t a, std::size_t b)
    {
        const std::uint64_t x = std::max<std::uint64_t>(runAt + a, from);
        const std::uint64_t y = std::min<std::uint64_t>(runAt + b, to);
        if (x < y)
            validator.feed(run.substr(std::size_t(x - runAt), std::size_t(y - x)));
    }

    // The bytes [a, to) of the whole text.
    void feedUpTo(const TextPieces& text, std::uint64_t a)
    {
        const auto runs = text.pieces();
        for (std::size_t k = text.pieceAt(a); k < runs.size() && runs[k].at < to; ++k)
            feed(runs[k].bytes, runs[k].at, std::size_t(std::max(a, runs[k].at) - runs[k].at), runs[k].bytes.size());
    }
};

// The first ASCII byte at or after `at` in the whole text; its size if none.
std::uint64_t nextAscii(const TextPieces& text, std::uint64_t at)
{
    const auto runs = text.pieces();
    for (std::size_t k = text.pieceAt(at); k < runs.size(); ++k) {
        const std::string_view run = runs[k].bytes;
        for (std::size_t i = std::size_t(std::max(at, runs[k].at) - runs[k].at); i < run.size(); ++i) {
            if (static_cast<unsigned char>(run[i]) < 0x80)
                return runs[k].at + i;
        }
    }
    return text.size();
}

// Occurrences of p that start in [a, b) of the text.
std::int64_t startingIn(std::string_view text, std::size_t a, std::size_t b, const std::string& p)
{
    // Those are the ones inside [a, b + m - 1).
    const std::size_t end = std::min(text.size(), b + p.size() - 1);
    return end > a ? countOccurrences(text.substr(a, end - a), p) : 0;
}

// The patterns of 4 bytes or more counted together: one scan of the text
// through a filter on their first bytes (count_detail::MultiFilter), instead
// of one pass a pattern, and each candidate compared with the patterns of the
// buckets it passed for. That is much faster while candidates are rare; where
// a pattern draws too many (its first bytes are common in this text, as a
// short word's are in prose, or in a text of few letters, or in a repetitive
// one), it leaves the filter and is counted on its own from there on.
class MultiCounter {
public:
    static constexpr std::size_t kShortest = 4;
    static constexpr std::size_t kMost = 64; // more would crowd the buckets

    explicit MultiCounter(const std::vector<std::string>& patterns)
        : patterns_(patterns), scan_(count_detail::fastMultiScan()), in_(patterns.size(), false)
    {
        if (!scan_)
            return;
        for (std::size_t k = 0; k < patterns.size() && members_.size() < kMost; ++k) {
            if (patterns[k].size() >= kShortest && patterns[k].size() <= kLongPattern) {
                members_.push_back({k});
                in_[k] = true;
            }
        }
        build();
    }

    bool has(std::size_t k) const { return in_[k]; }

    // Adds the occurrences of its patterns that start in [a, b) of `text`
    // and end in it. Ranges come in the order of the whole text, which may
    // come in several runs, one `text` after another.
    void count(std::string_view text, std::size_t a, std::size_t b, std::vector<std::int64_t>& counts)
    {
        const auto* t = reinterpret_cast<const std::uint8_t*>(text.data());
        const std::size_t n = text.size();
        std::array<count_detail::Candidate, 256> found;
        std::size_t pos = a;
        std::size_t mark = a; // scanned_ holds the bytes of the window up to here
        while (!members_.empty()) {
            // Only positions with room for the shortest pattern are scanned.
            const std::size_t to = n >= shortest_ ? std::min(b, n - shortest_ + 1) : 0;
            if (pos >= to)
                break;
            std::size_t next = pos;
            const std::size_t k = scan_(filter_, t, pos, to, found.data(), found.size(), next);
            for (std::size_t c = 0; c < k; ++c)
                verify(t, n, found[c], counts);
            pos = next;
            const std::size_t scanned = scanned_ + (pos - mark);
            if (scanned >= kWindow || work_ > kEmergencyWork * scanned + kAllowance) {
                review(scanned, [&](std::size_t pattern) {
                    counts[pattern] += startingIn(text, pos, b, patterns_[pattern]);
                });
                scanned_ = 0;
                mark = pos;
            }
        }
        scanned_ += pos - mark;
    }

private:
    struct Member {
        std::size_t pattern;
        std::uint64_t work = 0; // bytes compared since the window started
    };

    // The members' work is added up over a window of the text; then those
    // that cost more than a pass of their own would are let go.
    static constexpr std::size_t kWindow = 64 * 1024;
    // That is, more than one byte compared for every kMemberWorkPerByte
    // bytes of text: one candidate in 256 bytes, at 16 bytes a candidate,
    // costs about as much as a pass of its own filter over those bytes.
    static constexpr std::size_t kMemberWorkPerByte = 16;
    // Work beyond this a byte (and the allowance) reviews the members at once:
    // a repetitive text makes candidates everywhere.
    static constexpr std::size_t kEmergencyWork = 2;
    static constexpr std::size_t kAllowance = 4 * 1024;
    static constexpr std::size_t kNone = ~std::size_t(0);

    void verify(const std::uint8_t* t, std::size_t n, const count_detail::Candidate& c,
                std::vector<std::int64_t>& counts)
    {
        for (std::uint32_t bits = c.buckets; bits; bits &= bits - 1) {
            for (const std::size_t i : buckets_[std::size_t(__builtin_ctz(bits))]) {
                Member& member = members_[i];
                const std::string& p = patterns_[member.pattern];
                if (c.pos + p.size() > n)
                    continue;
                std::size_t work = 0;
                counts[member.pattern] +=
                    sameBytes(t + c.pos, reinterpret_cast<const std::uint8_t*>(p.data()), p.size(), work);
                member.work += work;
                work_ += work;
            }
        }
    }

    template <class LetGo>
    void review(std::size_t scanned, LetGo&& letGo)
    {
        std::vector<Member> kept;
        for (const Member& member : members_) {
            if (member.work * kMemberWorkPerByte > scanned + kAllowance) {
                in_[member.pattern] = false;
                letGo(member.pattern);
            } else {
                kept.push_back({member.pattern});
            }
        }
        if (kept.size() < 2) { // one pattern is counted faster on its own
            for (const Member& member : kept) {
                in_[member.pattern] = false;
                letGo(member.pattern);
            }
            kept.clear();
        }
        const bool changed = kept.size() != members_.size();
        members_ = std::move(kept);
        work_ = 0;
        if (changed)
            build();
    }

    // Puts the members in buckets: sorted by their first bytes, so that
    // patterns that begin alike share a bucket, in up to eight runs of about
    // equal length; then fills the filter's tables.
    void build()
    {
        for (auto& bucket : buckets_)
            bucket.clear();
        filter_ = {};
        if (members_.size() < 2) {
            for (const Member& member : members_)
                in_[member.pattern] = false;
            members_.clear();
            return;
        }
        auto head = [&](const Member& m) {
            return std::string_view(patterns_[m.pattern]).substr(0, count_detail::MultiFilter::kBytes);
        };
        std::sort(members_.begin(), members_.end(),
                  [&](const Member& x, const Member& y) { return head(x) < head(y); });
        const std::size_t count = members_.size();
        const std::size_t used = std::min(count, buckets_.size());
        shortest_ = kNone;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t b = i * used / count;
            buckets_[b].push_back(i);
            const std::string& p = patterns_[members_[i].pattern];
            shortest_ = std::min(shortest_, p.size());
            for (std::size_t j = 0; j < count_detail::MultiFilter::kBytes; ++j) {
                const auto byte = static_cast<std::uint8_t>(p[j]);
                filter_.lo[j][byte & 0xf] |= std::uint8_t(1u << b);
                filter_.hi[j][byte >> 4] |= std::uint8_t(1u << b);
            }
        }
    }

    const std::vector<std::string>& patterns_;
    const count_detail::MultiScan scan_;
    std::vector<bool> in_; // by pattern: counted here
    std::vector<Member> members_;
    std::array<std::vector<std::size_t>, 8> buckets_; // indexes into members_
    count_detail::MultiFilter filter_{};
    std::size_t shortest_ = kNone;
    std::size_t scanned_ = 0; // bytes scanned since the window started, over every run
    std::uint64_t work_ = 0; // all members' work since the window started
};

// One thread's share of a count: the occurrences that start in a range of
// the whole text, read run by run and block by block. A run of kGather bytes
// or more, and as long as the longest pattern (or the text's only run), is
// read where it lies; shorter ones, one after another, are put together in a
// block of their own first, so that a text of many small runs costs no more
// a byte than one run, and the bytes read again around the borders are at
// most about twice the text for any pattern. The filter of
// the patterns counted together lives on from run to run, so what it learnt
// of the text is not learnt again at every border.
class ShareCounter {
public:
    ShareCounter(const TextPieces& text, const std::vector<std::string>& patterns, std::vector<std::int64_t>& counts,
                 Utf8Check* check, std::uint64_t* codePoints)
        : text_(text), patterns_(patterns), counts_(counts), check_(check), codePoints_(codePoints), multi_(patterns)
    {
        for (const std::string& p : patterns)
            gather_ = std::max(gather_, p.size());
    }

    // Adds the occurrences that start in [from, to) of the whole text; the
    // UTF-8 check and the count of code points, if wanted, are made block by
    // block while the block is in the cache.
    void count(std::uint64_t from, std::uint64_t to)
    {
        to_ = to;
        const auto runs = text_.pieces();
        for (std::size_t k = text_.pieceAt(from); k < runs.size() && runs[k].at < to; ++k) {
            const TextPieces::Piece& run = runs[k];
            const std::size_t a = std::size_t(std::max(from, run.at) - run.at);
            const std::size_t b = std::size_t(std::min<std::uint64_t>(to - run.at, run.bytes.size()));
            if (run.bytes.size() >= gather_ || runs.size() == 1) {
                flush();
                countPart(run.bytes, run.at, a, b);
                continue;
            }
            if (gathered_.empty()) {
                gathered_.reserve(kScanBlock + gather_);
                gatheredAt_ = run.at + a;
            }
            gathered_.append(run.bytes.substr(a, b - a));
            if (gathered_.size() >= kScanBlock)
                flush();
        }
        flush();
        if (check_)
            check_->feedUpTo(text_, to);
    }

private:
    static constexpr std::size_t kGather = 64 * 1024;

    void flush()
    {
        if (gathered_.empty())
            return;
        countPart(gathered_, gatheredAt_, 0, gathered_.size());
        gathered_.clear();
    }

    // The occurrences that start in [a, b) of `bytes`, the bytes of the
    // whole text from `at` on: those that end in them, then those that run
    // past their end.
    void countPart(std::string_view bytes, std::uint64_t at, std::size_t a, std::size_t b)
    {
        countIn(bytes, at, a, b);
        countOverEnd(at + a, at + bytes.size());
    }

    void countIn(std::string_view bytes, std::uint64_t at, std::size_t from, std::size_t to)
    {
        for (std::size_t k = 0; k < patterns_.size(); ++k) {
            if (patterns_[k].size() > kLongPattern)
                counts_[k] += startingIn(bytes, from, to, patterns_[k]);
        }
        for (std::size_t a = from; a < to; a += kScanBlock) {
            const std::size_t b = std::min(to, a + kScanBlock);
            // The patterns on their own first: one that the filter lets go
            // in this block is counted on from there by the filter's caller.
            for (std::size_t k = 0; k < patterns_.size(); ++k) {
                if (!patterns_[k].empty() && patterns_[k].size() <= kLongPattern && !multi_.has(k))
                    counts_[k] += startingIn(bytes, a, b, patterns_[k]);
            }
            multi_.count(bytes, a, b, counts_);
            if (check_)
                check_->feed(bytes, at, a, b);
            if (codePoints_)
                *codePoints_ += countCodePoints(bytes.substr(a, b - a));
        }
    }

    // Those that start at or after `start` (and before the share's end) and
    // run past `end`, both offsets in the whole text: they lie in the bytes
    // from a pattern's length short of `end` to as far past it, and every
    // occurrence there that starts early enough is one.
    void countOverEnd(std::uint64_t start, std::uint64_t end)
    {
        if (end >= text_.size())
            return;
        for (std::size_t p = 0; p < patterns_.size(); ++p) {
            const std::uint64_t m = patterns_[p].size();
            if (m < 2)
                continue;
            const std::uint64_t a = std::max(start, end - std::min(end, m - 1));
            const std::uint64_t b = std::min({text_.size(), end + (m - 1), to_ + (m - 1)});
            if (b < a + m)
                continue;
            counts_[p] += countOccurrences(text_.read(a, b - a, scratch_), patterns_[p]);
        }
    }

    const TextPieces& text_;
    const std::vector<std::string>& patterns_;
    std::vector<std::int64_t>& counts_;
    Utf8Check* check_;
    std::uint64_t* codePoints_;
    MultiCounter multi_;
    std::size_t gather_ = kGather; // runs shorter than this are put together
    std::uint64_t to_ = 0;
    std::string gathered_;          // short runs put together
    std::uint64_t gatheredAt_ = 0;  // where they begin in the whole text
    std::string scratch_;
};

// Adds the occurrences that start in [from, to) of the whole text to
// `counts`, splitting the range between `threads` threads: by its bytes,
// wherever the borders between runs lie.
void countStartingIn(const TextPieces& text, std::uint64_t from, std::uint64_t to,
                     const std::vector<std::string>& patterns, std::vector<std::int64_t>& counts, unsigned threads,
                     bool* utf8 = nullptr, std::uint64_t* codePoints = nullptr)
{
    const std::uint64_t length = to - from;
    if (threads == 0)
        threads = countsInParallel(std::size_t(length)) ? std::max(1u, std::thread::hardware_concurrency()) : 1;
    threads = static_cast<unsigned>(std::min<std::uint64_t>(threads, std::max<std::uint64_t>(1, length / kScanBlock)));

    std::vector<std::vector<std::int64_t>> partial(threads, std::vector<std::int64_t>(patterns.size(), 0));
    std::vector<std::thread> workers;
    const std::uint64_t share = length / threads;
    std::vector<Utf8Check> checks(utf8 ? threads : 0);
    for (std::size_t t = 0; t < checks.size(); ++t) {
        checks[t].from = t == 0 ? from : nextAscii(text, from + t * share);
        if (t > 0)
            checks[t - 1].to = checks[t].from;
    }
    if (utf8)
        checks.back().to = to;
    std::vector<std::uint64_t> characters(threads, 0);
    auto work = [&](unsigned t, std::uint64_t a, std::uint64_t b) {
        ShareCounter(text, patterns, partial[t], utf8 ? &checks[t] : nullptr, codePoints ? &characters[t] : nullptr)
            .count(a, b);
    };
    for (unsigned t = 0; t < threads; ++t) {
        const std::uint64_t a = from + t * share;
        const std::uint64_t b = t + 1 == threads ? to : a + share;
        if (t + 1 == threads)
            work(t, a, b); // this thread takes the last share
        else
            workers.emplace_back(work, t, a, b);
    }
    for (std::thread& w : workers)
        w.join();
    if (utf8)
        *utf8 = std::all_of(checks.begin(), checks.end(), [](const Utf8Check& c) { return c.validator.finish(); });
    if (codePoints)
        *codePoints = std::accumulate(characters.begin(), characters.end(), std::uint64_t(0));
    for (const auto& p : partial) {
        for (std::size_t k = 0; k < counts.size(); ++k)
            counts[k] += p[k];
    }
}

} // namespace

bool countsInParallel(std::size_t bytes)
{
    // Below this a second thread costs more than it saves.
    constexpr std::size_t kParallelFrom = 2 * 1024 * 1024;
    return bytes >= kParallelFrom;
}

std::vector<std::int64_t> countMany(const TextPieces& text, const std::vector<std::string>& patterns, unsigned threads,
                                    bool* utf8, std::uint64_t* codePoints)
{
    std::vector<std::int64_t> counts(patterns.size(), 0);
    countStartingIn(text, 0, text.size(), patterns, counts, threads, utf8, codePoints);
    return counts;
}

std::vector<std::int64_t> countMany(std::string_view text, const std::vector<std::string>& patterns, unsigned threads,
                                    bool* utf8, std::uint64_t* codePoints)
{
    return countMany(TextPieces(text), patterns, threads, utf8, codePoints);
}

StreamCounter::StreamCounter(std::vector<std::string> patterns)
    : patterns_(std::move(patterns)), counts_(patterns_.size(), 0)
{
    for (const std::string& p : patterns_)
        keep_ = std::max(keep_, p.empty() ? 0 : p.size() - 1);
}

void StreamCounter::feed(std::string_view piece)
{
    if (piece.empty())
        return;
    // The buffer starts with the last keep_ bytes seen before (or fewer at
    // the start). Occurrences lying wholly inside that tail were counted
    // with the piece before; every other one starts at or after
    // tail - m + 1 and is counted now.
    const std::size_t tail = buffer_.size();
    buffer_.append(piece);
    const std::string_view text(buffer_);
    // Those that start in the tail and run into the piece...
    for (std::size_t k = 0; k < patterns_.size(); ++k) {
        const std::size_t m = patterns_[k].size();
        if (m == 0 || tail == 0)
            continue;
        const std::size_t from = tail + 1 > m ? tail + 1 - m : 0;
        const std::size_t end = std::min(text.size(), tail + m - 1);
        if (end > from)
            counts_[k] += countOccurrences(text.substr(from, end - from), patterns_[k]);
    }
    // ...and those that start in the piece.
    countStartingIn(TextPieces(text), tail, text.size(), patterns_, counts_, 0);
    if (buffer_.size() > keep_)
        buffer_.erase(0, buffer_.size() - keep_);
}

TextStreamCounter::TextStreamCounter(const std::vector<std::string>& patterns, std::optional<TextEncoding> known)
    : known_(known), text_(patterns)
{
}

void TextStreamCounter::feed(std::string_view piece)
{
    if (begun_) {
        take(piece);
        return;
    }
    start_.append(piece);
    if (start_.size() >= 3)
        begin();
}

void TextStreamCounter::begin()
{
    begun_ = true;
    const ByteOrderMark mark = byteOrderMark(QByteArrayView(start_.data(), qsizetype(start_.size())));
    if (mark.encoding != TextEncoding::Utf8) {
        encoding_ = mark.encoding;
        utf16_.emplace(encoding_);
        sure_ = true;
    } else if (known_) {
        encoding_ = *known_;
        sure_ = true;
    }
    const std::string start = std::move(start_);
    start_ = {};
    take(std::string_view(start).substr(std::size_t(mark.size)));
}

void TextStreamCounter::feedLatin1(StreamCounter& counter, std::string_view bytes)
{
    converted_.clear();
    appendLatin1AsUtf8(bytes, converted_);
    counter.feed(converted_);
}

void TextStreamCounter::take(std::string_view bytes)
{
    if (utf16_) {
        text_.feed(utf8_.assign(utf16_->decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())))));
        return;
    }
    if (sure_) {
        if (encoding_ == TextEncoding::Latin1)
            feedLatin1(text_, bytes);
        else
            text_.feed(bytes);
        return;
    }
    const bool ascii = !validator_.sawNonAscii();
    const bool utf8 = validator_.feed(bytes);
    if (ascii && validator_.sawNonAscii())
        asLatin1_ = text_; // ASCII reads the same both ways: one count so far
    if (asLatin1_)
        feedLatin1(*asLatin1_, bytes);
    if (!utf8) {
        text_ = std::move(*asLatin1_);
        asLatin1_.reset();
        encoding_ = TextEncoding::Latin1;
        sure_ = true;
        return;
    }
    text_.feed(bytes);
}

std::vector<std::int64_t> TextStreamCounter::finish()
{
    if (!begun_)
        begin();
    if (utf16_)
        text_.feed(utf8_.assign(utf16_->finish()));
    else if (!sure_ && !validator_.finish())
        return asLatin1_->counts(); // a sequence cut off at the end: not UTF-8
    return text_.counts();
}

} // namespace orelode
