/*
 * Drives a TextArea through the accessibility interfaces Qt hands out for it, and checks the
 * answers against plain QString arithmetic. The interface counts in UTF-16 units and the area in
 * UTF-8 bytes, so the expected byte offsets come from byteOf() and the allowed offsets from
 * isCharacterStart(). Updates travel another way: the area calls the listener installed in
 * initTestCase(), which copies them into the vector that `heard` points at while a test is
 * recording. Further tests cover long texts, where one answer or one event may carry a limited
 * amount, and compare text boundaries with those of a QPlainTextEdit.
 */
#include "platform/text_area.h"
#include "platform/text_area_accessible.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>

#include <random>

using platform::TextArea;

namespace {

// What an update said, copied out of the event.
struct Heard {
    // The defaults stand for "nothing heard": -1 is no valid offset, so a comparison against a
    // Heard that no event filled fails instead of passing by chance.
    QAccessible::Event type = QAccessible::Event(0);
    // The caret for caret and selection events, the place of the change for text events.
    int position = -1;
    QString removed;
    QString inserted;
    int selectionStart = -1;
    int selectionEnd = -1;
};

// Null drops whatever arrives, so a test can set up its area first and record from a chosen moment
// on.
std::vector<Heard>* heard = nullptr;

// Copies the fields out during the call, so a test can look at them long after the event is gone.
// The event type decides which subclass the pointer is cast to, and so which fields of Heard are
// filled.
void listen(QAccessibleEvent* event)
{
    if (!heard)
        return;
    Heard h;
    h.type = event->type();
    switch (event->type()) {
    case QAccessible::TextCaretMoved:
        h.position = static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition();
        break;
    case QAccessible::TextSelectionChanged: {
        auto* e = static_cast<QAccessibleTextSelectionEvent*>(event);
        h.position = e->cursorPosition();
        h.selectionStart = e->selectionStart();
        h.selectionEnd = e->selectionEnd();
        break;
    }
    case QAccessible::TextInserted: {
        auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
        h.position = e->changePosition();
        h.inserted = e->textInserted();
        break;
    }
    case QAccessible::TextRemoved: {
        auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
        h.position = e->changePosition();
        h.removed = e->textRemoved();
        break;
    }
    // An update is a replacement in one event, so it is the one kind that fills both `removed` and
    // `inserted`.
    case QAccessible::TextUpdated: {
        auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
        h.position = e->changePosition();
        h.removed = e->textRemoved();
        h.inserted = e->textInserted();
        break;
    }
    // Carries no text or offset, but is still recorded: hugeChangesAreNotSpelledOut() counts
    // these.
    case QAccessible::ObjectReorder:
        break;
    // Returns rather than breaks, so that other kinds of event don't reach the push_back below.
    default:
        return;
    }
    heard->push_back(h);
}

// The UTF-8 byte offset of UTF-16 offset `unit` of `text`.
std::uint64_t byteOf(const QString& text, int unit)
{
    // Converts the text before the offset and counts its bytes: in "a😀b", unit 3 gives 1 + 4 = 5.
    // `unit` has to be a character start, as half a surrogate pair has no UTF-8 form of its own.
    return std::uint64_t(text.left(unit).toUtf8().size());
}

// False just for the second half of a surrogate pair: in "a😀b" the offsets 0, 1, 3 and 4 are
// starts and 2 is not. The end of the text counts as a start, and testing for it first keeps at()
// within range.
bool isCharacterStart(const QString& text, int unit)
{
    return unit == 0 || unit >= text.size() || !text.at(unit).isLowSurrogate();
}

// What one call of the text interface gives at most.
constexpr int kReturnLimit = 64 * 1024;

// Random characters of one to four bytes in UTF-8, with spaces and, when
// `lines`, line breaks: `units` UTF-16 units or one more.
QString mixedText(int units, bool lines, unsigned seed)
{
    // The line break has to stay last: without `lines` the remainder is taken by 8 instead of 9,
    // which leaves out just the final entry.
    static const char32_t kinds[] = {U'a', U'Z', U' ', U'\u00e9', U'\u03bb', U'\u0915', U'\u6f22', U'\U0001F600', U'\n'};
    // The engine's sequence is fixed by the C++ standard, and so is the remainder taken of it, so
    // a seed gives the same text on each run.
    std::mt19937 random(seed);
    QString text;
    // One unit more than asked for, because a text of units - 1 can still get an emoji of two
    // units.
    text.reserve(units + 1);
    while (text.size() < units) {
        const char32_t c = kinds[random() % (lines ? 9 : 8)];
        text += QString::fromUcs4(&c, 1);
    }
    return text;
}

// The parts a boundary type cuts the text into, as a caller walks them:
// from offset 0, each next one by textAfterOffset. Fails on a part that is
// empty or larger than one call may give, or that leaves a gap.
QString walk(QAccessibleTextInterface* t, QAccessible::TextBoundaryType type)
{
    QString all;
    // Reset by the interface on each call; a negative start is how it says that there is no
    // further part, and ends the loop.
    int s = -1;
    int e = -1;
    QString part = t->textAtOffset(0, type, &s, &e);
    while (s >= 0) {
        // The start has to equal the units gathered so far, so a gap, an overlap and a repeated
        // part are all caught, and the loop can't go round for ever. The text returned on failure
        // differs from the expected one and shows in the failed comparison where the walk broke.
        if (s != all.size() || e - s != part.size() || part.isEmpty() || part.size() > kReturnLimit)
            return QStringLiteral("<bad part %1-%2 after %3 units>").arg(s).arg(e).arg(all.size());
        all += part;
        // Asks from the start of the present part, not its end: "after" means the part following
        // the one that holds the offset. The offset is passed by value, so writing the new start
        // into `s` during the call does no harm.
        part = t->textAfterOffset(s, type, &s, &e);
    }
    return all;
}

} // namespace

