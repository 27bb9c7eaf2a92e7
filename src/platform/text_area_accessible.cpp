#include "core/text_utf8.h"
#include "platform/text_area_accessible.h"

#include "platform/text_area.h"

#include <QAccessibleWidget>
#include <QScrollBar>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <climits>
#include <string>

namespace platform {

namespace {

// Converting goes this many bytes at a time, so that a walk over a long
// text never holds more than this of it.
constexpr std::uint64_t kChunk = 64 * 1024;
// Word and sentence boundaries are looked for this far either side.
constexpr std::uint64_t kBoundaryWindow = 4096;
// text(Value) of a long text gives its start: a reader reads the rest
// through the text interface.
constexpr int kValueLimit = 64 * 1024;
// A new text this long is announced as a new object, not as its characters.
constexpr std::uint64_t kResetTextLimit = 1024 * 1024;


int unitsOf(char32_t cp)
{
    return cp >= 0x10000 ? 2 : 1;
}

// Reads the text's characters forward from a character start, a chunk at a time.
class Reader {
public:
    Reader(const orelode::TextDocument& document, std::uint64_t at) : document_(document), start_(at) {}

    std::uint64_t position() const { return start_ + i_; }

    bool next(char32_t& cp, int& length)
    {
        const std::uint64_t size = document_.size();
        if (position() >= size)
            return false;
        if (buffer_.size() - i_ < 4 && start_ + buffer_.size() < size) {
            start_ += i_;
            i_ = 0;
            buffer_ = document_.read(start_, kChunk);
        }
        const auto* b = reinterpret_cast<const unsigned char*>(buffer_.data());
        length = orelode::readCharacter(b + i_, b + buffer_.size(), cp);
        i_ += std::size_t(length);
        return true;
    }

private:
    const orelode::TextDocument& document_;
    std::uint64_t start_;
    std::string buffer_;
    std::size_t i_ = 0;
};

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

class TextAreaAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    explicit TextAreaAccessible(TextArea* area) : QAccessibleWidget(area, QAccessible::EditableText) {}

    TextArea* area() const { return static_cast<TextArea*>(widget()); }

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
        if (t == QAccessible::Value)
            return text(0, std::min(characterCount(), kValueLimit));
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

