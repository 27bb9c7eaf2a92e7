#include "core/concordance.h"

#include "core/count.h"
#include "core/occurrences.h"
#include "core/text_utf8.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>
#include <thread>
#include <utility>

namespace orelode {

// Where a text's runs lie: for each block of its bytes, the run that holds
// the block's first byte (see indexRuns).
struct RunIndex {
    std::vector<std::uint32_t> first;
    int bits = 16;
};

CharacterIndex::CharacterIndex(TextPieces text)
    : text_(std::move(text))
{
    before_.reserve(std::size_t(text_.size() / kBlock) + 1);
    std::uint64_t seen = 0;
    for (std::uint64_t at = 0; at < text_.size(); at += kBlock) {
        before_.push_back(seen);
        seen += countCodePoints(text_, at, std::min<std::uint64_t>(at + kBlock, text_.size()));
    }
}

std::uint64_t CharacterIndex::charactersBefore(std::uint64_t offset) const
{
    if (before_.empty())
        return 0;
    offset = std::min<std::uint64_t>(offset, text_.size());
    const std::size_t block = std::min(std::size_t(offset / kBlock), before_.size() - 1);
    const std::uint64_t start = std::uint64_t(block) * kBlock;
    return before_[block] + countCodePoints(text_, start, offset);
}

namespace {

bool continues(unsigned b)
{
    return (b & 0xC0) == 0x80;
}

// The threads a sort or a filter of many rows is shared between.
unsigned workerCount()
{
    return std::max(1u, std::thread::hardware_concurrency());
}

// Finding the run that holds a byte: the run that holds the first byte of
// each block, and among the runs that begin in the block the last one that
// begins at or before the byte. Blocks of 64 KiB, or smaller where the runs
// are, down to 1 KiB, so that few runs begin in one.
RunIndex indexRuns(const TextPieces& text)
{
    const auto runs = text.pieces();
    RunIndex index;
    const std::uint64_t average = text.size() / std::max<std::size_t>(runs.size(), 1);
    index.bits = std::clamp(int(std::bit_width(average)) - 1, 10, 16);
    index.first.resize(std::size_t(text.size() >> index.bits) + 1);
    std::size_t k = 0;
    for (std::size_t b = 0; b < index.first.size(); ++b) {
        const std::uint64_t at = std::uint64_t(b) << index.bits;
        while (k + 1 < runs.size() && runs[k + 1].at <= at)
            ++k;
        index.first[b] = std::uint32_t(k);
    }
    return index;
}

// The run that holds byte `at` (inside the text).
std::size_t runHolding(const TextPieces& text, const RunIndex& index, std::uint64_t at)
{
    const auto runs = text.pieces();
    const std::size_t block = std::size_t(at >> index.bits);
    const std::size_t first = index.first[block];
    if (first + 1 == runs.size() || runs[first + 1].at > at)
        return first;
    const std::size_t last = block + 1 < index.first.size() ? std::size_t(index.first[block + 1]) + 1 : runs.size();
    const auto after = std::upper_bound(runs.begin() + std::ptrdiff_t(first), runs.begin() + std::ptrdiff_t(last), at,
                                        [](std::uint64_t offset, const TextPieces::Piece& run) { return offset < run.at; });
    return std::size_t(after - runs.begin()) - 1;
}

// The bytes [at, at + length) of a text of several runs: a view of the run
// that holds them, else put together in `scratch`.
std::string_view readRuns(const TextPieces& text, const RunIndex& blockRuns, std::uint64_t at,
                          std::uint64_t length, std::string& scratch)
{
    at = std::min(at, text.size());
    length = std::min(length, text.size() - at);
    if (length == 0)
        return {};
    const TextPieces::Piece& run = text.pieces()[runHolding(text, blockRuns, at)];
    const std::uint64_t inside = at - run.at;
    if (inside + length <= run.bytes.size())
        return run.bytes.substr(std::size_t(inside), std::size_t(length));
    return text.read(at, length, scratch);
}

// Bytes of the text held in memory, read by their offsets in the whole text:
// the text itself when it is one run, else the few bytes a reading needs,
// viewed where they lie or gathered where they run over a border.
struct Stretch {
    const char* bytes = nullptr; // the byte at offset `from`
    std::uint64_t from = 0;