// Qt Test runs initTestCase() first, then the other private slots in the order declared. A slot
// ending in _data fills the table for the slot of the same name, which then runs once for each
// row.
class TestTextAreaAccessible : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void roundTrips_data();
    void roundTrips();
    void roleAndState();
    void name();
    void wordsAndLines();
    void characterRects();
    void edits_data();
    void edits();
    void events();
    void farOffsetsInALongText();
    void longAnswersAreCapped_data();
    void longAnswersAreCapped();
    void hugeChangesAreNotSpelledOut();
    void boundariesAsQtTextWidgets_data();
    void boundariesAsQtTextWidgets();

private:
    // The size is set before the area is shown, since the width decides where rows wrap. Waiting
    // for exposure comes before the focus, so that a test starts with a window that is really on
    // the screen.
    void show(TextArea& area, QSize size = QSize(300, 200))
    {
        area.resize(size);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        area.activateWindow();
        area.setFocus();
    }
    // The interface belongs to Qt's own cache and must not be deleted here. Gives null when there
    // is no interface or it has no text part, which callers check before use.
    static QAccessibleTextInterface* textOf(TextArea& area)
    {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&area);
        return iface ? iface->textInterface() : nullptr;
    }
};

void TestTextAreaAccessible::initTestCase()
{
    platform::textAreaAccessibilityListener = listen;
}

void TestTextAreaAccessible::roundTrips_data()
{
    // The rows differ in how units and bytes relate: one byte a unit in ASCII, two for the
    // accented letters, three for CJK, and four bytes over two units for an emoji. The empty text
    // leaves offset 0 as the sole case.
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QStringLiteral("plain words\nand a second line");
    QTest::newRow("accents") << QStringLiteral("caf\u00e9 cr\u00e8me na\u00efve");
    QTest::newRow("emoji") << QStringLiteral("a\U0001F600b \U0001F600\U0001F601 end");
    QTest::newRow("cjk") << QStringLiteral("\u6f22\u5b57\u304b\u306a\n\u6df7\u3058\u308a\u6587");
    QTest::newRow("empty") << QString();
}

