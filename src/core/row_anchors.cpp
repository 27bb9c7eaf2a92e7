/*
 * Keeps the anchors of paragraphs in one list, sorted by paragraph index and holding each
 * paragraph at most once. Lookups are binary searches over that list, so each change has to leave
 * it sorted. Edits to the text renumber the entries behind them, and the results of a count are
 * merged in.
 */
#include "core/row_anchors.h"

#include <algorithm>
#include <utility>

namespace orelode {

// With entries for 2, 5 and 9, both 3 and 5 give the entry for 5, and 10 gives the end; callers
// must compare the index before taking it as a match.
std::vector<ParagraphAnchors>::const_iterator RowAnchors::lowerBound(std::uint64_t paragraph) const
{
    return std::lower_bound(list_.begin(), list_.end(), paragraph,
                            [](const ParagraphAnchors& a, std::uint64_t p) { return a.paragraph < p; });
}

const std::vector<RowAnchor>* RowAnchors::find(std::uint64_t paragraph) const
{
    const auto at = lowerBound(paragraph);
    return at != list_.end() && at->paragraph == paragraph ? &at->anchors : nullptr;
}

std::vector<RowAnchor>* RowAnchors::find(std::uint64_t paragraph)
{
    // The cast only takes off the const that as_const put on. The pointer holds until the list
    // next changes.
    return const_cast<std::vector<RowAnchor>*>(std::as_const(*this).find(paragraph));
}

void RowAnchors::set(std::uint64_t paragraph, std::vector<RowAnchor> anchors)
{
    // The distance from the start turns the const iterator into one that can be changed through.
    const auto at = list_.begin() + (lowerBound(paragraph) - list_.cbegin());
    const bool there = at != list_.end() && at->paragraph == paragraph;
    if (anchors.size() < 2) {
        if (there)
            list_.erase(at);
    } else if (there) {
        at->anchors = std::move(anchors);
    } else {
        list_.insert(at, ParagraphAnchors{paragraph, std::move(anchors)});
    }
}

void RowAnchors::replace(std::uint64_t first, std::uint64_t before, std::uint64_t after)
{
    const auto from = list_.begin() + (lowerBound(first) - list_.cbegin());
    const auto to = list_.begin() + (lowerBound(first + before) - list_.cbegin());
    const auto rest = list_.erase(from, to);
    // These entries are at first + before or later, so the unsigned subtraction cannot wrap. With
    // first 3, before 2 and after 1, entries 3 and 4 go and 7 becomes 6.
    for (auto it = rest; it != list_.end(); ++it)
        it->paragraph = it->paragraph - before + after;
}

void RowAnchors::add(std::uint64_t first, std::vector<ParagraphAnchors> counted)
{
    if (counted.empty())
        return;
    // The count numbers its paragraphs from 0; they must come in increasing order, since the merge
    // below relies on it.
    for (ParagraphAnchors& found : counted)
        found.paragraph += first;
    if (list_.empty()) {
        list_ = std::move(counted);
        return;
    }
    std::vector<ParagraphAnchors> merged;
    merged.reserve(list_.size() + counted.size());
    auto a = list_.begin();
    auto b = counted.begin();
    // Merges two sorted lists: 1, 4, 8 with counted 4, 6 gives 1, 4, 6, 8, the 4 being the counted
    // one.
    while (a != list_.end() || b != counted.end()) {
        if (b == counted.end() || (a != list_.end() && a->paragraph < b->paragraph)) {
            merged.push_back(std::move(*a++));
        } else {
            if (a != list_.end() && a->paragraph == b->paragraph)
                ++a; // the count's own take their place
            merged.push_back(std::move(*b++));
        }
    }
    list_ = std::move(merged);
}

std::vector<ParagraphAnchors> RowAnchors::copy(std::uint64_t first, std::uint64_t count) const
{
    std::vector<ParagraphAnchors> out;
    // The reverse of the shift in add: copied from 10 on, paragraph 12 comes out as 2.
    for (auto it = lowerBound(first); it != list_.end() && it->paragraph < first + count; ++it)
        out.push_back(ParagraphAnchors{it->paragraph - first, it->anchors});
    return out;
}

} // namespace orelode
