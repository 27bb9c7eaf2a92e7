#include "core/concordance.h"

#include "core/count.h"
#include "core/occurrences.h"
#include "core/text_utf8.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>

namespace orelode {

CharacterIndex::CharacterIndex(std::string_view text)
    : text_(text)
{
    before_.reserve(text.size() / kBlock + 1);
    std::uint64_t seen = 0;
    for (std::size_t at = 0; at < text.size(); at += kBlock) {
        before_.push_back(seen);
        seen += countCodePoints(text.substr(at, kBlock));
    }
}

std::uint64_t CharacterIndex::charactersBefore(std::uint64_t offset) const
{
    if (before_.empty())
        return 0;
    offset = std::min<std::uint64_t>(offset, text_.size());
    const std::size_t block = std::min(std::size_t(offset / kBlock), before_.size() - 1);
    const std::size_t start = block * kBlock;
    return before_[block] + countCodePoints(text_.substr(start, std::size_t(offset) - start));
}

namespace {

bool continues(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

// Where the character before byte `at` begins (at most 3 continuation bytes
// belong to one character; a stray one counts alone).
std::uint64_t characterBefore(std::string_view text, std::uint64_t at)
{
    std::uint64_t p = at - 1;
    for (int k = 0; k < 3 && p > 0 && continues((unsigned char)text[p]); ++k)
        --p;
    return continues((unsigned char)text[p]) ? at - 1 : p;
}

char32_t characterAt(std::string_view text, std::uint64_t at, int* length = nullptr)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + at;
    char32_t c;
    const int n = readCharacter(p, reinterpret_cast<const unsigned char*>(text.data()) + text.size(), c);
    if (length)
        *length = n;
    return c;
}

// Sort keys: three characters of a context, each as its code point + 1 in 21
// bits, the first one highest; 0 where the context ends.
constexpr int kPerKey = 3;

struct Keyed {
    std::uint64_t key;
    std::uint32_t index;
};

// The key of the characters `depth` to depth + 2 of a context, counted from
// the string outwards.
std::uint64_t contextKey(std::string_view text, std::uint64_t start, bool leftwards, int depth, int context)
{
    std::uint64_t key = 0;
    std::uint64_t at = start;
    for (int k = 0; k < depth + kPerKey; ++k) {
        char32_t c = 0;
        bool there = k < context;
        if (there && leftwards) {
            there = at > 0;
            if (there) {
                at = characterBefore(text, at);
                c = characterAt(text, at);
            }
        } else if (there) {
            there = at < text.size();
            if (there) {
                int n = 0;
                c = characterAt(text, at, &n);
                at += std::uint64_t(n);
            }
        }
        if (!there) {
            // The context ends: so do the rest of the key's characters.
            return key << (21 * (depth + kPerKey - std::max(k, depth)));
        }
        if (k >= depth)
            key = (key << 21) | (std::uint64_t(c) + 1);
    }
    return key;
}

// Sorts by key, equal keys in the order they come (stable): least
// significant digit first, 16 bits a pass, a pass skipped where every item
// has the same digit.
void radixSort(std::vector<Keyed>& items)
{
    std::vector<Keyed> other(items.size());
    std::vector<std::size_t> counts(std::size_t(1) << 16);
    for (int shift = 0; shift < 64; shift += 16) {
        std::fill(counts.begin(), counts.end(), 0);
        for (const Keyed& item : items)
            ++counts[(item.key >> shift) & 0xFFFF];
        if (std::any_of(counts.begin(), counts.end(), [&](std::size_t n) { return n == items.size(); }))
            continue;
        std::size_t sum = 0;
        for (std::size_t& n : counts)
            sum += std::exchange(n, sum);
        for (const Keyed& item : items)
            other[counts[(item.key >> shift) & 0xFFFF]++] = item;
        items.swap(other);
    }
}

} // namespace

Concordance::Concordance(std::string_view text, std::string pattern, int context)
    : text_(text)
    , pattern_(std::move(pattern))
    , context_(std::max(0, context))
{
    const std::int64_t count = countOccurrences(text_, pattern_);
    const std::uint64_t kept = std::min<std::uint64_t>(std::uint64_t(std::max<std::int64_t>(count, 0)), kMostRows);
    cut_ = std::uint64_t(count) > kMostRows;
    offsets_.reserve(std::size_t(kept));
    locateOccurrences(text_, pattern_, [&](std::span<const std::uint64_t> found) {
        const std::size_t room = std::size_t(kept) - offsets_.size();
        offsets_.insert(offsets_.end(), found.begin(), found.begin() + std::ptrdiff_t(std::min(room, found.size())));
        return offsets_.size() < kept;
    });
}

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

std::uint64_t Concordance::leftStart(std::uint32_t index) const
{
    std::uint64_t at = offsets_[index];
    for (int k = 0; k < context_ && at > 0; ++k)
        at = characterBefore(text_, at);
    return at;
}

std::uint64_t Concordance::rightEnd(std::uint32_t index) const
{
    std::uint64_t at = offsets_[index] + pattern_.size();
    for (int k = 0; k < context_ && at < text_.size(); ++k) {
        int n = 0;
        characterAt(text_, at, &n);
        at += std::uint64_t(n);
    }
    return at;
}

std::string_view Concordance::left(std::size_t row) const
{
    const std::uint32_t index = indexOf(row);
    const std::uint64_t start = leftStart(index);
    return text_.substr(std::size_t(start), std::size_t(offsets_[index] - start));
}

std::string_view Concordance::right(std::size_t row) const
{
    const std::uint32_t index = indexOf(row);
    const std::uint64_t start = offsets_[index] + pattern_.size();
    return text_.substr(std::size_t(start), std::size_t(rightEnd(index) - start));
}

void Concordance::sort(Order order)
{
    sortedBy_ = order;
    if (order == Order::Position) {
        std::vector<std::uint32_t>().swap(order_);
        applyFilter();
        return;
    }
    const bool leftwards = order == Order::Left;
    std::vector<std::uint32_t> sorted(offsets_.size());
    std::iota(sorted.begin(), sorted.end(), std::uint32_t(0));
    // Key by key, three characters at a time: the rows alike so far are
    // sorted by their next three characters, until none are alike or the
    // context is used up.
    struct Run {
        std::size_t first;
        std::size_t last;
        int depth;
    };
    std::vector<Run> runs{{0, sorted.size(), 0}};
    std::vector<Keyed> items;
    while (!runs.empty()) {
        const Run run = runs.back();
        runs.pop_back();
        if (run.last - run.first < 2 || run.depth >= context_)
            continue;
        items.resize(run.last - run.first);
        for (std::size_t i = run.first; i < run.last; ++i) {
            const std::uint32_t index = sorted[i];
            const std::uint64_t from = leftwards ? offsets_[index] : offsets_[index] + pattern_.size();
            items[i - run.first] = {contextKey(text_, from, leftwards, run.depth, context_), index};
        }
        if (items.size() > 4096) {
            radixSort(items);
        } else {
            std::stable_sort(items.begin(), items.end(),
                             [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
        }
        for (std::size_t i = 0; i < items.size(); ++i)
            sorted[run.first + i] = items[i].index;
        // Rows with the same key: the next characters decide, unless the
        // context ended within this key (its last character is 0).
        for (std::size_t i = 0; i < items.size();) {
            std::size_t j = i + 1;
            while (j < items.size() && items[j].key == items[i].key)
                ++j;
            if (j - i > 1 && (items[i].key & 0x1FFFFF) != 0)
                runs.push_back({run.first + i, run.first + j, run.depth + kPerKey});
            i = j;
        }
    }
    std::vector<Keyed>().swap(items);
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
    const std::size_t n = offsets_.size();
    for (std::size_t row = 0; row < n; ++row) {
        const std::uint32_t index = order_.empty() ? std::uint32_t(row) : order_[row];
        const std::uint64_t start = leftStart(index);
        const std::uint64_t end = rightEnd(index);
        if (memmem(text_.data() + start, std::size_t(end - start), filter_.data(), filter_.size()))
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
            out += csvCell(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
        } else {
            const std::string shown = oneLine(bytes);
            out.append(shown.data(), qsizetype(shown.size()));
        }
    };
    out += csv ? "Number,Character,Before,String,After\n" : "Number\tCharacter\tBefore\tString\tAfter\n";
    const std::size_t n = rows ? rows->size() : list.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t row = rows ? (*rows)[i] : i;
        out += QByteArray::number(qulonglong(list.number(row)));
        out += separator;
        out += QByteArray::number(qulonglong(list.character(row)));
        out += separator;
        cell(list.left(row));
        out += separator;
        cell(list.pattern());
        out += separator;
        cell(list.right(row));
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