// Every offset is a UTF-16 unit of the whole text, both ways.
void TestTextAreaAccessible::roundTrips()
{
    QFETCH(QString, text);
    TextArea area;
    area.setText(text.toUtf8().toStdString());
    show(area);
    QAccessibleTextInterface* t = textOf(area);
    QVERIFY(t);
    QCOMPARE(t->characterCount(), text.size());
    QCOMPARE(t->text(0, t->characterCount()), text);
    // Takes each pair of offsets, those inside a surrogate pair too: reading may cut a character
    // in half, while the caret and selection checks below keep to character starts.
    for (int i = 0; i <= text.size(); ++i)
        for (int j = i; j <= text.size(); ++j)
            QCOMPARE(t->text(i, j), text.mid(i, j - i));

    for (int i = 0; i <= text.size(); ++i) {
        if (!isCharacterStart(text, i))
            continue;
        // Checked on both sides: the area must hold the byte offset, and the interface must turn
        // it back into the same unit. An error that cancels itself out in the two conversions
        // would otherwise go unseen.
        t->setCursorPosition(i);
        QCOMPARE(area.cursorPosition(), byteOf(text, i));
        QCOMPARE(t->cursorPosition(), i);
        // Placing the caret leaves nothing selected.
        QCOMPARE(t->selectionCount(), 0);
    }
    for (int i = 0; i <= text.size(); ++i) {
        for (int j = i + 1; j <= text.size(); ++j) {
            if (!isCharacterStart(text, i) || !isCharacterStart(text, j))
                continue;
            // On the first pass nothing is selected yet, so setting selection 0 must create it;
            // later passes replace the one before.
            t->setSelection(0, i, j);
            QCOMPARE(area.selectedText(), text.mid(i, j - i).toUtf8().toStdString());
            QCOMPARE(t->selectionCount(), 1);
            int s = -1;
            int e = -1;
            t->selection(0, &s, &e);
            QCOMPARE(s, i);
            QCOMPARE(e, j);
            // The caret sits at the end of the selection, not at its start.
            QCOMPARE(t->cursorPosition(), j);
        }
    }
    // Needs a character of one unit at the front, which the rows with text have, so that 0-1 is a
    // whole character. The loop above leaves a selection behind, and a count that stays 1 shows
    // that the added one took its place.
    if (text.size() > 1) {
        t->addSelection(0, 1);
        QCOMPARE(t->selectionCount(), 1);
        t->removeSelection(0);
        QCOMPARE(t->selectionCount(), 0);
    }
}

void TestTextAreaAccessible::roleAndState()
{
    TextArea area;
    area.setText(std::string("some text"));
    show(area);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&area);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::EditableText);
    QVERIFY(iface->state().editable);
    QVERIFY(iface->state().focusable);
    QVERIFY(iface->state().multiLine);
    QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("some text"));
    // edits() works through this interface, so a null here would mean a tool can read the area but
    // not change it.
    QVERIFY(iface->editableTextInterface());
}

// The name a screen reader speaks: the one set, else the caption of the
// label that the area is the buddy of.
void TestTextAreaAccessible::name()
{
    // Owns both children, and is not shown: the name doesn't depend on the area being visible.
    QWidget window;
    auto* caption = new QLabel(QStringLiteral("&Notes"), &window);
    auto* area = new TextArea(&window);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(area);
    QVERIFY(iface);
    QCOMPARE(iface->text(QAccessible::Name), QString());
    caption->setBuddy(area);
    // The ampersand marks the label's shortcut key and is not part of the name. The interface was
    // fetched before the buddy was set, so the name has to be looked up at each call.
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Notes"));
    // The label is still the buddy here, so this shows that the name set on the area goes first.
    area->setAccessibleName(QStringLiteral("Text"));
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Text"));
}

