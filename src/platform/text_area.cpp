#include "platform/text_area.h"

#include "core/find.h"
#include "core/text_utf8.h"
#include "platform/font_advances.h"
#include "platform/widgets.h"
#include "platform/text_area_accessible.h"

#include <QApplication>
#include <QClipboard>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <atomic>
#include <thread>
#include <climits>

namespace platform {

std::string documentText(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    t.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    orelode::Utf8Buffer utf8;
    return std::string(utf8.assign(t));
}

void setTextAreaColours(QWidget* area)
{
    QPalette pal = area->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    pal.setColor(QPalette::Inactive, QPalette::Highlight, Qt::white);
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
    area->setPalette(pal);
}

namespace {


const unsigned char* bytesOf(std::string_view s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Where the code point that ends just before `at` in `s` starts.
std::size_t previousIn(std::string_view s, std::size_t at)
{
    if (at == 0)
        return 0;
    std::size_t from = at - 1;
    while (from > 0 && at - from < 4 && (static_cast<unsigned char>(s[from]) & 0xC0) == 0x80)
        --from;
    char32_t cp;
    if (std::size_t(orelode::readCharacter(bytesOf(s) + from, bytesOf(s) + s.size(), cp)) == at - from)
        return from;
    return at - 1;
}

bool isWordCharacter(char32_t cp)
{
    return cp == U'_' || QChar::isLetterOrNumber(cp) || QChar::category(cp) == QChar::Mark_NonSpacing;
}


} // namespace

TextArea::TextArea(QWidget* parent)
    : QAbstractScrollArea(parent), document_(std::make_unique<orelode::TextDocument>()), wrap_(1)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    setTextAreaColours(this);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    rebuildAdvances();
    rewrapAll();
    installTextAreaAccessibility();
}

// A paste made ready on a thread of its own.
struct TextArea::Pasting {
    std::atomic<bool> cancel{false};
    std::atomic<std::uint64_t> done{0};
    std::uint64_t total = 1;
    std::thread thread;
    // Written by the thread before it posts its end; read after.
    orelode::LineIndex text; // the pasted bytes, their "\n" indexed

