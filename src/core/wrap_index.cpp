#include "core/wrap_index.h"

#include <algorithm>
#include <bit>
#include <iterator>

namespace orelode {

namespace {

// Leaves are made this large and split past twice the size: small enough that
// a scan of one is a fraction of a microsecond, large enough that the trees
// over 20 million paragraphs stay small.
constexpr std::size_t kLeafSize = 512;
constexpr std::size_t kLeafMax = 2 * kLeafSize;
// A leaf that shrinks below this merges with a neighbour that has room.
constexpr std::size_t kLeafMin = kLeafSize / 4;
// A count of this many lines or more is kept beside the leaf.
constexpr std::uint8_t kBig = 255;

} // namespace

std::uint32_t WrapIndex::Leaf::lines(std::size_t i) const
{
    if (small[i] != kBig)
        return small[i];
    const auto at = std::lower_bound(big.begin(), big.end(), i, [](const Big& b, std::size_t v) { return b.index < v; });
    return at->lines;
}

std::int64_t WrapIndex::Leaf::set(std::size_t i, std::uint32_t value)
{
    const std::uint32_t old = lines(i);
    const auto at = std::lower_bound(big.begin(), big.end(), i, [](const Big& b, std::size_t v) { return b.index < v; });
    if (small[i] == kBig) {
        if (value >= kBig)
            at->lines = value;
        else
            big.erase(at);
    } else if (value >= kBig) {
        big.insert(at, Big{std::uint32_t(i), value});
    }
    small[i] = std::uint8_t(std::min<std::uint32_t>(value, kBig));
    const std::int64_t delta = std::int64_t(value) - std::int64_t(old);
    rows = std::uint64_t(std::int64_t(rows) + delta);
    return delta;
}

std::uint64_t WrapIndex::Leaf::rowsBefore(std::size_t i) const
{
    // A leaf holds at most kLeafMax counts of at most 255 here: 32 bits hold
    // the sum, and the loop vectorises.
    std::uint32_t sum = 0;
    for (std::size_t k = 0; k < i; ++k)
        sum += small[k];
    std::uint64_t total = sum;
    for (const Big& b : big) {
        if (b.index >= i)
            break;
        total += b.lines - kBig;
    }
    return total;
}

void WrapIndex::Leaf::insert(std::size_t i, std::size_t count)
{
    small.insert(small.begin() + std::ptrdiff_t(i), count, 1);
    for (Big& b : big)
        if (b.index >= i)
            b.index += std::uint32_t(count);
    rows += count;
}

void WrapIndex::Leaf::erase(std::size_t i, std::size_t count)
{
    rows -= rowsBefore(i + count) - rowsBefore(i);
    std::erase_if(big, [&](const Big& b) { return b.index >= i && b.index < i + count; });
    for (Big& b : big)
        if (b.index >= i + count)
            b.index -= std::uint32_t(count);
    small.erase(small.begin() + std::ptrdiff_t(i), small.begin() + std::ptrdiff_t(i + count));
}

void WrapIndex::Leaf::append(Leaf&& other)
{
    const auto offset = std::uint32_t(small.size());
    small.insert(small.end(), other.small.begin(), other.small.end());
    for (const Big& b : other.big)
        big.push_back(Big{b.index + offset, b.lines});
    rows += other.rows;
}

WrapIndex::Leaf WrapIndex::Leaf::split(std::size_t at)
{
    Leaf tail;
    tail.small.assign(small.begin() + std::ptrdiff_t(at), small.end());
    const auto firstMoved = std::find_if(big.begin(), big.end(), [&](const Big& b) { return b.index >= at; });
    for (auto b = firstMoved; b != big.end(); ++b)
        tail.big.push_back(Big{b->index - std::uint32_t(at), b->lines});
    big.erase(firstMoved, big.end());
    // Summed over the tail, not the head: a leaf grown by a large insert is
    // cut from its end, tail after tail, in time of the tails alone.
    tail.rows = tail.rowsBefore(tail.small.size());
    rows -= tail.rows;
    small.resize(at);
    return tail;
}

WrapIndex::WrapIndex(std::uint64_t paragraphs)
{
    leaves_.reserve(std::size_t((paragraphs + kLeafSize - 1) / kLeafSize));
    for (std::uint64_t done = 0; done < paragraphs; done += kLeafSize) {
        Leaf leaf;
        leaf.small.assign(std::size_t(std::min<std::uint64_t>(kLeafSize, paragraphs - done)), 1);
        leaf.rows = leaf.small.size();
        leaves_.push_back(std::move(leaf));
    }
    paragraphs_ = rows_ = paragraphs;
    rebuild();
}

WrapIndex::WrapIndex(std::span<const std::uint32_t> lines)
{
    leaves_.reserve((lines.size() + kLeafSize - 1) / kLeafSize);
    for (std::size_t done = 0; done < lines.size(); done += kLeafSize) {
        Leaf leaf;
        const std::size_t n = std::min(kLeafSize, lines.size() - done);
        leaf.small.resize(n);
        for (std::size_t k = 0; k < n; ++k) {
            const std::uint32_t value = std::max<std::uint32_t>(1, lines[done + k]);
            leaf.small[k] = std::uint8_t(std::min<std::uint32_t>(value, kBig));
            if (value >= kBig)
                leaf.big.push_back(Big{std::uint32_t(k), value});
            leaf.rows += value;
        }
        rows_ += leaf.rows;
        leaves_.push_back(std::move(leaf));
    }
    paragraphs_ = lines.size();
    rebuild();
}

void WrapIndex::rebuild()
{
    const std::size_t n = leaves_.size();
    paragraphTree_.assign(n + 1, 0);
    rowTree_.assign(n + 1, 0);
    for (std::size_t i = 1; i <= n; ++i) {
        paragraphTree_[i] += leaves_[i - 1].small.size();
        rowTree_[i] += leaves_[i - 1].rows;
        const std::size_t parent = i + (i & (~i + 1));
        if (parent <= n) {
            paragraphTree_[parent] += paragraphTree_[i];
            rowTree_[parent] += rowTree_[i];
        }
    }
}

void WrapIndex::addTo(std::vector<std::uint64_t>& tree, std::size_t leaf, std::int64_t delta)
{
    for (std::size_t i = leaf + 1; i < tree.size(); i += i & (~i + 1))
        tree[i] = std::uint64_t(std::int64_t(tree[i]) + delta);
}

std::uint64_t WrapIndex::prefix(const std::vector<std::uint64_t>& tree, std::size_t leaves)
{
    std::uint64_t sum = 0;
    for (std::size_t i = leaves; i > 0; i -= i & (~i + 1))
        sum += tree[i];
    return sum;
}

std::size_t WrapIndex::search(const std::vector<std::uint64_t>& tree, std::uint64_t& value)
{
    const std::size_t n = tree.empty() ? 0 : tree.size() - 1;
    std::size_t at = 0;
    for (std::size_t step = n ? std::bit_floor(n) : 0; step > 0; step >>= 1) {
        if (at + step <= n && tree[at + step] <= value) {
            at += step;
            value -= tree[at];
        }
    }
    return at;
}

WrapIndex::Place WrapIndex::locate(std::uint64_t paragraph) const
{
    std::uint64_t rest = paragraph;
    const std::size_t leaf = search(paragraphTree_, rest);
    return Place{leaf, std::size_t(rest)};
}

std::uint32_t WrapIndex::lines(std::uint64_t paragraph) const
{
    const Place at = locate(paragraph);
    return leaves_[at.leaf].lines(at.index);
}

void WrapIndex::setLines(std::uint64_t paragraph, std::uint32_t lines)
{
    setLines(paragraph, std::span<const std::uint32_t>(&lines, 1));
}

void WrapIndex::setLines(std::uint64_t first, std::span<const std::uint32_t> lines)
{
    if (lines.empty())
        return;
    Place at = locate(first);
    std::size_t done = 0;
    while (done < lines.size()) {
        Leaf& leaf = leaves_[at.leaf];
        std::int64_t delta = 0;
        for (; at.index < leaf.small.size() && done < lines.size(); ++at.index, ++done)
            delta += leaf.set(at.index, std::max<std::uint32_t>(1, lines[done]));
        if (delta != 0) {
            addTo(rowTree_, at.leaf, delta);
            rows_ = std::uint64_t(std::int64_t(rows_) + delta);
        }
        at = Place{at.leaf + 1, 0};
    }
}

void WrapIndex::copyLines(std::uint64_t first, std::uint64_t count, std::vector<std::uint32_t>& out) const
{
    if (first >= paragraphs_)
        return;
    count = std::min(count, paragraphs_ - first);
    out.reserve(out.size() + std::size_t(count));
    for (Place at = locate(first); count > 0; at = Place{at.leaf + 1, 0}) {
        const Leaf& leaf = leaves_[at.leaf];
        for (; at.index < leaf.small.size() && count > 0; ++at.index, --count)
            out.push_back(leaf.lines(at.index));
    }
}

void WrapIndex::insert(std::uint64_t at, std::uint64_t count)
{
    if (count == 0)
        return;
    Place place;
    if (leaves_.empty()) {
        leaves_.emplace_back();
        place = Place{0, 0};
    } else if (at == paragraphs_) {
        place = Place{leaves_.size() - 1, leaves_.back().small.size()};
    } else {
        place = locate(at);
    }
    Leaf& leaf = leaves_[place.leaf];
    leaf.insert(place.index, std::size_t(count));
    paragraphs_ += count;
    rows_ += count;
    if (leaf.small.size() <= kLeafMax && paragraphTree_.size() == leaves_.size() + 1) {
        addTo(paragraphTree_, place.leaf, std::int64_t(count));
        addTo(rowTree_, place.leaf, std::int64_t(count));
        return;
    }
    // Cut the grown leaf into leaves of the usual size, from its end.
    std::vector<Leaf> tails;
    while (leaf.small.size() > kLeafMax)
        tails.push_back(leaf.split(leaf.small.size() - kLeafSize));
    leaf.small.shrink_to_fit();
    leaves_.insert(leaves_.begin() + std::ptrdiff_t(place.leaf + 1), std::make_move_iterator(tails.rbegin()),
                   std::make_move_iterator(tails.rend()));
    rebuild();
}

void WrapIndex::remove(std::uint64_t at, std::uint64_t count)
{
    if (count == 0)
        return;
    struct Change {
        std::size_t leaf;
        std::int64_t paragraphs;
        std::int64_t rows;
    };
    std::vector<Change> changes;
    Place place = locate(at);
    bool restructure = false;
    for (std::uint64_t left = count; left > 0; place = Place{place.leaf + 1, 0}) {
        Leaf& leaf = leaves_[place.leaf];
        const std::size_t take = std::size_t(std::min<std::uint64_t>(left, leaf.small.size() - place.index));
        const std::uint64_t rowsBefore = leaf.rows;
        leaf.erase(place.index, take);
        left -= take;
        paragraphs_ -= take;
        rows_ -= rowsBefore - leaf.rows;
        changes.push_back(Change{place.leaf, -std::int64_t(take), std::int64_t(leaf.rows) - std::int64_t(rowsBefore)});
        const auto fits = [&](std::size_t neighbour) {
            return leaf.small.size() + leaves_[neighbour].small.size() <= kLeafMax;
        };
        if (leaf.small.empty() || (leaf.small.size() < kLeafMin && ((place.leaf > 0 && fits(place.leaf - 1)) ||
                                                                     (place.leaf + 1 < leaves_.size() && fits(place.leaf + 1)))))
            restructure = true;
    }
    if (!restructure) {
        for (const Change& c : changes) {
            addTo(paragraphTree_, c.leaf, c.paragraphs);
            addTo(rowTree_, c.leaf, c.rows);
        }
        return;
    }
    // Drop the empty leaves and merge each small one into its neighbour.
    std::vector<Leaf> kept;
    kept.reserve(leaves_.size());
    for (Leaf& leaf : leaves_) {
        if (leaf.small.empty())
            continue;
        if (!kept.empty() && (leaf.small.size() < kLeafMin || kept.back().small.size() < kLeafMin) &&
            kept.back().small.size() + leaf.small.size() <= kLeafMax)
            kept.back().append(std::move(leaf));
        else
            kept.push_back(std::move(leaf));
    }
    leaves_ = std::move(kept);
    rebuild();
}

std::uint64_t WrapIndex::firstRow(std::uint64_t paragraph) const
{
    if (paragraph >= paragraphs_)
        return rows_;
    const Place at = locate(paragraph);
    return prefix(rowTree_, at.leaf) + leaves_[at.leaf].rowsBefore(at.index);
}

WrapIndex::RowPosition WrapIndex::paragraphAtRow(std::uint64_t row) const
{
    std::uint64_t rest = row;
    const std::size_t leafIndex = search(rowTree_, rest);
    const Leaf& leaf = leaves_[leafIndex];
    std::uint64_t first = row - rest;
    auto big = leaf.big.begin();
    std::size_t i = 0;
    for (;; ++i) {
        std::uint64_t lines = leaf.small[i];
        if (lines == kBig)
            lines = (big++)->lines;
        if (rest < lines)
            break;
        rest -= lines;
        first += lines;
    }
    return RowPosition{prefix(paragraphTree_, leafIndex) + i, first};
}

std::size_t WrapIndex::memoryBytes() const
{
    std::size_t bytes = leaves_.capacity() * sizeof(Leaf) +
                        (paragraphTree_.capacity() + rowTree_.capacity()) * sizeof(std::uint64_t);
    for (const Leaf& leaf : leaves_)
        bytes += leaf.small.capacity() + leaf.big.capacity() * sizeof(Big);
    return bytes;
}

} // namespace orelode