void TestTextAreaAccessible::wordsAndLines()
{
    // In UTF-16 units: "one" is 0-3, "café" 4-8, the emoji 9-11 and "two" starts at 12. The second
    // paragraph is long enough to wrap at the width of 160 used below.
    const QString text = QStringLiteral("one caf\u00e9 \U0001F600 two\nthree words in a paragraph that wraps round more than once");
    TextArea area;
    area.setText(text.toUtf8().toStdString());
    show(area, QSize(160, 200));
    QAccessibleTextInterface* t = textOf(area);
    QVERIFY(t);

    int s = -1;
    int e = -1;
    QCOMPARE(t->textAtOffset(5, QAccessible::WordBoundary, &s, &e), QStringLiteral("caf\u00e9"));
    QCOMPARE(s, 4);
    QCOMPARE(e, 8);
    const int two = int(text.indexOf(QStringLiteral("two")));
    QCOMPARE(t->textAtOffset(two + 1, QAccessible::WordBoundary, &s, &e), QStringLiteral("two"));
    QCOMPARE(s, two);
    // The words either side, not the spaces between them.
    QCOMPARE(t->textBeforeOffset(5, QAccessible::WordBoundary, &s, &e), QStringLiteral("one"));
    QCOMPARE(s, 0);
    // The emoji is one character of two units, whichever half is asked for.
    QCOMPARE(t->textAtOffset(10, QAccessible::CharBoundary, &s, &e), QStringLiteral("\U0001F600"));
    QCOMPARE(s, 9);
    QCOMPARE(e, 11);

    // Lines are the rows shown, the last of a paragraph with its "\n".
    QVERIFY(area.rowCount() > 3);
    const QString firstLine = text.left(text.indexOf(QLatin1Char('\n')) + 1);
    for (int i = 0; i < firstLine.size(); ++i) {
        if (!isCharacterStart(text, i))
            continue;
        // The expected line is read from the area's own rows: from the start of the row holding
        // the character to the start of the next row, or to the end of the document for the last
        // one.
        const std::uint64_t row = area.rowAt(byteOf(text, i));
        const QString expected = QString::fromStdString(area.document().read(
            area.rowStart(row), (row + 1 < area.rowCount() ? area.rowStart(row + 1) : area.document().size()) - area.rowStart(row)));
        QCOMPARE(t->textAtOffset(i, QAccessible::LineBoundary, &s, &e), expected);
    }
    for (std::uint64_t row = 1; row < area.rowCount(); ++row) {
        // A row start is a byte offset. Decoding what lies before it and counting the units gives
        // the offset to ask the interface for.
        const int at = int(QString::fromStdString(area.document().read(0, area.rowStart(row))).size());
        t->textAtOffset(at, QAccessible::LineBoundary, &s, &e);
        QCOMPARE(s, at);
        // The end of a line is the start of the next row, so rowAt() there is one further on. At
        // the end of the text no row follows, and the offset still belongs to the last one.
        QCOMPARE(area.rowAt(byteOf(text, e)), e == text.size() ? row : row + 1);
    }
    // The offset behind the last character is a valid caret position, but no character starts
    // there, so the answer is empty.
    QCOMPARE(t->textAtOffset(text.size(), QAccessible::CharBoundary, &s, &e), QString());
}

// Each character's rectangle is on its row, inside the viewport, and the
// point at its middle gives it back.
void TestTextAreaAccessible::characterRects()
{
    const QString text = QStringLiteral("first row\nsecond \u00e9\u00e8 row\n\u6f22\u5b57 \U0001F600 third");
    TextArea area;
    area.setText(text.toUtf8().toStdString());
    show(area);
    QAccessibleTextInterface* t = textOf(area);
    QVERIFY(t);
    // In screen coordinates, as the interface gives rectangles and takes points that way.
    const QRect viewport(area.viewport()->mapToGlobal(QPoint(0, 0)), area.viewport()->size());
    int previousRight = -1;
    int previousRow = -1;
    for (int i = 0; i < text.size(); ++i) {
        if (!isCharacterStart(text, i) || text.at(i) == QLatin1Char('\n'))
            continue;
        const QRect r = t->characterRect(i);
        QVERIFY2(viewport.contains(r), qPrintable(QString::number(i)));
        const int row = int(area.rowAt(byteOf(text, i)));
        // Holds because the view is not scrolled: below the margin, each row takes rowHeight()
        // pixels. The division drops a remainder, so a rectangle may begin some pixels down in its
        // row.
        QCOMPARE((r.top() - viewport.top() - TextArea::kMargin) / area.rowHeight(), row);
        // QRect::right() is left + width - 1, so adjoining rectangles have a left of right + 1.
        // The check thus allows an overlap of up to two pixels between neighbours, and compares
        // within one row only.
        if (row == previousRow)
            QVERIFY(r.left() >= previousRight - 1);
        previousRow = row;
        previousRight = r.right();
        // The middle of a character must give the character's own offset, not the nearest caret
        // position, which could be the one after it.
        QCOMPARE(t->offsetAtPoint(r.center()), i);
    }
    // A point outside the viewport is on no character, even one this close to the first row.
    QCOMPARE(t->offsetAtPoint(viewport.topLeft() - QPoint(5, 5)), -1);
}

