#include "platform/text_area.h"
#include "platform/text_area_accessible.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QLabel>

using platform::TextArea;

namespace {

// What an update said, copied out of the event.
struct Heard {
    QAccessible::Event type = QAccessible::Event(0);
    int position = -1;
    QString removed;
    QString inserted;
    int selectionStart = -1;
    int selectionEnd = -1;
};

std::vector<Heard>* heard = nullptr;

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
    case QAccessible::TextUpdated: {
        auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
        h.position = e->changePosition();
        h.removed = e->textRemoved();
        h.inserted = e->textInserted();
        break;
    }
    default:
        return;
    }
    heard->push_back(h);
}

// The UTF-8 byte offset of UTF-16 offset `unit` of `text`.
std::uint64_t byteOf(const QString& text, int unit)
{
    return std::uint64_t(text.left(unit).toUtf8().size());
}

bool isCharacterStart(const QString& text, int unit)
{
    return unit == 0 || unit >= text.size() || !text.at(unit).isLowSurrogate();
}

} // namespace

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

private:
    void show(TextArea& area, QSize size = QSize(300, 200))
    {
        area.resize(size);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        area.activateWindow();
        area.setFocus();
    }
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
    for (int i = 0; i <= text.size(); ++i)
        for (int j = i; j <= text.size(); ++j)
            QCOMPARE(t->text(i, j), text.mid(i, j - i));

    for (int i = 0; i <= text.size(); ++i) {
        if (!isCharacterStart(text, i))
            continue;
        t->setCursorPosition(i);
        QCOMPARE(area.cursorPosition(), byteOf(text, i));
        QCOMPARE(t->cursorPosition(), i);
        QCOMPARE(t->selectionCount(), 0);
    }
    for (int i = 0; i <= text.size(); ++i) {
        for (int j = i + 1; j <= text.size(); ++j) {
            if (!isCharacterStart(text, i) || !isCharacterStart(text, j))
                continue;
            t->setSelection(0, i, j);
            QCOMPARE(area.selectedText(), text.mid(i, j - i).toUtf8().toStdString());
            QCOMPARE(t->selectionCount(), 1);
            int s = -1;
            int e = -1;
            t->selection(0, &s, &e);
            QCOMPARE(s, i);
            QCOMPARE(e, j);
            QCOMPARE(t->cursorPosition(), j);
        }
    }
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
    QVERIFY(iface->editableTextInterface());
}

// The name a screen reader speaks: the one set, else the caption of the
// label that the area is the buddy of.
void TestTextAreaAccessible::name()
{
    QWidget window;
    auto* caption = new QLabel(QStringLiteral("&Notes"), &window);
    auto* area = new TextArea(&window);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(area);
    QVERIFY(iface);
    QCOMPARE(iface->text(QAccessible::Name), QString());
    caption->setBuddy(area);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Notes"));
    area->setAccessibleName(QStringLiteral("Text"));
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Text"));
}