    unsigned operator[](std::uint64_t at) const { return (unsigned char)bytes[at - from]; }
};

// Where the character before byte `at` begins (at most 3 continuation bytes
// belong to one character; a stray one counts alone).
std::uint64_t characterBefore(const Stretch& text, std::uint64_t at)
{
    std::uint64_t p = at - 1;
    for (int k = 0; k < 3 && p > 0 && continues(text[p]); ++k)
        --p;
    return continues(text[p]) ? at - 1 : p;
}

// A context read for sorting as a stream of bytes that compare as its
// characters do, eight at a time. After the string it is the text's own
// bytes, since UTF-8 sorts as its code points do; before the string it is
// its characters from the string leftwards, each in its own UTF-8 bytes.
// Past the context's last character the stream reads 0, before any
// character.
struct Reading {
    std::uint16_t behind = 0; // the bytes of the text read so far
    std::uint8_t characters = 0; // the characters begun
    std::uint8_t partial = 0;    // leftwards: the bytes of the character being read given out
};

struct Item {
    std::uint64_t key;
    std::uint64_t offset; // kept here, so that reading the text is the only far read
    std::uint32_t index;
    Reading reading;
};

class ContextReader {
public:
    ContextReader(const TextPieces& text, const RunIndex* blockRuns, std::string_view whole,
                  bool oneRun, std::size_t patternSize, bool leftwards, int context)
        : text_(text)
        , blockRuns_(blockRuns)
        , whole_(whole)
        , oneRun_(oneRun)
        , patternSize_(patternSize)
        , leftwards_(leftwards)
        , context_(context)
    {
    }

    // The next eight bytes of the context of the occurrence at `offset`;
    // `scratch` holds them where they run over a border between runs.
    std::uint64_t next(std::uint64_t offset, Reading& r, std::string& scratch) const
    {
        const Stretch s = stretch(offset, r, scratch);
        std::uint64_t key = 0;
        for (int k = 0; k < 8; ++k)
            key = (key << 8) | (leftwards_ ? leftByte(s, offset, r) : rightByte(s, offset, r));
        return key;
    }

    // Where the next bytes of the occurrence at `offset` lie in memory, to
    // be asked for early.
    const char* address(std::uint64_t offset, const Reading& r) const
    {
        const std::uint64_t size = text_.size();
        const std::uint64_t at = leftwards_ ? offset - std::min<std::uint64_t>(offset, r.behind + 8)
                                            : std::min<std::uint64_t>(offset + patternSize_ + r.behind, size - 1);
        if (oneRun_)
            return whole_.data() + at;
        const TextPieces::Piece& piece = text_.pieces()[runHolding(text_, *blockRuns_, at)];
        return piece.bytes.data() + (at - piece.at);
    }

private:
    // The bytes the next eight of the stream come from: rightwards at most
    // eight on; leftwards the rest of the character being read and at most
    // eight more bytes, with the three before each character that tell
    // where it begins.
    Stretch stretch(std::uint64_t offset, const Reading& r, std::string& scratch) const
    {
        if (oneRun_)
            return {whole_.data(), 0};
        std::uint64_t from = 0;
        std::uint64_t to = 0;
        if (leftwards_) {
            to = offset - r.behind;
            from = to - std::min<std::uint64_t>(to, 16);
        } else {
            from = std::min(offset + patternSize_ + r.behind, text_.size());
            to = std::min(from + 8, text_.size());
        }
        return {readRuns(text_, *blockRuns_, from, to - from, scratch).data(), from};
    }

    unsigned rightByte(const Stretch& s, std::uint64_t offset, Reading& r) const
    {
        const std::uint64_t at = offset + patternSize_ + r.behind;
        if (at >= text_.size())
            return 0;
        const unsigned b = s[at];
        if (!continues(b)) {
            if (r.characters == context_)
                return 0;
            ++r.characters;
        }
        ++r.behind;
        return b;
    }

    unsigned leftByte(const Stretch& s, std::uint64_t offset, Reading& r) const
    {
        const std::uint64_t end = offset - r.behind; // of the character being read
        if (r.partial == 0 && (end == 0 || r.characters == context_))
            return 0;
        const std::uint64_t start = characterBefore(s, end);
        if (r.partial == 0)
            ++r.characters;
        const unsigned b = s[start + r.partial];
        if (++r.partial == end - start) {
            r.behind = std::uint16_t(r.behind + r.partial);
            r.partial = 0;
        }
        return b;
    }

