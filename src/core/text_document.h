#pragma once

#include "core/byte_store.h"
#include "core/line_index.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace orelode {

namespace piece_detail {
struct Node;
struct Block;

// A counted reference to a node of the piece tree. Nodes never change once
// made; an edit makes new nodes along one path and shares the rest, so the
// tree of every earlier state stays whole for as long as someone holds it.
class NodeRef {
public:
    NodeRef() = default;
    explicit NodeRef(Node* adopted) : node_(adopted) {}
    NodeRef(const NodeRef& other);
    NodeRef(NodeRef&& other) noexcept : node_(other.node_) { other.node_ = nullptr; }
    NodeRef& operator=(NodeRef other) noexcept
    {
        std::swap(node_, other.node_);
        return *this;
    }
    ~NodeRef();

    const Node* get() const { return node_; }
    const Node* operator->() const { return node_; }
    const Node& operator*() const { return *node_; }
    explicit operator bool() const { return node_ != nullptr; }
    bool operator==(const NodeRef& other) const { return node_ == other.node_; }

private:
    Node* node_ = nullptr;
};
} // namespace piece_detail

// What one edit, undo or redo did: the bytes [at, at + removed) of the text
// before became the bytes [at, at + inserted) of the text after. Paragraphs
// before firstParagraph kept their places, and the whole text's paragraph
// count went from paragraphsBefore to paragraphsAfter. The paragraphs the
// change touched are those from firstParagraph to the one that holds
// at + inserted afterwards (at + removed before), so a view redoes only those.
struct TextChange {
    std::uint64_t at = 0;
    std::uint64_t removed = 0;
    std::uint64_t inserted = 0;
    std::uint64_t firstParagraph = 0;
    std::uint64_t paragraphsBefore = 1;
    std::uint64_t paragraphsAfter = 1;

    bool operator==(const TextChange&) const = default;
};

// The text being edited: the loaded text, never copied, plus the bytes typed
// or pasted since, as an ordered sequence of pieces of those blocks. The
// pieces sit in a balanced tree (a treap) whose nodes sum the bytes, the
// "\n" and the UTF-16 units below them, so finding an offset or a paragraph costs O(log n) for n
// pieces plus a scan of at most one index part.
//
// Positions are byte offsets into the UTF-8 text. The document neither checks
// nor keeps UTF-8 sequences whole: an offset inside a multi-byte character is
// the caller's to avoid. Offsets past the end are clamped to it.
//
// A paragraph ends at "\n"; the text after the last "\n" is one more
// paragraph, empty when the text ends with "\n", so there are always one
// more paragraphs than "\n".
//
// Undo keeps the whole tree of each earlier state, which shares all but a
// path with the next one: undoing or redoing any edit, a 100 MB paste too,
// swaps a root and copies no text. Nothing limits the steps but memory.
class TextDocument {
public:
    // An empty text.
    TextDocument();
    // The loaded text, its "\n" indexed now.
    explicit TextDocument(SharedBytes original);
    // The loaded text with an index built elsewhere (on a worker thread).
    explicit TextDocument(LineIndex original);
    ~TextDocument();

    TextDocument(const TextDocument&) = delete;
    TextDocument& operator=(const TextDocument&) = delete;

    std::uint64_t size() const;
    // Changes with every change, undo and redo included, and is never the
    // same for two texts or two states of one text.
    std::uint64_t revision() const { return revision_; }
    // Names what the text holds as this document's edits made it: the same
    // again when an undo or redo brings an earlier state back (revision()
    // changes even then), never the same for two states of any two texts.
    std::uint64_t state() const { return state_; }
    std::size_t pieceCount() const;

    TextChange insert(std::uint64_t at, std::string_view bytes);
    // Inserts a block held elsewhere (a pasted file, say) without copying it.
    TextChange insert(std::uint64_t at, SharedBytes bytes);
    // The same with its "\n" indexed already (on another thread, say).
    TextChange insert(std::uint64_t at, LineIndex bytes);
    TextChange erase(std::uint64_t at, std::uint64_t length);
    // Erase then insert, as one undo step.
    TextChange replace(std::uint64_t at, std::uint64_t length, std::string_view bytes);