void TestTextAreaAccessible::edits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("with");
    QTest::addColumn<QString>("expected");
    // Twelve UTF-16 units: a 0, the emoji 1-3, b 3, "café" 5-9, 漢 10 and 字 11. The offsets in the
    // rows below count in these.
    const QString mixed = QStringLiteral("a\U0001F600b caf\u00e9 \u6f22\u5b57");
    QTest::newRow("insert after an emoji") << mixed << "insert" << 3 << 3 << QStringLiteral("\u00fc\U0001F601") << QStringLiteral("a\U0001F600\u00fc\U0001F601b caf\u00e9 \u6f22\u5b57");
    // An insertion has no end, so the 0 here is not used.
    QTest::newRow("insert at the end") << mixed << "insert" << int(mixed.size()) << 0 << QStringLiteral("!") << mixed + QStringLiteral("!");
    // The "\r\n" must come out as a single "\n", so the text grows by four units, not five.
    QTest::newRow("insert a paragraph") << mixed << "insert" << 0 << 0 << QStringLiteral("top\r\n") << QStringLiteral("top\n") + mixed;
    QTest::newRow("delete the emoji") << mixed << "delete" << 1 << 3 << QString() << QStringLiteral("ab caf\u00e9 \u6f22\u5b57");
    // Units 7 to 11 are "fé 漢", characters of one, two, one and three bytes, so a range taken as
    // bytes would remove something else.
    QTest::newRow("delete across cjk") << mixed << "delete" << 7 << 11 << QString() << QStringLiteral("a\U0001F600b ca\u5b57");
    QTest::newRow("replace a word") << mixed << "replace" << 5 << 9 << QStringLiteral("th\u00e9") << QStringLiteral("a\U0001F600b th\u00e9 \u6f22\u5b57");
}

// Edits through the interface are the area's own: one undo step each.
void TestTextAreaAccessible::edits()
{
    QFETCH(QString, text);
    QFETCH(QString, operation);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QString, with);
    QFETCH(QString, expected);
    TextArea area;
    area.setText(text.toUtf8().toStdString());
    show(area);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&area);
    QVERIFY(iface && iface->editableTextInterface());
    QAccessibleEditableTextInterface* edit = iface->editableTextInterface();
    if (operation == QLatin1String("insert"))
        edit->insertText(start, with);
    else if (operation == QLatin1String("delete"))
        edit->deleteText(start, end);
    else
        edit->replaceText(start, end, with);
    // The result is read from the area and then through the interface, whose count and offsets
    // have to follow the edit.
    QCOMPARE(QString::fromStdString(area.text()), expected);
    QCOMPARE(iface->textInterface()->characterCount(), expected.size());
    QCOMPARE(iface->textInterface()->text(0, int(expected.size())), expected);
    // A single undo must bring back the old text. For "replace" this means that taking out the old
    // word and putting in the new one are one step.
    area.undo();
    QCOMPARE(QString::fromStdString(area.text()), text);
    QCOMPARE(iface->textInterface()->characterCount(), text.size());
    area.redo();
    QCOMPARE(iface->textInterface()->text(0, iface->textInterface()->characterCount()), expected);
}