    const TextPieces& text_;
    const RunIndex* blockRuns_; // none for a text of one run
    std::string_view whole_;
    bool oneRun_;
    std::size_t patternSize_;
    bool leftwards_;
    int context_;
};

// Sorts by key, equal keys in the order they come (stable): least
// significant digit first, 16 bits a pass, a pass skipped where every item
// has the same digit. `scratch` holds as many items.
void radixSort(Item* items, Item* scratch, std::size_t n)
{
    std::vector<std::size_t> counts(std::size_t(1) << 16);
    Item* from = items;
    Item* to = scratch;
    for (int shift = 0; shift < 64; shift += 16) {
        std::fill(counts.begin(), counts.end(), 0);
        for (std::size_t i = 0; i < n; ++i)
            ++counts[(from[i].key >> shift) & 0xFFFF];
        if (std::any_of(counts.begin(), counts.end(), [&](std::size_t c) { return c == n; }))
            continue;
        std::size_t sum = 0;
        for (std::size_t& c : counts)
            sum += std::exchange(c, sum);
        for (std::size_t i = 0; i < n; ++i)
            to[counts[(from[i].key >> shift) & 0xFFFF]++] = from[i];
        std::swap(from, to);
    }
    if (from != items)
        std::copy(from, from + n, items);
}

} // namespace

void Concordance::Offsets::reserve(std::size_t n, bool wide)
{
    wide_ = wide;
    if (wide_)
        wide64_.reserve(n);
    else
        narrow_.reserve(n);
}

void Concordance::Offsets::append(std::span<const std::uint64_t> offsets)
{
    if (wide_)
        wide64_.insert(wide64_.end(), offsets.begin(), offsets.end());
    else
        narrow_.insert(narrow_.end(), offsets.begin(), offsets.end());
}

Concordance::Concordance(TextPieces text, std::string pattern, int context)
    : text_(std::move(text))
    , oneRun_(text_.contiguous())
    , pattern_(std::move(pattern))
    , context_(std::clamp(context, 0, kMostContext))
{
    if (!oneRun_)
        blockRuns_ = std::make_unique<const RunIndex>(indexRuns(text_));
    else if (!text_.empty())
        whole_ = text_.pieces()[0].bytes;
    const std::int64_t count = countOccurrences(text_, pattern_);
    const std::uint64_t kept = std::min<std::uint64_t>(std::uint64_t(std::max<std::int64_t>(count, 0)), kMostRows);
    cut_ = std::uint64_t(count) > kMostRows;
    offsets_.reserve(std::size_t(kept), text_.size() > 0xFFFFFFFFu);
    locateOccurrences(text_, pattern_, [&](std::span<const std::uint64_t> found) {
        const std::size_t room = std::size_t(kept) - offsets_.size();
        offsets_.append(found.first(std::min(room, found.size())));
        return offsets_.size() < kept;
    });
}

Concordance::~Concordance() = default;

std::size_t Concordance::size() const
{
    return filtered_ ? passed_.size() : offsets_.size();
}

std::uint32_t Concordance::indexOf(std::size_t row) const
{
    const std::size_t sorted = filtered_ ? passed_[row] : row;
    return order_.empty() ? std::uint32_t(sorted) : order_[sorted];
}

std::uint64_t Concordance::character(std::size_t row) const
{
    if (!characters_)
        characters_ = std::make_unique<CharacterIndex>(text_);
    return characters_->charactersBefore(offset(row)) + 1;
}

namespace {

// Whether the bytes are all ASCII, a word at a time.
bool ascii(std::string_view bytes)
{
    const char* p = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080u)
            return false;
    }
    for (; i < n; ++i)
        if ((unsigned char)p[i] & 0x80)
            return false;
    return true;
}

} // namespace

std::string_view Concordance::read(std::uint64_t at, std::uint64_t length, std::string& scratch) const
{
    if (oneRun_)
        return whole_.substr(std::size_t(at), std::size_t(length));
    return readRuns(text_, *blockRuns_, at, length, scratch);
}

Concordance::Surroundings Concordance::surroundings(std::uint64_t offset, std::string& scratch) const
{
    if (oneRun_)
        return {whole_, 0};
    const std::uint64_t reach = 4 * std::uint64_t(context_) + 8;
    const std::uint64_t from = offset - std::min(offset, reach);
    const std::uint64_t to = std::min(text_.size(), offset + pattern_.size() + reach);
    return {read(from, to - from, scratch), from};
}

