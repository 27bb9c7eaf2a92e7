// What users expect of any text area beyond the keys: input methods, the
// context menu, dragging text in and out, and spelling underlined on screen.
// Each works on the caret's neighbourhood or the rows on screen, never on
// the whole text.

#include "core/text_utf8.h"
#include "platform/spell_checker.h"
#include "platform/text_area.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QStyleHints>

#include <algorithm>
#include <climits>

namespace platform {
namespace {

// How far either side of the caret an input method sees of its paragraph.
constexpr std::uint64_t kSurrounding = 1024;
// How far a word cut by a wrap is followed onto the next or previous row.
constexpr std::uint64_t kLongestWord = 64;
// Rows whose spelling is kept; more than any screen shows.
constexpr std::size_t kSpellRowsKept = 1024;


// `bytes` as UTF-16, each code point as the caret reads it; `at`, when
// given, gets the byte offset of each UTF-16 unit and one past the end.
QString decode(std::string_view bytes, std::vector<std::uint32_t>* at = nullptr)
{
    // Both arrays grow together: for "a" and then a character outside the BMP (bytes 61 F0 9F 98
    // 80) `at` ends as 0, 1, 1, 5, since both halves of the surrogate pair point at the
    // character's first byte. Entries are appended, so callers pass an empty vector.
    QString out;
    out.reserve(qsizetype(bytes.size()));
    const auto* const begin = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* const end = begin + bytes.size();
    for (const unsigned char* p = begin; p < end;) {
        char32_t cp;
        const int length = orelode::readCharacter(p, end, cp);
        const qsizetype before = out.size();
        out += QStringView(QChar::fromUcs4(cp));
        if (at)
            at->insert(at->end(), std::size_t(out.size() - before), std::uint32_t(p - begin));
        p += length;
    }
    // The closing entry keeps `at` from being empty even for empty bytes, which lets callers index
    // at.size() - 1 and look up a match's end.
    if (at)
        at->push_back(std::uint32_t(bytes.size()));
    return out;
}

// UTF-8 bytes after a character's first have the form 10xxxxxx: for E2 82 AC the test is false,
// true, true. It is used to move off the middle of a character when a read begins at an arbitrary
// byte.
bool isContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

QString withShortcut(const char* text, QKeySequence::StandardKey key)
{
    // The context has to match the one in the QT_TRANSLATE_NOOP calls below, as those mark the
    // strings without translating them; the lookup happens here.
    QString s = QCoreApplication::translate("QWidgetTextControl", text);
    const QKeySequence keys(key);
    // QKeySequence::UnknownKey gives an empty sequence, so the Delete entry gets no shortcut. The
    // text after the tab is a label in the menu's shortcut column and binds no key.
    if (!keys.isEmpty() && QGuiApplication::styleHints()->showShortcutsInContextMenus())
        s += QLatin1Char('\t') + keys.toString(QKeySequence::NativeText);
    return s;
}

} // namespace

// --- input methods ---

// The offset `units` UTF-16 units after (before, when negative) `from`, as
// an input method counts; reads no more than those characters can take.
std::uint64_t TextArea::offsetByUnits(std::uint64_t from, std::int64_t units) const
{
    // The clamp bounds the read whatever an input method asks for, and keeps the multiplication by
    // 4 small.
    units = std::clamp<std::int64_t>(units, -std::int64_t(kSurrounding), std::int64_t(kSurrounding));
    if (units >= 0) {
        // A UTF-16 unit never stands for more than three UTF-8 bytes, so four per unit covers the
        // whole count; a character cut at the end of the read lies beyond it.
        const std::string bytes = document_->read(from, std::uint64_t(units) * 4);
        std::vector<std::uint32_t> at;
        decode(bytes, &at);
        // With fewer units read than asked for, the last entry, the end of the bytes, is the
        // answer. A count ending inside a surrogate pair gives that character's start.
        return from + at[std::min<std::size_t>(std::size_t(units), at.size() - 1)];
    }
    // Capped at `from`, so that the unsigned subtraction cannot wrap below the start of the
    // document.
    const std::uint64_t back = std::min<std::uint64_t>(from, std::uint64_t(-units) * 4);
    std::string bytes = document_->read(from - back, back);
    // Start the reading at a character's start.
    std::size_t skip = 0;
    while (skip < bytes.size() && skip < 3 && isContinuation(bytes[skip]) && from - back + skip > 0)
        ++skip;
    std::vector<std::uint32_t> at;
    decode(std::string_view(bytes).substr(skip), &at);
    const std::size_t count = at.size() - 1;
    // Counts back from the end of what was read, stopping at its first character. For bytes C3 A9
    // E2 82 AC, from 5 and units -1: four bytes are read from offset 1, one continuation byte is
    // skipped, `at` is 0, 3, k is 0, and the result is 1 + 1 + 0 = 2, the start of the last
    // character.
    const std::size_t k = count >= std::size_t(-units) ? count - std::size_t(-units) : 0;
    return from - back + skip + at[k];
}

// Applies the commit to the document first, then takes over the new composing text, which is kept
// in preedit_ and stays out of the document. paintPreedit() draws it and inputMethodQuery() allows
// for its width.
void TextArea::inputMethodEvent(QInputMethodEvent* event)
{
    const QString commit = event->commitString();
    const bool replacing = event->replacementStart() != 0 || event->replacementLength() > 0;
    if (!commit.isEmpty() || event->replacementLength() > 0) {
        if (replacing) {
            // The selection has to go before the range is worked out: anchor_ and caret_ are about
            // to be overwritten, which would leave the selected text in place, and the range
            // counts from the caret as it is after the removal.
            if (hasSelection())
                replaceSelection({}, false);
            // In plain ASCII with the caret at 5, a start of -2 and a length of 2 give from 3 and
            // to 5; those two bytes become the selection that the commit replaces.
            const std::uint64_t from = offsetByUnits(caret_, event->replacementStart());
            const std::uint64_t to = offsetByUnits(from, event->replacementLength());
            anchor_ = from;
            caret_ = to;
        }
        const std::string bytes = documentText(commit);
        // A commit is typing: one undo step with the keys typed round it.
        replaceSelection(bytes, !bytes.empty() && !replacing);
    }
    // Taken from every event, so one with an empty preedit string ends the composition. The cursor
    // defaults to the end of the composing text unless an attribute places it.
    preedit_ = event->preeditString();
    preeditCursor_ = int(preedit_.size());
    for (const QInputMethodEvent::Attribute& a : event->attributes()) {
        if (a.type == QInputMethodEvent::Cursor)
            preeditCursor_ = std::clamp(a.start, 0, int(preedit_.size()));
    }
    if (!preedit_.isEmpty())
        ensureCaretVisible();
    restartBlink();
    viewport()->update();
    event->accept();
}

// Asks the overload below with an invalid argument, which there means no limit on the text
// returned.
QVariant TextArea::inputMethodQuery(Qt::InputMethodQuery query) const
{
    return inputMethodQuery(query, QVariant());
}

QVariant TextArea::inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const
{
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImHints:
        return int(inputMethodHints() | Qt::ImhMultiLine);
    case Qt::ImFont:
        return font();
    case Qt::ImCursorRectangle: {
        // The caret, moved on past the composing text before it.
        QFont unkerned(font());
        unkerned.setKerning(false);
        // cursorRect() knows nothing of the composing text, so its width up to the preedit cursor
        // is added; the viewport's position then turns the result into the widget's own
        // coordinates.
        return QRectF(cursorRect())
            .translated(QFontMetricsF(unkerned).horizontalAdvance(preedit_.left(preeditCursor_)), 0)
            .translated(viewport()->pos());
    }
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
    case Qt::ImSurroundingText:
    case Qt::ImCurrentSelection:
    case Qt::ImTextBeforeCursor:
    case Qt::ImTextAfterCursor: {
        // The caret's paragraph, cut to a bounded stretch either side.
        const std::uint64_t paragraph = document_->paragraphAt(caret_);
        // Subtracting the smaller of the two stops at zero: a caret at 300 gives 0, one at 5000
        // gives 3976. The later of that and the paragraph's start wins.
        const std::uint64_t start = std::max(document_->paragraphStart(paragraph),
                                             caret_ - std::min(caret_, kSurrounding));
        const std::uint64_t end = std::min(document_->paragraphEnd(paragraph), caret_ + kSurrounding);
        std::string bytes = document_->read(start, end - start);
        std::size_t from = 0;
        // The cut 1024 bytes back can fall inside a character, so the start moves on to the next
        // one, though not past the caret. A paragraph's own start needs no such step.
        while (from < caret_ - start && start + from > document_->paragraphStart(paragraph) &&
               isContinuation(bytes[from]))
            ++from;
        std::size_t to = bytes.size();
        while (to > caret_ - start && to < bytes.size() && isContinuation(bytes[to]))
            --to;
        const std::string_view shown = std::string_view(bytes).substr(from, to - from);
        // Positions and text are both reckoned from this offset, so the cursor position reported
        // indexes into the surrounding text reported.
        const std::uint64_t base = start + from;
        // Counts units by decoding up to the offset: with base 100, a two-byte and a three-byte
        // BMP character before offset 105 give 2. An anchor outside the stretch is reported at its
        // nearer edge.
        auto units = [&](std::uint64_t offset) {
            offset = std::clamp(offset, base, base + shown.size());
            return int(decode(shown.substr(0, std::size_t(offset - base))).size());
        };
        auto slice = [&](std::uint64_t a, std::uint64_t b) {
            a = std::clamp(a, base, base + shown.size());
            b = std::clamp(b, base, base + shown.size());
            return decode(shown.substr(std::size_t(a - base), std::size_t(b - a)));
        };
        // Used for the text before and after the cursor; a missing, zero or negative count returns
        // the whole stretch on that side.
        const int wanted = argument.isValid() ? argument.toInt() : 0;
        switch (query) {
        case Qt::ImCursorPosition:
            return units(caret_);
        case Qt::ImAnchorPosition:
            return units(anchor_);
        case Qt::ImSurroundingText:
            return decode(shown);
        case Qt::ImCurrentSelection:
            return slice(selectionStart(), selectionEnd());
        case Qt::ImTextBeforeCursor: {
            const QString before = slice(base, caret_);
            return wanted > 0 ? before.right(wanted) : before;
        }
        default: {
            const QString after = slice(caret_, base + shown.size());
            return wanted > 0 ? after.left(wanted) : after;
        }
        }
    }
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// --- context menu ---

QMenu* TextArea::createStandardContextMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("qt_edit_menu"));
    // Whether an action is enabled is settled here, once, so a menu kept open or reused does not
    // follow later changes to the selection, the clipboard or the undo history.
    auto add = [&](const char* text, QKeySequence::StandardKey key, const char* name, bool enabled, auto slot) {
        QAction* action = menu->addAction(withShortcut(text, key));
        action->setObjectName(QLatin1String(name));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    // The clipboard's data may be null, hence the test before it is asked for text. Empty text
    // leaves Paste disabled too.
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    const bool canPaste = clip && clip->hasText() && !clip->text().isEmpty();
    const bool allSelected = selectionStart() == 0 && selectionEnd() == document_->size();
    add(QT_TRANSLATE_NOOP("QWidgetTextControl", "&Undo"), QKeySequence::Undo, "edit-undo", canUndo(),
        &TextArea::undo);
    add(QT_TRANSLATE_NOOP("QWidgetTextControl", "&Redo"), QKeySequence::Redo, "edit-redo", canRedo(),
        &TextArea::redo);
    menu->addSeparator();
    add(QT_TRANSLATE_NOOP("QWidgetTextControl", "Cu&t"), QKeySequence::Cut, "edit-cut", hasSelection(), &TextArea::cut);
    add(QT_TRANSLATE_NOOP("QWidgetTextControl", "&Copy"), QKeySequence::Copy, "edit-copy", hasSelection(),
        &TextArea::copy);
    add(QT_TRANSLATE_NOOP("QWidgetTextControl", "&Paste"), QKeySequence::Paste, "edit-paste", canPaste,
        &TextArea::paste);
    add(QT_TRANSLATE_NOOP("QWidgetTextControl", "Delete"), QKeySequence::UnknownKey, "edit-delete", hasSelection(),
        &TextArea::deleteSelection);
    menu->addSeparator();
    add(QT_TRANSLATE_NOOP("QWidgetTextControl", "Select All"), QKeySequence::SelectAll, "select-all",
        document_->size() > 0 && !allSelected, &TextArea::selectAll);
    return menu;
}

void TextArea::deleteSelection()
{
    if (hasSelection())
        replaceSelection({}, false);
}

void TextArea::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    // popup() returns at once, so the menu has to delete itself. Being a child of the area, it
    // would otherwise stay in memory after closing, one more for each request, until the area is
    // destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

// --- dragging text ---

bool TextArea::pressStartsDrag(QPoint point) const
{
    if (!hasSelection())
        return false;
    // The end is excluded: with 3 to 7 selected, a press that maps to 3 or 6 can start a drag,
    // while one that maps to 7 cannot.
    const std::uint64_t offset = offsetAt(point);
    return offset >= selectionStart() && offset < selectionEnd();
}

Qt::DropAction TextArea::execDrag(QDrag* drag)
{
    // Returns when the drag is over, and events are handled meanwhile, a drop onto this same area
    // among them. startTextDrag() relies on the returned action.
    return drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
}

// A move to elsewhere takes the text away here; a move within the area was
// done by the drop, as one undo step.
void TextArea::startTextDrag()
{
    textDragArmed_ = false;
    closeTyping();
    auto* data = new QMimeData;
    data->setText(QString::fromUtf8(selectedText()));
    auto* drag = new QDrag(this);
    // The drag takes ownership of the data, and Qt disposes of the drag object itself after
    // exec(), so neither is deleted here.
    drag->setMimeData(data);
    // Noted before the drag runs, because the caret, the selection and the document can all change
    // before execDrag() returns.
    const std::uint64_t start = selectionStart();
    const std::uint64_t end = selectionEnd();
    const std::uint64_t revision = document_->revision();
    // Tells dropEvent() that the text comes from this area; dropEvent() answers through
    // droppedInside_, which is therefore cleared first.
    textDragging_ = true;
    droppedInside_ = false;
    const Qt::DropAction action = execDrag(drag);
    textDragging_ = false;
    // The text is removed when the target took a move, the drop was not in this area, and the
    // revision is unchanged. After any edit the noted offsets might cover other text, so then
    // nothing is deleted.
    if (action == Qt::MoveAction && !droppedInside_ && document_->revision() == revision) {
        anchor_ = start;
        caret_ = end;
        replaceSelection({}, false);
    }
    droppedInside_ = false;
}

// Text, and not files: a window that imports dropped files sees those.
bool TextArea::acceptsDrag(QDropEvent* event) const
{
    const QMimeData* data = event->mimeData();
    if (!data)
        return false;
    const QList<QUrl> urls = data->urls();
    // A link to a web page is not a local file, so it passes here and is accepted if it also
    // carries text.
    if (std::any_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); }))
        return false;
    return data->hasText();
}