    std::shared_ptr<std::vector<std::uint32_t>> middle = std::make_shared<std::vector<std::uint32_t>>();
    std::shared_ptr<std::vector<orelode::ParagraphAnchors>> middleAnchors =
        std::make_shared<std::vector<orelode::ParagraphAnchors>>();
    bool counted = false;
    orelode::WrapSettings wrap;
    std::uint64_t anchorSpacing = 0;
    // Pasted into a paragraph without a line break: the bytes from the line
    // start its lines are broken from to where it goes in, and those lines.
    std::string head;
    bool headKnown = false;
    InsertedLines inserted;
};

TextArea::~TextArea()
{
    for (const std::shared_ptr<Pasting>& run : pasteThreads_) {
        run->cancel = true;
        run->thread.join();
    }
}

void TextArea::setText(orelode::SharedBytes bytes)
{
    saved_.reset();
    erased_.clear();
    unerased_.clear();
    document_ = std::make_unique<orelode::TextDocument>(std::move(bytes));
    resetText();
}

void TextArea::setText(std::string bytes)
{
    setText(orelode::shareBytes(std::move(bytes)));
}

void TextArea::setText(const LoadedFile& file, std::string_view prefix)
{
    saved_.reset();
    erased_.clear();
    unerased_.clear();
    showFile(file, prefix);
}

void TextArea::showFile(const LoadedFile& file, std::string_view prefix)
{
    document_ = file.index ? std::make_unique<orelode::TextDocument>(*file.index)
                           : std::make_unique<orelode::TextDocument>(file.text.text);
    const bool counted = file.rows && file.rows->paragraphCount() == document_->paragraphCount() && file.wrap == wrapSettings();
    if (!counted) {
        resetText(nullptr, prefix);
    } else if (file.rows.use_count() == 1) {
        resetText(file.rows.get(), prefix, file.anchors.get()); // nothing else reads them
    } else {
        orelode::WrapIndex rows = *file.rows;
        resetText(&rows, prefix, file.anchors.get());
    }
}

void TextArea::showPreview(const LoadedFile& head, std::string_view prefix)
{
    if (!saved_)
        saved_ = std::make_unique<SavedText>(takeText());
    showFile(head, prefix);
}

void TextArea::endPreview()
{
    if (!saved_)
        return;
    const std::unique_ptr<SavedText> saved = std::move(saved_);
    showText(std::move(*saved));
}

TextArea::SavedText TextArea::takeText()
{
    closeTyping();
    return SavedText{std::move(document_), std::move(wrap_), std::move(anchors_),
                     orelode::WrapSettings{advances_, breakerWidth_, kTabDistance}, caret_, anchor_,
                     std::int64_t(scrollPosition())};
}

void TextArea::showText(SavedText saved)
{
    const bool hadSelection = hasSelection();
    document_ = std::move(saved.document);
    wrap_ = std::move(saved.wrap);
    anchors_ = std::move(saved.anchors);
    revisionSeen_ = document_->revision();
    stateSeen_ = document_->state();
    forgetLayout();
    preedit_.clear();
    caret_ = std::min(saved.caret, document_->size());
    anchor_ = std::min(saved.anchor, document_->size());
    goalX_ = -1;
    if (saved.settings.advances != advances_ || saved.settings.width != breakerWidth_ || breakerWidth_ != wrapWidth())
        rewrapAll();
    updateScrollRange();
    setScrollPosition(saved.scroll);
    viewport()->update();
    if (textAreaAccessibilityActive())
        accessibleTextReset(this);
    announceNewText(hadSelection || hasSelection(), true);
}

void TextArea::swapText(std::vector<SavedText>& from, std::vector<SavedText>& to)
{
    SavedText next = std::move(from.back());
    from.pop_back();
    SavedText current = takeText();
    current.over = next.document->state();
    to.push_back(std::move(current));
    showText(std::move(next));
}

void TextArea::eraseAll()
{
    endPreview(); // the text it stands in for is the one erased
    cancelPaste();
    closeTyping();
    if (document_->size() == 0)
        return;
    // An edit like any other: what was undone before it cannot be redone.
    document_->clearRedo();
    erased_.push_back(takeText());
    unerased_.clear();
    document_ = std::make_unique<orelode::TextDocument>();
    resetText();
}

void TextArea::setPlainText(const QString& text)
{
    setText(documentText(text));
}

QString TextArea::toPlainText() const
{
    return QString::fromStdString(document_->text());
}

orelode::WrapSettings TextArea::wrapSettings() const
{
    return orelode::WrapSettings{advances_, wrapWidth(), kTabDistance};
}

void TextArea::resetText(orelode::WrapIndex* rows, std::string_view prefix,
                         const orelode::RowAnchors* anchors)
{
    cancelPaste(); // it was for the text that goes
    forgetLayout();
    typingOpen_ = false;
    preedit_.clear();
    const bool moved = caret_ != 0 || anchor_ != 0;
    const bool hadSelection = hasSelection();
    caret_ = anchor_ = 0;
    goalX_ = -1;
    if (rows && breakerWidth_ == wrapWidth()) {
        wrap_ = std::move(*rows);
        *rows = orelode::WrapIndex(); // whole, and empty
        anchors_ = anchors ? *anchors : orelode::RowAnchors();
        revisionSeen_ = document_->revision();
        stateSeen_ = document_->state();
        updateScrollRange();
    } else {
        rewrapAll();
    }
    if (!prefix.empty()) {
        // Part of the new text, not an edit of it.
        applyChange(document_->insert(0, prefix));
        document_->clearUndo();
    }
    verticalScrollBar()->setValue(0);
    viewport()->update();
    if (textAreaAccessibilityActive())
        accessibleTextReset(this);
    announceNewText(hadSelection, moved);
}

// --- wrapping ---

void TextArea::rebuildAdvances()
{
    advances_ = fontAdvanceTable(font());
    const QFontMetrics metrics(font());
    rowHeight_ = std::max(1, metrics.height());
    ascent_ = metrics.ascent();
    breakerWidth_ = -1;
}

double TextArea::wrapWidth() const
{
    return std::max(1, viewport()->width() - 2 * kMargin);
}

// Appends the rows of each paragraph of [from, to) of the text, piece by
// piece, so that an edited text is not copied whole; only a paragraph that
// runs over pieces is put together.
void TextArea::countParagraphs(std::uint64_t from, std::uint64_t to, std::vector<std::uint32_t>& counts,
                               std::vector<orelode::ParagraphAnchors>* anchors) const
{
    // The paragraph so far: a view of one piece, or a copy once it runs
    // over pieces.
    std::string_view held;
    std::string carry;
    auto add = [&](std::string_view part) {
        if (held.empty() && carry.empty()) {
            held = part;
            return;
        }
        if (!held.empty()) {
            carry.assign(held);
            held = {};
        }
        carry.append(part);
    };
    std::vector<orelode::RowAnchor> found;
    auto flush = [&] {
        const std::string_view paragraph = held.empty() ? std::string_view(carry) : held;
        std::uint64_t lines;
        if (anchors) {
            lines = breaker_->countLines(paragraph, found, partBytes_);
            if (!found.empty())
                anchors->push_back(orelode::ParagraphAnchors{counts.size(), std::move(found)});
        } else {
            lines = breaker_->countLines(paragraph);
        }
        counts.push_back(std::uint32_t(std::min<std::uint64_t>(lines, UINT32_MAX)));
        held = {};
        carry.clear();
    };
    document_->visitPieces(from, to - from, [&](std::string_view piece) {
        const std::size_t first = piece.find('\n');
        if (first == std::string_view::npos)
            return add(piece);
        add(piece.substr(0, first));
        flush();
        const std::size_t last = piece.rfind('\n');
        if (last > first)
            breaker_->countParagraphLines(piece.substr(first + 1, last - first - 1), counts, anchors, partBytes_);
        add(piece.substr(last + 1));
    });
    flush();
}

// Counts the rows of every paragraph now, on this thread.
void TextArea::rewrapAll()
{
    breakerWidth_ = wrapWidth();
    breaker_ = std::make_unique<orelode::LineBreaker>(*advances_, breakerWidth_, kTabDistance);
    forgetLayout();
    revisionSeen_ = document_->revision();
    stateSeen_ = document_->state();
    std::vector<std::uint32_t> counts;
    counts.reserve(std::size_t(document_->paragraphCount()));
    std::vector<orelode::ParagraphAnchors> found;
    countParagraphs(0, document_->size(), counts, &found);
    wrap_ = orelode::WrapIndex(counts.size());
    wrap_.setLines(0, counts);
    anchors_.clear();
    anchors_.add(0, std::move(found));
    updateScrollRange();
}

// Only the paragraphs the change touched are counted again. The change
// gives the text's paragraph counts before and after it; the touched ones
// run from its first paragraph to the one its inserted bytes end in.
void TextArea::applyChange(const orelode::TextChange& change, Rows middle, Anchors middleAnchors,
                           const InsertedLines* inserted)
{
    const std::uint64_t first = change.firstParagraph;
    const std::uint64_t touched = document_->paragraphAt(change.at + change.inserted) - first + 1;
    const std::uint64_t stateBefore = stateSeen_;
    stateSeen_ = document_->state();
    // What an undo or redo may bring back: the paragraphs wholly inside what
    // this change removed, and those it added.
    const std::uint64_t touchedBefore = change.paragraphsBefore + touched - change.paragraphsAfter;
    if (touchedBefore >= kKeepRowsFrom + 2 && !keptRows(stateBefore, first)) {
        auto removed = std::make_shared<std::vector<std::uint32_t>>();
        wrap_.copyLines(first + 1, touchedBefore - 2, *removed);
        keepRows(stateBefore, first, std::move(removed),
                 std::make_shared<const std::vector<orelode::ParagraphAnchors>>(
                     anchors_.copy(first + 1, touchedBefore - 2)));
    }
    if (middle && middle->size() >= kKeepRowsFrom) {
        keepRows(stateSeen_, first, middle, middleAnchors); // shared, not copied
    } else if (const KeptRows* kept = middle ? nullptr : keptRows(stateSeen_, first)) {
        middle = kept->rows;
        middleAnchors = kept->anchors;
        ++rowsReused_;
    }
    const bool withinOne = touched == 1 && change.paragraphsBefore == change.paragraphsAfter;
    const std::uint64_t revisionBefore = revisionSeen_;
    revisionSeen_ = document_->revision();
    // A large edit inside one paragraph: its lines before and after are
    // kept, for an undo or redo that brings either back.
    const bool keepThis = withinOne && std::max(change.inserted, change.removed) >= 4 * partBytes_;
    if (keepThis) {
        keepParagraph(stateBefore, first);
        const auto kept = std::find_if(keptParagraphs_.begin(), keptParagraphs_.end(), [&](const KeptParagraph& k) {
            return k.state == stateSeen_ && k.paragraph == first && k.wrap == wrapSettings() && breakerWidth_ == wrapWidth();
        });
        if (kept != keptParagraphs_.end()) {
            wrap_.setLines(first, kept->lines);
            anchors_.set(first, kept->anchors);
            for (Paragraph* p : {&long_[0], &long_[1], &shortParagraph_}) {
                if (p->index == first || p->revision != revisionBefore)
                    *p = Paragraph{};
                else
                    p->revision = revisionSeen_;
            }
            ++rowsReused_;
            updateScrollRange();
            return;
        }
    }
    // After lines mended instead of counted.
    auto mended = [&] {
        updateScrollRange();
        ++partialRewraps_;
        if (keepThis)
            keepParagraph(stateSeen_, first);
    };
    if (withinOne) {
        const std::array<Paragraph*, 3> laidOut{&long_[0], &long_[1], &shortParagraph_};
        for (Paragraph* p : laidOut) {
            // The lines laid out before the change, of the paragraph it is in.
            const bool many = change.removed == 0 && change.inserted >= 2 * partBytes_;
            if (p->revision != revisionBefore || p->index != first ||
                !(p->bytes.size() >= kLongParagraph || anchors_.find(first) || many))
                continue;
            const std::uint64_t mendedFrom = p->start;
            std::int64_t rowDelta = 0;
            if (!rewrapCachedParagraph(*p, change, rowDelta, inserted))
                continue;
            const auto lines = std::int64_t(wrap_.lines(first)) + rowDelta;
            wrap_.setLines(first, std::uint32_t(std::clamp<std::int64_t>(lines, 1, UINT32_MAX)));
            for (Paragraph* other : laidOut) {
                if (other == p || other->revision != revisionBefore)
                    continue;
                if (other->index == first && other->start > mendedFrom) {
                    // A later part of the same paragraph: moved, if it still is a part.
                    other->start = std::uint64_t(std::int64_t(other->start) + std::int64_t(change.inserted) -
                                                 std::int64_t(change.removed));
                    other->firstRow = std::uint64_t(std::int64_t(other->firstRow) + rowDelta);
                    const std::vector<orelode::RowAnchor>* anchors = anchors_.find(first);
                    const std::uint64_t rel = other->start - document_->paragraphStart(first);
                    if (!anchors || std::none_of(anchors->begin(), anchors->end(),
                                                 [&](const orelode::RowAnchor& a) { return a.byte == rel; })) {
                        *other = Paragraph{};
                        continue;
                    }
                }
                other->revision = revisionSeen_;
            }
            splitLongPart(*p);
            return mended();
        }
    }
    const std::uint64_t last = first + touched - 1;
    // Whole paragraphs inserted before a paragraph's start or after its end
    // leave that paragraph as it was: its rows stay, however long it is.
    const bool pureInsert = change.removed == 0 && change.inserted > 0 && touched >= 2;
    const bool keepLast = pureInsert && document_->paragraphStart(first) == change.at &&
                          document_->paragraphStart(last) == change.at + change.inserted;
    const bool keepFirst = pureInsert && !keepLast && document_->paragraphEnd(first) == change.at &&
                           document_->paragraphEnd(last) == change.at + change.inserted;
    const std::uint64_t added = change.paragraphsAfter - std::min(change.paragraphsAfter, change.paragraphsBefore);
    // Across paragraphs, or across parts of one.
    if ((!withinOne || anchors_.find(first)) && !keepLast && !keepFirst &&
        mendAcross(change, revisionBefore, touched, touchedBefore, middle, middleAnchors))
        return mended();
    // The paragraphs laid out keep their lines when the change did not
    // touch them, moved with the paragraphs before them.
    const std::uint64_t lastBefore = first + touchedBefore - 1;
    for (Paragraph& p : long_) {
        const std::uint64_t index = p.index;
        const bool laidOut = p.revision == revisionBefore; // of the text before
        if (laidOut && (index > lastBefore || (keepLast && index == first))) {
            p.index = index + change.paragraphsAfter - change.paragraphsBefore;
            p.start = p.start + change.inserted - change.removed;
            p.revision = revisionSeen_;
        } else if (laidOut && (index < first || (keepFirst && index == first))) {
            p.revision = revisionSeen_;
        } else {
            p = Paragraph{};
        }
    }
    shortParagraph_ = Paragraph{}; // quick to lay out again
    if (keepLast)
        anchors_.replace(first, 0, added);
    else if (keepFirst)
        anchors_.replace(first + 1, 0, added);
    else
        anchors_.replace(first, touchedBefore, touched);
    if (added > 0)
        wrap_.insert(keepFirst ? first + 1 : first, added);
    else if (change.paragraphsAfter < change.paragraphsBefore)
        wrap_.remove(first, change.paragraphsBefore - change.paragraphsAfter);
    // The touched paragraphs to count: [from, to].
    const std::uint64_t from = keepFirst ? first + 1 : first;
    const std::uint64_t to = keepLast ? last - 1 : last;
    auto count = [this](std::uint64_t from, std::uint64_t to) {
        std::vector<std::uint32_t> counts;
        std::vector<orelode::ParagraphAnchors> found;
        countParagraphs(document_->paragraphStart(from), document_->paragraphEnd(to), counts, &found);
        wrap_.setLines(from, counts);
        anchors_.add(from, std::move(found));
    };
    if (middle && touched >= 2 && middle->size() == touched - 2) {
        // The first and last touched paragraphs run on into the text around.
        if (from == first)
            count(first, first);
        wrap_.setLines(first + 1, *middle);
        if (middleAnchors)
            anchors_.add(first + 1, *middleAnchors);
        if (to == last)
            count(last, last);
    } else if (from <= to) {
        count(from, to);
    }
    updateScrollRange();
    if (keepThis)
        keepParagraph(stateSeen_, first);
}

// An edit from one long paragraph into another (or inside one, breaking it
// into several), laid out where the edit starts and where it ends: the first
// paragraph keeps its lines up to the one above the edit and is broken again
// from there; the last is broken from the edit on until its lines meet the
// old ones; those between are counted. With one paragraph after the edit,
// both are one: broken from above the edit until the old lines come back.
bool TextArea::mendAcross(const orelode::TextChange& change, std::uint64_t revisionBefore, std::uint64_t touched,
                          std::uint64_t touchedBefore, const Rows& middle, const Anchors& middleAnchors)
{
    const std::uint64_t first = change.firstParagraph;
    const std::uint64_t last = first + touched - 1;
    const std::uint64_t lastBefore = first + touchedBefore - 1;
    const std::uint64_t end = change.at + change.removed; // before the edit
    const std::array<Paragraph*, 3> laidOutNow{&long_[0], &long_[1], &shortParagraph_};
    Paragraph* a = nullptr; // where the edit starts
    Paragraph* b = nullptr; // where it ends
    for (Paragraph* p : laidOutNow) {
        if (p->revision != revisionBefore)
            continue;
        if (p->index == first && change.at >= p->start && change.at <= p->start + p->bytes.size() &&
            (p->firstRow == 0 || (!p->starts.empty() && change.at - p->start >= p->starts.front())))
            a = p; // and the line above the edit is in it
        if (p->index == lastBefore && end >= p->start && end <= p->start + p->bytes.size())
            b = p;
    }
    if (!a || !b || (touchedBefore == 1 && b->firstRow < a->firstRow))
        return false;
    // The part a paragraph's laid-out lines start at, and its anchors.
    static const std::vector<orelode::RowAnchor> kWhole; // a paragraph laid out whole
    auto partOf = [this](const Paragraph& p, std::size_t& part) -> const std::vector<orelode::RowAnchor>* {
        const std::vector<orelode::RowAnchor>* anchors = anchors_.find(p.index);
        part = 0;
        if (!anchors)
            return p.firstRow == 0 && p.last ? &kWhole : nullptr;
        // By its row: where the paragraph started before the edit is not
        // known now.
        const auto at = std::lower_bound(anchors->begin(), anchors->end(), p.firstRow,
                                         [](const orelode::RowAnchor& x, std::uint64_t y) { return x.row < y; });
        if (at == anchors->end() || at->row != p.firstRow)
            return nullptr;
        part = std::size_t(at - anchors->begin());
        return anchors;
    };
    std::size_t partA = 0;
    std::size_t partB = 0;
    const std::vector<orelode::RowAnchor>* anchorsA = partOf(*a, partA);
    const std::vector<orelode::RowAnchor>* anchorsB = partOf(*b, partB);
    const std::uint64_t rel = change.at - a->start;
    const auto line = std::size_t(std::upper_bound(a->starts.begin(), a->starts.end(), rel) - a->starts.begin());
    if (!anchorsA || !anchorsB || (line == 0 && a->firstRow != 0))
        return false; // the line above is in the part before
    const std::uint64_t startA = document_->paragraphStart(first);
    // B's lines, where its part starts in it and where the edit ends in the
    // part, before the edit.
    const std::uint64_t linesB = wrap_.lines(lastBefore);
    const std::uint64_t partStartB = anchorsB->empty() ? 0 : (*anchorsB)[partB].byte;
    const std::uint64_t relB = end - b->start;
    const auto afterB = std::size_t(std::upper_bound(b->starts.begin(), b->starts.end(), relB) - b->starts.begin());
    const std::size_t kept = line == 0 ? 0 : line - 1;
    const std::uint64_t restart = kept == 0 ? 0 : a->starts[kept - 1];
    std::vector<orelode::RowAnchor> anchorsFirst{orelode::RowAnchor{0, 0}};
    if (!anchorsA->empty())
        anchorsFirst.assign(anchorsA->begin(), anchorsA->begin() + std::ptrdiff_t(partA + 1));

    // What comes after the edit: B's part from the edit's end, its old line
    // starts and its anchors after it, all as if B started `base` bytes and
    // `baseRows` rows before the edit's end, and the edit removed nothing.
    Paragraph tail;
    tail.last = b->last;
    Mend m;
    std::uint64_t base = 0;
    std::uint64_t baseRows = 0; // of the line the first old start after the edit ends
    if (touched >= 2) {
        // A paragraph of its own, from its first byte.
        tail.index = last;
        tail.start = document_->paragraphStart(last);
        const std::uint64_t tailLength = change.at + change.inserted - tail.start;
        tail.bytes = document_->read(tail.start, tailLength);
        base = 0;
        baseRows = 0;
        m.editEnd = tailLength;
        m.localDelta = std::int64_t(tailLength);
    } else {
        // One paragraph: A's part up to the edit, the inserted bytes, B's part after it.
        tail.index = first;
        tail.start = a->start;
        tail.firstRow = a->firstRow;
        tail.bytes = a->bytes.substr(0, std::size_t(rel));
        tail.bytes += document_->read(change.at, change.inserted);
        tail.starts.assign(a->starts.begin(), a->starts.begin() + std::ptrdiff_t(kept));
        base = rel;
        baseRows = kept;
        m.kept = kept;
        m.restart = restart;
        m.editEnd = rel + change.inserted;
        m.oldEditEnd = rel;
        m.localDelta = std::int64_t(change.inserted);
        m.part = partA;
    }
    tail.bytes.append(std::string_view(b->bytes).substr(std::size_t(relB)));
    for (std::size_t i = afterB; i < b->starts.size(); ++i)
        tail.starts.push_back(base + b->starts[i] - relB);
    // B's row of a line less its row now, before the mend.
    const std::int64_t rowShift = std::int64_t(b->firstRow + afterB) - std::int64_t(tail.firstRow + baseRows);
    const std::uint64_t byteBase = touched >= 2 ? 0 : (a->start - startA) + rel; // of B's bytes after the edit, now
    std::vector<orelode::RowAnchor> anchorsLast = touched >= 2 ? std::vector<orelode::RowAnchor>{{0, 0}} : anchorsFirst;
    for (std::size_t k = partB + 1; k < anchorsB->size(); ++k)
        anchorsLast.push_back(orelode::RowAnchor{byteBase + (*anchorsB)[k].byte - partStartB - relB,
                                                 std::uint64_t(std::int64_t((*anchorsB)[k].row) - rowShift)});
    m.textDelta = m.localDelta;
    m.oldSize = tail.bytes.size() - (m.editEnd - m.oldEditEnd);

    // The first paragraph, when it is one of its own: broken again from
    // above the edit to its new end.
    Paragraph head;
    if (touched >= 2) {
        head.index = first;
        head.start = a->start;
        head.firstRow = a->firstRow;
        head.last = true;
        head.bytes = a->bytes.substr(0, std::size_t(rel));
        head.bytes += document_->read(change.at, document_->paragraphEnd(first) - change.at);
        head.starts.assign(a->starts.begin(), a->starts.begin() + std::ptrdiff_t(kept));
        for (const std::uint64_t start : breaker_->lineStarts(std::string_view(head.bytes).substr(std::size_t(restart))))
            head.starts.push_back(restart + start);
    }

    // The paragraphs laid out that the change did not touch move on.
    for (Paragraph* other : laidOutNow) {
        if (other->revision != revisionBefore || (other->index >= first && other->index <= lastBefore)) {
            *other = Paragraph{};
            continue;
        }
        if (other->index > lastBefore) {
            other->index = other->index + touched - touchedBefore;
            other->start = other->start + change.inserted - change.removed;
        }
        other->revision = revisionSeen_;
    }
    anchors_.replace(first, touchedBefore, touched);
    if (touched > touchedBefore)
        wrap_.insert(first, touched - touchedBefore);
    else if (touched < touchedBefore)
        wrap_.remove(first, touchedBefore - touched);
    if (touched >= 2) {
        anchors_.set(first, std::move(anchorsFirst));
        head.revision = revisionSeen_;
        wrap_.setLines(first, std::uint32_t(std::min<std::uint64_t>(head.firstRow + head.starts.size() + 1, UINT32_MAX)));
    }
    anchors_.set(tail.index, std::move(anchorsLast));
    std::int64_t rowDelta = 0;
    mendFrom(tail, m, rowDelta);
    const std::int64_t tailLines = std::int64_t(linesB) - rowShift + rowDelta;
    wrap_.setLines(last, std::uint32_t(std::clamp<std::int64_t>(tailLines, 1, UINT32_MAX)));
    if (touched > 2) {
        if (middle && middle->size() == touched - 2) {
            wrap_.setLines(first + 1, *middle);
            if (middleAnchors)
                anchors_.add(first + 1, *middleAnchors);
        } else {
            std::vector<std::uint32_t> counts;
            std::vector<orelode::ParagraphAnchors> found;
            countParagraphs(document_->paragraphStart(first + 1), document_->paragraphEnd(last - 1), counts, &found);
            wrap_.setLines(first + 1, counts);
            anchors_.add(first + 1, std::move(found));
        }
    }
    // The last one, where the caret is likely, is the newest.
    if (touched >= 2)
        long_[1 - newestLong_] = std::move(head);
    long_[newestLong_] = std::move(tail);
    splitLongPart(long_[0]);
    splitLongPart(long_[1]);
    return true;
}

void TextArea::keepParagraph(std::uint64_t state, std::uint64_t paragraph)
{
    std::erase_if(keptParagraphs_, [state](const KeptParagraph& kept) { return kept.state == state; });
    const std::vector<orelode::RowAnchor>* anchors = anchors_.find(paragraph);
    keptParagraphs_.push_back(KeptParagraph{state, paragraph, wrapSettings(), wrap_.lines(paragraph),
                                            anchors ? *anchors : std::vector<orelode::RowAnchor>{}});
    if (keptParagraphs_.size() > 4)
        keptParagraphs_.erase(keptParagraphs_.begin());
}

void TextArea::keepRows(std::uint64_t state, std::uint64_t firstParagraph,
                        std::shared_ptr<const std::vector<std::uint32_t>> rows, Anchors anchors)
{
    // A few steps' worth, and no more than a few bytes a paragraph of a
    // gigabyte of text in all.
    constexpr std::size_t kSteps = 4;
    constexpr std::size_t kBytes = std::size_t(128) << 20;
    std::erase_if(keptRows_, [state](const KeptRows& kept) { return kept.state == state; });
    keptRows_.push_back(KeptRows{state, firstParagraph, wrapSettings(), std::move(rows), std::move(anchors)});
    std::size_t bytes = 0;
    for (const KeptRows& kept : keptRows_)
        bytes += kept.rows->size() * sizeof(std::uint32_t);
    while (keptRows_.size() > kSteps || (keptRows_.size() > 1 && bytes > kBytes)) {
        bytes -= keptRows_.front().rows->size() * sizeof(std::uint32_t);
        keptRows_.erase(keptRows_.begin());
    }
}

const TextArea::KeptRows* TextArea::keptRows(std::uint64_t state, std::uint64_t firstParagraph) const
{
    for (const KeptRows& kept : keptRows_)
        if (kept.state == state && kept.firstParagraph == firstParagraph && kept.wrap == wrapSettings() &&
            breakerWidth_ == wrapWidth())
            return &kept;
    return nullptr;
}

void TextArea::layOutAround(std::uint64_t at, std::uint64_t removed, std::uint64_t inserted)
{
    const std::uint64_t index = document_->paragraphAt(at);
    const std::uint64_t last = document_->paragraphAt(at + removed);
    if (last != index) {
        // Across paragraphs: where the edit starts, then where it ends.
        if (anchors_.find(index))
            layOutAround(at, 0, 0);
        else
            paragraph(index);
        paragraph(last, at + removed - document_->paragraphStart(last));
        return;
    }
    std::vector<orelode::RowAnchor>* anchors = anchors_.find(index);
    if (!anchors) {
        if (removed == 0 && inserted >= 2 * partBytes_)
            paragraph(index); // its lines go on into the inserted ones
        return;
    }
    const std::uint64_t start = document_->paragraphStart(index);
    const std::uint64_t rel = at - start;
    auto byByte = [](std::uint64_t byte, const orelode::RowAnchor& a) { return byte < a.byte; };
    // From the part the edit starts in, or the one before when the edit is
    // in the first line of its part: that line's words may move up.
    auto from = std::size_t(std::upper_bound(anchors->begin(), anchors->end(), rel, byByte) - anchors->begin()) - 1;
    const Paragraph& p = paragraph(index, rel);
    if (from > 0 && (p.starts.empty() || rel - (p.start - start) < p.starts.front()))
        --from;
    // To the part the edit ends in.
    std::size_t to = from + 1;
    while (to < anchors->size() && (*anchors)[to].byte < rel + removed)
        ++to;
    if (to == from + 1 && p.start == start + (*anchors)[from].byte)
        return; // laid out already
    // An edit over more than this is laid out at its two ends instead.
    const std::uint64_t kMostLaidOut = 4 * partBytes_;
    const std::uint64_t end = to < anchors->size() ? (*anchors)[to].byte : document_->paragraphEnd(index) - start;
    if (end - (*anchors)[from].byte > kMostLaidOut) {
        // The part where it starts and the one where it ends.
        layOutAround(at, 0, 0);
        paragraph(index, rel + removed);
        return;
    }
    if (to > from + 1) {
        // One part now.
        anchors->erase(anchors->begin() + std::ptrdiff_t(from + 1), anchors->begin() + std::ptrdiff_t(to));
        for (Paragraph& laidOut : long_)
            if (laidOut.index == index)
                laidOut = Paragraph{};
    }
    paragraph(index, (*anchors)[from].byte);
}

// The lines of the inserted bytes up to a line start near their end.
bool TextArea::breakInserted(const orelode::LineBreaker& breaker, std::string_view head, std::string_view inserted,
                             std::uint64_t spacing, InsertedLines& out)
{
    // The lines that run over the insertion's start, up to one that surely
    // starts inside it: not the last one broken.
    std::string joined(head);
    joined.append(inserted.substr(0, std::size_t(64) << 10));
    const std::vector<std::uint64_t> starts = breaker.lineStarts(joined);
    if (starts.size() < 2 || starts[starts.size() - 2] < head.size())
        return false;
    const std::uint64_t first = starts[starts.size() - 2];
    // From there on, the inserted bytes as they are.
    std::vector<orelode::RowAnchor> anchors;
    const orelode::LineBreaker::RunLines run =
        breaker.countRun(inserted.substr(std::size_t(first - head.size())), anchors, spacing);
    const std::uint64_t firstRow = starts.size() - 1; // from the head's line start
    out.rows = firstRow;
    out.to = first;
    if (run.startBefore > 0) {
        // The run's last line start but one: the last may move with the
        // bytes after the run.
        out.to = first + run.startBefore;
        out.rows += run.lines - 2;
    }
    out.anchors.clear();
    for (std::size_t k = 1; k < anchors.size() && first + anchors[k].byte < out.to; ++k)
        out.anchors.push_back(orelode::RowAnchor{first + anchors[k].byte, firstRow + anchors[k].row});
    return true;
}

// An edit inside a long paragraph (or a part of one) whose lines are known:
// the lines before the one above the edit stay; from there the paragraph is
// broken again until a line starts where an old one did, moved by the edit.
bool TextArea::rewrapCachedParagraph(Paragraph& p, const orelode::TextChange& change, std::int64_t& rowDelta,
                                     const InsertedLines* inserted)
{
    const std::uint64_t rel = change.at - p.start;
    if (change.at < p.start || rel + change.removed > p.bytes.size())
        return false;
    std::vector<std::uint64_t>& old = p.starts;
    // The line that held the edit's start, and the one above it: a word
    // made shorter may move up.
    const auto line = std::size_t(std::upper_bound(old.begin(), old.end(), rel) - old.begin());
    if (line == 0 && p.firstRow != 0)
        return false; // the line above is in the part before
    const std::uint64_t paragraphStart = document_->paragraphStart(p.index);
    std::vector<orelode::RowAnchor>* anchors = anchors_.find(p.index);
    std::size_t part = 0; // the anchor this part starts at
    if (anchors) {
        const auto at = std::lower_bound(anchors->begin(), anchors->end(), p.start - paragraphStart,
                                         [](const orelode::RowAnchor& a, std::uint64_t b) { return a.byte < b; });
        if (at == anchors->end() || at->byte != p.start - paragraphStart)
            return false;
        part = std::size_t(at - anchors->begin());
    } else if (!p.last || p.firstRow != 0) {
        return false;
    }
    Mend m;
    m.kept = line == 0 ? 0 : line - 1; // old starts that stay
    m.restart = m.kept == 0 ? 0 : old[m.kept - 1];
    m.textDelta = std::int64_t(change.inserted) - std::int64_t(change.removed);
    m.part = part;
    if (change.removed == 0 && change.inserted >= 2 * partBytes_) {
        // Many bytes put in: their lines are counted, with anchors, but not
        // laid out; the part goes on from a line start near their end.
        InsertedLines run;
        // Made elsewhere from a line start no later than the one above the
        // edit's line, or here.
        if (inserted && inserted->at == change.at && inserted->from >= p.start && inserted->to > change.at &&
            (inserted->from == p.start ||
             std::binary_search(old.begin(), old.begin() + std::ptrdiff_t(m.kept), inserted->from - p.start))) {
            run = *inserted;
            ++rowsReused_;
        } else {
            std::string copy;
            std::string_view bytes;
            document_->visitPieces(change.at, change.inserted, [&](std::string_view piece) {
                if (bytes.empty() && copy.empty() && piece.size() == change.inserted) {
                    bytes = piece;
                } else {
                    copy += piece;
                    bytes = copy;
                }
            });
            run.at = change.at;
            run.from = p.start + m.restart;
            if (!breakInserted(*breaker_, std::string_view(p.bytes).substr(std::size_t(m.restart), std::size_t(rel - m.restart)),
                               bytes, partBytes_, run))
                return false;
            run.to += run.from;
        }
        const std::uint64_t from = run.from - p.start;
        const std::size_t keptBefore = from == 0 ? 0 : std::size_t(std::lower_bound(old.begin(), old.end(), from) - old.begin()) + 1;
        const std::uint64_t fromRow = p.firstRow + keptBefore; // in the paragraph
        if (!anchors) {
            anchors_.set(p.index, {orelode::RowAnchor{0, 0}, orelode::RowAnchor{run.to - paragraphStart, fromRow + run.rows}});
            anchors = anchors_.find(p.index);
        } else {
            anchors->insert(anchors->begin() + std::ptrdiff_t(part + 1),
                            orelode::RowAnchor{run.to - paragraphStart, fromRow + run.rows});
        }
        std::vector<orelode::RowAnchor> between;
        for (const orelode::RowAnchor& a : run.anchors)
            between.push_back(orelode::RowAnchor{run.from - paragraphStart + a.byte, fromRow + a.row});
        anchors->insert(anchors->begin() + std::ptrdiff_t(part + 1), between.begin(), between.end());
        m.part = part + 1 + between.size();
        // The part now starts at run.to: the inserted bytes after it, then
        // the old part's bytes after the edit, with their old starts.
        const std::uint64_t tail = change.at + change.inserted - run.to;
        std::string bytes = document_->read(run.to, tail);
        bytes.append(std::string_view(p.bytes).substr(std::size_t(rel)));
        std::vector<std::uint64_t> oldStarts;
        for (auto s = old.begin() + std::ptrdiff_t(line); s != old.end(); ++s)
            oldStarts.push_back(*s - rel);
        // Lines from the old part's start to the edit: p.firstRow + line + 1
        // before; now those to run.to, and the part's own.
        m.extraRows = std::int64_t(keptBefore + run.rows) - std::int64_t(line);
        p.start = run.to;
        p.firstRow = fromRow + run.rows;
        p.bytes = std::move(bytes);
        old = std::move(oldStarts);
        m.kept = 0;
        m.restart = 0;
        m.editEnd = tail;
        m.oldEditEnd = 0;
        m.localDelta = std::int64_t(tail);
        m.oldSize = p.bytes.size() - tail;
        mendFrom(p, m, rowDelta);
        return true;
    }
    m.oldSize = p.bytes.size();
    p.bytes.replace(std::size_t(rel), std::size_t(change.removed), document_->read(change.at, change.inserted));
    m.editEnd = rel + change.inserted;
    m.oldEditEnd = rel + change.removed;
    m.localDelta = m.textDelta;
    mendFrom(p, m, rowDelta);
    return true;
}

// Breaks the lines of `p` again from its line start m.restart, a stretch at
// a time, until a line starts where an old one did, after which every line
// is the old one moved. A part whose end is reached first takes in the part
// after it.
void TextArea::mendFrom(Paragraph& p, Mend m, std::int64_t& rowDelta)
{
    std::vector<std::uint64_t>& old = p.starts;
    const std::uint64_t paragraphStart = document_->paragraphStart(p.index);
    std::vector<orelode::RowAnchor>* anchors = anchors_.find(p.index);
    auto moveLaterAnchors = [&] {
        rowDelta += m.extraRows;
        if (anchors)
            for (std::size_t k = m.part + 1; k < anchors->size(); ++k) {
                (*anchors)[k].byte = std::uint64_t(std::int64_t((*anchors)[k].byte) + m.textDelta);
                (*anchors)[k].row = std::uint64_t(std::int64_t((*anchors)[k].row) + rowDelta);
            }
        p.revision = document_->revision();
    };
    // The starts are mended in place: the paragraph may have millions.
    std::vector<std::uint64_t> fresh; // from `kept` on, until the old lines come back
    // No line can come back before the edit's end: the first stretch runs past it.
    constexpr std::size_t kStretch = std::size_t(16) << 10;
    for (std::size_t stretch = std::size_t(m.editEnd - m.restart) + kStretch;; stretch *= 4) {
        const std::string_view view = std::string_view(p.bytes).substr(std::size_t(m.restart), stretch);
        const bool toTheEnd = m.restart + view.size() == p.bytes.size();
        const bool paragraphEnd = toTheEnd && p.last;
        const std::vector<std::uint64_t> made = breaker_->lineStarts(view);
        // Short of the paragraph's end, a line's start is sure only once the
        // next line has started too: the bytes that decided it were in the
        // stretch.
        const std::size_t sure = paragraphEnd ? made.size() : (made.empty() ? 0 : made.size() - 1);
        for (std::size_t j = 0; j < sure; ++j) {
            const std::uint64_t at = m.restart + made[j];
            if (at >= m.editEnd) {
                const auto was = std::uint64_t(std::int64_t(at) - m.localDelta);
                const auto same = std::lower_bound(old.begin(), old.end(), was);
                if (same != old.end() && *same == was && *same >= m.oldEditEnd) {
                    // From here on the lines are the old ones, moved.
                    for (auto k = same; k != old.end(); ++k)
                        *k = std::uint64_t(std::int64_t(*k) + m.localDelta);
                    const auto from = old.begin() + std::ptrdiff_t(m.kept);
                    const std::ptrdiff_t replaced = same - from;
                    const auto common = std::min<std::ptrdiff_t>(replaced, std::ptrdiff_t(fresh.size()));
                    std::copy(fresh.begin(), fresh.begin() + common, from);
                    if (replaced > common)
                        old.erase(from + common, same);
                    else
                        old.insert(from + common, fresh.begin() + common, fresh.end());
                    rowDelta = std::int64_t(fresh.size()) - std::int64_t(replaced);
                    moveLaterAnchors();
                    return;
                }
            }
            fresh.push_back(at);
        }
        if (paragraphEnd) {
            rowDelta = std::int64_t(m.kept + fresh.size()) - std::int64_t(old.size());
            old.resize(m.kept);
            old.insert(old.end(), fresh.begin(), fresh.end());
            moveLaterAnchors();
            return;
        }
        if (toTheEnd) {
            // The part ends where a line started before the edit; whether
            // one still does there is known only past it: the next part
            // joins this one, with its old lines.
            const std::uint64_t nextFrom = (*anchors)[m.part + 1].byte; // before the edit, like the part's own
            const bool nextLast = m.part + 2 == anchors->size();
            const std::uint64_t nextTo =
                nextLast ? std::uint64_t(std::int64_t(document_->paragraphEnd(p.index) - paragraphStart) - m.textDelta)
                         : (*anchors)[m.part + 2].byte;
            std::string next = document_->read(std::uint64_t(std::int64_t(paragraphStart + nextFrom) + m.textDelta),
                                               nextTo - nextFrom);
            std::vector<std::uint64_t> nextStarts = breaker_->lineStarts(next);
            if (!nextLast && !nextStarts.empty() && nextStarts.back() == next.size())
                nextStarts.pop_back();
            old.push_back(m.oldSize);
            for (const std::uint64_t start : nextStarts)
                old.push_back(m.oldSize + start);
            m.oldSize += next.size();
            p.bytes += next;
            p.last = nextLast;
            anchors->erase(anchors->begin() + std::ptrdiff_t(m.part + 1));
        }
        fresh.clear(); // a longer stretch, broken again
    }
}

// A part that grew long by edits, or a paragraph that grew long without
// anchors, gets anchors inside it, and is laid out again a part at a time
// when next asked for.
void TextArea::splitLongPart(Paragraph& p)
{
    if (p.bytes.size() < 4 * partBytes_)
        return;
    const std::uint64_t paragraphStart = document_->paragraphStart(p.index);
    std::vector<orelode::RowAnchor> anchors;
    if (const std::vector<orelode::RowAnchor>* had = anchors_.find(p.index))
        anchors = *had;
    else
        anchors.push_back(orelode::RowAnchor{0, 0});
    const std::uint64_t from = p.start - paragraphStart;
    const auto part = std::lower_bound(anchors.begin(), anchors.end(), from,
                                       [](const orelode::RowAnchor& a, std::uint64_t b) { return a.byte < b; });
    if (part == anchors.end() || part->byte != from)
        return;
    std::vector<orelode::RowAnchor> inside;
    std::uint64_t previous = 0;
    for (std::size_t j = 0; j < p.starts.size(); ++j)
        if (p.starts[j] >= previous + partBytes_) {
            previous = p.starts[j];
            inside.push_back(orelode::RowAnchor{from + previous, p.firstRow + j + 1});
        }
    if (inside.empty())
        return;
    anchors.insert(part + 1, inside.begin(), inside.end());
    anchors_.set(p.index, std::move(anchors));
    p = Paragraph{};
}

void TextArea::setLayoutPart(std::uint64_t bytes)
{
    partBytes_ = std::max<std::uint64_t>(bytes, 1);
    rewrapAll();
}

int TextArea::visibleRows() const
{
    return std::max(1, (viewport()->height() - kMargin) / rowHeight_);
}

void TextArea::updateScrollRange()
{
    const std::uint64_t rows = wrap_.rowCount();
    const std::uint64_t last = scrollsPastEnd_ ? rows - 1 : rows - std::min<std::uint64_t>(rows, visibleRows());
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, int(std::min<std::uint64_t>(last, INT_MAX)));
    bar->setPageStep(visibleRows());
    bar->setSingleStep(1);
}