// The assistive tools hear of each change at its UTF-16 offset.
void TestTextAreaAccessible::events()
{
    // In units: the emoji 0-2, "café" 3-7, the line break at 7, and 14 in total. Offset 7 is byte
    // 10, so an offset reported in bytes would show.
    const QString text = QStringLiteral("\U0001F600 caf\u00e9\n\u6f22\u5b57 end");
    TextArea area;
    area.setText(text.toUtf8().toStdString());
    show(area);
    QAccessibleTextInterface* t = textOf(area);
    QVERIFY(t);
    QCOMPARE(t->characterCount(), text.size());
    std::vector<Heard> got;
    // Recording starts after the area is shown, so that what the set-up sends is not among the
    // events.
    heard = &got;
    // Searches from the back, since one edit can send several events and the newest of its type
    // counts. With none found it gives an empty Heard, whose -1 offsets fail the comparison that
    // follows.
    auto last = [&](QAccessible::Event type) -> Heard {
        for (auto it = got.rbegin(); it != got.rend(); ++it)
            if (it->type == type)
                return *it;
        return Heard{};
    };

    area.setCursorPosition(byteOf(text, 7)); // after "café"
    QCOMPARE(last(QAccessible::TextCaretMoved).position, 7);

    area.setSelection(byteOf(text, 3), byteOf(text, 7));
    Heard h = last(QAccessible::TextSelectionChanged);
    QCOMPARE(h.selectionStart, 3);
    QCOMPARE(h.selectionEnd, 7);
    QCOMPARE(h.position, 7);

    // Cleared before each step, so that an event of an earlier step can't stand in for a missing
    // one.
    got.clear();
    area.insertText("\xc3\xbc\xf0\x9f\x98\x81"); // "ü😁" over "café"
    h = last(QAccessible::TextUpdated);
    QCOMPARE(h.position, 3);
    QCOMPARE(h.removed.size(), 4);
    QCOMPARE(h.inserted, QStringLiteral("\u00fc\U0001F601"));
    QCOMPARE(last(QAccessible::TextCaretMoved).position, 6);
    // "café" of 4 units went and "ü😁" of 3 came, so 14 becomes 13.
    QCOMPARE(t->characterCount(), text.size() - 4 + 3);

    got.clear();
    // One key press takes out both halves of the pair: two units are removed and the caret goes
    // from 6 to 4.
    QTest::keyClick(&area, Qt::Key_Backspace); // the emoji
    h = last(QAccessible::TextRemoved);
    QCOMPARE(h.position, 4);
    QCOMPARE(h.removed.size(), 2);
    QCOMPARE(last(QAccessible::TextCaretMoved).position, 4);

    got.clear();
    area.undo();
    h = last(QAccessible::TextInserted);
    QCOMPARE(h.position, 4);
    QCOMPARE(h.inserted, QStringLiteral("\U0001F601"));

    got.clear();
    // The second undo reverses the typing over the selection, so it is again one update: 3 units
    // out, "café" back in at 3.
    area.undo();
    h = last(QAccessible::TextUpdated);
    QCOMPARE(h.position, 3);
    QCOMPARE(h.removed.size(), 3);
    QCOMPARE(h.inserted, QStringLiteral("caf\u00e9"));
    QCOMPARE(t->characterCount(), text.size());
    QCOMPARE(t->text(0, t->characterCount()), text);

    got.clear();
    // Built by hand so that it carries the text "é". An insertion at 7 also needs the undo to have
    // left the caret behind "café" with nothing selected; otherwise the key would replace text and
    // send an update.
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("\u00e9"));
    QCoreApplication::sendEvent(&area, &typed);
    h = last(QAccessible::TextInserted);
    QCOMPARE(h.position, 7);
    QCOMPARE(h.inserted, QStringLiteral("\u00e9"));
    heard = nullptr;
}

// Offsets anywhere in a text of some MB of one to four byte characters
// come out as a plain conversion gives them.
void TestTextAreaAccessible::farOffsetsInALongText()
{
    // The nine kinds take 18 bytes and 10 units between them, so the text comes to about 1.8 bytes
    // a unit, some 5.7 million bytes.
    const QString text = mixedText(3 * 1024 * 1024, true, 7);
    TextArea area;
    area.setText(text.toUtf8().toStdString());
    show(area);
    QAccessibleTextInterface* t = textOf(area);
    QVERIFY(t);
    QCOMPARE(t->characterCount(), text.size());
    std::mt19937 random(3);
    // Both ends, the middle and a place near the end, followed by random offsets from a fixed
    // seed.
    std::vector<int> offsets{0, 1, int(text.size()) - 1, int(text.size()) / 2, int(text.size()) - 13};
    for (int i = 0; i < 12; ++i)
        offsets.push_back(int(random() % std::uint32_t(text.size())));
    for (int at : offsets) {
        // Near the end at + 12 lies beyond the text, and the answer has to stop at the end as
        // mid() does.
        QCOMPARE(t->text(at, at + 12), text.mid(at, 12));
        // Steps back one unit at most, from the second half of a pair to its first.
        int start = at;
        while (!isCharacterStart(text, start))
            --start;
        // Either half of a surrogate pair puts the caret before the pair.
        t->setCursorPosition(at);
        QCOMPARE(area.cursorPosition(), byteOf(text, start));
        QCOMPARE(t->cursorPosition(), start);
        int s = -1;
        int e = -1;
        const QString character = t->textAtOffset(at, QAccessible::CharBoundary, &s, &e);
        QCOMPARE(s, start);
        // Either half of a pair must give the whole character with its full range, so the length
        // is 2 there and 1 elsewhere.
        QCOMPARE(character, text.mid(start, text.at(start).isHighSurrogate() ? 2 : 1));
        QCOMPARE(e, s + character.size());
    }
    QCOMPARE(t->text(int(text.size()) - 4, int(text.size())), text.right(4));
}