void TextArea::dragEnterEvent(QDragEnterEvent* event)
{
    // Entering is treated as a first move, so the drop mark shows, or the drag is refused, without
    // waiting for the pointer to move.
    dragMoveEvent(event);
}

// Shows where the text would go, or turns the drag away.
void TextArea::dragMoveEvent(QDragMoveEvent* event)
{
    if (!acceptsDrag(event))
        return event->ignore();
    // The mark has its own offset, leaving caret_ and anchor_ alone: during a drag within the area
    // they still hold the selection that dropEvent() is to move.
    dropCaret_ = offsetAt(event->position().toPoint());
    dropCaretShown_ = true;
    viewport()->update();
    event->acceptProposedAction();
}

void TextArea::dragLeaveEvent(QDragLeaveEvent* event)
{
    dropCaretShown_ = false;
    viewport()->update();
    event->accept();
}

void TextArea::dropEvent(QDropEvent* event)
{
    // Hidden before the data is looked at, so a refused drop leaves no mark behind either.
    dropCaretShown_ = false;
    viewport()->update();
    if (!acceptsDrag(event))
        return event->ignore();
    std::uint64_t at = offsetAt(event->position().toPoint());
    const std::string bytes = documentText(event->mimeData()->text());
    // Within the area a drag moves its text unless Ctrl asks for a copy.
    const bool move = textDragging_ && (event->possibleActions() & Qt::MoveAction) &&
                      !(event->modifiers() & Qt::ControlModifier);
    if (textDragging_) {
        // Has to be set before the early return below. A drop onto the selection itself reports a
        // move and leaves the revision as it was, so without this flag startTextDrag() would
        // delete the text.
        droppedInside_ = true;
        event->setDropAction(move ? Qt::MoveAction : Qt::CopyAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
    if (move && at >= selectionStart() && at <= selectionEnd())
        return; // onto itself: nothing moves
    closeTyping();
    // The removal and the insertion are grouped so that one undo takes back the whole move.
    document_->beginGroup();
    if (move) {
        const std::uint64_t start = selectionStart();
        const std::uint64_t length = selectionEnd() - start;
        replaceSelection({}, false);
        // Text removed before the drop point shifts it back: with 2 to 5 selected and a drop at 9,
        // three bytes go and the insertion is at 6. A drop before the selection keeps its offset,
        // and one inside it has already returned.
        if (at > start)
            at -= length;
    }
    anchor_ = caret_ = at;
    replaceSelection(bytes, false);
    document_->endGroup();
    // Leaves the dropped text selected; offsets count bytes, so the length is that of the UTF-8
    // text.
    setSelection(at, at + bytes.size());
}

// --- painting ---

void TextArea::paintExtras(QPainter& painter, const Line& line, int y)
{
    // xOf() is scaled by this factor to get pixels.
    const double unit = 1.0 / orelode::AdvanceTable::kUnitsPerPixel;
    // At a wrap the end of one row and the start of the next are the same offset. Counting the end
    // in just when line.last is set keeps the caret's extras from being drawn on both rows.
    const bool onLine = [&](std::uint64_t offset) {
        return offset >= line.start && (offset < line.end || (offset == line.end && line.last));
    }(caret_);

    if (SpellChecker::available()) {
        // The wave is fitted under the baseline: with a row of 20 and an ascent of 15, wave is 2
        // and base is y + 19, inside the row. With 16 and 13 the gap shrinks to 0 and base is y +
        // 15.
        const std::int64_t wave = std::max(2, rowHeight_ / 8);
        const double base = y + ascent_ + std::min(2, rowHeight_ - ascent_ - int(wave) - 1) + wave;
        for (const Range& word : misspeltWords(line)) {
            // The word being typed waits until the caret leaves it.
            if (typingOpen_ && caret_ >= word.start && caret_ <= word.end)
                continue;
            // Holds the words actually underlined; the one skipped above is not among them.
            underlined_.push_back(word);
            const double left = kMargin + double(xOf(line, word.start)) * unit;
            const double right = kMargin + double(xOf(line, word.end)) * unit;
            QPainterPath path(QPointF(left, base));
            bool up = true;
            // Running one step past the right edge and clamping x ends the line exactly at the
            // word's end: from 10 to 15 with a wave of 2 the points are 12, 14 and 15.
            for (double x = left + double(wave); x < right + double(wave); x += double(wave), up = !up)
                path.lineTo(std::min(x, right), up ? base - double(wave) : base);
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(Qt::red, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(path);
            painter.restore();
        }
    }

    // Comes after the underlines, as it blanks the row from the caret on and would otherwise leave
    // them at their old places under shifted text. The drop mark follows, so that it is not
    // blanked.
    if (onLine && !preedit_.isEmpty())
        paintPreedit(painter, line, y);

    if (dropCaretShown_ && dropCaret_ >= line.start &&
        (dropCaret_ < line.end || (dropCaret_ == line.end && line.last))) {
        const double x = kMargin + double(xOf(line, dropCaret_)) * unit;
        painter.fillRect(QRectF(x, y, 2, rowHeight_), palette().color(QPalette::Text));
    }
}

// The text being composed stands at the caret, underlined, and pushes the
// rest of the row to the right; the text itself is not changed.
void TextArea::paintPreedit(QPainter& painter, const Line& line, int y)
{
    const double unit = 1.0 / orelode::AdvanceTable::kUnitsPerPixel;
    const QColor text = palette().color(QPalette::Text);
    const QFontMetricsF metrics(painter.font());
    const double cx = kMargin + double(xOf(line, caret_)) * unit;
    const double width = metrics.horizontalAdvance(preedit_);
    // Clears from the caret to the right edge, because the text that stood there is drawn again
    // further along.
    painter.fillRect(QRectF(cx, y, viewport()->width() - cx, rowHeight_), palette().color(QPalette::Base));
    painter.setPen(text);
    painter.drawText(QPointF(cx, y + ascent_), preedit_);
    const double under = y + ascent_ + std::max(1.0, metrics.underlinePos());
    painter.drawLine(QPointF(cx, under), QPointF(cx + width, under));

    // The rest of the row, each run between tabs where it stood, moved on.
    const std::string_view bytes = lineBytes(line);
    // Relies on the caret being on this row, which paintExtras() has checked; for a caret before
    // line.start the unsigned difference would wrap.
    const std::size_t from = std::size_t(caret_ - line.start);
    std::size_t run = from;
    // A run's place is looked up afresh from its first byte, then moved by the width of the
    // composing text. In "ab", tab, "cd" with the caret after "a", "b" and "cd" are drawn
    // separately and both move by the same width, so the gap the tab made is kept.
    auto drawRun = [&](std::size_t end) {
        if (end > run)
            painter.drawText(QPointF(kMargin + double(xOf(line, line.start + run)) * unit + width, y + ascent_),
                             decode(bytes.substr(run, end - run)));
    };
    const auto* const b = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = from; i < bytes.size();) {
        char32_t cp;
        const int length = orelode::readCharacter(b + i, b + bytes.size(), cp);
        // A tab or a line separator ends the run and is not drawn itself; the next run starts
        // after it.
        if (cp == U'\t' || cp == 0x2028) {
            drawRun(i);
            run = i + std::size_t(length);
        }
        i += std::size_t(length);
    }
    drawRun(bytes.size());

    if (caretShown_ && hasFocus()) {
        const double x = cx + metrics.horizontalAdvance(preedit_.left(preeditCursor_));
        painter.fillRect(QRectF(x, y, 1, rowHeight_), text);
    }
}

// --- spelling ---

// The misspelt words of one row, checked once per row and revision; a word
// cut by the wrap is read whole from the rows round it.
std::vector<TextArea::Range> TextArea::misspeltWords(const Line& line) const
{
    // Offsets are good for one revision, so any edit empties the cache. It is also emptied when it
    // has outgrown its limit, which keeps the search below short.
    if (spellRevision_ != document_->revision() || spellRows_.size() > kSpellRowsKept) {
        spellRevision_ = document_->revision();
        spellRows_.clear();
    }
    // Both ends are compared, so a row that starts at the same place but wraps elsewhere is
    // checked anew.
    for (const SpellRow& row : spellRows_) {
        if (row.start == line.start && row.end == line.end)
            return row.misspelt;
    }
    const std::uint64_t paragraph = document_->paragraphAt(line.start);
    const std::uint64_t paragraphStart = document_->paragraphStart(paragraph);
    const std::uint64_t paragraphEnd = document_->paragraphEnd(paragraph);
    // Reads up to 64 bytes beyond the row on both sides, within its paragraph: for a row from 1000
    // to 1080 that is 936 to 1144.
    const std::uint64_t from = std::max(paragraphStart, line.start - std::min(line.start, kLongestWord));
    const std::uint64_t to = std::min(paragraphEnd, line.end + kLongestWord);
    const std::string bytes = document_->read(from, to - from);
    std::size_t skip = 0;
    while (skip < line.start - from && isContinuation(bytes[skip]))
        ++skip;
    std::vector<std::uint32_t> at;
    const QString shown = decode(std::string_view(bytes).substr(skip), &at);
    const std::uint64_t base = from + skip;

    // Runs of letters, joined by straight or curly apostrophes that have letters on both sides:
    // "don't" is one word, while quotes round a word are left out. Being static, the pattern is
    // built once.
    static const QRegularExpression word(QStringLiteral("\\p{L}+(?:['\u2019]\\p{L}+)*"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    SpellRow row{line.start, line.end, {}};
    for (auto it = word.globalMatch(shown); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Matches are counted in UTF-16 units; `at` turns them into byte offsets, and its closing
        // entry serves a word that ends the text.
        const std::uint64_t start = base + at[std::size_t(m.capturedStart())];
        const std::uint64_t end = base + at[std::size_t(m.capturedEnd())];
        // Words that only touch the row, or run past what was read, are another row's.
        if (end <= line.start || start >= line.end || (start == from && from > paragraphStart) ||
            (end == to && to < paragraphEnd))
            continue;
        // The whole word is checked but just the part on this row is kept. A misspelt word from
        // 990 to 1005, wrapped at 1000, gives 1000 to 1005 here and 990 to 1000 when the row
        // before is checked.
        if (!SpellChecker::isCorrect(m.captured()))
            row.misspelt.push_back(Range{std::max(start, line.start), std::min(end, line.end)});
    }
    // Stored even when nothing is misspelt, so that a clean row is not checked again at every
    // repaint.
    spellRows_.push_back(row);
    return row.misspelt;
}

} // namespace platform