void TextArea::setScrollsPastEnd(bool past)
{
    scrollsPastEnd_ = past;
    updateScrollRange();
}

std::uint64_t TextArea::scrollPosition() const
{
    return std::uint64_t(verticalScrollBar()->value());
}

void TextArea::takePendingSize()
{
    // A text area not shown yet has not had its size: it takes it now, as it
    // would when shown, so that rows and the rows in view are those it will
    // show.
    for (QWidget* widget : {static_cast<QWidget*>(this), viewport()}) {
        if (widget->testAttribute(Qt::WA_PendingResizeEvent)) {
            widget->setAttribute(Qt::WA_PendingResizeEvent, false);
            QResizeEvent resize(widget->size(), QSize());
            QCoreApplication::sendEvent(widget, &resize);
        }
    }
}

void TextArea::setScrollPosition(std::int64_t row)
{
    takePendingSize();
    verticalScrollBar()->setValue(int(std::clamp<std::int64_t>(row, 0, INT_MAX)));
}

// --- lines ---

void TextArea::forgetLayout()
{
    long_ = {};
    shortParagraph_ = Paragraph{};
}

const TextArea::Paragraph& TextArea::paragraph(std::uint64_t index, std::uint64_t at, bool byRow) const
{
    const std::uint64_t revision = document_->revision();
    const std::uint64_t start = document_->paragraphStart(index);
    const std::vector<orelode::RowAnchor>* anchors = anchors_.find(index);
    if (!anchors && document_->paragraphEnd(index) - start >= 4 * partBytes_) {
        // A long paragraph whose rows came without anchors: found once.
        std::vector<std::uint32_t> counts;
        std::vector<orelode::ParagraphAnchors> found;
        countParagraphs(start, document_->paragraphEnd(index), counts, &found);
        anchors_.add(index, std::move(found));
        anchors = anchors_.find(index);
    }
    // The part: from anchor k to the next, or to the paragraph's end.
    std::size_t k = 0;
    if (anchors) {
        const auto it = byRow ? std::upper_bound(anchors->begin(), anchors->end(), at,
                                                 [](std::uint64_t row, const orelode::RowAnchor& a) { return row < a.row; })
                              : std::upper_bound(anchors->begin(), anchors->end(), at,
                                                 [](std::uint64_t byte, const orelode::RowAnchor& a) { return byte < a.byte; });
        k = std::size_t(it - anchors->begin()) - 1;
    }
    const std::uint64_t from = anchors ? (*anchors)[k].byte : 0;
    for (const Paragraph* kept : {&long_[0], &long_[1], &shortParagraph_})
        if (kept->index == index && kept->revision == revision && kept->start == start + from) {
            if (kept != &shortParagraph_)
                newestLong_ = std::size_t(kept - &long_[0]);
            return *kept;
        }
    const bool last = !anchors || k + 1 == anchors->size();
    const std::uint64_t to = last ? document_->paragraphEnd(index) - start : (*anchors)[k + 1].byte;
    const std::uint64_t size = to - from;
    const bool isLong = anchors || size >= kLongParagraph;
    if (isLong)
        newestLong_ = 1 - newestLong_; // the other slot: the one asked for before stays
    Paragraph& p = isLong ? long_[newestLong_] : shortParagraph_;
    p.index = index;
    p.revision = revision;
    p.start = start + from;
    p.firstRow = anchors ? (*anchors)[k].row : 0;
    p.last = last;
    p.bytes.clear();
    if (isLong)
        p.bytes.reserve(std::size_t(size + std::max<std::uint64_t>(kLongParagraph, size / 64))); // room to type in
    document_->visitPieces(start + from, size, [&p](std::string_view piece) { p.bytes += piece; });
    p.starts = breaker_->lineStarts(p.bytes);
    // Broken alone, a part that ends after a line separator has one more
    // line start, at its end: the next part's first line.
    if (!last && !p.starts.empty() && p.starts.back() == p.bytes.size())
        p.starts.pop_back();
    return p;
}

