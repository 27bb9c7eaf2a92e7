#pragma once

#include "core/byte_store.h"
#include "core/line_breaker.h"
#include "core/row_anchors.h"
#include "core/text_document.h"
#include "core/wrap_index.h"
#include "platform/text_loading.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QPoint>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QDrag;
class QProgressDialog;
class QTimer;
class QDropEvent;
class QMenu;
class QPainter;

namespace platform {

// A text area for texts of any size: it shows a TextDocument (UTF-8, byte
// offsets), wraps it at its width with the core's LineBreaker and counts its
// visual lines (rows) in a WrapIndex, so that a row number is exact anywhere
// and only the rows on screen are ever laid out and drawn. The same breaker
// draws the lines and counts them: what is drawn is what is counted.
//
// Black text on white, a margin of 4 pixels round the text as the system's
// plain text areas have, the vertical scroll bar always there and counting
// rows, no horizontal one.
class TextArea : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kMargin = 4;
    static constexpr double kTabDistance = 80.0; // as the plain text areas

    explicit TextArea(QWidget* parent = nullptr);
    ~TextArea() override;

    // Replaces the text; the loaded bytes are shared, never copied. Clears
    // the undo steps and puts the caret at the start.
    void setText(orelode::SharedBytes bytes);
    void setText(std::string bytes);
    // A loaded file's text after `prefix`, its rows taken as counted on the
    // loading thread when they were counted for this area's wrapSettings().
    // Undo starts from here: the prefix is part of the new text.
    void setText(const LoadedFile& file, std::string_view prefix = {});
    // While a large file loads: its first screen (`head`: whole paragraphs
    // from its start), shown read-only in place of the text until the whole
    // file comes (setText) or the load ends without it: endPreview then
    // brings back the text as it was, with its caret, selection, scroll
    // position and undo steps.
    void showPreview(const LoadedFile& head, std::string_view prefix);
    void endPreview();
    bool previewing() const { return saved_ != nullptr; }
    // The same in UTF-16, for small texts and tests: paragraph breaks
    // (U+2029, CRLF, CR) read as "\n" and come back as "\n".
    void setPlainText(const QString& text);
    QString toPlainText() const;
    void clear() { setText(std::string()); }
    // Empties the text as one step that undo takes back: the text comes
    // back as it was, with its caret, selection, scroll position and undo
    // steps, its bytes neither copied nor counted again. Giving the area a
    // new text (setText) forgets it, as it forgets every undo step.
    void eraseAll();
    // What the rows are counted with now, to count them on another thread.
    orelode::WrapSettings wrapSettings() const;
    const orelode::TextDocument& document() const { return *document_; }
    std::string text() const { return document_->text(); }

    // Rows are visual lines, counted from 0 over the whole text.
    std::uint64_t rowCount() const { return wrap_.rowCount(); }
    // The row that holds byte offset `offset` (clamped to the text).
    std::uint64_t rowAt(std::uint64_t offset) const;
    // Where row `row` starts (clamped to the last row).
    std::uint64_t rowStart(std::uint64_t row) const;
    std::uint64_t scrollPosition() const;
    // Brings row `row` to the top, or as near as the scroll range allows
    // (row 0 for a row before it).
    void setScrollPosition(std::int64_t row);
    // Off by default. On, the text scrolls on past its end until the last
    // row stands at the top.
    void setScrollsPastEnd(bool past);
    bool scrollsPastEnd() const { return scrollsPastEnd_; }
    // The rows that fit the viewport whole (at least one).
    int visibleRows() const;

    // The width the lines wrap at, in pixels, and the tab stops.
    double wrapWidth() const;
    double tabDistance() const { return kTabDistance; }
    int rowHeight() const { return rowHeight_; }

    // The caret is a byte offset at a code point; the selection runs from
    // the anchor to the caret.
    std::uint64_t cursorPosition() const { return caret_; }
    void setCursorPosition(std::uint64_t offset);
    std::uint64_t selectionStart() const { return std::min(anchor_, caret_); }
    std::uint64_t selectionEnd() const { return std::max(anchor_, caret_); }
    bool hasSelection() const { return anchor_ != caret_; }
    // Selects [start, end) with the caret at `end` (which may be before start).
    void setSelection(std::uint64_t start, std::uint64_t end);
    std::string selectedText() const;
    // The caret's rectangle in the viewport, where it is drawn; the offset
    // nearest a point of the viewport.
    QRect cursorRect() const;
    std::uint64_t offsetAt(QPoint viewportPoint) const;
    void selectAll();
    void ensureCaretVisible();
    // The viewport rectangle of the character at byte offset `offset` (one
    // pixel wide at a paragraph's end).
    QRect characterRect(std::uint64_t offset) const;