void TestTextAreaAccessible::wordsAndLines()
{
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
    QCOMPARE(t->textBeforeOffset(5, QAccessible::WordBoundary, &s, &e), QStringLiteral(" "));
    // Qt's boundaries: what lies between two words is one item.
    QCOMPARE(t->textAfterOffset(5, QAccessible::WordBoundary, &s, &e), QStringLiteral(" \U0001F600 "));
    QCOMPARE(s, 8);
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
        const std::uint64_t row = area.rowAt(byteOf(text, i));
        const QString expected = QString::fromStdString(area.document().read(
            area.rowStart(row), (row + 1 < area.rowCount() ? area.rowStart(row + 1) : area.document().size()) - area.rowStart(row)));
        QCOMPARE(t->textAtOffset(i, QAccessible::LineBoundary, &s, &e), expected);
    }
    for (std::uint64_t row = 1; row < area.rowCount(); ++row) {
        const int at = int(QString::fromStdString(area.document().read(0, area.rowStart(row))).size());
        t->textAtOffset(at, QAccessible::LineBoundary, &s, &e);
        QCOMPARE(s, at);
        QCOMPARE(area.rowAt(byteOf(text, e)), e == text.size() ? row : row + 1);
    }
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
    const QRect viewport(area.viewport()->mapToGlobal(QPoint(0, 0)), area.viewport()->size());
    int previousRight = -1;
    int previousRow = -1;
    for (int i = 0; i < text.size(); ++i) {
        if (!isCharacterStart(text, i) || text.at(i) == QLatin1Char('\n'))
            continue;
        const QRect r = t->characterRect(i);
        QVERIFY2(viewport.contains(r), qPrintable(QString::number(i)));
        const int row = int(area.rowAt(byteOf(text, i)));
        QCOMPARE((r.top() - viewport.top() - TextArea::kMargin) / area.rowHeight(), row);
        if (row == previousRow)
            QVERIFY(r.left() >= previousRight - 1);
        previousRow = row;
        previousRight = r.right();
        QCOMPARE(t->offsetAtPoint(r.center()), i);
    }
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
    const QString mixed = QStringLiteral("a\U0001F600b caf\u00e9 \u6f22\u5b57");
    QTest::newRow("insert after an emoji") << mixed << "insert" << 3 << 3 << QStringLiteral("\u00fc\U0001F601") << QStringLiteral("a\U0001F600\u00fc\U0001F601b caf\u00e9 \u6f22\u5b57");
    QTest::newRow("insert at the end") << mixed << "insert" << int(mixed.size()) << 0 << QStringLiteral("!") << mixed + QStringLiteral("!");
    QTest::newRow("insert a paragraph") << mixed << "insert" << 0 << 0 << QStringLiteral("top\r\n") << QStringLiteral("top\n") + mixed;
    QTest::newRow("delete the emoji") << mixed << "delete" << 1 << 3 << QString() << QStringLiteral("ab caf\u00e9 \u6f22\u5b57");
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
    QCOMPARE(QString::fromStdString(area.text()), expected);
    QCOMPARE(iface->textInterface()->characterCount(), expected.size());
    QCOMPARE(iface->textInterface()->text(0, int(expected.size())), expected);
    area.undo();
    QCOMPARE(QString::fromStdString(area.text()), text);
    QCOMPARE(iface->textInterface()->characterCount(), text.size());
    area.redo();
    QCOMPARE(iface->textInterface()->text(0, iface->textInterface()->characterCount()), expected);
}

// The assistive tools hear of each change at its UTF-16 offset.
void TestTextAreaAccessible::events()
{
    const QString text = QStringLiteral("\U0001F600 caf\u00e9\n\u6f22\u5b57 end");
    TextArea area;
    area.setText(text.toUtf8().toStdString());
    show(area);
    QAccessibleTextInterface* t = textOf(area);
    QVERIFY(t);
    QCOMPARE(t->characterCount(), text.size());
    std::vector<Heard> got;
    heard = &got;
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

    got.clear();
    area.insertText("\xc3\xbc\xf0\x9f\x98\x81"); // "ü😁" over "café"
    h = last(QAccessible::TextUpdated);
    QCOMPARE(h.position, 3);
    QCOMPARE(h.removed.size(), 4);
    QCOMPARE(h.inserted, QStringLiteral("\u00fc\U0001F601"));
    QCOMPARE(last(QAccessible::TextCaretMoved).position, 6);
    QCOMPARE(t->characterCount(), text.size() - 4 + 3);

    got.clear();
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
    area.undo();
    h = last(QAccessible::TextUpdated);
    QCOMPARE(h.position, 3);
    QCOMPARE(h.removed.size(), 3);
    QCOMPARE(h.inserted, QStringLiteral("caf\u00e9"));
    QCOMPARE(t->characterCount(), text.size());
    QCOMPARE(t->text(0, t->characterCount()), text);

    got.clear();
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("\u00e9"));
    QCoreApplication::sendEvent(&area, &typed);
    h = last(QAccessible::TextInserted);
    QCOMPARE(h.position, 7);
    QCOMPARE(h.inserted, QStringLiteral("\u00e9"));
    heard = nullptr;
}

// Offsets far into a text are counted from the nearest known place, and
// come out as they would from the start.
void TestTextAreaAccessible::farOffsetsInALongText()
{
    QString text;
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("line %1 caf\u00e9 \U0001F600 \u6f22\n").arg(i);
    TextArea area;
    area.setText(text.toUtf8().toStdString());
    show(area);
    QAccessibleTextInterface* t = textOf(area);
    QVERIFY(t);
    for (int at : {int(text.size()) - 3, 5, int(text.size()) / 2, int(text.size()) / 2 - 70000, 200000, 17}) {
        while (!isCharacterStart(text, at))
            ++at;
        QCOMPARE(t->text(at, at + 12), text.mid(at, 12));
        t->setCursorPosition(at);
        QCOMPARE(area.cursorPosition(), byteOf(text, at));
        QCOMPARE(t->cursorPosition(), at);
    }
    QCOMPARE(t->characterCount(), text.size());
    // Counted once, then both ends are known.
    QCOMPARE(t->text(int(text.size()) - 4, int(text.size())), text.right(4));
}

ORELODE_TEST_MAIN(TestTextAreaAccessible)
#include "tst_text_area_accessible.moc"