TextArea::Line TextArea::lineAtRow(std::uint64_t row) const
{
    row = std::min(row, wrap_.rowCount() - 1);
    const orelode::WrapIndex::RowPosition at = wrap_.paragraphAtRow(row);
    const Paragraph& p = paragraph(at.paragraph, row - at.firstRow, true);
    const std::size_t k = std::min<std::size_t>(std::size_t(row - at.firstRow - p.firstRow), p.starts.size());
    const std::uint64_t start = k == 0 ? 0 : p.starts[k - 1];
    const std::uint64_t end = k < p.starts.size() ? p.starts[k] : p.bytes.size();
    return Line{at.firstRow + p.firstRow + k, p.start + start, p.start + end, k == p.starts.size() && p.last};
}

TextArea::Line TextArea::lineAt(std::uint64_t offset) const
{
    offset = std::min(offset, document_->size());
    const std::uint64_t index = document_->paragraphAt(offset);
    const Paragraph& p = paragraph(index, offset - document_->paragraphStart(index));
    // A wrapped line's end is the next line's start, where the caret stands
    // on the next line.
    const auto k = std::size_t(std::upper_bound(p.starts.begin(), p.starts.end(), offset - p.start) - p.starts.begin());
    const std::uint64_t start = k == 0 ? 0 : p.starts[k - 1];
    const std::uint64_t end = k < p.starts.size() ? p.starts[k] : p.bytes.size();
    return Line{wrap_.firstRow(index) + p.firstRow + k, p.start + start, p.start + end, k == p.starts.size() && p.last};
}