    void undo();
    void redo();
    bool canUndo() const;
    bool canRedo() const;
    void cut();
    void copy() const;
    // A text of kPasteInBackground characters or more is made ready (its
    // UTF-8, its rows) on a thread of its own, the area read-only meanwhile,
    // with progress and Cancel after half a second; pasting() says so.
    void paste();
    static constexpr qsizetype kPasteInBackground = qsizetype(4) << 20;
    bool pasting() const { return pasting_ != nullptr; }
    void cancelPaste();
    // For a command that needs the text with the paste in it: waits for the
    // paste on its way, its progress and Cancel shown at once and modal, and
    // says whether it went in (true when there was none).
    bool waitForPaste();
    // Replaces the selection with `bytes` (UTF-8, "\n" between paragraphs)
    // as one undo step.
    void insertText(std::string_view bytes);

    // The lines the last paint drew, for tests: each row with the bytes
    // [start, end) of the text it showed.
    struct DrawnLine {
        std::uint64_t row;
        std::uint64_t start;
        std::uint64_t end;
        bool operator==(const DrawnLine&) const = default;
    };
    const std::vector<DrawnLine>& drawnLines() const { return drawn_; }
    // How many edits inside a long paragraph broke only the lines they could
    // change, for tests.
    int partialRewraps() const { return partialRewraps_; }
    // How many edits took rows counted before or elsewhere instead of
    // counting them here (undos and redos the rows kept of the paragraphs
    // they brought back, a paste the lines its thread broke), for tests.
    int rowsReused() const { return rowsReused_; }
    // Long paragraphs are laid out this many bytes at a time, about; tests
    // make it small to have many parts. Counts every row again.
    void setLayoutPart(std::uint64_t bytes);

    // Input methods, the context menu, dragging text and spelling on screen
    // (text_area_input.cpp).
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const;
    // The input method's text being composed at the caret, not yet in the text.
    QString preeditText() const { return preedit_; }
    // Undo, Redo, Cut, Copy, Paste, Delete and Select All, enabled as they
    // apply; the caller owns the menu.
    QMenu* createStandardContextMenu();
    // The misspelt words the last paint underlined, as byte ranges [start, end).
    struct Range {
        std::uint64_t start;
        std::uint64_t end;
        bool operator==(const Range&) const = default;
    };
    const std::vector<Range>& underlinedWords() const { return underlined_; }
    // Every occurrence of `what` on the rows on screen gets a soft background
    // (not the selection's), found as Find finds it: regardless of letter
    // case. An empty string highlights nothing. Only the rows on screen are
    // searched, so a large text costs nothing more.
    void setFindHighlight(const QString& what);
    // The occurrences the last paint highlighted, as byte ranges [start, end).
    const std::vector<Range>& highlightedOccurrences() const { return highlighted_; }
    // Where a drag would drop its text, while one is over the area.
    bool dropCaretShown() const { return dropCaretShown_; }
    std::uint64_t dropCaret() const { return dropCaret_; }

signals:
    void textChanged();
    // A paste made ready in the background went in or was cancelled.
    void pasteEnded();
    void selectionChanged();
    void cursorPositionChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Runs a drag of the selection; a test may stand in for the system's.
    virtual Qt::DropAction execDrag(QDrag* drag);

private:
    // One visual line: the bytes [start, end) of the text, without the "\n";
    // `last` when it ends its paragraph (the caret may then stand at end).
    struct Line {
        std::uint64_t row;
        std::uint64_t start;
        std::uint64_t end;
        bool last;
    };
    // The lines of many bytes inserted into a paragraph, counted but not laid
    // out: `rows` lines start after `from` (a line start before the
    // insertion) up to `to` (one near the insertion's end), both in the text;
    // anchors between, from `from` and its row.
    struct InsertedLines {
        std::uint64_t at = 0; // where they go in
        std::uint64_t from = 0;
        std::uint64_t to = 0;
        std::uint64_t rows = 0;
        std::vector<orelode::RowAnchor> anchors;
    };
    // The wrapped lines of a paragraph, or of a part of a long one between
    // two of its anchors (see orelode::RowAnchors).
    struct Paragraph {
        std::uint64_t index = ~std::uint64_t(0);
        std::uint64_t revision = ~std::uint64_t(0);
        std::uint64_t start = 0;    // of `bytes`, in the text
        std::uint64_t firstRow = 0; // of `bytes`, in the paragraph
        bool last = true;           // `bytes` run to the paragraph's end
        std::string bytes;
        std::vector<std::uint64_t> starts; // of the lines after the first, in `bytes`
    };

