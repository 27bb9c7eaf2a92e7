/*
 * Keeps an editable text as a treap of pieces, each naming a stretch of bytes in a block. An edit
 * adds any new bytes to blocks_, builds a new tree by split and merge that shares untouched nodes
 * with the old one, and hands its root to commit. There the root is swapped in and a Step with
 * both roots is recorded, so undo and redo just put a root back. Blocks are only appended, because
 * nodes in kept roots name them by index. Lookups walk down from root_, using the sums in the
 * nodes to skip whole subtrees.
 */
#include "core/text_document.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

namespace orelode {

namespace {

// Revisions are unique among all documents, so that a revision kept from one
// text never matches another text that took its place.
std::uint64_t nextRevision()
{
    static std::atomic<std::uint64_t> last{0};
    // The first value handed out is 1, so 0 is free to mean no revision. Relaxed order is enough,
    // since only the uniqueness of the number matters and no other data is published with it.
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace


namespace piece_detail {

// One block of bytes that pieces point into. Blocks never move and their
// bytes never change, so views into them outlive any edit: the loaded text
// and large inserts are shared blocks with a line index; small inserts are
// appended to a chunk of fixed capacity, each piece of which is short enough
// to scan.
struct Block {
    // Filled for a block that holds a loaded text or a large insert; for a chunk it stays
    // default-made and is not consulted.
    LineIndex index;
    // Null unless the block is a chunk for small inserts. The methods below test it to choose
    // between scanning the bytes and asking the index.
    std::unique_ptr<char[]> chunk;
    const char* data = nullptr;
    // Bytes filled so far. In a chunk this is also where the next insert is written.
    std::uint64_t used = 0;

    std::string_view view(std::uint64_t start, std::uint64_t length) const { return {data + start, length}; }

    std::uint64_t newlines(std::uint64_t start, std::uint64_t length) const
    {
        if (!chunk)
            return index.countNewlines(start, start + length);
        return LineIndex::countIn(view(start, length));
    }

    std::uint64_t units(std::uint64_t start, std::uint64_t length) const
    {
        if (!chunk)
            return index.unitsBefore(start + length) - index.unitsBefore(start);
        return LineIndex::unitsIn(view(start, length));
    }

    // The offset inside the piece of the character that holds its unit u
    // (counting from 0; u below the piece's units).
    std::uint64_t byteOfUnit(std::uint64_t start, std::uint64_t length, std::uint64_t u) const
    {
        if (!chunk) {
            // The index counts units from the start of the block, so the units before the piece
            // are added first. A cut can fall inside a character, whose first byte may then lie
            // before the piece; the clamp keeps the answer within the piece.
            const std::uint64_t at = index.byteOfUnit(index.unitsBefore(start) + u);
            return std::clamp(at, start, start + length) - start;
        }
        return LineIndex::byteOfUnitIn(view(start, length), u);
    }

    // The offset inside the piece just after its k-th "\n" (k >= 1).
    std::uint64_t afterNewline(std::uint64_t start, std::uint64_t length, std::uint64_t k) const
    {
        if (!chunk)
            return index.lineStart(index.newlinesBefore(start) + k) - start;
        return LineIndex::afterNewline(view(start, length), k);
    }
};

struct Node {
    std::atomic<std::uint32_t> refs{1};
    std::uint32_t priority = 0;
    std::uint32_t block = 0;
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    std::uint64_t newlines = 0;
    std::uint64_t units = 0; // UTF-16
    // This node and everything below it.
    std::uint64_t bytesBelow = 0;
    std::uint64_t newlinesBelow = 0;
    std::uint64_t unitsBelow = 0;
    NodeRef left;
    NodeRef right;
};

// Adding a reference needs no ordering, because the one being copied already keeps the node alive.
// Dropping one does: whichever thread frees the node must first see what the others did with it.
NodeRef::NodeRef(const NodeRef& other) : node_(other.node_)
{
    if (node_)
        node_->refs.fetch_add(1, std::memory_order_relaxed);
}

NodeRef::~NodeRef()
{
    // Freeing a node frees the children only it held, recursively: the depth
    // is the tree's height, O(log n).
    if (node_ && node_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete node_;
}

} // namespace piece_detail

using piece_detail::Block;
using piece_detail::Node;
using piece_detail::NodeRef;

namespace {

using Blocks = std::vector<std::unique_ptr<Block>>;

// Small inserts share chunks of this size; an insert above kOwnBlockBytes
// gets a block and a line index of its own, so no piece of a chunk is ever
// longer than a chunk and scanning one stays cheap.
constexpr std::uint64_t kChunkBytes = 64 * 1024;
// The limit itself still goes into a chunk: 8192 bytes are copied there, 8193 get their own block.
constexpr std::uint64_t kOwnBlockBytes = 8 * 1024;

std::uint64_t nodeBytes(const NodeRef& t)
{
    return t ? t->bytesBelow : 0;
}

std::uint64_t newlinesOf(const NodeRef& t)
{
    return t ? t->newlinesBelow : 0;
}

std::uint64_t unitsOf(const NodeRef& t)
{
    return t ? t->unitsBelow : 0;
}

// What a piece holds besides its bytes.
struct PieceCounts {
    std::uint64_t newlines = 0;
    std::uint64_t units = 0;

    PieceCounts operator-(const PieceCounts& o) const { return {newlines - o.newlines, units - o.units}; }
    PieceCounts operator+(const PieceCounts& o) const { return {newlines + o.newlines, units + o.units}; }
};

PieceCounts countsOf(const Node& n)
{
    return {n.newlines, n.units};
}

NodeRef make(std::uint32_t priority, std::uint32_t block, std::uint64_t start, std::uint64_t length,
             PieceCounts counts, NodeRef left, NodeRef right)
{
    auto* node = new Node;
    node->priority = priority;
    node->block = block;
    node->start = start;
    node->length = length;
    node->newlines = counts.newlines;
    node->units = counts.units;
    // The sums have to be taken before left and right are moved from below; afterwards both would
    // count as empty trees.
    node->bytesBelow = nodeBytes(left) + length + nodeBytes(right);
    node->newlinesBelow = newlinesOf(left) + counts.newlines + newlinesOf(right);
    node->unitsBelow = unitsOf(left) + counts.units + unitsOf(right);
    node->left = std::move(left);
    node->right = std::move(right);
    return NodeRef(node);
}

// Copies a node's piece under new children. The piece's own counts are carried over, so no bytes
// are scanned; only the sums below are worked out again.
NodeRef withChildren(const Node& n, NodeRef left, NodeRef right)
{
    return make(n.priority, n.block, n.start, n.length, countsOf(n), std::move(left), std::move(right));
}

// Path-copying treap operations: they never change a node, so every earlier
// root stays a whole tree.
struct Tree {
    const Blocks& blocks;
    std::uint32_t& seed;

    // The seed is the document's own, changed through the reference, so the sequence goes on from
    // one edit to the next. It must not be 0: xorshift would then return 0 for ever, and equal
    // priorities make the tree a list.
    std::uint32_t priority()
    {
        // xorshift32: enough to keep the treap balanced, and repeatable.
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    }

    // Joins two trees so that all of a's text comes before b's. The root with the higher priority
    // stays on top, a's on a tie, and only the nodes along the seam are copied.
    NodeRef merge(const NodeRef& a, const NodeRef& b)
    {
        if (!a)
            return b;
        if (!b)
            return a;
        if (a->priority >= b->priority)
            return withChildren(*a, a->left, merge(a->right, b));
        return withChildren(*b, merge(a, b->left), b->right);
    }

    // The first `pos` bytes and the rest; a piece across pos is cut in two.
    std::pair<NodeRef, NodeRef> split(const NodeRef& t, std::uint64_t pos)
    {
        if (!t)
            return {};
        const std::uint64_t leftBytes = nodeBytes(t->left);
        // Both boundary tests include equality, so a piece is cut only strictly inside and no
        // empty piece arises. With 10 bytes on the left and a piece of 5, pos 10 goes left, 15
        // goes right, and 12 cuts the piece into 2 and 3 bytes.
        if (pos <= leftBytes) {
            auto [a, b] = split(t->left, pos);
            return {std::move(a), withChildren(*t, std::move(b), t->right)};
        }
        if (pos >= leftBytes + t->length) {
            auto [a, b] = split(t->right, pos - leftBytes - t->length);
            return {withChildren(*t, t->left, std::move(a)), std::move(b)};
        }
        const std::uint64_t cut = pos - leftBytes;
        const Block& block = *blocks[t->block];
        // Only the head is measured; the tail's counts are the piece's counts less these.
        const PieceCounts headCounts{block.newlines(t->start, cut), block.units(t->start, cut)};
        NodeRef head = make(t->priority, t->block, t->start, cut, headCounts, t->left, {});
        // The tail gets a priority of its own: sharing the parent's would
        // leave a text cut in many places with equal priorities, a list.
        NodeRef tail = make(priority(), t->block, t->start + cut, t->length - cut, countsOf(*t) - headCounts, {}, {});
        return {std::move(head), merge(tail, t->right)};
    }

    static const Node* last(const NodeRef& t)
    {
        const Node* n = t.get();
        while (n && n->right)
            n = n->right.get();
        return n;
    }

    // Makes the last piece longer by copying the nodes down the right edge. The old nodes keep
    // their shorter length, so earlier roots don't see the added bytes. The tree must not be
    // empty.
    static NodeRef extendLast(const NodeRef& t, std::uint64_t length, PieceCounts counts)
    {
        if (!t->right)
            return make(t->priority, t->block, t->start, t->length + length, countsOf(*t) + counts, t->left, {});
        return withChildren(*t, t->left, extendLast(t->right, length, counts));
    }
};

// Visits the bytes of [from, to) in text order, where base is the offset at which this subtree
// begins. Pieces are trimmed to the range: for "abc" followed by "defg", the range [2, 5) gives
// "c" and then "de". A false from visit ends the whole walk and is passed up.
bool visitNodes(const Blocks& blocks, const NodeRef& t, std::uint64_t base, std::uint64_t from, std::uint64_t to,
                void* context, bool (*visit)(void*, std::string_view))
{
    if (!t || to <= base || from >= base + t->bytesBelow)
        return true;
    if (!visitNodes(blocks, t->left, base, from, to, context, visit))
        return false;
    const std::uint64_t pieceStart = base + nodeBytes(t->left);
    const std::uint64_t pieceEnd = pieceStart + t->length;
    const std::uint64_t lo = std::max(from, pieceStart);
    const std::uint64_t hi = std::min(to, pieceEnd);
    if (lo < hi && !visit(context, blocks[t->block]->view(t->start + (lo - pieceStart), hi - lo)))
        return false;
    return visitNodes(blocks, t->right, pieceEnd, from, to, context, visit);
}

std::size_t countNodes(const NodeRef& t)
{
    return t ? 1 + countNodes(t->left) + countNodes(t->right) : 0;
}

// What the nodes count of [0, at), "\n" or UTF-16 units: `below` is a
// subtree's sum, `own` a node's, `inBlock` what a block holds in a part of
// a piece.
template <typename Below, typename InBlock>
std::uint64_t countBefore(const Blocks& blocks, const NodeRef& root, std::uint64_t at, Below below,
                          std::uint64_t Node::*own, InBlock inBlock)
{
    std::uint64_t count = 0;
    const Node* n = root.get();
    while (n) {
        const std::uint64_t leftBytes = nodeBytes(n->left);
        // Everything counted lies in the left subtree, so this node adds nothing. Equality belongs
        // here as well: the walk then takes in the left subtree whole.
        if (at <= leftBytes) {
            n = n->left.get();
            continue;
        }
        count += below(n->left);
        at -= leftBytes;
        // The offset falls inside this piece, the one place where a block has to be asked. An
        // offset past the end never stops here and gives the total of the whole text.
        if (at < n->length)
            return count + (blocks[n->block].get()->*inBlock)(n->start, at);
        count += n->*own;
        at -= n->length;
        n = n->right.get();
    }
    return count;
}

std::uint64_t newlinesBefore(const Blocks& blocks, const NodeRef& root, std::uint64_t at)
{
    return countBefore(blocks, root, at, newlinesOf, &Node::newlines, &Block::newlines);
}

std::uint64_t unitsBeforeIn(const Blocks& blocks, const NodeRef& root, std::uint64_t at)
{
    return countBefore(blocks, root, at, unitsOf, &Node::units, &Block::units);
}

// The old text's [at, at + removed) became [at, at + inserted); then the
// middle text's [next.at, ...) changed again. One span that covers both.
TextChange combine(const TextChange& first, const TextChange& next)
{
    // Example: 5 bytes inserted at 10, then 6 removed and 1 inserted at 12. The span starts at 10
    // and ends at 18 in the middle text, which gives removed = 18 - 5 + 0 - 10 = 3 and inserted =
    // 18 - 6 + 1 - 10 = 3. firstParagraph is left for the caller, as it takes a lookup in the
    // tree.
    const std::uint64_t start = std::min(first.at, next.at);
    const std::uint64_t middleEnd = std::max(first.at + first.inserted, next.at + next.removed);
    TextChange both;
    both.at = start;
    both.removed = middleEnd - first.inserted + first.removed - start;
    both.inserted = middleEnd - next.removed + next.inserted - start;
    both.paragraphsBefore = first.paragraphsBefore;
    both.paragraphsAfter = next.paragraphsAfter;
    return both;
}

TextChange inverse(const TextChange& c)
{
    TextChange back = c;
    std::swap(back.removed, back.inserted);
    std::swap(back.paragraphsBefore, back.paragraphsAfter);
    return back;
}

} // namespace

TextDocument::TextDocument() : TextDocument(LineIndex()) {}

TextDocument::TextDocument(SharedBytes original) : TextDocument(LineIndex(std::move(original))) {}

TextDocument::TextDocument(LineIndex original) : revision_(nextRevision()), state_(revision_)
{
    auto block = std::make_unique<Block>();
    block->index = std::move(original);
    block->data = block->index.bytes().data();
    block->used = block->index.size();
    // An empty text has no node at all: root_ stays null, and the helpers above read that as zero
    // bytes.
    if (block->used > 0)
        root_ = make(nextPriority(), 0, 0, block->used,
                     PieceCounts{block->index.newlineCount(), block->index.unitCount()}, {}, {});
    // Added even when empty, so that index 0 is always the original text and blocks_[appendBlock_]
    // exists before the first chunk does.
    blocks_.push_back(std::move(block));
}

// Defined here because destroying blocks_ needs the full type of Block, which only this source
// file has.
TextDocument::~TextDocument() = default;

std::uint32_t TextDocument::nextPriority()
{
    return Tree{blocks_, seed_}.priority();
}

std::uint64_t TextDocument::size() const
{
    return nodeBytes(root_);
}

std::size_t TextDocument::pieceCount() const
{
    return countNodes(root_);
}

NodeRef TextDocument::insertPiece(std::uint64_t at, std::uint32_t block, std::uint64_t start, std::uint64_t length,
                                  std::uint64_t newlines, std::uint64_t units, bool extendable)
{
    Tree tree{blocks_, seed_};
    auto [left, right] = tree.split(root_, at);
    // Typing appends to the chunk right after the previous keystroke's
    // bytes: grow that piece rather than add one per key.
    const Node* before = Tree::last(left);
    // The last piece on the left can grow only if it ends exactly where the new bytes begin in the
    // same block. Typing elsewhere in between breaks that, and a new piece is made.
    if (extendable && before && before->block == block && before->start + before->length == start)
        left = Tree::extendLast(left, length, PieceCounts{newlines, units});
    else
        left = tree.merge(left, make(tree.priority(), block, start, length, PieceCounts{newlines, units}, {}, {}));
    return tree.merge(left, right);
}

TextChange TextDocument::insert(std::uint64_t at, std::string_view bytes)
{
    at = std::min(at, size());
    if (bytes.empty())
        return commit(root_, at, 0, 0);
    if (bytes.size() > kOwnBlockBytes)
        return insert(at, shareBytes(std::string(bytes)));
    Block* chunk = blocks_[appendBlock_].get();
    // Index 0 is the original text, so here it means that there is no chunk yet. A chunk is not
    // split across an insert: with 65530 bytes used, 10 more exceed 65536 and start a fresh one.
    if (appendBlock_ == 0 || chunk->used + bytes.size() > kChunkBytes) {
        auto fresh = std::make_unique<Block>();
        fresh->chunk = std::make_unique<char[]>(kChunkBytes);
        fresh->data = fresh->chunk.get();
        chunk = fresh.get();
        appendBlock_ = std::uint32_t(blocks_.size());
        blocks_.push_back(std::move(fresh));
    }
    const std::uint64_t start = chunk->used;
    std::memcpy(chunk->chunk.get() + start, bytes.data(), bytes.size());
    // Undo does not wind this back. The bytes of an undone insert stay where they are, so a later
    // insert can't overwrite what a root kept for redo still points at.
    chunk->used += bytes.size();
    const LineIndex::Counts counts = LineIndex::countBoth(bytes);
    NodeRef next = insertPiece(at, appendBlock_, start, bytes.size(), counts.newlines, counts.units, true);
    return commit(std::move(next), at, 0, bytes.size());
}

TextChange TextDocument::insert(std::uint64_t at, SharedBytes bytes)
{
    return insert(at, LineIndex(std::move(bytes)));
}

TextChange TextDocument::insert(std::uint64_t at, LineIndex bytes)
{
    at = std::min(at, size());
    auto block = std::make_unique<Block>();
    block->index = std::move(bytes);
    block->data = block->index.bytes().data();
    block->used = block->index.size();
    if (block->used == 0)
        return commit(root_, at, 0, 0);
    // Read before the block is moved into blocks_, after which the local pointer is null.
    const std::uint64_t length = block->used;
    const std::uint64_t newlines = block->index.newlineCount();
    const std::uint64_t units = block->index.unitCount();
    blocks_.push_back(std::move(block));
    NodeRef next = insertPiece(at, std::uint32_t(blocks_.size() - 1), 0, length, newlines, units, false);
    return commit(std::move(next), at, 0, length);
}

TextChange TextDocument::erase(std::uint64_t at, std::uint64_t length)
{
    at = std::min(at, size());
    length = std::min(length, size() - at);
    if (length == 0)
        return commit(root_, at, 0, 0);
    Tree tree{blocks_, seed_};
    auto [left, rest] = tree.split(root_, at);
    // This split counts from the start of rest, so it takes a length and not an offset in the
    // text. The erased pieces are left out of the new tree but live on in the old root for undo.
    auto [gone, right] = tree.split(rest, length);
    return commit(tree.merge(left, right), at, length, 0);
}

TextChange TextDocument::replace(std::uint64_t at, std::uint64_t length, std::string_view bytes)
{
    // The group makes both edits one undo step. Inside a caller's own group it only nests, and the
    // step stays open until the outer group ends.
    beginGroup();
    const TextChange erased = erase(at, length);
    const TextChange inserted = insert(erased.at, bytes);
    endGroup();
    TextChange both = combine(erased, inserted);
    both.firstParagraph = paragraphAt(both.at);
    return both;
}

TextChange TextDocument::commit(NodeRef next, std::uint64_t at, std::uint64_t removed, std::uint64_t inserted)
{
    TextChange change;
    change.at = at;
    change.removed = removed;
    change.inserted = inserted;
    change.paragraphsBefore = paragraphCount();
    // Nothing changed: no step is recorded, the revision stays, and the steps waiting for redo are
    // kept.
    if (removed == 0 && inserted == 0) {
        change.firstParagraph = paragraphAt(at);
        change.paragraphsAfter = change.paragraphsBefore;
        return change;
    }
    // Takes the old root and state before they are replaced below; stateAfter is a placeholder
    // until the new state is known.
    Step step{root_, next, change, state_, 0};
    root_ = std::move(next);
    revision_ = nextRevision();
    state_ = revision_;
    step.stateAfter = state_;
    redo_.clear();
    change.paragraphsAfter = paragraphCount();
    change.firstParagraph = paragraphAt(at);
    step.change = change;
    if (groupDepth_ == 0) {
        undo_.push_back(std::move(step));
    } else if (!open_) {
        open_ = std::move(step);
    } else {
        // Later edits of a group move only the end of the open step. Its before root and
        // stateBefore stay those of the first edit, so one undo takes back the whole group.
        open_->after = root_;
        open_->stateAfter = state_;
        open_->change = combine(open_->change, change);
        open_->change.firstParagraph = paragraphAt(open_->change.at);
    }
    return change;
}

std::string TextDocument::read(std::uint64_t at, std::uint64_t length) const
{
    at = std::min(at, size());
    length = std::min(length, size() - at);
    std::string out;
    out.reserve(length);
    visitPieces(at, length, [&out](std::string_view piece) { out.append(piece); });
    return out;
}

void TextDocument::visitRange(std::uint64_t at, std::uint64_t length, void* context, VisitFn visit) const
{
    at = std::min(at, size());
    // Clamping at first keeps size() - at from wrapping below zero, and the capped length keeps at
    // + length from overflowing.
    length = std::min(length, size() - at);
    if (length > 0)
        visitNodes(blocks_, root_, 0, at, at + length, context, visit);
}

std::uint64_t TextDocument::unitCount() const
{
    return unitsOf(root_);
}

std::uint64_t TextDocument::unitsBefore(std::uint64_t at) const
{
    return unitsBeforeIn(blocks_, root_, at);
}

std::uint64_t TextDocument::byteOfUnit(std::uint64_t unit) const
{
    if (unit >= unitsOf(root_))
        return size();
    std::uint64_t offset = 0;
    const Node* n = root_.get();
    while (n) {
        const std::uint64_t leftUnits = unitsOf(n->left);
        // Units count from 0, so a unit equal to leftUnits is the first one past the left subtree.
        // paragraphStart counts its newlines from 1 and therefore compares with <=.
        if (unit < leftUnits) {
            n = n->left.get();
            continue;
        }
        unit -= leftUnits;
        offset += nodeBytes(n->left);
        if (unit < n->units)
            return offset + blocks_[n->block]->byteOfUnit(n->start, n->length, unit);
        unit -= n->units;
        offset += n->length;
        n = n->right.get();
    }
    return offset;
}

std::uint64_t TextDocument::paragraphCount() const
{
    return newlinesOf(root_) + 1;
}

std::uint64_t TextDocument::paragraphAt(std::uint64_t at) const
{
    return newlinesBefore(blocks_, root_, at);
}

std::uint64_t TextDocument::paragraphStart(std::uint64_t p) const
{
    if (p == 0)
        return 0;
    if (p > newlinesOf(root_))
        return size();
    // Look for the p-th "\n"; the paragraph begins just after it.
    std::uint64_t offset = 0;
    const Node* n = root_.get();
    while (n) {
        const std::uint64_t leftNewlines = newlinesOf(n->left);
        if (p <= leftNewlines) {
            n = n->left.get();
            continue;
        }
        p -= leftNewlines;
        offset += nodeBytes(n->left);
        if (p <= n->newlines)
            return offset + blocks_[n->block]->afterNewline(n->start, n->length, p);
        // The newline is further on: drop this piece's newlines from p and add its bytes to the
        // offset before going right.
        p -= n->newlines;
        offset += n->length;
        n = n->right.get();
    }
    return offset;
}

std::uint64_t TextDocument::paragraphEnd(std::uint64_t p) const
{
    if (p + 1 >= paragraphCount())
        return size();
    // The end is the offset of the "\n" itself, which is not part of the paragraph. In "ab\ncd"
    // paragraph 1 starts at 3, so paragraph 0 ends at 2.
    return paragraphStart(p + 1) - 1;
}

void TextDocument::beginGroup()
{
    ++groupDepth_;
}

void TextDocument::endGroup()
{
    // A call without an open group does nothing. That matters after undo, redo or clearUndo, which
    // set the depth to 0 while a caller may still have its endGroup to come.
    if (groupDepth_ > 0 && --groupDepth_ == 0)
        closeGroup();
}

void TextDocument::closeGroup()
{
    groupDepth_ = 0;
    if (open_) {
        undo_.push_back(std::move(*open_));
        open_.reset();
    }
}

void TextDocument::clearUndo()
{
    // An open group is dropped with its step, or its end would push a step after the clearing. The
    // text itself stays as it is.
    groupDepth_ = 0;
    open_.reset();
    undo_.clear();
    redo_.clear();
}

void TextDocument::clearRedo()
{
    redo_.clear();
}

bool TextDocument::canUndo() const
{
    return !undo_.empty() || open_.has_value();
}

bool TextDocument::canRedo() const
{
    return !redo_.empty();
}

std::optional<TextChange> TextDocument::undo()
{
    // An unfinished group becomes a step first, so the undo takes back the edits made in it so
    // far.
    closeGroup();
    if (undo_.empty())
        return std::nullopt;
    Step step = std::move(undo_.back());
    undo_.pop_back();
    root_ = step.before;
    // The revision is new on every move, while the state returns to its former number. From state
    // 5, an edit might give revision 6 and state 6, undo revision 7 and state 5, and redo revision
    // 8 and state 6.
    revision_ = nextRevision();
    state_ = step.stateBefore;
    const TextChange change = inverse(step.change);
    redo_.push_back(std::move(step));
    return change;
}

std::optional<TextChange> TextDocument::redo()
{
    closeGroup();
    if (redo_.empty())
        return std::nullopt;
    Step step = std::move(redo_.back());
    redo_.pop_back();
    root_ = step.after;
    revision_ = nextRevision();
    state_ = step.stateAfter;
    const TextChange change = step.change;
    // Pushed directly and not through commit, which would clear the remaining redo steps.
    undo_.push_back(std::move(step));
    return change;
}

std::optional<TextChange> TextDocument::nextUndo() const
{
    // An open group is what undo would take back first. It is only looked at here, so the group
    // stays open.
    if (open_)
        return inverse(open_->change);
    if (undo_.empty())
        return std::nullopt;
    return inverse(undo_.back().change);
}

std::optional<TextChange> TextDocument::nextRedo() const
{
    if (redo_.empty())
        return std::nullopt;
    return redo_.back().change;
}

} // namespace orelode
