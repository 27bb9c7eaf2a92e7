#include "core/text_utf8.h"
#include "platform/text_area_accessible.h"

#include "platform/text_area.h"

#include <QAccessibleWidget>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <climits>
#include <string>

namespace platform {

namespace {

// What one call gives back at most, in UTF-16 units: a range, a line or
// paragraph, the whole text, or text(Value). 64 Ki units are some thirty
// pages, more than a reader speaks or a braille line shows before it asks
// again, and they decode in well under a millisecond; a larger answer
// would only hold the event loop (and the bus) for text nobody reads at
// once, and a whole text of 1 GB would not fit a QString's int offsets
// anyway. What lies past the cap is read by further calls.
constexpr std::int64_t kReturnLimit = 64 * 1024;
// Word and sentence boundaries are looked for this far either side of the
// offset (bytes), inside its paragraph.
constexpr std::uint64_t kBoundaryWindow = 4096;
// A new text, or a change, of more units than this is announced as a new
// object, not as its characters: an event carries all it tells.
constexpr std::int64_t kEventTextLimit = 1024 * 1024;

// The start of the character that holds byte `at`. Only a lead byte
// starts a sequence, so the characters found from any byte that does not
// continue one are those found from the start of the text.
std::uint64_t characterStart(const orelode::TextDocument& document, std::uint64_t at)
{
    at = std::min(at, document.size());
    if (at == 0 || at == document.size())
        return at;
    const std::uint64_t from = at >= 3 ? at - 3 : 0;
    const std::string bytes = document.read(from, at + 4 - from);
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t k = std::size_t(at - from);
    if ((b[k] & 0xC0) != 0x80)
        return at;
    for (std::size_t j = k; j-- > 0;) {
        if ((b[j] & 0xC0) == 0x80)
            continue;
        char32_t cp;
        const int length = orelode::readCharacter(b + j, b + bytes.size(), cp);
        return j + std::size_t(length) > k ? from + j : at;
    }
    return at;
}

// Qt passes the events on only while a tool listens; a test listens in here.
void tell(QAccessibleEvent* event)
{
    if (textAreaAccessibilityListener)
        textAreaAccessibilityListener(event);
    QAccessible::updateAccessibility(event);
}

int clampInt(std::int64_t v)
{
    return int(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX));
}

// A range of UTF-16 offsets.
struct Span {
    std::int64_t start = 0;
    std::int64_t end = 0;
};

class TextAreaAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    explicit TextAreaAccessible(TextArea* area) : QAccessibleWidget(area, QAccessible::EditableText) {}