std::uint64_t Concordance::leftStart(std::uint32_t index, std::string& scratch) const
{
    const std::uint64_t at = offsets_[index];
    const auto context = std::uint64_t(context_);
    // Mostly the context is ASCII, a byte a character.
    if (at >= context && ascii(read(at - context, context, scratch)))
        return at - context;
    const Surroundings s = surroundings(at, scratch);
    const std::string_view before = occurrenceContext(s.bytes, at - s.from, pattern_.size(), std::size_t(context_)).before;
    return s.from + std::uint64_t(before.data() - s.bytes.data());
}

std::uint64_t Concordance::rightEnd(std::uint32_t index, std::string& scratch) const
{
    const std::uint64_t at = offsets_[index] + pattern_.size();
    const auto context = std::uint64_t(context_);
    // An ASCII context ends before any character of several bytes.
    if (text_.size() - at > context && ascii(read(at, context + 1, scratch)))
        return at + context;
    const Surroundings s = surroundings(offsets_[index], scratch);
    const std::string_view after =
        occurrenceContext(s.bytes, offsets_[index] - s.from, pattern_.size(), std::size_t(context_)).after;
    return s.from + std::uint64_t(after.data() - s.bytes.data()) + after.size();
}

std::string_view Concordance::left(std::size_t row, std::string& scratch) const
{
    const std::uint32_t index = indexOf(row);
    const std::uint64_t start = leftStart(index, scratch);
    return read(start, offsets_[index] - start, scratch);
}

std::string_view Concordance::right(std::size_t row, std::string& scratch) const
{
    const std::uint32_t index = indexOf(row);
    const std::uint64_t start = offsets_[index] + pattern_.size();
    return read(start, rightEnd(index, scratch) - start, scratch);
}