    // The lines of paragraph `index` around its byte `at` (by row: its row
    // `at`): the whole paragraph, or for one with anchors the part between
    // two of them. Laid out now unless kept: the last long paragraph (or
    // part) and the last short one asked for are.
    const Paragraph& paragraph(std::uint64_t index, std::uint64_t at = 0, bool byRow = false) const;
    void forgetLayout();
    // From this length on, an edit inside the paragraph shown last breaks
    // again only the lines it can change.
    static constexpr std::size_t kLongParagraph = std::size_t(64) << 10;
    // Before an edit that puts `inserted` bytes in place of [at, at +
    // removed) inside a paragraph with anchors (or many bytes into any):
    // lays out the part the edit is in, from the line above the edit, so
    // that the edit can be mended there.
    void layOutAround(std::uint64_t at, std::uint64_t removed, std::uint64_t inserted);
    // Breaks again the lines of the part laid out that the change can move;
    // false when it cannot, having changed nothing.
    bool rewrapCachedParagraph(Paragraph& p, const orelode::TextChange& change, std::int64_t& rowDelta,
                               const InsertedLines* inserted);
    struct Mend {
        std::size_t kept = 0;          // old starts that stay, `restart` the last of them
        std::uint64_t restart = 0;     // a line start before the edit (0: the part's start)
        std::uint64_t editEnd = 0;     // in the part's new bytes
        std::uint64_t oldEditEnd = 0;  // in its old bytes: old starts from here on may come back
        std::int64_t localDelta = 0;   // new less old, in the part, past the edit
        std::int64_t textDelta = 0;    // likewise in the text
        std::uint64_t oldSize = 0;     // of the part's old bytes
        std::int64_t extraRows = 0;    // rows the edit added before the part
        std::size_t part = 0;          // the anchor the part starts at
    };
    void mendFrom(Paragraph& p, Mend m, std::int64_t& rowDelta);
    // The lines of `inserted`, put in after `head` (the bytes from a line
    // start to the insertion); `from` is left to the caller.
    static bool breakInserted(const orelode::LineBreaker& breaker, std::string_view head, std::string_view inserted,
                              std::uint64_t spacing, InsertedLines& out);
    void splitLongPart(Paragraph& p);
    // The rows of the paragraphs wholly inside what an edit removed or
    // added, when there are this many or more, kept for an undo or redo that
    // brings them back: counting them again could stop the window.
    static constexpr std::uint64_t kKeepRowsFrom = std::uint64_t(1) << 14;
    using Anchors = std::shared_ptr<const std::vector<orelode::ParagraphAnchors>>;
    struct KeptRows {
        std::uint64_t state;          // the document's, with these paragraphs in it
        std::uint64_t firstParagraph; // the paragraph before them
        orelode::WrapSettings wrap;
        std::shared_ptr<const std::vector<std::uint32_t>> rows;
        Anchors anchors; // of those paragraphs, counted from the first of them
    };
    // Likewise the lines and anchors of a paragraph that a large edit inside
    // it changed, before and after.
    struct KeptParagraph {
        std::uint64_t state;
        std::uint64_t paragraph;
        orelode::WrapSettings wrap;
        std::uint32_t lines;
        std::vector<orelode::RowAnchor> anchors;
    };
    std::vector<KeptParagraph> keptParagraphs_; // oldest first
    void keepParagraph(std::uint64_t state, std::uint64_t paragraph);
    void keepRows(std::uint64_t state, std::uint64_t firstParagraph, std::shared_ptr<const std::vector<std::uint32_t>> rows,
                  Anchors anchors);
    const KeptRows* keptRows(std::uint64_t state, std::uint64_t firstParagraph) const;
    Line lineAtRow(std::uint64_t row) const;
    Line lineAt(std::uint64_t offset) const;
    std::string_view lineBytes(const Line& line) const;
    // x in advance units of `offset` in its line, and the offset nearest x.
    std::int64_t xOf(const Line& line, std::uint64_t offset) const;
    std::uint64_t offsetAtX(const Line& line, std::int64_t x) const;