std::string_view TextArea::lineBytes(const Line& line) const
{
    const std::uint64_t index = document_->paragraphAt(line.start);
    const Paragraph& p = paragraph(index, line.start - document_->paragraphStart(index));
    return std::string_view(p.bytes).substr(std::size_t(line.start - p.start), std::size_t(line.end - line.start));
}

std::uint64_t TextArea::rowAt(std::uint64_t offset) const
{
    const_cast<TextArea*>(this)->takePendingSize();
    return lineAt(offset).row;
}

std::uint64_t TextArea::rowStart(std::uint64_t row) const
{
    return lineAtRow(row).start;
}

// The breaker's own sums: each line starts at 0 and a tab goes on to the
// next stop counted from the line's start.
std::int64_t TextArea::xOf(const Line& line, std::uint64_t offset) const
{
    const std::string_view bytes = lineBytes(line);
    const unsigned char* p = bytesOf(bytes);
    const unsigned char* const end = p + std::min<std::uint64_t>(offset - line.start, bytes.size());
    const std::int64_t tab = std::max<std::int64_t>(1, orelode::AdvanceTable::widthUnits(kTabDistance));
    std::int64_t x = 0;
    while (p < end) {
        char32_t cp;
        const int length = orelode::readCharacter(p, bytesOf(bytes) + bytes.size(), cp);
        if (cp == U'\t')
            x = (x / tab + 1) * tab;
        else if (cp != 0x2028)
            x += advances_->units(cp);
        p += length;
    }
    return x;
}

std::uint64_t TextArea::offsetAtX(const Line& line, std::int64_t x) const
{
    const std::string_view bytes = lineBytes(line);
    const unsigned char* const begin = bytesOf(bytes);
    const unsigned char* const end = begin + bytes.size();
    const std::int64_t tab = std::max<std::int64_t>(1, orelode::AdvanceTable::widthUnits(kTabDistance));
    const unsigned char* p = begin;
    std::int64_t at = 0;
    std::uint64_t lastStart = 0;
    while (p < end) {
        char32_t cp;
        const int length = orelode::readCharacter(p, end, cp);
        std::int64_t next = at;
        if (cp == U'\t')
            next = (at / tab + 1) * tab;
        else if (cp != 0x2028)
            next = at + advances_->units(cp);
        lastStart = std::uint64_t(p - begin);
        if (x < (at + next) / 2)
            return line.start + lastStart;
        at = next;
        p += length;
    }
    // Past a wrapped line's end the caret stays on it, before its last character.
    if (!line.last && p != begin)
        return line.start + lastStart;
    return line.end;
}