    std::string read(std::uint64_t at, std::uint64_t length) const;
    std::string text() const { return read(0, size()); }

    // Calls visit(std::string_view) for the pieces of [at, at + length), in
    // order, cut to the range; stops early when visit returns false. The
    // views stay valid while the document lives: no block it reads from ever
    // moves or changes.
    template <typename Visit>
    void visitPieces(std::uint64_t at, std::uint64_t length, Visit&& visit) const
    {
        using V = std::remove_reference_t<Visit>;
        visitRange(at, length, &visit, [](void* context, std::string_view piece) -> bool {
            V& f = *static_cast<V*>(context);
            if constexpr (std::is_same_v<decltype(f(piece)), void>) {
                f(piece);
                return true;
            } else {
                return bool(f(piece));
            }
        });
    }

    // The text in UTF-16 units, as Qt counts it (a character above U+FFFF
    // is two), kept in the tree beside the bytes: each query costs O(log n)
    // plus a scan of at most one index part or chunk piece.
    std::uint64_t unitCount() const;
    // The units of [0, at). An offset inside a character counts it whole.
    std::uint64_t unitsBefore(std::uint64_t at) const;
    // Where the character that holds unit `unit` starts; size() for a unit
    // past the last. Of a surrogate pair, both units give its first byte.
    std::uint64_t byteOfUnit(std::uint64_t unit) const;

    std::uint64_t paragraphCount() const;
    // The paragraph that holds offset `at`: the "\n" before it.
    std::uint64_t paragraphAt(std::uint64_t at) const;
    // Where paragraph p begins; size() for p past the last.
    std::uint64_t paragraphStart(std::uint64_t p) const;
    // Where paragraph p ends: the offset of its "\n", or size() for the last.
    std::uint64_t paragraphEnd(std::uint64_t p) const;

    // Edits between beginGroup and the matching endGroup undo as one step.
    // Groups nest; only the outermost one counts. Undo or redo inside a group
    // ends it first.
    void beginGroup();
    void endGroup();

    // Forgets every undo and redo step: what the text is now is where undo
    // stops (a text just loaded, say, with what was put before it).
    void clearUndo();
    // Forgets the redo steps only, as a new edit would.
    void clearRedo();

    bool canUndo() const;
    bool canRedo() const;
    std::optional<TextChange> undo();
    std::optional<TextChange> redo();
    // The change the next undo (redo) would make, without making it: what it
    // removes is still in the text.
    std::optional<TextChange> nextUndo() const;
    std::optional<TextChange> nextRedo() const;

private:
    struct Step {
        piece_detail::NodeRef before;
        piece_detail::NodeRef after;
        TextChange change;
        std::uint64_t stateBefore = 0;
        std::uint64_t stateAfter = 0;
    };
    using VisitFn = bool (*)(void*, std::string_view);

    void visitRange(std::uint64_t at, std::uint64_t length, void* context, VisitFn visit) const;
    piece_detail::NodeRef insertPiece(std::uint64_t at, std::uint32_t block, std::uint64_t start,
                                      std::uint64_t length, std::uint64_t newlines, std::uint64_t units,
                                      bool extendable);
    TextChange commit(piece_detail::NodeRef next, std::uint64_t at, std::uint64_t removed, std::uint64_t inserted);
    void closeGroup();
    std::uint32_t nextPriority();

    std::vector<std::unique_ptr<piece_detail::Block>> blocks_;
    std::uint32_t appendBlock_ = 0; // where small inserts go; 0 (the loaded text) when none yet
    piece_detail::NodeRef root_;
    std::vector<Step> undo_;
    std::vector<Step> redo_;
    std::optional<Step> open_;
    int groupDepth_ = 0;
    std::uint64_t revision_ = 0; // set by the constructor
    std::uint64_t state_ = 0;    // likewise
    std::uint32_t seed_ = 0x9e3779b9u;
};

} // namespace orelode