void TestTextAreaAccessible::longAnswersAreCapped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("type");
    // One paragraph of 200 Ki units: its parts fall between surrogate halves too.
    const QString paragraph = mixedText(200 * 1024, false, 11);
    // 200 Ki units at 64 Ki a call need at least four parts.
    QTest::newRow("whole text") << paragraph << int(QAccessible::NoBoundary);
    QTest::newRow("one long paragraph") << paragraph << int(QAccessible::ParagraphBoundary);
    // Short paragraphs on both sides show that the cuts inside the long one don't shift the
    // boundaries around it.
    QTest::newRow("paragraphs short and long")
        << QStringLiteral("short\n") + paragraph + QStringLiteral("\nend") << int(QAccessible::ParagraphBoundary);
    QTest::newRow("lines") << paragraph << int(QAccessible::LineBoundary);
}

// A call for more than a caller can use gives a part of it at a time,
// parts that follow one another without gap or overlap.
void TestTextAreaAccessible::longAnswersAreCapped()
{
    QFETCH(QString, text);
    QFETCH(int, type);
    TextArea area;
    area.setText(text.toUtf8().toStdString());
    show(area);
    QAccessibleTextInterface* t = textOf(area);
    QVERIFY(t);
    QCOMPARE(t->characterCount(), text.size());
    QCOMPARE(t->text(0, t->characterCount()), text.left(kReturnLimit));
    // The end lies far beyond the text, so the limit has to be counted from the start asked for,
    // 100, without adding to the end and overflowing.
    QCOMPARE(t->text(100, INT_MAX), text.mid(100, kReturnLimit));
    QCOMPARE(walk(t, QAccessible::TextBoundaryType(type)), text);
    // Any offset lies in the part it gives.
    for (int at : {5, kReturnLimit, kReturnLimit + 1, int(text.size()) / 2, int(text.size()) - 1}) {
        int s = -1;
        int e = -1;
        const QString part = t->textAtOffset(at, QAccessible::TextBoundaryType(type), &s, &e);
        // The range is half open: the offset kReturnLimit is not in a part that ends there but in
        // the one that follows. In the row with short paragraphs, offset 5 is the "\n", which
        // belongs to the paragraph it ends.
        QVERIFY2(s <= at && at < e, qPrintable(QStringLiteral("%1 not in %2-%3").arg(at).arg(s).arg(e)));
        QCOMPARE(part, text.mid(s, e - s));
    }
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&area);
    // The value is the text too, and is held to the same limit as a call for a range.
    QCOMPARE(iface->text(QAccessible::Value), text.left(kReturnLimit));
}

// A change of megabytes tells the tools to read the text anew rather than
// put it all in one event.
void TestTextAreaAccessible::hugeChangesAreNotSpelledOut()
{
    TextArea area;
    area.setText(std::string("start end"));
    show(area);
    std::vector<Heard> events;
    heard = &events;
    // 1,228,800 units or one more, above the 1,048,576 that the checks below allow in one event.
    const QString big = mixedText(1200 * 1024, true, 5);
    area.setCursorPosition(6);
    area.insertText(big.toUtf8().toStdString());
    // Selecting everything and inserting nothing is a removal of the whole text, so the three
    // changes are an insertion, a removal and a new text.
    area.setSelection(0, area.document().size());
    area.insertText({});
    area.setText(big.toUtf8().toStdString());
    heard = nullptr;
    int reorders = 0;
    for (const Heard& h : events) {
        QVERIFY(h.inserted.size() <= 1024 * 1024);
        QVERIFY(h.removed.size() <= 1024 * 1024);
        // Adds 1 for each such event, as a bool counts as 0 or 1.
        reorders += h.type == QAccessible::ObjectReorder;
    }
    // One for each large change: the caret and selection moves in between must not send any.
    QCOMPARE(reorders, 3);
}

void TestTextAreaAccessible::boundariesAsQtTextWidgets_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("accents and a full stop") << QStringLiteral("Caf\u00e9 cr\u00e8me. Na\u00efve \u00fcber.");
    QTest::newRow("several spaces") << QStringLiteral("one   two \t three  ");
    // Has an empty paragraph in the middle and a break at the very end, where a boundary may have
    // no text on one side.
    QTest::newRow("line breaks") << QStringLiteral("first line\nsecond, line\n\nlast. Two sentences? Yes!\n");
    QTest::newRow("punctuation runs") << QStringLiteral("a.b,c -- d... (e) \"f\" x+y=z; e-mail@host.org");
    QTest::newRow("greek") << QStringLiteral("\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1 \u03ba\u03cc\u03c3\u03bc\u03b5. \u0393\u03b5\u03b9\u03b1!");
    QTest::newRow("devanagari") << QStringLiteral("\u0928\u092e\u0938\u094d\u0924\u0947 \u0926\u0941\u0928\u093f\u092f\u093e\u0964 \u0939\u093e\u0901");
    QTest::newRow("cjk") << QStringLiteral("\u6f22\u5b57\u3068\u304b\u306a\u3002\u6df7\u3058\u308a\u6587\uff01 abc");
    QTest::newRow("emoji") << QStringLiteral("hi \U0001F600 there\U0001F601\U0001F602 end \U0001F600");
    QTest::newRow("empty") << QString();
}