    TextArea* area() const { return static_cast<TextArea*>(widget()); }
    const orelode::TextDocument& document() const { return area()->document(); }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.focusable = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        // The start of a long text: a reader reads on through the text interface.
        if (t == QAccessible::Value)
            return text(0, clampInt(kReturnLimit));
        return QAccessibleWidget::text(t);
    }

    // --- QAccessibleTextInterface ---

    void selection(int index, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (index != 0 || !area()->hasSelection())
            return;
        *startOffset = clampInt(unitOf(area()->selectionStart()));
        *endOffset = clampInt(unitOf(area()->selectionEnd()));
    }

    int selectionCount() const override { return area()->hasSelection() ? 1 : 0; }

    // The area has one selection: a new one takes its place.
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }

    void removeSelection(int index) override
    {
        if (index == 0 && area()->hasSelection())
            area()->setCursorPosition(area()->cursorPosition());
    }

    void setSelection(int index, int startOffset, int endOffset) override
    {
        if (index == 0)
            area()->setSelection(locate(startOffset).byte, locate(endOffset).byte);
    }

    int cursorPosition() const override { return clampInt(unitOf(area()->cursorPosition())); }

    void setCursorPosition(int position) override { area()->setCursorPosition(locate(position).byte); }

    // At most kReturnLimit units from startOffset on.
    QString text(int startOffset, int endOffset) const override
    {
        const std::int64_t start = std::max(0, startOffset);
        const std::int64_t end =
            std::min({std::int64_t(endOffset), unitCount(), start + kReturnLimit});
        if (end <= start)
            return {};
        const Mark a = locate(start);
        Mark b = locate(end);
        if (b.unit < end)
            b = after(b);
        // An offset between the halves of a surrogate pair cuts the pair.
        return decode(a.byte, b.byte).mid(qsizetype(start - a.unit), qsizetype(end - start));
    }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                             int* endOffset) const override
    {
        *startOffset = *endOffset = -1;
        if (byQtRule(type)) {
            // As Qt's text widgets: the item that holds the offset, then
            // the one that holds the character before it (Qt takes the unit
            // before it, half a surrogate pair after an emoji).
            if (offset < 0 || offset > characterCount())
                return {};
            const Span at = qtBoundary(offset, type);
            return spanText(qtBoundary(at.start > 0 ? locate(at.start - 1).unit : offset, type), startOffset, endOffset);
        }
        int s = -1;
        int e = -1;
        textAtOffset(offset, type, &s, &e);
        if (s < 0)
            s = offset;
        if (s <= 0 || offset > characterCount())
            return {};
        return textAtOffset(s - 1, type, startOffset, endOffset);
    }

    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                            int* endOffset) const override
    {
        *startOffset = *endOffset = -1;
        if (byQtRule(type)) {
            if (offset < 0 || offset > characterCount())
                return {};
            return spanText(qtBoundary(qtBoundary(offset, type).end, type), startOffset, endOffset);
        }
        int s = -1;
        int e = -1;
        textAtOffset(offset, type, &s, &e);
        if (e < 0 || e >= characterCount())
            return {};
        return textAtOffset(e, type, startOffset, endOffset);
    }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                         int* endOffset) const override
    {
        *startOffset = *endOffset = -1;
        const int count = characterCount();
        if (offset < 0 || offset > count)
            return {};
        const orelode::TextDocument& doc = document();
        const Mark at = locate(offset);
        std::uint64_t from = 0;
        std::uint64_t to = 0;
        switch (type) {
        case QAccessible::CharBoundary:
            if (offset == count)
                return {};
            return spanText(qtBoundary(at.unit, type), startOffset, endOffset);
        case QAccessible::LineBoundary: {
            // A visual row, with the "\n" that ends its paragraph.
            const std::uint64_t row = area()->rowAt(at.byte);
            from = area()->rowStart(row);
            to = row + 1 < area()->rowCount() ? area()->rowStart(row + 1) : doc.size();
            break;
        }
        case QAccessible::ParagraphBoundary: {
            const std::uint64_t p = doc.paragraphAt(at.byte);
            from = doc.paragraphStart(p);
            to = doc.paragraphStart(p + 1);
            break;
        }
        case QAccessible::NoBoundary:
            from = 0;
            to = doc.size();
            break;
        case QAccessible::WordBoundary:
        case QAccessible::SentenceBoundary:
            return spanText(qtBoundary(offset, type), startOffset, endOffset);
        }
        return spanText(pieceOf(from, to, offset), startOffset, endOffset);
    }

    int characterCount() const override { return clampInt(unitCount()); }

    QRect characterRect(int offset) const override
    {
        const QRect r = area()->characterRect(locate(offset).byte);
        return QRect(area()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }

    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint p = area()->viewport()->mapFromGlobal(point);
        if (!area()->viewport()->rect().contains(p))
            return -1;
        std::uint64_t at = area()->offsetAt(p);
        // The area gives the nearest caret place; the character under the
        // point is the one before it when that place is right of the point.
        if (at > 0 && area()->characterRect(at).left() > p.x())
            at = characterStart(document(), at - 1);
        return clampInt(unitOf(at));
    }

    void scrollToSubstring(int startIndex, int) override
    {
        const std::uint64_t row = area()->rowAt(locate(startIndex).byte);
        const std::uint64_t top = area()->scrollPosition();
        if (row < top || row >= top + std::uint64_t(area()->visibleRows()))
            area()->setScrollPosition(row);
    }

    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

    // --- QAccessibleEditableTextInterface: each an undo step of the area ---

    void deleteText(int startOffset, int endOffset) override
    {
        if (endOffset <= startOffset)
            return;
        area()->setSelection(locate(startOffset).byte, locate(endOffset).byte);
        area()->insertText({});
    }

    void insertText(int offset, const QString& text) override
    {
        area()->setCursorPosition(locate(offset).byte);
        area()->insertText(documentText(text));
    }

    void replaceText(int startOffset, int endOffset, const QString& text) override
    {
        area()->setSelection(locate(startOffset).byte, locate(std::max(startOffset, endOffset)).byte);
        area()->insertText(documentText(text));
    }

    // --- what the area tells ---

    void aboutToChange(std::uint64_t at, std::uint64_t length)
    {
        const orelode::TextDocument& doc = document();
        at = characterStart(doc, at);
        const std::int64_t atUnit = unitOf(at);
        const auto removed = std::int64_t(doc.unitsBefore(characterStart(doc, at + length))) - atUnit;
        pending_ = Pending{true, &doc, doc.revision(), at, atUnit, removed};
    }

    void edited(const orelode::TextChange& change, bool hadSelection)
    {
        const orelode::TextDocument& doc = document();
        // A replace counts as two revisions: what was said before the change
        // holds when it was said of the text the change started from.
        const bool known = pending_.valid && pending_.document == &doc && pending_.at == change.at &&
                           pending_.revision < doc.revision();
        pending_.valid = false;
        const std::int64_t at = known ? pending_.atUnit : unitOf(change.at);
        const auto insertedUnits = std::int64_t(doc.unitsBefore(change.at + change.inserted)) - at;
        // Unless told before the change, its bytes stand in for its characters.
        const std::int64_t removed = known ? pending_.removedUnits : std::int64_t(change.removed);
        if (insertedUnits > kEventTextLimit || removed > kEventTextLimit) {
            // A paste or cut of megabytes: the tools read the text anew.
            QAccessibleEvent event(area(), QAccessible::ObjectReorder);
            tell(&event);
        } else {
            const QString inserted = decode(change.at, change.at + change.inserted);
            const QString old(qsizetype(removed), QLatin1Char(' '));
            if (removed == 0) {
                QAccessibleTextInsertEvent event(area(), clampInt(at), inserted);
                tell(&event);
            } else if (inserted.isEmpty()) {
                QAccessibleTextRemoveEvent event(area(), clampInt(at), old);
                tell(&event);
            } else {
                QAccessibleTextUpdateEvent event(area(), clampInt(at), old, inserted);
                tell(&event);
            }
        }
        countAfterReset_ = unitCount();
        placed(hadSelection, true);
    }

    void reset()
    {
        const std::int64_t oldCount = countAfterReset_;
        const std::int64_t count = unitCount();
        countAfterReset_ = count;
        if (count <= kEventTextLimit) {
            QAccessibleTextUpdateEvent event(area(), 0, QString(qsizetype(std::max<std::int64_t>(0, oldCount)), QLatin1Char(' ')),
                                             decode(0, document().size()));
            tell(&event);
        } else {
            QAccessibleEvent event(area(), QAccessible::ObjectReorder);
            tell(&event);
        }
        placed(true, true);
    }

    void placed(bool selectionMoved, bool caretMoved)
    {
        const int caret = cursorPosition();
        if (selectionMoved) {
            int start = caret;
            int end = caret;
            if (area()->hasSelection())
                selection(0, &start, &end);
            QAccessibleTextSelectionEvent event(area(), start, end);
            event.setCursorPosition(caret);
            tell(&event);
        }
        if (caretMoved) {
            QAccessibleTextCursorEvent event(area(), caret);
            tell(&event);
        }
    }