std::uint64_t TextArea::offsetAt(QPoint point) const
{
    // The margin above the first row shown belongs to it; above the
    // viewport (a drag out of it) lie the rows before.
    const int y = point.y() < 0 ? point.y() - kMargin : std::max(0, point.y() - kMargin);
    const std::int64_t rowsDown = y < 0 ? -1 - (-y - 1) / rowHeight_ : y / rowHeight_;
    const std::int64_t row = std::int64_t(scrollPosition()) + rowsDown;
    if (row < 0)
        return 0;
    if (std::uint64_t(row) >= wrap_.rowCount())
        return document_->size();
    const Line line = lineAtRow(std::uint64_t(row));
    return offsetAtX(line, std::int64_t(point.x() - kMargin) * orelode::AdvanceTable::kUnitsPerPixel);
}

// --- painting ---

void TextArea::setFindHighlight(const QString& what)
{
    std::string utf8 = what.toStdString();
    if (utf8 == findHighlight_)
        return;
    findHighlight_ = std::move(utf8);
    viewport()->update();
}

void TextArea::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    QFont unkerned(font());
    unkerned.setKerning(false);
    painter.setFont(unkerned);
    drawn_.clear();
    underlined_.clear();

    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    const QColor text = palette().color(group, QPalette::Text);
    const QColor highlight = palette().color(group, QPalette::Highlight);
    const QColor highlightedText = palette().color(group, QPalette::HighlightedText);
    const std::int64_t tab = std::max<std::int64_t>(1, orelode::AdvanceTable::widthUnits(kTabDistance));
    const double unit = 1.0 / orelode::AdvanceTable::kUnitsPerPixel;
    const std::uint64_t top = scrollPosition();
    const std::uint64_t rows = wrap_.rowCount();
    const int shown = viewport()->height() / rowHeight_ + 1;
    const std::uint64_t selStart = selectionStart();
    const std::uint64_t selEnd = selectionEnd();

    std::vector<Line> lines;
    for (int i = 0; i < shown && top + std::uint64_t(i) < rows; ++i)
        lines.push_back(lineAtRow(top + std::uint64_t(i)));
    highlighted_.clear();
    if (!findHighlight_.empty() && !lines.empty()) {
        // An occurrence that begins on a row above and reaches onto the first
        // one shown is found from as far back as it can be long.
        const std::uint64_t reach = std::uint64_t(findHighlight_.size()) * 4;
        const std::uint64_t from = lines.front().start > reach ? lines.front().start - reach : 0;
        for (const orelode::ByteRange& r :
             orelode::findAllCaseInsensitive(*document_, findHighlight_, from, lines.back().end + 1)) {
            if (r.end > lines.front().start)
                highlighted_.push_back(Range{r.start, r.end});
        }
    }
    // Occurrences overlap ("abab" twice in "abababa"): one mark over each run
    // of them, so none is drawn in part.
    std::vector<Range> marks;
    for (const Range& r : highlighted_) {
        if (!marks.empty() && r.start <= marks.back().end)
            marks.back().end = std::max(marks.back().end, r.end);
        else
            marks.push_back(r);
    }
    // Soft yellow, as editors mark what a search finds: apart from the
    // selection's colour and light enough for black text.
    const QColor found(0xFF, 0xE9, 0x8F);

    for (int i = 0; i < int(lines.size()); ++i) {
        const Line& line = lines[std::size_t(i)];
        const std::string_view bytes = lineBytes(line);
        drawn_.push_back(DrawnLine{line.row, line.start, line.end});
        const int y = kMargin + i * rowHeight_;

        for (const Range& r : marks) {
            if (r.start >= line.end || r.end <= line.start)
                continue;
            const double left = kMargin + double(xOf(line, std::max(r.start, line.start))) * unit;
            const double right = kMargin + double(xOf(line, std::min(r.end, line.end))) * unit;
            painter.fillRect(QRectF(left, y, right - left, rowHeight_), found);
        }

        // The selection is hidden while the area lacks the focus: drawn in
        // the background's colour it would wipe out the marks beneath it.
        QRectF selected;
        if (hasFocus() && selStart < selEnd && selStart <= line.end && selEnd >= line.start) {
            const std::uint64_t a = std::max(selStart, line.start);
            const std::uint64_t b = std::min(selEnd, line.end);
            const double left = kMargin + double(xOf(line, a)) * unit;
            double right = kMargin + double(xOf(line, b)) * unit;
            // A selected paragraph end shows as a little room after the line.
            if (selEnd > line.end && line.last)
                right += QFontMetricsF(unkerned).horizontalAdvance(QLatin1Char(' '));
            selected = QRectF(left, y, right - left, rowHeight_);
            painter.fillRect(selected, highlight);
        }

        // Each run between tabs goes where the breaker put its first character.
        const unsigned char* const begin = bytesOf(bytes);
        const unsigned char* const end = begin + bytes.size();
        const unsigned char* p = begin;
        const unsigned char* run = begin;
        std::int64_t x = 0;
        std::int64_t runX = 0;
        auto drawRun = [&](const unsigned char* runEnd) {
            if (runEnd == run)
                return;
            const QString s = QString::fromUtf8(reinterpret_cast<const char*>(run), runEnd - run);
            const QPointF at(kMargin + double(runX) * unit, y + ascent_);
            painter.setPen(text);
            painter.drawText(at, s);
            if (!selected.isEmpty()) {
                painter.save();
                painter.setClipRect(selected);
                painter.setPen(highlightedText);
                painter.drawText(at, s);
                painter.restore();
            }
        };
        while (p < end) {
            char32_t cp;
            const int length = orelode::readCharacter(p, end, cp);
            if (cp == U'\t' || cp == 0x2028) {
                drawRun(p);
                x = cp == U'\t' ? (x / tab + 1) * tab : x;
                p += length;
                run = p;
                runX = x;
                continue;
            }
            x += advances_->units(cp);
            p += length;
        }
        drawRun(end);

        if (caretShown_ && hasFocus() && caret_ >= line.start &&
            (caret_ < line.end || (caret_ == line.end && line.last))) {
            const double cx = kMargin + double(xOf(line, caret_)) * unit;
            painter.fillRect(QRectF(cx, y, 1, rowHeight_), text);
        }
        paintExtras(painter, line, y);
    }
}

QRect TextArea::cursorRect() const
{
    QRect caret = characterRect(caret_);
    caret.setWidth(1);
    return caret;
}

void TextArea::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (wrapWidth() != breakerWidth_) {
        // The top row keeps its text across the rewrap.
        const std::uint64_t topOffset = rowStart(scrollPosition());
        rewrapAll();
        setScrollPosition(rowAt(topOffset));
    } else {
        updateScrollRange();
    }
}

void TextArea::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        const std::uint64_t topOffset = rowStart(scrollPosition());
        rebuildAdvances();
        rewrapAll();
        setScrollPosition(rowAt(topOffset));
        viewport()->update();
    }
}

void TextArea::scrollContentsBy(int, int)
{
    viewport()->update();
}

// --- caret and selection ---

std::uint64_t TextArea::nextCodePoint(std::uint64_t offset) const
{
    if (offset >= document_->size())
        return document_->size();
    const std::string bytes = document_->read(offset, 4);
    char32_t cp;
    return offset + std::uint64_t(orelode::readCharacter(bytesOf(bytes), bytesOf(bytes) + bytes.size(), cp));
}

std::uint64_t TextArea::previousCodePoint(std::uint64_t offset) const
{
    if (offset == 0)
        return 0;
    const std::uint64_t from = offset >= 4 ? offset - 4 : 0;
    const std::string bytes = document_->read(from, offset - from);
    return from + previousIn(bytes, bytes.size());
}

void TextArea::wordAt(std::uint64_t offset, std::uint64_t& start, std::uint64_t& end) const
{
    const std::uint64_t index = document_->paragraphAt(offset);
    const Paragraph& p = paragraph(index, offset - document_->paragraphStart(index));
    const std::string_view bytes = p.bytes;
    const unsigned char* const b = bytesOf(bytes);
    auto isWordAt = [&](std::size_t i) {
        char32_t cp;
        orelode::readCharacter(b + i, b + bytes.size(), cp);
        return isWordCharacter(cp);
    };
    std::size_t at = std::size_t(offset - p.start);
    if (at == bytes.size()) {
        if (at == 0) {
            start = end = offset;
            return;
        }
        at = previousIn(bytes, at);
    }
    const bool word = isWordAt(at);
    std::size_t s = at;
    std::size_t e = at;
    char32_t cp;
    e += std::size_t(orelode::readCharacter(b + e, b + bytes.size(), cp));
    if (word) {
        while (s > 0 && isWordAt(previousIn(bytes, s)))
            s = previousIn(bytes, s);
        while (e < bytes.size() && isWordAt(e))
            e += std::size_t(orelode::readCharacter(b + e, b + bytes.size(), cp));
    }
    start = p.start + s;
    end = p.start + e;
    if (!word)
        return;
    // A word that runs on past a part of a long paragraph.
    auto wordCharacterAt = [this](std::uint64_t at, int& length) {
        const std::string bytes = document_->read(at, 4);
        char32_t cp;
        length = orelode::readCharacter(bytesOf(bytes), bytesOf(bytes) + bytes.size(), cp);
        return isWordCharacter(cp);
    };
    int length = 0;
    if (s == 0 && p.firstRow != 0)
        while (start > 0 && wordCharacterAt(previousCodePoint(start), length))
            start = previousCodePoint(start);
    if (e == bytes.size() && !p.last)
        while (end < document_->size() && wordCharacterAt(end, length))
            end += std::uint64_t(length);
}

void TextArea::moveCaret(std::uint64_t offset, bool extend, bool keepX)
{
    offset = std::min(offset, document_->size());
    place(extend ? anchor_ : offset, offset, keepX);
}

void TextArea::place(std::uint64_t anchor, std::uint64_t caret, bool keepX, bool reveal)
{
    takePendingSize();
    closeTyping();
    const bool hadSelection = hasSelection();
    const std::uint64_t oldStart = selectionStart();
    const std::uint64_t oldEnd = selectionEnd();
    const bool moved = caret != caret_;
    anchor_ = anchor;
    caret_ = caret;
    if (!keepX)
        goalX_ = -1;
    if (reveal)
        ensureCaretVisible();
    restartBlink();
    viewport()->update();
    const bool selectionMoved = (hadSelection || hasSelection()) && (oldStart != selectionStart() || oldEnd != selectionEnd());
    if (textAreaAccessibilityActive())
        accessiblePlaced(this, selectionMoved, moved);
    if (selectionMoved)
        emit selectionChanged();
    if (moved)
        emit cursorPositionChanged();
}

void TextArea::setCursorPosition(std::uint64_t offset)
{
    moveCaret(offset, false);
}