    QString text(int startOffset, int endOffset) const override
    {
        startOffset = std::max(0, startOffset);
        if (endOffset <= startOffset)
            return {};
        const Mark a = locate(startOffset);
        Mark b = locate(endOffset);
        if (b.unit < endOffset)
            b = after(b);
        // An offset between the halves of a surrogate pair cuts the pair.
        return decode(a.byte, b.byte).mid(qsizetype(startOffset - a.unit), qsizetype(endOffset - startOffset));
    }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                             int* endOffset) const override
    {
        int s = -1;
        int e = -1;
        textAtOffset(offset, type, &s, &e);
        if (s < 0)
            s = offset;
        *startOffset = *endOffset = -1;
        if (s <= 0 || offset > characterCount())
            return {};
        return textAtOffset(s - 1, type, startOffset, endOffset);
    }

    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                            int* endOffset) const override
    {
        int s = -1;
        int e = -1;
        textAtOffset(offset, type, &s, &e);
        *startOffset = *endOffset = -1;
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
        const orelode::TextDocument& document = area()->document();
        const Mark at = locate(offset);
        std::uint64_t from = 0;
        std::uint64_t to = 0;
        switch (type) {
        case QAccessible::CharBoundary: {
            if (offset == count)
                return {};
            const Mark next = after(at);
            *startOffset = clampInt(at.unit);
            *endOffset = clampInt(next.unit);
            return decode(at.byte, next.byte);
        }
        case QAccessible::LineBoundary: {
            // A visual row, with the "\n" that ends its paragraph.
            const std::uint64_t row = area()->rowAt(at.byte);
            from = area()->rowStart(row);
            to = row + 1 < area()->rowCount() ? area()->rowStart(row + 1) : document.size();
            break;
        }
        case QAccessible::ParagraphBoundary: {
            const std::uint64_t p = document.paragraphAt(at.byte);
            from = document.paragraphStart(p);
            to = document.paragraphStart(p + 1);
            break;
        }
        case QAccessible::NoBoundary:
            from = 0;
            to = document.size();
            break;
        case QAccessible::WordBoundary:
        case QAccessible::SentenceBoundary:
            return boundaryAt(at, offset,
                              type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                                : QTextBoundaryFinder::Sentence,
                              startOffset, endOffset);
        }
        const std::int64_t fromUnit = unitOf(from);
        const QString s = decode(from, to);
        *startOffset = clampInt(fromUnit);
        *endOffset = clampInt(fromUnit + s.size());
        return s;
    }

    int characterCount() const override
    {
        sync();
        if (count_ < 0) {
            // Counted once for this state of the text, from the nearest known place.
            Reader reader(area()->document(), anchor_.byte);
            std::int64_t units = anchor_.unit;
            char32_t cp;
            int length;
            while (reader.next(cp, length))
                units += unitsOf(cp);
            count_ = units;
        }
        return clampInt(count_);
    }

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
            at = characterStart(area()->document(), at - 1);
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
        const std::int64_t atUnit = unitOf(at);
        std::int64_t removed = 0;
        Reader reader(area()->document(), at);
        char32_t cp;
        int l;
        while (reader.position() < at + length && reader.next(cp, l))
            removed += unitsOf(cp);
        pending_ = Pending{true, document_, revision_, at, atUnit, removed};
    }

    void edited(const orelode::TextChange& change, bool hadSelection)
    {
        const orelode::TextDocument& document = area()->document();
        // A replace counts as two revisions: what was said before the change
        // holds when it was said of the text the change started from.
        const bool known = pending_.valid && pending_.document == &document && pending_.at == change.at &&
                           pending_.revision < document.revision();
        const bool followed = known && document_ == &document && revision_ == pending_.revision;
        pending_.valid = false;
        // The text before the change is as it was, and so are its offsets.
        const Mark kept = followed && anchor_.byte <= change.at ? anchor_ : Mark{};
        const std::int64_t oldCount = followed ? count_ : -1;
        document_ = &document;
        revision_ = document.revision();
        anchor_ = kept;
        count_ = -1;

        const std::int64_t at = known ? pending_.atUnit : unitOf(change.at);
        const QString inserted = decode(change.at, change.at + change.inserted);
        // Unless told before the change, its bytes stand in for its characters.
        const std::int64_t removed = known ? pending_.removedUnits : std::int64_t(change.removed);
        if (known && oldCount >= 0)
            count_ = oldCount - removed + inserted.size();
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
        placed(hadSelection, true);
    }

    void reset()
    {
        const std::int64_t oldCount = count_;
        sync();
        const orelode::TextDocument& document = area()->document();
        if (document.size() <= kResetTextLimit) {
            QAccessibleTextUpdateEvent event(area(), 0, QString(qsizetype(std::max<std::int64_t>(0, oldCount)), QLatin1Char(' ')),
                                             decode(0, document.size()));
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

    // Forgets what was known of an earlier state of the text.
    void sync() const
    {
        const orelode::TextDocument& document = area()->document();
        if (document_ != &document || revision_ != document.revision()) {
            document_ = &document;
            revision_ = document.revision();
            anchor_ = Mark{};
            count_ = -1;
        }
    }

    // The known places to count from: the start, the last place converted,
    // and the end once the text has been counted.
    template <typename Distance>
    Mark nearest(Distance distance) const
    {
        sync();
        Mark best{};
        if (distance(anchor_) < distance(best))
            best = anchor_;
        const Mark end{area()->document().size(), count_};
        if (count_ >= 0 && distance(end) < distance(best))
            best = end;
        return best;
    }

    // The units of [from, to), both character starts.
    std::int64_t unitsBetween(std::uint64_t from, std::uint64_t to) const
    {
        Reader reader(area()->document(), from);
        std::int64_t units = 0;
        char32_t cp;
        int length;
        while (reader.position() < to && reader.next(cp, length))
            units += unitsOf(cp);
        return units;
    }

    // Steps back from `from` a chunk at a time until at or before `stop`
    // (a byte or, when byteStop is false, a unit).
    Mark back(Mark from, std::int64_t stop, bool byteStop) const
    {
        while (from.byte > 0) {
            const std::uint64_t s = characterStart(area()->document(), from.byte > kChunk ? from.byte - kChunk : 0);
            from = Mark{s, from.unit - unitsBetween(s, from.byte)};
            if (byteStop ? from.byte <= std::uint64_t(stop) : from.unit <= stop)
                return from;
        }
        return from;
    }

    // The UTF-16 offset of the character that starts at byte `at`.
    std::int64_t unitOf(std::uint64_t at) const
    {
        at = characterStart(area()->document(), at);
        Mark m = nearest([&](const Mark& k) { return k.byte > at ? k.byte - at : at - k.byte; });
        if (m.byte > at)
            m = back(m, std::int64_t(at), true);
        m.unit += unitsBetween(m.byte, at);
        m.byte = at;
        anchor_ = m;
        return m.unit;
    }

    // The character that holds UTF-16 offset `unit` (clamped to the text):
    // where it starts, and its own offset, one less than `unit` when that
    // falls between the halves of a surrogate pair.
    Mark locate(std::int64_t unit) const
    {
        unit = std::max<std::int64_t>(0, unit);
        Mark m = nearest([&](const Mark& k) { return std::uint64_t(k.unit > unit ? k.unit - unit : unit - k.unit); });
        if (m.unit > unit)
            m = back(m, unit, false);
        Reader reader(area()->document(), m.byte);
        char32_t cp;
        int length;
        while (m.unit < unit && reader.next(cp, length)) {
            if (m.unit + unitsOf(cp) > unit)
                break;
            m.byte += std::uint64_t(length);
            m.unit += unitsOf(cp);
        }
        anchor_ = m;
        return m;
    }

    // The character after the one that starts at m.
    Mark after(Mark m) const
    {
        Reader reader(area()->document(), m.byte);
        char32_t cp;
        int length;
        if (reader.next(cp, length))
            return Mark{m.byte + std::uint64_t(length), m.unit + unitsOf(cp)};
        return m;
    }

    QString decode(std::uint64_t from, std::uint64_t to) const
    {
        QString s;
        s.reserve(qsizetype(std::min<std::uint64_t>(to > from ? to - from : 0, kChunk)));
        Reader reader(area()->document(), from);
        char32_t cp;
        int length;
        while (reader.position() < to && reader.next(cp, length)) {
            if (cp >= 0x10000) {
                s.append(QChar(QChar::highSurrogate(cp)));
                s.append(QChar(QChar::lowSurrogate(cp)));
            } else {
                s.append(QChar(char16_t(cp)));
            }
        }
        return s;
    }

    // Qt's word and sentence boundaries, found in a window round the offset
    // inside its paragraph.
    QString boundaryAt(Mark at, int offset, QTextBoundaryFinder::BoundaryType type, int* startOffset,
                       int* endOffset) const
    {
        const orelode::TextDocument& document = area()->document();
        const std::uint64_t p = document.paragraphAt(at.byte);
        const std::uint64_t ps = document.paragraphStart(p);
        const std::uint64_t pe = document.paragraphStart(p + 1);
        const std::uint64_t from = characterStart(document, std::max(ps, at.byte > kBoundaryWindow ? at.byte - kBoundaryWindow : 0));
        const std::uint64_t to = characterStart(document, std::min(pe, at.byte + kBoundaryWindow));
        const std::int64_t fromUnit = unitOf(from);
        const QString window = decode(from, to);
        QTextBoundaryFinder finder(type, window);
        finder.setPosition(qsizetype(std::min<std::int64_t>(offset - fromUnit, window.size())));
        const auto item = QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem;
        do {
            if (finder.boundaryReasons() & item)
                break;
        } while (finder.toPreviousBoundary() > 0);
        const qsizetype start = std::max<qsizetype>(0, finder.position());
        while (finder.toNextBoundary() >= 0 && finder.position() < window.size()) {
            if (finder.boundaryReasons() & item)
                break;
        }
        const qsizetype end = finder.position() < 0 ? window.size() : finder.position();
        *startOffset = clampInt(fromUnit + start);
        *endOffset = clampInt(fromUnit + end);
        return window.mid(start, end - start);
    }

    mutable const orelode::TextDocument* document_ = nullptr;
    mutable std::uint64_t revision_ = ~std::uint64_t(0);
    mutable Mark anchor_;
    mutable std::int64_t count_ = -1;
    Pending pending_;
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