    void takePendingSize();
    void rebuildAdvances();
    // Appends the rows of each paragraph of [from, to) to `counts`, and the
    // anchors of the long ones to `anchors`, numbered as in `counts`.
    void countParagraphs(std::uint64_t from, std::uint64_t to, std::vector<std::uint32_t>& counts,
                         std::vector<orelode::ParagraphAnchors>* anchors = nullptr) const;
    void rewrapAll();
    // `middle`: the rows of the paragraphs wholly inside the inserted bytes,
    // counted elsewhere, with their anchors; the others are counted here.
    using Rows = std::shared_ptr<const std::vector<std::uint32_t>>;
    void applyChange(const orelode::TextChange& change, Rows middle = nullptr, Anchors middleAnchors = nullptr,
                     const InsertedLines* inserted = nullptr);
    bool mendAcross(const orelode::TextChange& change, std::uint64_t revisionBefore, std::uint64_t touched,
                    std::uint64_t touchedBefore, const Rows& middle, const Anchors& middleAnchors);
    void updateScrollRange();
    // Puts caret and view at the start of a new document whose rows are
    // counted already (or not, when `rows` is null); takes the rows over.
    void resetText(orelode::WrapIndex* rows = nullptr, std::string_view prefix = {},
                   const orelode::RowAnchors* anchors = nullptr);
    void showFile(const LoadedFile& file, std::string_view prefix);

    std::uint64_t nextCodePoint(std::uint64_t offset) const;
    std::uint64_t previousCodePoint(std::uint64_t offset) const;
    void wordAt(std::uint64_t offset, std::uint64_t& start, std::uint64_t& end) const;
    // Moves the caret, keeping the anchor when `extend`.
    void moveCaret(std::uint64_t offset, bool extend, bool keepX = false);
    // Puts the selection's anchor and the caret where given, keeps the caret
    // in view (unless not `reveal`) and says what changed.
    void place(std::uint64_t anchor, std::uint64_t caret, bool keepX, bool reveal = true);
    // Page Down (Page Up when not `down`), extending the selection.
    void pageBy(bool down, bool extend);
    // Says that the text changed, and with it the selection (when there was
    // one) and the caret (when it moved).
    void announceNewText(bool hadSelection, bool moved);
    void replaceSelection(std::string_view bytes, bool typing);
    void closeTyping();
    void edited(const orelode::TextChange& change, std::uint64_t caret, Rows middle = nullptr,
                Anchors middleAnchors = nullptr, const InsertedLines* inserted = nullptr);
    struct Pasting;
    void pasted(const std::shared_ptr<Pasting>& run);
    void showPasteProgress(Qt::WindowModality modality);
    bool readOnlyNow() const { return saved_ || pasting_; }
    void restartBlink();
    void dragTo(QPoint viewportPoint);