private:
    // A character start and its offset in UTF-16 units.
    struct Mark {
        std::uint64_t byte = 0;
        std::int64_t unit = 0;
    };
    struct Pending {
        bool valid = false;
        const orelode::TextDocument* document = nullptr;
        std::uint64_t revision = 0;
        std::uint64_t at = 0;
        std::int64_t atUnit = 0;
        std::int64_t removedUnits = 0;
    };

    std::int64_t unitCount() const { return std::int64_t(document().unitCount()); }

    // The UTF-16 offset of the character that holds byte `at`.
    std::int64_t unitOf(std::uint64_t at) const
    {
        return std::int64_t(document().unitsBefore(characterStart(document(), at)));
    }

    // The character that holds UTF-16 offset `unit` (clamped to the text):
    // where it starts, and its own offset, one less than `unit` when that
    // falls between the halves of a surrogate pair.
    Mark locate(std::int64_t unit) const
    {
        const std::uint64_t byte = document().byteOfUnit(std::uint64_t(std::max<std::int64_t>(0, unit)));
        return Mark{byte, std::int64_t(document().unitsBefore(byte))};
    }

    // The character after the one that starts at m.
    Mark after(Mark m) const
    {
        const std::string bytes = document().read(m.byte, 4);
        if (bytes.empty())
            return m;
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
        char32_t cp;
        const int length = orelode::readCharacter(b, b + bytes.size(), cp);
        return Mark{m.byte + std::uint64_t(length), m.unit + (cp >= 0x10000 ? 2 : 1)};
    }

    // Callers keep the range within a few times kReturnLimit bytes.
    QString decode(std::uint64_t from, std::uint64_t to) const
    {
        if (to <= from)
            return {};
        const std::string bytes = document().read(from, to - from);
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    }

    QString spanText(Span span, int* startOffset, int* endOffset) const
    {
        *startOffset = clampInt(span.start);
        *endOffset = clampInt(span.end);
        return text(*startOffset, *endOffset);
    }

    // The bytes [from, to) as UTF-16 offsets, or, when they hold more than
    // kReturnLimit units, the piece of them that holds `offset`: pieces of
    // kReturnLimit units counted from `from`, each start moved back to the
    // start of its character, so that every offset of the range lies in
    // one piece and the piece after a piece starts where it ends.
    Span pieceOf(std::uint64_t from, std::uint64_t to, std::int64_t offset) const
    {
        const auto first = std::int64_t(document().unitsBefore(from));
        const auto last = std::int64_t(document().unitsBefore(to));
        if (last - first <= kReturnLimit)
            return {first, last};
        const auto pieceStart = [&](std::int64_t k) { return std::min(last, locate(first + k * kReturnLimit).unit); };
        std::int64_t k = std::max<std::int64_t>(0, (offset - first) / kReturnLimit);
        if (offset >= pieceStart(k + 1))
            ++k;
        return {pieceStart(k), pieceStart(k + 1)};
    }

    // Words, sentences and characters (grapheme clusters: a letter with its
    // marks, a Devanagari syllable) are found as Qt's text widgets find them.
    static bool byQtRule(QAccessible::TextBoundaryType type)
    {
        return type == QAccessible::WordBoundary || type == QAccessible::SentenceBoundary ||
               type == QAccessible::CharBoundary;
    }

    // The word, sentence or character at UTF-16 offset `offset`, by Qt's own
    // rule (QAccessible::qAccessibleTextBoundaryHelper, which Qt's text
    // widgets answer with), found in a copy of the paragraph round the
    // offset, at most kBoundaryWindow bytes either side.
    Span qtBoundary(std::int64_t offset, QAccessible::TextBoundaryType type) const
    {
        const orelode::TextDocument& doc = document();
        const Mark at = locate(offset);
        const std::uint64_t p = doc.paragraphAt(at.byte);
        const std::uint64_t ps = doc.paragraphStart(p);
        const std::uint64_t pe = doc.paragraphEnd(p);
        const std::uint64_t from = at.byte - ps <= kBoundaryWindow ? ps : characterStart(doc, at.byte - kBoundaryWindow);
        const std::uint64_t to = pe - at.byte <= kBoundaryWindow ? pe : characterStart(doc, at.byte + kBoundaryWindow);
        const std::int64_t fromUnit = unitOf(from);
        // With the paragraph's "\n", which Qt's cursor steps over as a character.
        QTextDocument window;
        window.setPlainText(decode(from, to == pe && pe < doc.size() ? pe + 1 : to));
        QTextCursor cursor(&window);
        cursor.setPosition(int(std::clamp<std::int64_t>(offset - fromUnit, 0, window.characterCount() - 1)));
        const QPair<int, int> found = QAccessible::qAccessibleTextBoundaryHelper(cursor, type);
        return {fromUnit + found.first, fromUnit + found.second};
    }

    Pending pending_;
    // The count the tools were last told of, for the next reset's event.
    std::int64_t countAfterReset_ = 0;
};

