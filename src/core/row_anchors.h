#pragma once

#include "core/line_breaker.h"

#include <cstdint>
#include <vector>

namespace orelode {

// The anchors (see ParagraphAnchors) of the long paragraphs of a text, by
// paragraph index, kept in step with the text's edits by whoever edits it.
// A paragraph without any is laid out whole.
class RowAnchors {
public:
    // {0, 0} first, then at least one more; null when the paragraph has none.
    const std::vector<RowAnchor>* find(std::uint64_t paragraph) const;
    std::vector<RowAnchor>* find(std::uint64_t paragraph);
    // Sets the anchors of `paragraph`; fewer than two drop them.
    void set(std::uint64_t paragraph, std::vector<RowAnchor> anchors);
    // The paragraphs [first, first + before) became `after` paragraphs: their
    // anchors go, and those of the paragraphs after them move with them.
    void replace(std::uint64_t first, std::uint64_t before, std::uint64_t after);
    // Takes the anchors of a count whose first paragraph is paragraph `first`
    // of the text, in place of any those paragraphs had.
    void add(std::uint64_t first, std::vector<ParagraphAnchors> counted);
    // The anchors of the paragraphs [first, first + count), counted from `first`.
    std::vector<ParagraphAnchors> copy(std::uint64_t first, std::uint64_t count) const;
    void clear() { list_.clear(); }
    std::size_t size() const { return list_.size(); }

private:
    std::vector<ParagraphAnchors>::const_iterator lowerBound(std::uint64_t paragraph) const;
    std::vector<ParagraphAnchors> list_; // by paragraph
};

} // namespace orelode