    std::unique_ptr<orelode::TextDocument> document_;
    // A text taken out of the area as it was shown, to be shown again.
    struct SavedText {
        std::unique_ptr<orelode::TextDocument> document;
        orelode::WrapIndex wrap;
        orelode::RowAnchors anchors;
        orelode::WrapSettings settings; // the rows were counted with
        std::uint64_t caret;
        std::uint64_t anchor;
        std::int64_t scroll;
        std::uint64_t over = 0; // the state of the text shown in its place
    };
    SavedText takeText();
    void showText(SavedText saved);
    // Shows the newest text of `from`, the one shown now going to `to`.
    void swapText(std::vector<SavedText>& from, std::vector<SavedText>& to);
    // The text a preview stands in for.
    std::unique_ptr<SavedText> saved_;
    // The texts eraseAll took away, newest last, for undo; those an undo of
    // it took away again, for redo, while the text is as that undo left it.
    std::vector<SavedText> erased_;
    std::vector<SavedText> unerased_;
    std::shared_ptr<const orelode::AdvanceTable> advances_;
    std::unique_ptr<orelode::LineBreaker> breaker_;
    double breakerWidth_ = -1;
    orelode::WrapIndex wrap_;
    mutable orelode::RowAnchors anchors_; // made when a long paragraph without is laid out
    std::uint64_t partBytes_ = orelode::LineBreaker::kAnchorSpacing;
    // Long paragraphs (kLongParagraph and more) or parts of one: the two
    // asked for last, so that a view across two parts lays out neither again.
    mutable std::array<Paragraph, 2> long_;
    mutable std::size_t newestLong_ = 0;
    mutable Paragraph shortParagraph_;
    std::uint64_t revisionSeen_ = 0; // the document's, at the last change the rows were told of
    std::uint64_t stateSeen_ = 0;    // likewise
    int partialRewraps_ = 0;
    std::vector<KeptRows> keptRows_; // oldest first
    int rowsReused_ = 0;
    int rowHeight_ = 1;
    int ascent_ = 0;
    bool scrollsPastEnd_ = false;

    std::uint64_t caret_ = 0;
    std::uint64_t anchor_ = 0;
    std::int64_t goalX_ = -1; // kept by Up, Down and the page keys
    // Where in the view a run of page keys started the caret, while the
    // caret is where the last of them put it in the text as it was.
    std::int64_t pageY_ = 0;
    std::uint64_t pageCaret_ = ~std::uint64_t(0);
    std::uint64_t pageRevision_ = 0;
    bool typingOpen_ = false;
    bool typingInWord_ = false;
    std::uint64_t typingEnd_ = 0;

    bool caretShown_ = true;
    QBasicTimer blink_;
    QBasicTimer autoScroll_;
    std::shared_ptr<Pasting> pasting_;
    std::vector<std::shared_ptr<Pasting>> pasteThreads_; // not joined yet
    QProgressDialog* pasteProgress_ = nullptr;
    QTimer* pasteProgressTimer_ = nullptr;
    QElapsedTimer pasteTimer_;
    bool dragging_ = false;
    QPoint dragPoint_;
    bool thirdClickArmed_ = false; // by a double-click, for the next press
    std::uint64_t doubleClickTime_ = 0;
    QPoint doubleClickPoint_;

    std::vector<DrawnLine> drawn_;

    // text_area_input.cpp
    std::uint64_t offsetByUnits(std::uint64_t from, std::int64_t units) const;
    void paintExtras(QPainter& painter, const Line& line, int y);
    void paintPreedit(QPainter& painter, const Line& line, int y);
    std::vector<Range> misspeltWords(const Line& line) const;
    bool pressStartsDrag(QPoint viewportPoint) const;
    void startTextDrag();
    bool acceptsDrag(QDropEvent* event) const;
    void deleteSelection();

    QString preedit_;
    int preeditCursor_ = 0;
    bool textDragArmed_ = false; // a press in the selection, not yet a drag
    QPoint textDragPress_;
    bool textDragging_ = false; // the area is the drag's source
    bool droppedInside_ = false;
    bool dropCaretShown_ = false;
    std::uint64_t dropCaret_ = 0;
    std::vector<Range> underlined_;
    std::string findHighlight_; // UTF-8
    std::vector<Range> highlighted_;
    struct SpellRow {
        std::uint64_t start;
        std::uint64_t end;
        std::vector<Range> misspelt;
    };
    mutable std::uint64_t spellRevision_ = ~std::uint64_t(0);
    mutable std::vector<SpellRow> spellRows_; // the rows checked at that revision
};

// Text from elsewhere (the clipboard, a drop, an input method, a screen
// reader) as the document keeps it: UTF-8 with "\n" between paragraphs,
// whatever ended them; an unpaired surrogate becomes U+FFFD.
std::string documentText(const QString& text);

// Black text on white, and a selection that is hidden while the control
// does not have the focus, as the system's text areas show it: the colours
// of every text area.
void setTextAreaColours(QWidget* area);

} // namespace platform