void TextArea::setSelection(std::uint64_t start, std::uint64_t end)
{
    place(std::min(start, document_->size()), std::min(end, document_->size()), false);
}

std::string TextArea::selectedText() const
{
    return document_->read(selectionStart(), selectionEnd() - selectionStart());
}

void TextArea::selectAll()
{
    setSelection(0, document_->size());
}

void TextArea::ensureCaretVisible()
{
    const std::uint64_t row = rowAt(caret_);
    const std::uint64_t top = scrollPosition();
    const auto shown = std::uint64_t(visibleRows());
    if (row < top)
        setScrollPosition(row);
    else if (row >= top + shown)
        setScrollPosition(row - shown + 1);
}

void TextArea::restartBlink()
{
    caretShown_ = true;
    const int flash = QApplication::cursorFlashTime();
    if (flash > 0 && hasFocus())
        blink_.start(flash / 2, this);
    else
        blink_.stop();
}

void TextArea::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == blink_.timerId()) {
        caretShown_ = !caretShown_;
        viewport()->update();
    } else if (event->timerId() == autoScroll_.timerId()) {
        dragTo(dragPoint_);
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void TextArea::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    restartBlink();
    viewport()->update();
}

void TextArea::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    closeTyping();
    blink_.stop();
    viewport()->update();
}

void TextArea::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    const bool third = thirdClickArmed_;
    thirdClickArmed_ = false;
    // A third click soon after a double-click selects the paragraph with its "\n".
    if (third && event->timestamp() - doubleClickTime_ < std::uint64_t(QApplication::doubleClickInterval()) &&
        (at - doubleClickPoint_).manhattanLength() < QApplication::startDragDistance()) {
        const std::uint64_t index = document_->paragraphAt(offsetAt(at));
        setSelection(document_->paragraphStart(index), document_->paragraphStart(index + 1));
        return;
    }
    // A press in the selection may start dragging it; a release without a drag places the caret.
    if (!(event->modifiers() & Qt::ShiftModifier) && pressStartsDrag(at)) {
        textDragArmed_ = true;
        textDragPress_ = at;
        return;
    }
    dragging_ = true;
    moveCaret(offsetAt(at), event->modifiers() & Qt::ShiftModifier);
}

// Dragging out of the viewport scrolls a row towards the pointer at each
// move, and on a timer while the pointer stays out there.
void TextArea::dragTo(QPoint point)
{
    const int y = point.y();
    if (y < 0 && scrollPosition() > 0)
        setScrollPosition(scrollPosition() - 1);
    else if (y >= viewport()->height())
        setScrollPosition(scrollPosition() + 1);
    // The caret stays on the rows in view: the scroll above is the only one.
    const int lowest = kMargin + visibleRows() * rowHeight_ - 1;
    moveCaret(offsetAt(QPoint(point.x(), std::clamp(y, 0, lowest))), true);
}

void TextArea::mouseMoveEvent(QMouseEvent* event)
{
    if (textDragArmed_ && (event->buttons() & Qt::LeftButton)) {
        if ((event->position().toPoint() - textDragPress_).manhattanLength() >= QApplication::startDragDistance())
            startTextDrag();
        return;
    }
    if (!dragging_ || !(event->buttons() & Qt::LeftButton))
        return QAbstractScrollArea::mouseMoveEvent(event);
    dragPoint_ = event->position().toPoint();
    dragTo(dragPoint_);
    if (viewport()->rect().contains(QPoint(viewport()->width() / 2, dragPoint_.y())))
        autoScroll_.stop();
    else if (!autoScroll_.isActive())
        autoScroll_.start(50, this);
}

void TextArea::mouseReleaseEvent(QMouseEvent* event)
{
    dragging_ = false;
    autoScroll_.stop();
    if (textDragArmed_) {
        textDragArmed_ = false;
        moveCaret(offsetAt(textDragPress_), false);
    }
    if (event->button() != Qt::LeftButton)
        QAbstractScrollArea::mouseReleaseEvent(event);
}

void TextArea::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mouseDoubleClickEvent(event);
    std::uint64_t start;
    std::uint64_t end;
    wordAt(offsetAt(event->position().toPoint()), start, end);
    setSelection(start, end);
    thirdClickArmed_ = true;
    doubleClickTime_ = event->timestamp();
    doubleClickPoint_ = event->position().toPoint();
}

// --- keys and editing ---