void Concordance::sort(Order order)
{
    sortedBy_ = order;
    if (order == Order::Position) {
        std::vector<std::uint32_t>().swap(order_);
        applyFilter();
        return;
    }
    // Eight bytes of context at a time: the rows alike so far are sorted by
    // their next eight bytes, until none are alike or their contexts end.
    const ContextReader reader(text_, blockRuns_.get(), whole_, oneRun_, pattern_.size(), order == Order::Left, context_);
    std::vector<Item> items(offsets_.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i] = Item{0, offsets_[i], std::uint32_t(i), {}};
    struct Run {
        std::size_t first;
        std::size_t last;
        int depth; // the keys read
    };
    // Reads the next key of a run's rows, sorts them by it, and hands on the
    // runs of rows still alike.
    const auto sortRun = [&](const Run& r, std::vector<Run>& alike, std::vector<Item>& scratch, std::string& bytes) {
        const std::size_t n = r.last - r.first;
        if (n < 2)
            return;
        Item* const run = items.data() + r.first;
        // Sorted rows read the text all over: the bytes a few rows on are
        // asked for while this row's are read.
        constexpr std::size_t kAhead = 8;
        for (std::size_t i = 0; i < n; ++i) {
            if (i + kAhead < n)
                __builtin_prefetch(reader.address(run[i + kAhead].offset, run[i + kAhead].reading));
            run[i].key = reader.next(run[i].offset, run[i].reading, bytes);
        }
        if (n > 4096) {
            if (scratch.size() < n)
                scratch.resize(n);
            radixSort(run, scratch.data(), n);
        } else {
            std::sort(run, run + n, [](const Item& a, const Item& b) {
                return a.key != b.key ? a.key < b.key : a.index < b.index;
            });
        }
        // Rows with the same key go on to the next bytes, unless their
        // contexts ended within this key.
        for (std::size_t i = 0; i < n;) {
            std::size_t j = i + 1;
            while (j < n && run[j].key == run[i].key)
                ++j;
            if (j - i > 1 && (run[i].key & 0xFF) != 0 && r.depth + 1 < kSortKeys)
                alike.push_back({r.first + i, r.first + j, r.depth + 1});
            i = j;
        }
    };
    const auto sortRuns = [&](std::vector<Run> runs) {
        std::vector<Item> scratch;
        std::string bytes;
        while (!runs.empty()) {
            const Run r = runs.back();
            runs.pop_back();
            sortRun(r, runs, scratch, bytes);
        }
    };
    // The first key over all rows; the runs it leaves apart are shared
    // between the cores, each its part of the rows.
    std::vector<Run> alike;
    {
        std::vector<Item> scratch;
        std::string bytes;
        sortRun({0, items.size(), 0}, alike, scratch, bytes);
    }
    const unsigned threads = items.size() >= (std::size_t(1) << 16) ? workerCount() : 1;
    std::vector<std::vector<Run>> shares(threads);
    std::size_t rows = 0;
    for (const Run& r : alike)
        rows += r.last - r.first;
    std::size_t given = 0;
    for (const Run& r : alike) {
        shares[std::min<std::size_t>(threads - 1, given * threads / std::max<std::size_t>(rows, 1))].push_back(r);
        given += r.last - r.first;
    }
    std::vector<std::thread> workers;
    for (unsigned t = 1; t < threads; ++t)
        workers.emplace_back(sortRuns, std::move(shares[t]));
    sortRuns(std::move(shares[0]));
    for (std::thread& w : workers)
        w.join();
    std::vector<std::uint32_t> sorted(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        sorted[i] = items[i].index;
    std::vector<Item>().swap(items);
    order_ = std::move(sorted);
    applyFilter();
}

void Concordance::filter(std::string_view needle)
{
    filter_ = std::string(needle);
    applyFilter();
}

void Concordance::applyFilter()
{
    filtered_ = !filter_.empty();
    std::vector<std::uint32_t>().swap(passed_);
    if (!filtered_)
        return;
    // In the text's order, each row's context a little further on: the
    // needle's occurrences are walked once beside them.
    const std::vector<std::uint64_t> needles = occurrenceOffsets(text_, filter_);
    const std::size_t n = offsets_.size();
    std::vector<std::uint8_t> passes(n);
    // Each core takes a stretch of the rows, and of the needle's occurrences
    // from the first that can lie in its first row's context.
    const auto pass = [&](std::size_t from, std::size_t to) {
        if (from >= to)
            return;
        std::string scratch;
        std::size_t next = std::size_t(
            std::lower_bound(needles.begin(), needles.end(), leftStart(std::uint32_t(from), scratch)) -
            needles.begin());
        for (std::size_t index = from; index < to && next < needles.size(); ++index) {
            const std::uint64_t start = leftStart(std::uint32_t(index), scratch);
            while (next < needles.size() && needles[next] < start)
                ++next;
            passes[index] =
                next < needles.size() && needles[next] + filter_.size() <= rightEnd(std::uint32_t(index), scratch);
        }
    };
    const unsigned threads = n >= (std::size_t(1) << 16) ? workerCount() : 1;
    std::vector<std::thread> workers;
    for (unsigned t = 1; t < threads; ++t)
        workers.emplace_back(pass, n * t / threads, n * (t + 1) / threads);
    pass(0, n / threads);
    for (std::thread& w : workers)
        w.join();
    for (std::size_t row = 0; row < n; ++row) {
        if (passes[order_.empty() ? row : order_[row]])
            passed_.push_back(std::uint32_t(row));
    }
    passed_.shrink_to_fit();
}

void writeConcordance(const Concordance& list, const std::vector<std::size_t>* rows, TableFormat format,
                      const std::function<void(QByteArrayView)>& put)
{
    const bool csv = format == TableFormat::Csv;
    const char separator = csv ? ',' : '\t';
    QByteArray out;
    const auto cell = [&](std::string_view bytes) {
        if (csv) {
            appendCsvCell(out, QByteArrayView(bytes.data(), qsizetype(bytes.size())));
        } else {
            const std::string shown = oneLine(bytes);
            out.append(shown.data(), qsizetype(shown.size()));
        }
    };
    out += csv ? "Number,Character,Before,String,After\n" : "Number\tCharacter\tBefore\tString\tAfter\n";
    const std::size_t n = rows ? rows->size() : list.size();
    std::string scratch;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t row = rows ? (*rows)[i] : i;
        out += QByteArray::number(qulonglong(list.number(row)));
        out += separator;
        out += QByteArray::number(qulonglong(list.character(row)));
        out += separator;
        cell(list.left(row, scratch));
        out += separator;
        cell(list.pattern());
        out += separator;
        cell(list.right(row, scratch));
        out += '\n';
        if (out.size() >= (1 << 20)) {
            put(out);
            out.clear();
        }
    }
    if (!out.isEmpty())
        put(out);
}

std::string oneLine(std::string_view bytes)
{
    std::string shown;
    shown.reserve(bytes.size());
    for (const char c : bytes) {
        if (c == '\n')
            shown += "\u00B6";
        else if ((unsigned char)c < 0x20 || c == 0x7F)
            shown += ' ';
        else
            shown += c;
    }
    return shown;
}

} // namespace orelode
