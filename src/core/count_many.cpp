#include "core/count_many.h"

#include "core/count.h"

#include <algorithm>
#include <thread>

namespace orelode {

namespace {

// Small enough to stay in a core's L2 cache while up to 28 patterns run
// over it, large enough that the per-block overhead does not show.
constexpr std::size_t kBlock = 256 * 1024;
// Patterns longer than this are counted over the whole range at once:
// repeating their overlap in every block would cost more than it saves.
constexpr std::size_t kLongPattern = kBlock / 4;

// Which bytes a thread checks for UTF-8: from its share's first ASCII byte
// up to the next share's. No sequence crosses an ASCII byte, so each
// thread's part is whole in itself.
struct Utf8Check {
    Utf8Validator validator;
    std::size_t from = 0;
    std::size_t to = 0;

    void feed(std::string_view text, std::size_t a, std::size_t b)
    {
        a = std::max(a, from);
        b = std::min(b, to);
        if (a < b)
            validator.feed(text.substr(a, b - a));
    }
};

std::size_t nextAscii(std::string_view text, std::size_t at)
{
    while (at < text.size() && static_cast<unsigned char>(text[at]) >= 0x80)
        ++at;
    return at;
}

// Occurrences that start in [from, to) of the text; the UTF-8 check, if
// any, is made block by block while the block is in the cache.
void countRange(std::string_view text, std::size_t from, std::size_t to, const std::vector<std::string>& patterns,
                std::vector<std::int64_t>& counts, Utf8Check* check)
{
    auto startingIn = [&](std::size_t a, std::size_t b, const std::string& p) {
        // Occurrences starting in [a, b) are those inside [a, b + m - 1).
        const std::size_t end = std::min(text.size(), b + p.size() - 1);
        return end > a ? countOccurrences(text.substr(a, end - a), p) : 0;
    };
    for (std::size_t k = 0; k < patterns.size(); ++k) {
        if (patterns[k].size() > kLongPattern)
            counts[k] += startingIn(from, to, patterns[k]);
    }
    for (std::size_t a = from; a < to; a += kBlock) {
        const std::size_t b = std::min(to, a + kBlock);
        for (std::size_t k = 0; k < patterns.size(); ++k) {
            if (!patterns[k].empty() && patterns[k].size() <= kLongPattern)
                counts[k] += startingIn(a, b, patterns[k]);
        }
        if (check)
            check->feed(text, a, b);
    }
    if (check)
        check->feed(text, to, text.size());
}

// Adds the occurrences that start in [from, to) to `counts`, splitting the
// range between `threads` threads.
void countStartingIn(std::string_view text, std::size_t from, std::size_t to, const std::vector<std::string>& patterns,
                     std::vector<std::int64_t>& counts, unsigned threads, bool* utf8 = nullptr)
{
    const std::size_t length = to - from;
    if (threads == 0)
        threads = countsInParallel(length) ? std::max(1u, std::thread::hardware_concurrency()) : 1;
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(1, length / kBlock)));

    std::vector<std::vector<std::int64_t>> partial(threads, std::vector<std::int64_t>(patterns.size(), 0));
    std::vector<std::thread> workers;
    const std::size_t share = length / threads;
    std::vector<Utf8Check> checks(utf8 ? threads : 0);
    for (std::size_t t = 0; t < checks.size(); ++t) {
        checks[t].from = t == 0 ? from : nextAscii(text, from + t * share);
        if (t > 0)
            checks[t - 1].to = checks[t].from;
    }
    if (utf8)
        checks.back().to = to;
    for (unsigned t = 0; t < threads; ++t) {
        const std::size_t a = from + t * share;
        const std::size_t b = t + 1 == threads ? to : a + share;
        Utf8Check* check = utf8 ? &checks[t] : nullptr;
        if (t + 1 == threads)
            countRange(text, a, b, patterns, partial[t], check); // this thread takes the last share
        else
            workers.emplace_back([&, t, a, b, check] { countRange(text, a, b, patterns, partial[t], check); });
    }
    for (std::thread& w : workers)
        w.join();
    if (utf8)
        *utf8 = std::all_of(checks.begin(), checks.end(), [](const Utf8Check& c) { return c.validator.finish(); });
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

std::vector<std::int64_t> countMany(std::string_view text, const std::vector<std::string>& patterns, unsigned threads,
                                    bool* utf8)
{
    std::vector<std::int64_t> counts(patterns.size(), 0);
    countStartingIn(text, 0, text.size(), patterns, counts, threads, utf8);
    return counts;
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
    countStartingIn(text, tail, text.size(), patterns_, counts_, 0);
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