bool TextArea::event(QEvent* event)
{
    // The keys the text area handles are its own while it has the focus,
    // not the shortcuts of a menu.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
            key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut) ||
            key->matches(QKeySequence::Paste) || key->matches(QKeySequence::SelectAll) ||
            key->matches(QKeySequence::MoveToStartOfDocument) || key->matches(QKeySequence::MoveToEndOfDocument) ||
            (key->key() == Qt::Key_Y && key->modifiers() == Qt::ControlModifier) ||
            (!key->text().isEmpty() && key->text().at(0).isPrint() &&
             !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void TextArea::keyPressEvent(QKeyEvent* event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;

    if (event->matches(QKeySequence::Undo))
        return undo();
    if (event->matches(QKeySequence::Redo) || (event->key() == Qt::Key_Y && event->modifiers() == Qt::ControlModifier))
        return redo();
    if (event->matches(QKeySequence::Copy))
        return copy();
    if (event->matches(QKeySequence::Cut))
        return cut();
    if (event->matches(QKeySequence::Paste))
        return paste();
    if (event->matches(QKeySequence::SelectAll))
        return selectAll();

    auto verticalMove = [&](std::int64_t rows) {
        const Line line = lineAt(caret_);
        const std::int64_t x = goalX_ >= 0 ? goalX_ : xOf(line, caret_);
        const std::int64_t target = std::int64_t(line.row) + rows;
        std::uint64_t offset;
        if (target < 0)
            offset = 0;
        else if (std::uint64_t(target) >= wrap_.rowCount())
            offset = document_->size();
        else
            offset = offsetAtX(lineAtRow(std::uint64_t(target)), x);
        moveCaret(offset, shift, true);
        goalX_ = x;
    };

    switch (event->key()) {
    case Qt::Key_Left:
        if (!shift && hasSelection())
            return moveCaret(selectionStart(), false);
        return moveCaret(previousCodePoint(caret_), shift);
    case Qt::Key_Right:
        if (!shift && hasSelection())
            return moveCaret(selectionEnd(), false);
        return moveCaret(nextCodePoint(caret_), shift);
    case Qt::Key_Up:
        return verticalMove(-1);
    case Qt::Key_Down:
        return verticalMove(1);
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return pageBy(event->key() == Qt::Key_PageDown, shift);
    case Qt::Key_Home:
        return moveCaret(control ? 0 : lineAt(caret_).start, shift);
    case Qt::Key_End: {
        if (control)
            return moveCaret(document_->size(), shift);
        const Line line = lineAt(caret_);
        return moveCaret(line.last ? line.end : previousCodePoint(line.end), shift);
    }
    case Qt::Key_Backspace:
        if (hasSelection())
            return replaceSelection({}, false);
        if (caret_ > 0) {
            anchor_ = previousCodePoint(caret_);
            replaceSelection({}, false);
        }
        return;
    case Qt::Key_Delete:
        if (hasSelection())
            return replaceSelection({}, false);
        if (caret_ < document_->size()) {
            anchor_ = nextCodePoint(caret_);
            replaceSelection({}, false);
        }
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return replaceSelection("\n", false);
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Tab moves on to the next control, as in the other text areas.
        event->ignore();
        return;
    default:
        break;
    }

    const QString text = event->text();
    if (!text.isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint() || c.isSurrogate(); })) {
        const QByteArray utf8 = text.toUtf8();
        return replaceSelection(std::string_view(utf8.constData(), std::size_t(utf8.size())), true);
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// Page Up and Page Down as the system's plain text areas have them. The view
// moves by the viewport's height in pixels: down to the first row that did
// not fit whole, up by as many pixels; and the caret to the row that then
// stands where it stood (kept over a run of page keys), its x kept, at least
// one row, or to the last row when the rest of the text was in view. Those
// areas have their margin above the text's first row only, not above the
// first row shown, so with any other row at the top a row more fits: the
// rows here are counted as they count them.
void TextArea::pageBy(bool down, bool extend)
{
    takePendingSize();
    const std::int64_t height = rowHeight_;
    const std::int64_t view = viewport()->height();
    const auto rows = std::int64_t(wrap_.rowCount());
    const auto yOf = [&](std::int64_t row, std::int64_t top) { return (top == 0 ? kMargin : 0) + (row - top) * height; };
    const Line line = lineAt(caret_);
    const auto caretRow = std::int64_t(line.row);
    // The caret in view first, at the bottom when below it.
    if (caretRow < std::int64_t(scrollPosition())) {
        setScrollPosition(caretRow);
    } else if (yOf(caretRow, std::int64_t(scrollPosition())) + height >= view) {
        std::int64_t top = std::max<std::int64_t>(0, caretRow + 1 - view / height);
        if (top == 0 && yOf(caretRow, 0) + height > view)
            top = 1;
        setScrollPosition(top);
    }
    const auto top = std::int64_t(scrollPosition());
    const std::int64_t x = goalX_ >= 0 ? goalX_ : xOf(line, caret_);
    const bool again = pageCaret_ == caret_ && pageRevision_ == document_->revision();
    std::int64_t y = again ? pageY_ : yOf(caretRow, top);
    const std::int64_t keptY = y;
    std::int64_t row = caretRow;
    if (down) {
        // The rest of the text, and the margin under it, in view: the caret
        // goes to the last row and nothing scrolls.
        if (yOf(rows - 1, top) + height + kMargin <= view)
            row = rows - 1;
        else
            setScrollPosition(top + std::max<std::int64_t>(1, (view - (top == 0 ? kMargin : 0)) / height));
        const auto now = std::int64_t(scrollPosition());
        while (row + 1 < rows) {
            ++row;
            if (yOf(row, now) >= y)
                break;
        }
    } else {
        if (top == 0)
            y = 0; // at the top already: to the first row
        setScrollPosition(top - std::max<std::int64_t>(1, view / height));
        const auto now = std::int64_t(scrollPosition());
        while (row > 0) {
            --row;
            if (yOf(row, now) <= y)
                break;
        }
    }
    const std::uint64_t offset = offsetAtX(lineAtRow(std::uint64_t(row)), x);
    place(extend ? anchor_ : offset, offset, true, false);
    goalX_ = x;
    pageY_ = keptY;
    pageCaret_ = caret_;
    pageRevision_ = document_->revision();
}

// Typing goes into one undo step per word and the blanks after it: a new
// step starts where a word starts after blanks, or when anything else
// happened in between.
void TextArea::replaceSelection(std::string_view bytes, bool typing)
{
    if (readOnlyNow())
        return; // a file's first screen, or a paste on its way
    if (typing) {
        char32_t cp;
        orelode::readCharacter(bytesOf(bytes), bytesOf(bytes) + bytes.size(), cp);
        const bool blank = cp == U' ' || cp == U'\t';
        if (typingOpen_ && (hasSelection() || caret_ != typingEnd_ || (!typingInWord_ && !blank)))
            closeTyping();
        if (!typingOpen_) {
            document_->beginGroup();
            typingOpen_ = true;
        }
        typingInWord_ = !blank;
    } else {
        closeTyping();
    }
    const std::uint64_t start = selectionStart();
    const std::uint64_t length = selectionEnd() - start;
    if (length == 0 && bytes.empty())
        return;
    if (textAreaAccessibilityActive())
        accessibleAboutToChange(this, start, length);
    layOutAround(start, length, bytes.size());
    const orelode::TextChange change = document_->replace(start, length, bytes);
    edited(change, start + bytes.size());
    if (typing)
        typingEnd_ = caret_;
}

void TextArea::closeTyping()
{
    if (typingOpen_) {
        typingOpen_ = false;
        document_->endGroup();
    }
}

void TextArea::edited(const orelode::TextChange& change, std::uint64_t caret, Rows middle,
                      Anchors middleAnchors, const InsertedLines* inserted)
{
    applyChange(change, std::move(middle), std::move(middleAnchors), inserted);
    // A new edit ends what redo could do, erasing the text again included.
    if (!unerased_.empty() && !canRedo())
        unerased_.clear();
    const bool hadSelection = hasSelection();
    const bool moved = caret != caret_;
    caret_ = anchor_ = std::min(caret, document_->size());
    goalX_ = -1;
    ensureCaretVisible();
    restartBlink();
    viewport()->update();
    if (textAreaAccessibilityActive())
        accessibleEdited(this, change, hadSelection);
    announceNewText(hadSelection, moved);
}

void TextArea::announceNewText(bool hadSelection, bool moved)
{
    emit textChanged();
    if (hadSelection)
        emit selectionChanged();
    if (moved)
        emit cursorPositionChanged();
}

void TextArea::insertText(std::string_view bytes)
{
    replaceSelection(bytes, false);
}

bool TextArea::canUndo() const
{
    return document_->canUndo() || !erased_.empty();
}

bool TextArea::canRedo() const
{
    return document_->canRedo() || (!unerased_.empty() && unerased_.back().over == document_->state());
}

void TextArea::undo()
{
    if (readOnlyNow())
        return;
    closeTyping();
    if (!document_->canUndo()) {
        if (!erased_.empty())
            swapText(erased_, unerased_);
        return;
    }
    if (textAreaAccessibilityActive())
        accessibleAboutToChange(this, document_->nextUndo());
    if (const std::optional<orelode::TextChange> next = document_->nextUndo())
        layOutAround(next->at, next->removed, next->inserted);
    if (const std::optional<orelode::TextChange> change = document_->undo())
        edited(*change, change->at + change->inserted);
}

void TextArea::redo()
{
    if (readOnlyNow())
        return;
    closeTyping();
    if (!document_->canRedo()) {
        if (canRedo())
            swapText(unerased_, erased_);
        return;
    }
    if (textAreaAccessibilityActive())
        accessibleAboutToChange(this, document_->nextRedo());
    if (const std::optional<orelode::TextChange> next = document_->nextRedo())
        layOutAround(next->at, next->removed, next->inserted);
    if (const std::optional<orelode::TextChange> change = document_->redo())
        edited(*change, change->at + change->inserted);
}

void TextArea::copy() const
{
    if (hasSelection())
        QApplication::clipboard()->setText(QString::fromStdString(selectedText()));
}

void TextArea::cut()
{
    if (!hasSelection())
        return;
    copy();
    replaceSelection({}, false);
}

void TextArea::paste()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasText() || readOnlyNow())
        return;
    QString text = data->text();
    if (text.size() < kPasteInBackground) {
        const std::string bytes = documentText(text);
        if (!bytes.empty() || hasSelection())
            replaceSelection(bytes, false);
        return;
    }
    closeTyping();
    auto run = std::make_shared<Pasting>();
    run->total = std::uint64_t(text.size());
    run->wrap = wrapSettings();
    run->anchorSpacing = partBytes_;
    {
        const std::uint64_t start = selectionStart();
        layOutAround(start, selectionEnd() - start, std::uint64_t(text.size()));
        const std::uint64_t index = document_->paragraphAt(start);
        const Paragraph& p = paragraph(index, start - document_->paragraphStart(index));
        const std::uint64_t rel = start - p.start;
        const auto line = std::size_t(std::upper_bound(p.starts.begin(), p.starts.end(), rel) - p.starts.begin());
        if (line > 0 || p.firstRow == 0) {
            const std::size_t kept = line == 0 ? 0 : line - 1;
            const std::uint64_t from = kept == 0 ? 0 : p.starts[kept - 1];
            run->head = p.bytes.substr(std::size_t(from), std::size_t(rel - from));
            run->headKnown = true;
            run->inserted.at = start;
            run->inserted.from = p.start + from;
        }
    }
    pasting_ = run;
    pasteThreads_.push_back(run);
    run->thread = std::thread([this, run, text = std::move(text)]() mutable {
        std::string bytes = documentText(text);
        text = QString();
        // The paragraphs wholly inside the pasted text; the first and the
        // last run on into the text around it.
        const std::string_view view(bytes);
        const std::size_t first = view.find('\n');
        const std::size_t last = view.rfind('\n');
        if (first != std::string_view::npos && last > first) {
            const orelode::LineBreaker breaker(*run->wrap.advances, run->wrap.width, run->wrap.tabDistance);
            orelode::LineBreaker::ParallelOptions options;
            options.threads = std::clamp(QThread::idealThreadCount(), 1, 4);
            options.cancel = &run->cancel;
            options.done = [run, first](std::uint64_t done) { run->done = first + done; };
            options.anchors = run->middleAnchors.get();
            options.anchorSpacing = run->anchorSpacing;
            run->counted = breaker.countParagraphLines(view.substr(first + 1, last - first - 1), *run->middle, options);
        }
        if (first == std::string_view::npos && run->headKnown &&
            view.size() >= 2 * run->anchorSpacing) {
            const orelode::LineBreaker breaker(*run->wrap.advances, run->wrap.width, run->wrap.tabDistance);
            if (breakInserted(breaker, run->head, view, run->anchorSpacing, run->inserted))
                run->inserted.to += run->inserted.from;
            else
                run->inserted.to = 0;
        }
        run->text = orelode::LineIndex(orelode::shareBytes(std::move(bytes)));
        QMetaObject::invokeMethod(this, [this, run] { pasted(run); }, Qt::QueuedConnection);
    });
    if (!pasteProgressTimer_) {
        pasteProgressTimer_ = new QTimer(this);
        pasteProgressTimer_->setInterval(50);
        connect(pasteProgressTimer_, &QTimer::timeout, this, [this] {
            if (!pasting_)
                return;
            if (pasteTimer_.elapsed() >= 500 && !(pasteProgress_ && pasteProgress_->isVisible()))
                showPasteProgress(Qt::NonModal);
            if (pasteProgress_)
                pasteProgress_->setValue(int(std::min<std::uint64_t>(1000, pasting_->done * 1000 / pasting_->total)));
        });
    }
    pasteTimer_.start();
    pasteProgressTimer_->start();
}

void TextArea::showPasteProgress(Qt::WindowModality modality)
{
    if (!pasteProgress_) {
        pasteProgress_ = progressWindow(this, "PasteProgress", QStringLiteral("Pasting\u2026"));
        connect(pasteProgress_, &QProgressDialog::canceled, this, &TextArea::cancelPaste);
    }
    showProgress(pasteProgress_, modality);
}

void TextArea::cancelPaste()
{
    if (!pasting_)
        return;
    pasting_->cancel = true;
    pasting_.reset(); // its thread is joined when it ends
    pasteProgressTimer_->stop();
    if (pasteProgress_)
        pasteProgress_->hide();
    emit pasteEnded();
}

bool TextArea::waitForPaste()
{
    if (!pasting_)
        return true;
    const std::shared_ptr<Pasting> run = pasting_;
    showPasteProgress(Qt::WindowModal);
    QEventLoop wait;
    connect(this, &TextArea::pasteEnded, &wait, &QEventLoop::quit);
    wait.exec();
    return !run->cancel;
}

void TextArea::pasted(const std::shared_ptr<Pasting>& run)
{
    run->thread.join(); // it has posted this as its last act
    pasteThreads_.erase(std::find(pasteThreads_.begin(), pasteThreads_.end(), run));
    if (run != pasting_)
        return; // cancelled, or the text was replaced
    pasting_.reset();
    pasteProgressTimer_->stop();
    if (pasteProgress_)
        pasteProgress_->hide();
    const std::uint64_t start = selectionStart();
    const std::uint64_t length = selectionEnd() - start;
    // One undo step; the block is the document's now, not copied again.
    document_->beginGroup();
    if (length > 0) {
        if (textAreaAccessibilityActive())
            accessibleAboutToChange(this, start, length);
        layOutAround(start, length, 0);
        edited(document_->erase(start, length), start);
    }
    if (textAreaAccessibilityActive())
        accessibleAboutToChange(this, start, 0);
    const bool sameWrap = run->wrap == wrapSettings() && breakerWidth_ == wrapWidth();
    const bool sameRows = run->counted && sameWrap;
    const std::uint64_t pastedLength = run->text.size();
    layOutAround(start, 0, pastedLength);
    edited(document_->insert(start, std::move(run->text)), start + pastedLength, sameRows ? run->middle : nullptr,
           sameRows ? run->middleAnchors : nullptr, sameWrap && run->inserted.to > 0 ? &run->inserted : nullptr);
    document_->endGroup();
    emit pasteEnded();
}

// --- accessibility ---

QRect TextArea::characterRect(std::uint64_t offset) const
{
    offset = std::min(offset, document_->size());
    const Line line = lineAt(offset);
    const double unit = 1.0 / orelode::AdvanceTable::kUnitsPerPixel;
    const double left = double(xOf(line, offset)) * unit;
    const double right = offset < line.end ? double(xOf(line, nextCodePoint(offset))) * unit : left + 1;
    const std::int64_t rowsDown = std::int64_t(line.row) - std::int64_t(scrollPosition());
    const int y = kMargin + int(std::clamp<std::int64_t>(rowsDown, -(INT_MAX / 2) / rowHeight_, (INT_MAX / 2) / rowHeight_)) * rowHeight_;
    const int x = kMargin + int(left);
    return QRect(x, y, std::max(1, kMargin + int(right) - x), rowHeight_);
}

} // namespace platform

#include "moc_text_area.cpp"