QAccessibleInterface* textAreaFactory(const QString&, QObject* object)
{
    if (auto* area = qobject_cast<TextArea*>(object))
        return new TextAreaAccessible(area);
    return nullptr;
}

TextAreaAccessible* accessibleOf(TextArea* area)
{
    return dynamic_cast<TextAreaAccessible*>(QAccessible::queryAccessibleInterface(area));
}

} // namespace

TextAreaAccessibilityListener textAreaAccessibilityListener = nullptr;

void installTextAreaAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(textAreaFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void accessibleAboutToChange(TextArea* area, std::uint64_t at, std::uint64_t length)
{
    if (TextAreaAccessible* a = accessibleOf(area))
        a->aboutToChange(at, length);
}

void accessibleAboutToChange(TextArea* area, const std::optional<orelode::TextChange>& next)
{
    if (next)
        accessibleAboutToChange(area, next->at, next->removed);
}

void accessibleEdited(TextArea* area, const orelode::TextChange& change, bool hadSelection)
{
    if (TextAreaAccessible* a = accessibleOf(area))
        a->edited(change, hadSelection);
}

void accessibleTextReset(TextArea* area)
{
    if (TextAreaAccessible* a = accessibleOf(area))
        a->reset();
}

void accessiblePlaced(TextArea* area, bool selectionMoved, bool caretMoved)
{
    if (TextAreaAccessible* a = accessibleOf(area))
        a->placed(selectionMoved, caretMoved);
}

} // namespace platform