// Words, sentences and characters before, at and after every offset: what
// a QPlainTextEdit with the same text answers, the answer a reader gets
// from Qt's own text widgets.
void TestTextAreaAccessible::boundariesAsQtTextWidgets()
{
    QFETCH(QString, text);
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    // Created without a parent; adding it to the layout makes it a child of the window, which then
    // deletes it. The same goes for the text edit.
    auto* area = new TextArea;
    area->setText(text.toUtf8().toStdString());
    auto* edit = new QPlainTextEdit;
    edit->setPlainText(text);
    layout->addWidget(area);
    layout->addWidget(edit);
    window.resize(1200, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QAccessibleTextInterface* ours = textOf(*area);
    QAccessibleInterface* qtIface = QAccessible::queryAccessibleInterface(edit);
    QVERIFY(ours && qtIface && qtIface->textInterface());
    QAccessibleTextInterface* qt = qtIface->textInterface();
    // Both must count alike first, or the offsets compared below would not mean the same place.
    QCOMPARE(ours->characterCount(), qt->characterCount());
    using Call = QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType, int*, int*) const;
    // Pointers to member functions let one loop make the three calls on both interfaces; being
    // virtual, each still reaches the implementation of the object it is called on.
    const std::pair<const char*, Call> calls[] = {{"at", &QAccessibleTextInterface::textAtOffset},
                                                  {"before", &QAccessibleTextInterface::textBeforeOffset},
                                                  {"after", &QAccessibleTextInterface::textAfterOffset}};
    const std::pair<const char*, QAccessible::TextBoundaryType> types[] = {
        {"word", QAccessible::WordBoundary}, {"sentence", QAccessible::SentenceBoundary}, {"char", QAccessible::CharBoundary}};
    // Goes up to and including the end of the text, where a caret can stand too.
    for (int at = 0; at <= text.size(); ++at) {
        if (!isCharacterStart(text, at))
            continue;
        for (const auto& [typeName, type] : types) {
            for (const auto& [callName, call] : calls) {
                // Before the start Qt moves its cursor to -1, which fails
                // with a warning and answers as if asked at the offset.
                if (at == 0 && std::string_view(callName) == "before")
                    continue;
                // Nor does it step back over a surrogate pair whole: it
                // gives its second half, the area the whole character.
                int s0 = -1, e0 = -1;
                // Finds where the part around `at` begins, as Qt's step back goes to the unit
                // before that. In "hi 😀 there" the character at 5 begins at 5, and unit 4 is the
                // second half of the emoji, so "before" is left out there.
                qt->textAtOffset(at, type, &s0, &e0);
                if (std::string_view(callName) == "before" && s0 > 0 && text.at(s0 - 1).isLowSurrogate())
                    continue;
                int s1 = -1, e1 = -1, s2 = -1, e2 = -1;
                const QString mine = (ours->*call)(at, type, &s1, &e1);
                const QString theirs = (qt->*call)(at, type, &s2, &e2);
                // No character at the end: Qt gives the empty range there,
                // the area none.
                if (type == QAccessible::CharBoundary && mine.isEmpty() && theirs.isEmpty())
                    continue;
                const QString where = QStringLiteral("%1 %2 at %3").arg(QLatin1String(typeName), QLatin1String(callName)).arg(at);
                // The text alone would not do: the same word can occur twice, so both ends of the
                // range have to agree as well.
                QVERIFY2(mine == theirs && s1 == s2 && e1 == e2,
                         qPrintable(where + QStringLiteral(": \"%1\" %2-%3, Qt \"%4\" %5-%6")
                                                .arg(mine).arg(s1).arg(e1).arg(theirs).arg(s2).arg(e2)));
            }
        }
    }
}

ORELODE_TEST_MAIN(TestTextAreaAccessible)
#include "tst_text_area_accessible.moc"
