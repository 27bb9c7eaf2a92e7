/*
 * Tests the plain-text area on texts from empty to megabytes: wrapping, editing and undo, caret
 * keys, mouse, input method, drag and drop, and spelling marks. Rows are judged against
 * breakerRowStarts, which breaks the whole text afresh with the area's font, width and tabs, so
 * whatever the area saves itself after an edit, a load or a paste must end in the same rows.
 * Positions are byte offsets into UTF-8 and rows count from 0. Wrapping follows the widget's size,
 * so an area is sized and shown before its rows are compared.
 */
#include "core/line_breaker.h"
#include "core/text_pieces.h"
#include "platform/edit_commands.h"
#include "platform/font_advances.h"
#include "platform/spell_checker.h"
#include "platform/text_area.h"
#include "support/test_main.h"

#include <QAction>
#include <QClipboard>
#include <QDrag>
#include <QInputMethodEvent>
#include <QMenu>
#include <QFontMetricsF>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QWheelEvent>
#include <QPlainTextEdit>
#include <QStyleHints>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <random>
#include <tuple>

using namespace orelode;
using platform::LoadedFile;
using platform::TextArea;
using platform::TextLoading;

namespace {

// The second paragraph is empty and must still make a row. The last one mixes two-byte letters,
// three-byte quotation marks and a four-byte emoji, so byte offsets and character counts differ.
const std::string kProse =
    "Orelode counts the strings of a text, and the text may be long. A mining town\n"
    "\n"
    "kept its ledgers in a hand nobody reads now; supercalifragilisticexpialidocious words break where they must.\n"
    "caf\xc3\xa9 cr\xc3\xa8me na\xc3\xafve \xe2\x80\x9cquoted\xe2\x80\x9d \xf0\x9f\x98\x80 end";

// Where every row of `text` starts, worked out paragraph by paragraph with a
// breaker of the area's font, width and tabs.
std::vector<std::uint64_t> breakerRowStarts(const TextArea& area, const std::string& text)
{
    // The breaker is built from the table this pointer holds, so the pointer is kept in a local
    // for as long as the breaker works.
    const std::shared_ptr<const AdvanceTable> advances = platform::fontAdvanceTable(area.font());
    const LineBreaker breaker(*advances, area.wrapWidth(), area.tabDistance());
    std::vector<std::uint64_t> starts;
    std::size_t p = 0;
    for (;;) {
        std::size_t e = text.find('\n', p);
        if (e == std::string::npos)
            e = text.size();
        // A paragraph's first row is pushed here, and the breaker adds the rows after it, counted
        // from the paragraph's start. An empty text thus gives one row at 0, and "ab\n" gives rows
        // at 0 and 3, the last of them empty.
        starts.push_back(p);
        for (std::uint64_t s : breaker.lineStarts(std::string_view(text).substr(p, e - p)))
            starts.push_back(p + s);
        if (e == text.size())
            return starts;
        // The newline belongs to no later row: the next paragraph starts one byte after it. A
        // newline at the very end leaves p equal to the text's size, and the next turn adds the
        // empty last row and returns.
        p = e + 1;
    }
}

// What is wrong with the area's rows, if anything: each must start where the
// breaker puts it in the area's text, and the row of each line start must be
// that row.
QString rowsAmiss(const TextArea& area, const QString& what)
{
    // Breaks the area's own text, not the text the test expects, so a wrong text has to be caught
    // by a comparison of its own.
    const std::vector<std::uint64_t> starts = breakerRowStarts(area, area.text());
    // The counts are compared first, so that the loop below asks only for rows the area has. An
    // empty result means that nothing is wrong; otherwise the first difference is named and the
    // rest is not looked at.
    if (area.rowCount() != starts.size())
        return QStringLiteral("%1: %2 rows, not %3").arg(what).arg(area.rowCount()).arg(starts.size());
    // The two directions are checked together: a row's start must be right, and looking up that
    // start must give the row that begins there, not the one that ends there.
    for (std::uint64_t row = 0; row < starts.size(); ++row)
        if (area.rowStart(row) != starts[row] || area.rowAt(starts[row]) != row)
            return QStringLiteral("%1: row %2").arg(what).arg(row);
    return {};
}

std::uint64_t rowOf(const std::vector<std::uint64_t>& starts, std::uint64_t offset)
{
    // Finds the last start that is not past the offset. With starts 0, 3 and 7, offset 3 gives the
    // third entry from upper_bound and so row 1. The first start is 0, so the search never returns
    // the beginning and the subtraction cannot wrap below zero.
    return std::uint64_t(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
}

std::string manyParagraphs(int count)
{
    std::string text;
    // One paragraph in five is long enough to wrap in a narrow area, so rows and paragraphs drift
    // apart. The text ends with a newline, which makes an empty paragraph after the last numbered
    // one.
    for (int i = 0; i < count; ++i)
        text += "paragraph " + std::to_string(i) + (i % 5 == 0 ? " with some more words to make it wrap round" : "") + "\n";
    return text;
}

// Where, in viewport coordinates, the middle of the character at `offset`
// on row `row` (counted from the top row shown) stands, measured by Qt.
QPoint pointAt(const TextArea& area, const std::string& lineText, std::size_t offset, int row)
{
    QFont unkerned(area.font());
    // An advance table has one width per character and knows nothing of pairs, so the measurement
    // must leave kerning out too or the points would drift from the drawn text.
    unkerned.setKerning(false);
    const QFontMetricsF metrics(unkerned);
    // The width of what comes before, plus half of the character itself. One byte is taken as the
    // character, so the offset must be that of an ASCII letter or blank.
    const double x = metrics.horizontalAdvance(QString::fromStdString(lineText.substr(0, offset))) +
                     metrics.horizontalAdvance(QString::fromStdString(lineText.substr(offset, 1))) / 2;
    // The margin above the first row is part of the view only when it is scrolled to the top, so
    // the point is right for an area that shows row 0 first.
    return QPoint(TextArea::kMargin + int(x), TextArea::kMargin + row * area.rowHeight() + area.rowHeight() / 2);
}

void sendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = {})
{
    // A move event names no button that caused it, while a press or release here names the left
    // one. The buttons argument is the state after the event, which is why callers pass none for a
    // release.
    QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, mods);
    QCoreApplication::sendEvent(target, &event);
}

// Sends a drag event of `data` to `view` and says whether it was taken.
bool sendDrag(QWidget* view, QEvent::Type type, QPoint at, const QMimeData* data, Qt::KeyboardModifiers mods = {})
{
    // Both actions are offered, so whether text is copied or moved is left to the view and the
    // modifier keys.
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    // Qt has a separate event class for each stage, so the type picks the class as well as the
    // value. Delivery is immediate, and the accepted flag can be read from the local event
    // afterwards.
    if (type == QEvent::DragEnter) {
        QDragEnterEvent event(at, actions, data, Qt::LeftButton, mods);
        QCoreApplication::sendEvent(view, &event);
        return event.isAccepted();
    }
    if (type == QEvent::DragMove) {
        QDragMoveEvent event(at, actions, data, Qt::LeftButton, mods);
        QCoreApplication::sendEvent(view, &event);
        return event.isAccepted();
    }
    QDropEvent event(QPointF(at), actions, data, Qt::LeftButton, mods);
    QCoreApplication::sendEvent(view, &event);
    return event.isAccepted();
}

// Stands in for the system's drag, which would wait for the mouse.
class DragArea : public TextArea {
public:
    // Must be set before a drag starts, since calling an empty std::function throws. Its result
    // stands for the action the drop target chose.
    std::function<Qt::DropAction(QDrag*)> onDrag;
    int drags = 0;

protected:
    // Returns without waiting for the mouse, so the area goes on to handle the end of the drag
    // inside the same mouse move event.
    Qt::DropAction execDrag(QDrag* drag) override
    {
        ++drags;
        return onDrag(drag);
    }
};

void sendInput(QWidget* target, const QString& preedit, const QString& commit, int replaceFrom = 0, int replaceLength = 0,
               int preeditCursor = -1)
{
    QList<QInputMethodEvent::Attribute> attributes;
    // Without a given position the cursor stands after the composed text: for "ka" that is 2. The
    // length of 1 makes it visible; an input method sends 0 to hide it.
    attributes.append({QInputMethodEvent::Cursor, preeditCursor < 0 ? int(preedit.size()) : preeditCursor, 1, QVariant()});
    QInputMethodEvent event(preedit, attributes);
    // The range to replace is counted from the caret, so a negative start reaches back into the
    // text before it.
    event.setCommitString(commit, replaceFrom, replaceLength);
    QCoreApplication::sendEvent(target, &event);
}

} // namespace

class TestTextArea : public QObject {
    Q_OBJECT
private slots:
    void rowsFollowTheBreaker_data();
    void rowsFollowTheBreaker();
    void rowsFollowAResize();
    void rowsFollowAFont();
    void editsInALongParagraphBreakOnlyWhatTheyChange_data();
    void editsInALongParagraphBreakOnlyWhatTheyChange();
    void longParagraphsAreLaidOutInParts_data();
    void longParagraphsAreLaidOutInParts();
    void largePasteIntoALongParagraph();
    void paragraphsInsertedBesideOthers_data();
    void paragraphsInsertedBesideOthers();
    void largePasteIsMadeReadyInTheBackground_data();
    void largePasteIsMadeReadyInTheBackground();
    void eraseAllIsOneUndoStep_data();
    void eraseAllIsOneUndoStep();
    void erasedFileComesBackUncopied();
    void previewStandsInForTheTextUntilItEnds_data();
    void previewStandsInForTheTextUntilItEnds();
    void loadedFileKeepsTheRowsCountedWhileLoading_data();
    void loadedFileKeepsTheRowsCountedWhileLoading();
    void drawsTheBreakersLines();
    void scrolls_data();
    void scrolls();
    void caretKeys_data();
    void caretKeys();
    void pageKeysAsThePlainTextArea_data();
    void pageKeysAsThePlainTextArea();
    void homeAndEndOfAWrappedLine();
    void drawsTheCaret();
    void mouseSelects();
    void dragOutOfTheViewScrolls();
    void editing_data();
    void editing();
    void signalsOfAnEdit();
    void editKeysBeatTheWindowsShortcuts();
    void inputMethodCommits_data();
    void inputMethodCommits();
    void commitUndoesWithTheTypingRoundIt();
    void preeditIsShownNotTyped();
    void inputMethodQueries_data();
    void inputMethodQueries();
    void surroundingTextIsBounded();
    void contextMenu_data();
    void contextMenu();
    void contextMenuEventShowsTheMenu();
    void editMenuReachesTheArea_data();
    void editMenuReachesTheArea();
    void dropsTextFromOutside();
    void leavesFileDropsToTheWindow();
    void dragsTheSelection_data();
    void dragsTheSelection();
    void underlinesMisspeltWordsOnScreen();
    void wordBeingTypedIsNotFlagged();

private:
    void show(TextArea& area, QSize size)
    {
        // The size is set before the window appears, so the first layout already has the final
        // width.
        area.resize(size);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        // Key events need a focused widget in an active window, and the edit commands act on the
        // widget with the focus, so both are asked for once the window is exposed.
        area.activateWindow();
        area.setFocus();
    }

    // Typing, a selection and a scroll position over a text of 300
    // paragraphs: what is to come back as it was after the text is put aside
    // or stood in for.
    void editedAndScrolled(TextArea& area)
    {
        show(area, QSize(300, 200));
        area.setText(manyParagraphs(300));
        // setText leaves the caret at the start, so the text becomes "typed paragraph 0 ..." and
        // there is one typed step to undo.
        QTest::keyClicks(&area, "typed ");
        area.setSelection(40, 50);
        // The scroll position is set last, so that placing the selection cannot move the view
        // afterwards.
        area.setScrollPosition(30);
    }
};

void TestTextArea::rowsFollowTheBreaker_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("width");
    // An empty text still has one row, the one the caret stands on.
    QTest::newRow("empty") << QByteArray() << 300;
    QTest::newRow("short lines") << QByteArray("one\ntwo\n\nthree\n") << 300;
    QTest::newRow("prose, wide") << QByteArray::fromStdString(kProse) << 420;
    QTest::newRow("prose, narrow") << QByteArray::fromStdString(kProse) << 120;
    // There is no blank to break at, so the word itself has to be split over rows.
    QTest::newRow("one long word") << QByteArray(300, 'W') << 200;
    QTest::newRow("tabs") << QByteArray("a\tbb\tccc\tdddd\teeeee\tf\tg\th\ti\tj\tk\tl") << 200;
    // The line separator U+2028 starts a new row without ending the paragraph, so this has two
    // paragraphs but more rows than that. The second separator stands directly before a newline.
    QTest::newRow("line separators") << QByteArray("first\xe2\x80\xa8second\xe2\x80\xa8\nthird") << 300;
    // Stray bytes and sequences cut short must still have a width and a row, because the loop in
    // the test asks for the row of each byte.
    QTest::newRow("invalid bytes") << QByteArray("ab\xff\xfe cd \xc3 \xe2\x82 ef\xf0\x9f\x98") << 80;
    QTest::newRow("many paragraphs") << QByteArray::fromStdString(manyParagraphs(400)) << 180;
}

// Every offset's row, every row's start and the row count are the breaker's.
void TestTextArea::rowsFollowTheBreaker()
{
    QFETCH(QByteArray, text);
    QFETCH(int, width);
    TextArea area;
    // The text is set before the area has its size, so showing it has to wrap the text again at
    // the real width.
    area.setText(text.toStdString());
    show(area, QSize(width, 200));
    const std::string bytes = text.toStdString();
    const std::vector<std::uint64_t> starts = breakerRowStarts(area, bytes);
    // A width of zero would make the comparison below worthless.
    QVERIFY(area.wrapWidth() > 0);
    QCOMPARE(area.rowCount(), starts.size());
    // The end of the text is included, since the caret can stand there. Offsets in the middle of a
    // multi-byte character are asked for too and must give the row that holds the character.
    for (std::uint64_t offset = 0; offset <= bytes.size(); ++offset)
        QCOMPARE(area.rowAt(offset), rowOf(starts, offset));
    for (std::uint64_t row = 0; row < starts.size(); ++row)
        QCOMPARE(area.rowStart(row), starts[row]);
}

// A new width wraps everything again, and the top row keeps its text.
void TestTextArea::rowsFollowAResize()
{
    TextArea area;
    const std::string text = manyParagraphs(300);
    area.setText(text);
    show(area, QSize(400, 200));
    area.setScrollPosition(120);
    // The view is remembered by the text at its top and not by its row number, because row 120
    // holds other text once the lines are narrower.
    const std::uint64_t topText = area.rowStart(area.scrollPosition());
    const std::uint64_t wideRows = area.rowCount();
    // The window is visible, so the resize takes effect within this call and the rows can be read
    // at once.
    area.resize(160, 200);
    const std::vector<std::uint64_t> starts = breakerRowStarts(area, text);
    QCOMPARE(area.rowCount(), starts.size());
    QVERIFY(area.rowCount() > wideRows);
    // The offset remembered above may now lie inside a row instead of at its start; the row that
    // holds it must be on top.
    QCOMPARE(area.scrollPosition(), rowOf(starts, topText));

    // An edited text is many pieces, paragraphs running over them.
    area.setCursorPosition(15);
    // Pasting near the start splits the first piece of the document, so that later paragraphs no
    // longer lie in the piece they began in.
    QApplication::clipboard()->setText(QString::fromStdString(manyParagraphs(40)));
    QTest::keyClick(&area, Qt::Key_V, Qt::ControlModifier);
    // Mid-way into a paragraph that wraps, so that it starts in one piece
    // and ends in another.
    area.setCursorPosition(area.text().find("paragraph 105 with") + 30);
    QTest::keyClicks(&area, "typed in the middle");
    QTest::keyClick(&area, Qt::Key_Return);
    QTest::keyClicks(&area, "and on");
    area.setCursorPosition(area.text().size());
    QTest::keyClicks(&area, "at the end");
    area.resize(260, 200);
    QCOMPARE(area.rowCount(), breakerRowStarts(area, area.text()).size());
    // Shows that the edits did leave the text in several pieces; in a single piece the recount
    // above would not have tested paragraphs that run across them.
    QVERIFY(area.document().pieceCount() > 3);
}

void TestTextArea::loadedFileKeepsTheRowsCountedWhileLoading_data()
{
    QTest::addColumn<bool>("resizedWhileLoading");
    QTest::addColumn<bool>("oneLongParagraph");
    QTest::newRow("same width") << false << false;
    QTest::newRow("resized meanwhile: counted again") << true << false;
    QTest::newRow("a paragraph of megabytes") << false << true;
}

// A file loaded on its own thread, its rows counted there, shows the rows the
// area itself counts, behind what is put before it; undo does not take that
// away.
void TestTextArea::loadedFileKeepsTheRowsCountedWhileLoading()
{
    QFETCH(bool, resizedWhileLoading);
    QFETCH(bool, oneLongParagraph);
    QTemporaryDir dir;
    // The content ends without a newline after an empty paragraph, so the last row has text and
    // does not start right after another paragraph's text.
    std::string content = manyParagraphs(2000) + "\n\nlast";
    if (oneLongParagraph) {
        // Laid out a part at a time from where the load found its lines start.
        content = "first\n";
        // Past three mebibytes in one paragraph, with accented letters at each seventh word, so
        // that places counted in bytes and in characters differ all along.
        for (int i = 0; content.size() < (std::size_t(3) << 20); ++i)
            content += "word" + std::to_string(i % 1000) + (i % 7 ? " " : " \u00e9\u00e9 ");
        content += "\nlast";
    }
    QFile file(dir.filePath(QStringLiteral("text.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content.data(), qint64(content.size()));
    // The file is closed, and so written out, before the loading thread opens it.
    file.close();

    TextArea area;
    // The area is shown before its wrap settings are read, so the thread counts rows for the width
    // the area really has.
    show(area, QSize(300, 200));
    TextLoading loading;
    // The spy is made before the load starts, so the signal cannot be missed.
    QSignalSpy loaded(&loading, &TextLoading::loaded);
    loading.start(file.fileName(), area.wrapSettings());
    QVERIFY(loaded.wait(60000));
    const auto got = loaded.first()[0].value<LoadedFile>();
    // Without rows from the loading thread the test would only compare the area's own count with
    // the breaker's.
    QVERIFY(got.rows);
    // The rows that came with the file were made for the old width and may not be used any more.
    if (resizedWhileLoading)
        area.resize(220, 200);
    // The five newlines put before the file move its text by five bytes and its rows by five. Rows
    // counted for the file alone must be shifted by both to match.
    area.setText(got, "\n\n\n\n\n");
    const std::string text = "\n\n\n\n\n" + content;
    QCOMPARE(area.text(), text);
    const std::vector<std::uint64_t> starts = breakerRowStarts(area, text);
    QCOMPARE(area.rowCount(), starts.size());
    for (std::uint64_t row = 0; row < starts.size(); ++row)
        QVERIFY2(area.rowStart(row) == starts[row], qPrintable(QStringLiteral("row %1").arg(row)));
    // Loading is not an edit, so there is no step whose undo would remove the file or the lines
    // before it.
    QVERIFY(!area.document().canUndo());
}

void TestTextArea::previewStandsInForTheTextUntilItEnds_data()
{
    QTest::addColumn<bool>("fileComes");
    QTest::newRow("the load ends without the file") << false;
    QTest::newRow("the whole file comes") << true;
}

void TestTextArea::previewStandsInForTheTextUntilItEnds()
{
    QFETCH(bool, fileComes);
    TextArea area;
    editedAndScrolled(area);
    const std::string before = area.text();

    LoadedFile head;
    // Only the text is filled in; the rows are left unset, so the area has to count them itself.
    head.text.text = orelode::shareBytes(std::string("first screen\nof a file\n"));
    area.showPreview(head, "\n\n");
    QVERIFY(area.previewing());
    QCOMPARE(area.text(), std::string("\n\nfirst screen\nof a file\n"));
    // Four newlines make five rows, starting at 0, 1, 2, 15 and 25. The last is empty, and none of
    // the lines is long enough to wrap at this width.
    QCOMPARE(area.rowCount(), std::uint64_t(5));
    // Read-only meanwhile: keys, paste and undo change nothing.
    area.setCursorPosition(3);
    QTest::keyClicks(&area, "x");
    QTest::keyClick(&area, Qt::Key_Backspace);
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    // Called directly, so refusing the key alone would not be enough to pass.
    area.paste();
    area.undo();
    QCOMPARE(area.text(), std::string("\n\nfirst screen\nof a file\n"));

    if (fileComes) {
        LoadedFile file;
        file.text.text = orelode::shareBytes(std::string("first screen\nof a file\nand the rest"));
        area.setText(file, "\n\n");
        QVERIFY(!area.previewing());
        QCOMPARE(area.text(), std::string("\n\nfirst screen\nof a file\nand the rest"));
        // The new text puts the caret at the start, so the letter becomes the first byte.
        QTest::keyClicks(&area, "y"); // editable again
        QCOMPARE(area.text().substr(0, 1), std::string("y"));
        // The whole file has taken the place of the text that was put aside. Ending a preview that
        // is no longer there must not bring that text back over the file and the typed letter.
        area.endPreview(); // nothing to bring back
        QCOMPARE(area.text().substr(0, 1), std::string("y"));
        return;
    }
    area.endPreview();
    QVERIFY(!area.previewing());
    QCOMPARE(area.text(), before);
    // The selection comes back with the text, although the caret was moved during the preview.
    QCOMPARE(area.selectionStart(), std::uint64_t(40));
    QCOMPARE(area.selectionEnd(), std::uint64_t(50));
    QCOMPARE(area.scrollPosition(), std::uint64_t(30));
    QCOMPARE(area.rowCount(), breakerRowStarts(area, before).size());
    // The undo history was put aside too: one undo removes "typed " and leaves the paragraphs
    // alone.
    area.undo(); // the typing, as before
    QCOMPARE(area.text(), manyParagraphs(300));
}

void TestTextArea::eraseAllIsOneUndoStep_data()
{
    // A script of steps after the text below was typed, selected in and
    // scrolled: E erase all, Z Ctrl+Z, M Edit > Undo, Y Ctrl+Y, t type
    // "new ", S a new text, P a file's first screen shown meanwhile.
    QTest::addColumn<QString>("script");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray typed = QByteArray::fromStdString("typed " + manyParagraphs(300));
    QTest::newRow("Ctrl+Z brings it back") << QStringLiteral("EZ") << typed;
    QTest::newRow("Edit > Undo brings it back") << QStringLiteral("EM") << typed;
    // The first undo restores the erased text and the second takes back "typed ", so erasing
    // joined the history and did not replace it.
    QTest::newRow("the next undo takes back the typing")
        << QStringLiteral("EZZ") << QByteArray::fromStdString(manyParagraphs(300));
    QTest::newRow("redo erases again") << QStringLiteral("EZY") << QByteArray();
    // The typing after the erase is a step of its own, so a single undo leaves the text empty and
    // not restored.
    QTest::newRow("typing after it undoes first") << QStringLiteral("EtZ") << QByteArray();
    QTest::newRow("then the erased text") << QStringLiteral("EtZZ") << typed;
    QTest::newRow("redo both") << QStringLiteral("EtZZYY") << QByteArray("new ");
    // Undoing the erase also brings back the selection from 40 to 50, so the typed word replaces
    // those ten bytes. That edit ends the redo, and Ctrl+Y then changes nothing.
    QTest::newRow("an edit after the undo ends the redo")
        << QStringLiteral("EZtY") << typed.left(40) + "new " + typed.mid(50);
    // The three undos restore "new ", then the empty text, then the text erased first.
    QTest::newRow("twice, undone in turn") << QStringLiteral("EtEZZZ") << typed;
    // Setting a text drops the history, so both ways of undoing have nothing to do.
    QTest::newRow("a new text forgets it") << QStringLiteral("ESZM") << QByteArray("other\n");
    // The erase ends the preview and applies to the text behind it, which is why undo brings back
    // the edited text and not the first screen.
    QTest::newRow("a first screen shown meanwhile") << QStringLiteral("PEZ") << typed;
    // The second erase finds nothing and adds no step; otherwise one undo would only return to an
    // empty text.
    QTest::newRow("nothing erased twice") << QStringLiteral("EEZ") << typed;
}

void TestTextArea::eraseAllIsOneUndoStep()
{
    QFETCH(QString, script);
    QFETCH(QByteArray, expected);
    TextArea area;
    editedAndScrolled(area);
    const std::string typed = area.text();
    // The steps share one area, so each starts from the text and history the one before it left.
    for (QChar step : script) {
        switch (step.toLatin1()) {
        case 'E':
            area.eraseAll();
            QCOMPARE(area.text(), std::string());
            // Holds even when there was nothing to erase, because the step of the first erase is
            // still there.
            QVERIFY(area.canUndo());
            break;
        case 'Z':
            QTest::keyClick(&area, Qt::Key_Z, Qt::ControlModifier);
            break;
        case 'M':
            // Takes no area: it finds its target by the focus, which the helper has set.
            platform::applyEditCommand(platform::EditCommand::Undo);
            break;
        case 'Y':
            QTest::keyClick(&area, Qt::Key_Y, Qt::ControlModifier);
            break;
        case 't':
            QTest::keyClicks(&area, "new ");
            break;
        case 'S':
            area.setText(std::string("other\n"));
            break;
        case 'P': {
            LoadedFile head;
            head.text.text = orelode::shareBytes(std::string("first screen\n"));
            area.showPreview(head, "\n");
            break;
        }
        }
    }
    QCOMPARE(area.text(), expected.toStdString());
    QVERIFY(!area.previewing());
    // The rows must fit the text after an erase and its undo as well, whether they were kept or
    // counted again.
    QCOMPARE(area.rowCount(), breakerRowStarts(area, expected.toStdString()).size());
    // Scripts that end with another text have no earlier state to return to, so the view and
    // selection are compared only when the whole text is back.
    if (expected.toStdString() == typed) {
        // As it was: selection, caret and scroll position too.
        QCOMPARE(area.selectionStart(), std::uint64_t(40));
        QCOMPARE(area.cursorPosition(), std::uint64_t(50));
        QCOMPARE(area.scrollPosition(), std::uint64_t(30));
        QVERIFY(area.canUndo());
    }
}

// A loaded file that the erase took away comes back as its own bytes, with
// the rows counted before.
void TestTextArea::erasedFileComesBackUncopied()
{
    std::string content = manyParagraphs(20000);
    const SharedBytes bytes = orelode::shareBytes(std::move(content));
    // The address of the file's bytes. A document that uses them in place has a piece starting
    // here, while a copy would lie elsewhere.
    const char* const held = bytes->bytes().data();
    LoadedFile file;
    file.text.text = bytes;
    TextArea area;
    show(area, QSize(300, 200));
    area.setText(file, "\n\n\n\n\n");
    area.setScrollPosition(5000);
    // The caret is put a few rows below the top row, inside the view, so that it does not scroll
    // away from row 5000.
    area.setCursorPosition(area.rowStart(5003));
    const std::uint64_t rows = area.rowCount();
    // Counted after the area took the file, so it is the number to return to. A rise or fall later
    // would show that another holder came or one let go.
    const long holders = bytes.use_count();
    auto holdsTheFile = [&] {
        bool found = false;
        // The pieces are handed over as views in text order. After the typed lines before it, the
        // file's piece must start at the remembered address.
        area.document().visitPieces(0, area.document().size(), [&](std::string_view piece) {
            found = found || piece.data() == held;
        });
        return found;
    };
    QVERIFY(holdsTheFile());

    area.eraseAll();
    QCOMPARE(area.document().size(), std::uint64_t(0));
    QCOMPARE(bytes.use_count(), holders); // kept for undo, not copied
    // The counters are taken after the erase, so the undo alone is measured by the comparisons
    // below.
    const int reused = area.rowsReused();
    const int rewraps = area.partialRewraps();
    QTest::keyClick(&area, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(holdsTheFile());
    QCOMPARE(bytes.use_count(), holders);
    // The five newlines put before the file come back with it.
    QCOMPARE(area.document().size(), std::uint64_t(5 + bytes->bytes().size()));
    QCOMPARE(area.rowCount(), rows);
    // Undo restores the view to where it was, so the caret's row is still three rows below the
    // top.
    QCOMPARE(area.scrollPosition(), std::uint64_t(5000));
    QCOMPARE(area.cursorPosition(), area.rowStart(5003));
    // The rows came back with the text: none was counted or mended.
    QCOMPARE(area.rowsReused(), reused);
    QCOMPARE(area.partialRewraps(), rewraps);
    QCOMPARE(rowsAmiss(area, QStringLiteral("after undo")), QString());
    // Without the text put before it the document is the file's bytes
    // themselves, as counting takes them.
    area.setText(file);
    area.eraseAll();
    area.undo();
    const orelode::TextPieces runs = orelode::TextPieces::of(area.document());
    // One run that starts at the remembered address is possible only if undo put back the same
    // bytes unsplit.
    QCOMPARE(runs.pieces().size(), std::size_t(1));
    QCOMPARE(runs.pieces()[0].bytes.data(), held);
    // Loading a new text lets the old one go.
    area.setText(std::string("new"));
    QCOMPARE(bytes.use_count(), 2L); // this test's and the file's
    // The history went with the old text, so this undo must leave "new" in place.
    area.undo();
    QCOMPARE(area.text(), std::string("new"));
}

void TestTextArea::largePasteIsMadeReadyInTheBackground_data()
{
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<bool>("overASelection");
    QTest::newRow("pasted at the caret") << false << false;
    QTest::newRow("pasted over a selection") << false << true;
    QTest::newRow("cancelled") << true << false;
}

void TestTextArea::largePasteIsMadeReadyInTheBackground()
{
    QFETCH(bool, cancelled);
    QFETCH(bool, overASelection);
    TextArea area;
    show(area, QSize(300, 200));
    const std::string before = "before the paste\nand after it";
    area.setText(before);
    // "before " is 7 bytes, so the selection runs over the newline at 16 and ends after "and" at
    // 20.
    if (overASelection)
        area.setSelection(7, 20); // "the paste\nand"
    else
        area.setCursorPosition(7);
    std::string pasted; // with CRLF, as another program may give it
    std::string text;   // as the document keeps it
    // The loop goes past the size from which a paste is handed to a thread, with some bytes to
    // spare. Two strings are built side by side because the line endings change on the way into
    // the document.
    for (int i = 0; pasted.size() < std::size_t(TextArea::kPasteInBackground) + 1000; ++i) {
        const std::string paragraph =
            "pasted paragraph " + std::to_string(i) + (i % 3 ? " with words enough to wrap round the area" : "");
        pasted += paragraph + "\r\n";
        text += paragraph + "\n";
    }
    QApplication::clipboard()->setText(QString::fromStdString(pasted));

    area.paste();
    // Shows that the paste did go the background way. With a text below the limit the checks that
    // follow would test something else.
    QVERIFY(area.pasting());
    QCOMPARE(area.text(), before); // not yet: its thread makes it ready
    QTest::keyClicks(&area, "x");  // and the area is read-only meanwhile
    // Were the letter accepted, the place chosen for the paste would no longer fit the text when
    // the result arrives.
    QCOMPARE(area.text(), before);
    if (cancelled)
        area.cancelPaste();
    QVERIFY(QTest::qWaitFor([&] { return !area.pasting(); }, 60000));
    QTest::qWait(200); // anything still on its way arrives
    if (cancelled) {
        // A result that was already on its way when the paste was cancelled must be dropped, which
        // is why the test waits a little before it looks.
        QCOMPARE(area.text(), before);
        return;
    }
    // Over a selection the bytes from 7 to 20 are gone; at the caret nothing is lost.
    const std::string expected = overASelection ? before.substr(0, 7) + text + before.substr(20)
                                                : before.substr(0, 7) + text + before.substr(7);
    QCOMPARE(area.text().size(), expected.size());
    QVERIFY(area.text() == expected);
    // The caret ends behind the inserted text, counted with single newlines: the CRLF form would
    // put it too far.
    QCOMPARE(area.cursorPosition(), std::uint64_t(7 + text.size()));
    // Rows counted on the paste's thread and here agree with the breaker.
    const std::vector<std::uint64_t> starts = breakerRowStarts(area, expected);
    QCOMPARE(area.rowCount(), starts.size());
    for (const std::uint64_t row : {std::uint64_t(0), std::uint64_t(1), starts.size() / 2, starts.size() - 1})
        QCOMPARE(area.rowStart(row), starts[row]);
    // The removal of the selection and the insertion go back together, though they were made ready
    // on another thread.
    area.undo(); // one step
    QCOMPARE(area.text(), before);
    QCOMPARE(area.rowCount(), breakerRowStarts(area, before).size());
    // Redo puts back the rows the paste's thread counted, and an undo of a
    // large deletion those the deletion took away: neither counts a
    // paragraph of the text it brings back again.
    auto rowsAre = [&](const std::vector<std::uint64_t>& rows) {
        // Rows near the start, inside and at the end are sampled; the count covers a shift of the
        // whole.
        QCOMPARE(area.rowCount(), rows.size());
        for (const std::uint64_t row : {std::uint64_t(0), rows.size() / 3, rows.size() - 1})
            QCOMPARE(area.rowStart(row), rows[row]);
    };
    area.redo();
    QVERIFY(area.text() == expected);
    rowsAre(starts);
    // One reuse so far, that of the redo: the rows the thread counted were kept when the paste was
    // undone.
    QCOMPARE(area.rowsReused(), 1);
    // Leaves three bytes at each end, so the deletion takes away nearly the whole text and the
    // rows of its paragraphs with it.
    area.setSelection(3, expected.size() - 3);
    QTest::keyClick(&area, Qt::Key_Delete);
    QCOMPARE(area.text(), expected.substr(0, 3) + expected.substr(expected.size() - 3));
    area.undo();
    QVERIFY(area.text() == expected);
    rowsAre(starts);
    // The second reuse is the undo of the deletion.
    QCOMPARE(area.rowsReused(), 2);
    // Rows kept at another width are counted again.
    area.redo();
    area.resize(area.width() + 40, area.height());
    QTest::qWait(20);
    area.undo();
    QVERIFY(area.text() == expected);
    rowsAre(breakerRowStarts(area, expected));
    QCOMPARE(area.rowsReused(), 2);
}

void TestTextArea::editsInALongParagraphBreakOnlyWhatTheyChange_data()
{
    // Zero leaves the area's own part size in force, because the test then skips the call that
    // sets it.
    QTest::addColumn<int>("partBytes");
    QTest::newRow("laid out whole") << 0;
    QTest::newRow("laid out in parts") << 4096;
}

// Every kind of edit inside a paragraph of some hundred KB, near its start,
// middle and end: the rows are those the breaker makes of the whole text,
// though only the lines near each edit were broken again.
void TestTextArea::editsInALongParagraphBreakOnlyWhatTheyChange()
{
    QFETCH(int, partBytes);
    TextArea area;
    show(area, QSize(300, 200));
    if (partBytes)
        area.setLayoutPart(std::uint64_t(partBytes));
    // Characters of one, two and three bytes and double blanks are mixed in, so a line can start
    // after a run of blanks and offsets cannot be guessed from character counts.
    std::string paragraph;
    for (int i = 0; paragraph.size() < 300000; ++i)
        paragraph += (i % 11 == 0 ? "a\u00e9\u20ac " : "word") + std::to_string(i % 97) + (i % 5 ? " " : "  ");
    area.setText("short first\n" + paragraph + "\nshort last");
    // A QVERIFY2 inside a lambda leaves only the lambda, so the test runs on after a failure and
    // Qt reports it all the same.
    auto check = [&](const char* what) {
        const QString amiss = rowsAmiss(area, QString::fromUtf8(what));
        QVERIFY2(amiss.isEmpty(), qPrintable(amiss));
    };
    // "short first" and its newline are 12 bytes.
    const std::uint64_t inside = 12; // where the long paragraph starts
    const int before = area.partialRewraps();
    // The places are offsets in the first text. Each round leaves the text 700 bytes longer, so in
    // the third round the caret is about 1,400 bytes before the end of the paragraph that has
    // grown meanwhile.
    for (const std::uint64_t at : {inside + 3, inside + 150000, inside + paragraph.size() - 5}) {
        area.setCursorPosition(at);
        QTest::keyClicks(&area, "typed");
        check("typing");
        QTest::keyClick(&area, Qt::Key_Backspace);
        // Replaces the last typed letter by a blank. The text after it can now be broken at that
        // point, and a part of it may fit on the line above.
        QTest::keyClick(&area, Qt::Key_Space);
        check("a blank that lets a word move up");
        area.setSelection(at - 2, at + 3);
        // Replaces five bytes by 700 letters without a blank, so the word itself has to be broken
        // and the lines after it start elsewhere.
        area.insertText(std::string(700, 'w')); // a word wider than a line
        check("a long word over a selection");
    }
    // Some 39,000 bytes go, so the lines before and after the gap have to be joined and
    // renumbered.
    area.setSelection(inside + 1000, inside + 40000);
    QTest::keyClick(&area, Qt::Key_Delete);
    check("a long stretch deleted");
    area.undo();
    check("undo");
    // This one takes back the long word that replaced a selection, the last edit before the
    // deletion.
    area.undo();
    check("undo again");
    area.redo();
    check("redo");
    // Equal rows alone would also come from breaking the whole paragraph each time. The counter
    // shows that edits were handled in part.
    QVERIFY(area.partialRewraps() - before >= 10);
}

void TestTextArea::longParagraphsAreLaidOutInParts_data()
{
    QTest::addColumn<int>("partBytes");
    // With parts this small, an edit of a few words often crosses from one part into another.
    QTest::newRow("parts of 2 KB") << 2048;
    QTest::newRow("parts of a few lines") << 150;
}

// Long paragraphs laid out a part at a time, edited anywhere (across parts,
// at their edges, in their first lines) and by undo and redo: every row,
// every drawn line and the row of every line start are those the breaker
// makes of the whole text.
void TestTextArea::longParagraphsAreLaidOutInParts()
{
    QFETCH(int, partBytes);
    TextArea area;
    show(area, QSize(300, 200));
    // A fixed seed gives the same steps on each run, so a failure can be repeated.
    std::mt19937 rng(15);
    // Chosen to upset line breaking: tabs whose width depends on where they stand, separators that
    // start a row inside a paragraph, double blanks, letters of several bytes, and a very long
    // word.
    static const char* const words[] = {"word ", "ab ", "\u00e9t\u00e9 ", "\t", "\u2028", "  ",
                                        "supercalifragilisticexpialidociousandthensomemoreletters ", "\u20ac1 "};
    auto paragraph = [&](std::size_t size) {
        std::string text;
        // Whole words are added until the size is reached, so the result can be a little longer
        // than asked and is empty for 0. None of the words holds a newline, so it stays a single
        // paragraph.
        while (text.size() < size)
            text += words[rng() % std::size(words)];
        return text;
    };
    const std::string text = "short first\n" + paragraph(30000) + "\n" + paragraph(20000) + "\nshort last";
    area.setText(text);
    // Set after the text, so an area that already has its text must also lay it out by the new
    // size.
    area.setLayoutPart(std::uint64_t(partBytes));
    auto check = [&](const QString& what) {
        const QString amiss = rowsAmiss(area, what);
        QVERIFY2(amiss.isEmpty(), qPrintable(amiss));
        const std::string now = area.text();
        const std::vector<std::uint64_t> starts = breakerRowStarts(area, now);
        // A random row is shown after each step, so the drawn lines come from different parts and
        // not only from the place of the edit.
        area.setScrollPosition(std::int64_t(rng() % starts.size()));
        // Paints at once. The list of drawn lines read below would otherwise still be that of the
        // view before.
        area.repaint();
        QVERIFY2(!area.drawnLines().empty(), qPrintable(what));
        // The row number is checked against the count before it is used as an index. A line may
        // end before the next row starts, since the newline between paragraphs belongs to neither.
        for (const TextArea::DrawnLine& line : area.drawnLines())
            QVERIFY2(line.row < starts.size() && line.start == starts[line.row] &&
                         line.end <= (line.row + 1 < starts.size() ? starts[line.row + 1] : now.size()),
                     qPrintable(QStringLiteral("%1: drawn row %2").arg(what).arg(line.row)));
    };
    check(QStringLiteral("loaded"));
    // Taken after the first check, so the work of loading is not counted as partial rewraps.
    const int rewrapsBefore = area.partialRewraps();
    // 72 steps are twelve rounds of six kinds of edit on one growing text, so later steps meet
    // what the earlier ones left behind, including the undo history.
    for (int step = 0; step < 72; ++step) {
        const std::uint64_t size = area.text().size();
        // On a code point: just after a space, or at a line's start.
        std::uint64_t at = rng() % size;
        const std::string now = area.text();
        while (at > 0 && now[at - 1] != ' ' && now[at - 1] != '\n')
            --at;
        // One span in three may reach 5,000 bytes and so run over several parts; the others stay
        // below 20. It is cut at the end of the text.
        const std::uint64_t span = std::min<std::uint64_t>(size - at, rng() % 3 == 0 ? rng() % 5000 : rng() % 20);
        std::uint64_t end = at + span;
        // Continuation bytes have the form 10xxxxxx. An end between the two bytes of an accented
        // letter moves on by one, so the selection does not split a character.
        while (end < size && (static_cast<unsigned char>(now[end]) & 0xC0) == 0x80)
            ++end;
        QString what;
        switch (step % 6) {
        case 0:
            area.setCursorPosition(at);
            QTest::keyClicks(&area, "typed words");
            what = QStringLiteral("typed at %1").arg(at);
            break;
        case 1:
            area.setSelection(at, end);
            QTest::keyClick(&area, Qt::Key_Delete);
            what = QStringLiteral("deleted %1..%2").arg(at).arg(end);
            break;
        case 2:
            area.setCursorPosition(at);
            QTest::keyClick(&area, Qt::Key_Backspace);
            what = QStringLiteral("backspace at %1").arg(at);
            break;
        case 3:
            // Over a selection, many bytes at the caret, or paragraphs.
            area.setSelection(at, step % 12 == 3 ? at : end);
            // Steps 3, 15, 27 and so on insert at the caret, steps 9, 33 and 57 bring in
            // paragraphs, and steps 21, 45 and 69 replace a selection with up to about 3,000
            // bytes.
            if (step % 12 == 3)
                area.insertText(paragraph(2000 + rng() % 8000));
            else if (step % 24 == 9)
                area.insertText(paragraph(rng() % 500) + "\n" + paragraph(rng() % 500) + "\n" + paragraph(rng() % 3000));
            else
                area.insertText(paragraph(rng() % 3000));
            what = QStringLiteral("replaced %1..%2").arg(at).arg(step % 12 == 3 ? at : end);
            break;
        case 4:
            // Comes right after the insertion of the step before, so the undo takes back an edit
            // that may have spanned many parts, and the next step redoes it.
            area.undo();
            what = QStringLiteral("undo");
            break;
        default:
            area.redo();
            area.setCursorPosition(at);
            // Only in every other round, so that the paragraph is split sometimes and the redo is
            // also seen with no edit after it.
            if (step % 12 == 5)
                QTest::keyClick(&area, Qt::Key_Return);
            what = QStringLiteral("redo, then return at %1").arg(at);
            break;
        }
        check(what);
        // The check is a lambda, and a failure in it does not leave this function. Without this
        // the later steps would run on a state already known to be wrong.
        if (QTest::currentTestFailed())
            return;
    }
    // Equal rows do not show how they were found; this asks that a good part of the steps was
    // mended and not laid out anew.
    QVERIFY(area.partialRewraps() - rewrapsBefore >= 20);
}

// A paste of megabytes without a line break, into the middle of a long
// paragraph: its thread breaks its lines on from the line above the caret,
// and the area takes them; undo and redo keep every row right.
void TestTextArea::largePasteIntoALongParagraph()
{
    TextArea area;
    show(area, QSize(300, 200));
    // Parts of 64 KB, so the paragraph is already in several of them before the paste.
    area.setLayoutPart(std::uint64_t(64) << 10);
    std::string paragraph;
    for (int i = 0; paragraph.size() < 300000; ++i)
        paragraph += "word" + std::to_string(i % 97) + (i % 5 ? " " : "  ");
    const std::string before = "short first\n" + paragraph + "\nshort last";
    area.setText(before);
    // An odd distance into the paragraph, well away from its ends, so that lines are kept before
    // the paste and broken anew after it.
    const std::uint64_t at = 12 + 150001;
    area.setCursorPosition(at);
    area.repaint();
    std::string pasted;
    for (int i = 0; pasted.size() < std::size_t(TextArea::kPasteInBackground) + 1000; ++i)
        pasted += "pasted" + std::to_string(i % 89) + (i % 7 ? " " : "\t");
    QApplication::clipboard()->setText(QString::fromStdString(pasted));
    // Taken before the paste, so the three comparisons below count the paste, the undo and the
    // redo one after another.
    const int reused = area.rowsReused();
    area.paste();
    QVERIFY(area.pasting());
    QVERIFY(QTest::qWaitFor([&] { return !area.pasting(); }, 60000));
    const std::string expected = before.substr(0, at) + pasted + before.substr(at);
    QVERIFY(area.text() == expected);
    // One more than before: the rows the thread made were taken over by the area.
    QCOMPARE(area.rowsReused(), reused + 1);
    auto check = [&](const char* what) {
        const QString amiss = rowsAmiss(area, QString::fromUtf8(what));
        QVERIFY2(amiss.isEmpty(), qPrintable(amiss));
    };
    check("pasted");
    // Undo and redo take the paragraph's lines as they were kept.
    area.undo();
    QVERIFY(area.text() == before);
    // The lines of the paragraph as it was before the paste had been kept for this undo.
    QCOMPARE(area.rowsReused(), reused + 2);
    check("undone");
    area.redo();
    QVERIFY(area.text() == expected);
    QCOMPARE(area.rowsReused(), reused + 3);
    check("redone");
    // Typed into after the redo, where the pasted lines run on.
    area.setCursorPosition(at + pasted.size() - 3);
    QTest::keyClicks(&area, "x y");
    check("typed");
}

void TestTextArea::paragraphsInsertedBesideOthers_data()
{
    // Where, counted from the start of the long middle paragraph (or, past
    // its end, from its end), and what.
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("fromItsEnd");
    QTest::addColumn<QByteArray>("inserted");
    QTest::addColumn<int>("selected");
    // The new paragraphs end with a newline, so the long one starts at a paragraph's start again
    // and only moves.
    QTest::newRow("paragraphs before its start") << 0 << false << QByteArray("new one\nnew two\n") << 0;
    // Here the newline comes first. The insertion begins at the end of the long paragraph, which
    // must keep its own lines.
    QTest::newRow("paragraphs after its end") << 0 << true << QByteArray("\nnew one\nnew two") << 0;
    // The long paragraph starts at byte 12, so -12 is the start of the text.
    QTest::newRow("line breaks at the text's start") << -12 << false << QByteArray("\n\n\n\n\n") << 0;
    // "\nshort last" is 11 bytes, so this is the very end of the text.
    QTest::newRow("a paragraph at the text's end") << 11 << true << QByteArray("\nnew") << 0;
    QTest::newRow("a line break inside it") << 100 << false << QByteArray("a\nb") << 0;
    // The first five bytes, "word0", are replaced, so the paragraph's start changes along with its
    // place.
    QTest::newRow("over a selection at its start") << 0 << false << QByteArray("new\n") << 5;
}

// Whole paragraphs put before or after a paragraph leave its lines as they
// were, the one on screen too; every row is where the breaker puts it,
// whichever paragraph was on screen when the text changed.
void TestTextArea::paragraphsInsertedBesideOthers()
{
    QFETCH(int, from);
    QFETCH(bool, fromItsEnd);
    QFETCH(QByteArray, inserted);
    QFETCH(int, selected);
    TextArea area;
    show(area, QSize(300, 200));
    std::string paragraph;
    for (int i = 0; paragraph.size() < 100000; ++i)
        paragraph += "word" + std::to_string(i % 97) + (i % 5 ? " " : "  ");
    const std::string text = "short first\n" + paragraph + "\nshort last";
    // With 0 from the start this is 12; with 11 from the end it is 12 plus the paragraph's size
    // plus 11, the size of the text. The sum is signed until the end because the distance may be
    // negative.
    const std::uint64_t at = std::uint64_t(12 + (fromItsEnd ? std::int64_t(paragraph.size()) : 0) + from);
    auto check = [&](const char* what) {
        const std::string now = area.text();
        const std::vector<std::uint64_t> starts = breakerRowStarts(area, now);
        // The count comes first, since the drawn rows and the loop below index into the breaker's
        // list.
        QVERIFY2(area.rowCount() == starts.size(), what);
        // What was drawn first: it may use the lines laid out before the change.
        QVERIFY2(!area.drawnLines().empty(), what);
        for (const TextArea::DrawnLine& line : area.drawnLines())
            QVERIFY2(line.row < starts.size() && line.start == starts[line.row],
                     qPrintable(QStringLiteral("%1: drawn row %2").arg(what).arg(line.row)));
        for (std::uint64_t row = 0; row < starts.size(); ++row)
            QVERIFY2(area.rowStart(row) == starts[row], qPrintable(QStringLiteral("%1: row %2").arg(what).arg(row)));
    };
    // The view is tried at the start of the text, in the middle of the long paragraph and at the
    // end, so that the laid-out paragraph is before, at or after the change.
    for (const std::uint64_t shown : {std::uint64_t(0), std::uint64_t(12 + 50000), std::uint64_t(text.size())}) {
        area.setText(text);
        area.setScrollPosition(std::int64_t(area.rowAt(shown)));
        area.repaint(); // the paragraph on screen laid out
        // With nothing selected this only places the caret.
        area.setSelection(at, at + std::uint64_t(selected));
        area.insertText(inserted.toStdString());
        QCOMPARE(area.text(), text.substr(0, at) + inserted.toStdString() + text.substr(at + std::uint64_t(selected)));
        // Back to the same text as before, now moved.
        const std::uint64_t moved = shown >= at ? shown + std::uint64_t(inserted.size() - selected) : shown;
        // Text at or after the insertion has moved by the bytes added less those selected: with
        // five newlines at 0, byte 50012 is now at 50017. Over the selection the difference is 4 -
        // 5, and the unsigned sum wraps round to one byte less, as it should.
        area.setScrollPosition(std::int64_t(area.rowAt(moved)));
        area.repaint();
        check("inserted");
        area.undo();
        // The view is not set again after the undo, so whatever rows it shows now are drawn and
        // compared.
        area.repaint();
        check("undone");
    }
}

void TestTextArea::rowsFollowAFont()
{
    TextArea area;
    const std::string text = kProse;
    area.setText(text);
    show(area, QSize(300, 200));
    // Taken at the first font, to show below that the larger one gave more rows and that the count
    // was not simply kept.
    const std::uint64_t before = area.rowCount();
    QFont big(area.font());
    big.setPixelSize(26);
    area.setFont(big);
    // The helper asks the area for its font and width, so the expected rows follow the new font
    // without being told.
    const std::vector<std::uint64_t> starts = breakerRowStarts(area, text);
    QCOMPARE(area.rowCount(), starts.size());
    QVERIFY(area.rowCount() > before);
    // The row height is a whole number of pixels and must change with the font too, or the rows
    // would overlap.
    QCOMPARE(area.rowHeight(), QFontMetrics(big).height());
}

// The rows painted are the breaker's lines, and nothing is drawn beyond the
// width the lines were made for.
void TestTextArea::drawsTheBreakersLines()
{
    TextArea area;
    const std::string text = kProse + "\n" + manyParagraphs(50);
    area.setText(text);
    show(area, QSize(200, 300));
    // Scrolled, so a row's number differs from its place in the view.
    area.setScrollPosition(3);
    // Grabbing the viewport paints it, which fills the list of drawn lines read next.
    const QImage image = area.viewport()->grab().toImage();
    const std::vector<std::uint64_t> starts = breakerRowStarts(area, text);
    const std::vector<TextArea::DrawnLine>& drawn = area.drawnLines();
    // The rows that fit whole and one more, which is drawn although the lower edge cuts it.
    QCOMPARE(int(drawn.size()), area.viewport()->height() / area.rowHeight() + 1);
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const std::uint64_t row = 3 + i;
        QCOMPARE(drawn[i].row, row);
        QCOMPARE(drawn[i].start, starts[row]);
        const std::uint64_t next = row + 1 < starts.size() ? starts[row + 1] : text.size() + 1;
        // A line ends at the next row's start, or before the "\n" that ends its paragraph.
        QVERIFY(drawn[i].end == next || (drawn[i].end + 1 == next && text[drawn[i].end] == '\n'));
    }
    int inked = 0;
    // One pixel more than the wrap width is allowed for rounding and for the soft edges of
    // letters.
    const int right = TextArea::kMargin + int(area.wrapWidth()) + 1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) != Qt::white) {
                ++inked;
                QVERIFY2(x <= right, qPrintable(QStringLiteral("ink at %1,%2").arg(x).arg(y)));
            }
        }
    }
    // A blank image would pass the check on the right edge, so some ink is asked for.
    QVERIFY(inked > 100);
}

void TestTextArea::scrolls_data()
{
    QTest::addColumn<bool>("pastEnd");
    QTest::newRow("stops at the last page") << false;
    QTest::newRow("scrolls past the end") << true;
}

void TestTextArea::scrolls()
{
    QFETCH(bool, pastEnd);
    TextArea area;
    area.setText(manyParagraphs(200));
    show(area, QSize(220, 200));
    // Set after the area is shown, so the range of the scroll bar has to follow the setting at
    // once.
    area.setScrollsPastEnd(pastEnd);
    QVERIFY(area.verticalScrollBar()->isVisible());
    const std::uint64_t rows = area.rowCount();
    QVERIFY(rows > 200);

    area.setScrollPosition(57);
    QCOMPARE(area.scrollPosition(), std::uint64_t(57));
    area.viewport()->grab();
    QCOMPARE(area.drawnLines().front().row, std::uint64_t(57));

    // Asks for more than there is; the area must stop at its own limit.
    area.setScrollPosition(rows + 10);
    // With 240 rows of which 10 are visible, the limit is row 230, or row 239 when scrolling past
    // the end is on.
    const std::uint64_t last = pastEnd ? rows - 1 : rows - std::uint64_t(area.visibleRows());
    QCOMPARE(area.scrollPosition(), last);
    area.viewport()->grab();
    QCOMPARE(area.drawnLines().front().row, last);
    // The last row is drawn in both cases. Past the end it is also the first one and stands alone
    // at the top.
    QCOMPARE(area.drawnLines().back().row, rows - 1);
}

void TestTextArea::caretKeys_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<QList<int>>("keys"); // a key, or a key with Shift as -key
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("anchor");
    // The letters start at bytes 0, 1, 2, 4, 5 and 9, and the text ends at 10. The literal is
    // split so that the "c" is not read as part of the hexadecimal escape.
    const QByteArray accents("ab\xc3\xa9" "c\xf0\x9f\x98\x80z"); // a b é c 😀 z
    // One key press passes both bytes of the letter, from 2 to 4.
    QTest::newRow("right over a two-byte letter") << accents << 2 << QList<int>{Qt::Key_Right} << 4 << 4;
    // Back over four bytes, from 9 to 5, and not into the middle of the character.
    QTest::newRow("left over a four-byte emoji") << accents << 9 << QList<int>{Qt::Key_Left} << 5 << 5;
    QTest::newRow("right twice") << accents << 4 << QList<int>{Qt::Key_Right, Qt::Key_Right} << 9 << 9;
    QTest::newRow("right at the end") << accents << 10 << QList<int>{Qt::Key_Right} << 10 << 10;
    QTest::newRow("left at the start") << accents << 0 << QList<int>{Qt::Key_Left} << 0 << 0;
    // The caret goes from 1 to 2 and then to 4, while the anchor stays at 1.
    QTest::newRow("shift right selects") << accents << 1 << QList<int>{-Qt::Key_Right, -Qt::Key_Right} << 4 << 1;
    // The caret goes to the start of the selection. That is 1, not one character further to the
    // left.
    QTest::newRow("left collapses a selection") << accents << 1 << QList<int>{-Qt::Key_Right, Qt::Key_Left} << 1 << 1;
    // The paragraphs start at 0, 4 and 11, and the text ends at 13.
    const QByteArray lines("abc\nabcdef\nab");
    QTest::newRow("down keeps x") << lines << 2 << QList<int>{Qt::Key_Down} << 6 << 6;
    // From the fifth column to a line of two letters: the caret stops at its end.
    QTest::newRow("down to a shorter line") << lines << 9 << QList<int>{Qt::Key_Down} << 13 << 13;
    // Passes through 6 on the way, and the place in the line is kept from the first press.
    QTest::newRow("down, down keeps the first x") << lines << 2 << QList<int>{Qt::Key_Down, Qt::Key_Down} << 13 << 13;
    // There is no row below, so the caret goes to the end of the text. Up from the first row goes
    // to its start in the same way.
    QTest::newRow("down past the last row") << lines << 11 << QList<int>{Qt::Key_Down} << 13 << 13;
    QTest::newRow("up from the first row") << lines << 2 << QList<int>{Qt::Key_Up} << 0 << 0;
    QTest::newRow("shift up selects") << lines << 6 << QList<int>{-Qt::Key_Up} << 2 << 6;
    QTest::newRow("end of a paragraph") << lines << 4 << QList<int>{Qt::Key_End} << 10 << 10;
    QTest::newRow("home of a paragraph") << lines << 8 << QList<int>{Qt::Key_Home} << 4 << 4;
    QTest::newRow("shift home") << lines << 8 << QList<int>{-Qt::Key_Home} << 4 << 8;
}

void TestTextArea::caretKeys()
{
    QFETCH(QByteArray, text);
    QFETCH(int, from);
    QFETCH(QList<int>, keys);
    QFETCH(int, caret);
    QFETCH(int, anchor);
    TextArea area;
    area.setText(text.toStdString());
    show(area, QSize(300, 200));
    area.setCursorPosition(std::uint64_t(from));
    // The sign carries only the Shift key, so the absolute value is the key itself.
    for (int key : keys)
        QTest::keyClick(&area, Qt::Key(std::abs(key)), key < 0 ? Qt::ShiftModifier : Qt::NoModifier);
    QCOMPARE(area.cursorPosition(), std::uint64_t(caret));
    // The area reports a selection by its two ends. The end that is not the caret is the anchor,
    // and without a selection the anchor is the caret.
    QCOMPARE(area.hasSelection() ? (area.selectionStart() == area.cursorPosition() ? area.selectionEnd() : area.selectionStart())
                                 : area.cursorPosition(),
             std::uint64_t(anchor));
}

// Home and End keep to the visual line; Ctrl goes to the ends of the text;
// Page Down moves a page of rows.
void TestTextArea::pageKeysAsThePlainTextArea_data()
{
    // Steps: D Page Down, U Page Up, d Shift+Page Down, W a wheel notch down,
    // C a click on the third row shown, after the caret was put on `row`.
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("cutByTheMargin");
    // Wheel notches move the view and not the caret, so a script with them tells whether a page is
    // counted from the view or from the caret.
    const std::vector<std::tuple<const char*, int, const char*>> cases = {
        {"from the top", 0, "D"},
        {"twice from the top", 0, "DD"},
        {"caret down the page", 6, "D"},
        {"after a wheel notch", 0, "WCD"},
        {"after a wheel notch, twice", 0, "WCDD"},
        {"caret out of view after a wheel notch", 0, "WD"},
        {"Page Up back", 0, "DU"},
        {"Page Up back twice", 0, "DDUU"},
        {"Page Up back after a wheel notch", 0, "WCDU"},
        {"Page Up at the top", 5, "U"},
        {"Page Up from the second page", 0, "WWWWCU"},
        {"near the end", 185, "D"},
        {"at the end", 190, "DD"},
        {"to the end and back", 150, "DDDDUU"},
        {"Shift+Page Down selects", 2, "d"},
        {"Shift+Page Down after a wheel notch", 0, "WCdd"},
        {"caret below the view", 100, "D"},
        {"caret above the view", 5, "WWWWWWWWU"},
    };
    // The main window's size, and one whose last row shown would fit whole
    // but for the margin above the first.
    for (bool cut : {false, true}) {
        // Each case runs at both sizes, and the second set gets a longer name so that a failure
        // tells them apart.
        for (const auto& [name, row, script] : cases)
            QTest::addRow("%s%s", name, cut ? ", last row cut by the margin" : "") << row << QString::fromLatin1(script) << cut;
    }
}

// Page Up and Page Down end where they end in the plain text areas of the
// system, of the same size, font and text: the same row at the top, the
// caret on the same row and column, the selection from the same place.
void TestTextArea::pageKeysAsThePlainTextArea()
{
    QFETCH(int, row);
    QFETCH(QString, script);
    QFETCH(bool, cutByTheMargin);
    // The numbers are padded to three digits, so the lines are equally long and column 3 is at the
    // same place in each.
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("line %1 of two hundred\n").arg(i, 3, 10, QLatin1Char('0'));
    // Without the last newline there are exactly 200 rows, in both kinds of text area.
    text.chop(1);
    QSize size(260, 181); // the main window's
    if (cutByTheMargin) {
        // A viewport two pixels taller than a number of rows.
        TextArea probe;
        show(probe, size);
        // The pixels left over below the last whole row at the main window's size.
        const int extra = probe.viewport()->height() % probe.rowHeight();
        // Brings the remainder to 2. With rows of 17 pixels and a viewport of 177 the rest is 7,
        // so 2 - 7 + 17 = 12 are added, and 189 leaves 2. The extra row keeps the window from
        // getting smaller.
        size.rheight() += 2 - extra + (extra > 2 ? probe.rowHeight() : 0);
    }

    QPlainTextEdit plain;
    // Keeps the two viewports equally wide, whatever the plain one would decide about its scroll
    // bar.
    plain.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    plain.setPlainText(text);
    plain.resize(size);
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain));
    TextArea area;
    area.setPlainText(text);
    show(area, size);
    // If the viewports differed in size, a page would be a different number of rows and the
    // comparison would mean nothing.
    QCOMPARE(area.viewport()->size(), plain.viewport()->size());
    if (cutByTheMargin)
        QCOMPARE(area.viewport()->height() % area.rowHeight(), 2);
    QCOMPARE(area.rowCount(), std::uint64_t(200));

    auto wheel = [](QAbstractScrollArea& w) {
        const QPointF at(w.viewport()->rect().center());
        // 120 is one notch of an ordinary wheel, in eighths of a degree, and the minus sign turns
        // it towards the user, which scrolls down.
        QWheelEvent notch(at, w.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(w.viewport(), &notch);
    };
    auto key = [](QWidget& w, QChar step) {
        // D and d share the Page Down key and differ only in Shift.
        QTest::keyClick(&w, step == QLatin1Char('U') ? Qt::Key_PageUp : Qt::Key_PageDown,
                        step == QLatin1Char('d') ? Qt::ShiftModifier : Qt::NoModifier);
    };
    auto place = [](int top, int caretRow, int column, int anchorRow) {
        // One string holds the whole state, so a failure shows both places side by side.
        return QStringLiteral("top %1, caret %2:%3, anchor %4").arg(top).arg(caretRow).arg(column).arg(anchorRow);
    };
    // No line wraps, so the number of a block is the number of its row, and the scroll bar, which
    // counts lines, gives the top row.
    auto placeOfPlain = [&] {
        const QTextCursor c = plain.textCursor();
        return place(plain.verticalScrollBar()->value(), c.blockNumber(), c.positionInBlock(),
                     plain.document()->findBlock(c.anchor()).blockNumber());
    };
    auto placeOfArea = [&] {
        const auto caretRow = area.rowAt(area.cursorPosition());
        const std::uint64_t anchor =
            area.cursorPosition() == area.selectionEnd() ? area.selectionStart() : area.selectionEnd();
        return place(int(area.scrollPosition()), int(caretRow), int(area.cursorPosition() - area.rowStart(caretRow)),
                     int(area.rowAt(anchor)));
    };
    // Moves both carets to the same row, three characters in, and with no selection.
    auto putCaret = [&](int at) {
        QTextCursor c(plain.document()->findBlockByNumber(at));
        c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 3);
        plain.setTextCursor(c);
        area.setCursorPosition(area.rowStart(std::uint64_t(at)) + 3);
    };
    putCaret(row);
    // Placing the caret may have scrolled either view, so both are put back to the top. A caret at
    // row 185 or 100 is then out of view, as some cases need.
    plain.verticalScrollBar()->setValue(0);
    area.setScrollPosition(0);
    QCOMPARE(placeOfArea(), placeOfPlain());
    for (QChar step : script) {
        if (step == QLatin1Char('W')) {
            wheel(plain);
            wheel(area);
        } else if (step == QLatin1Char('C')) {
            // The third row shown in the plain area. The views were equal after the last step, so
            // it is the same row in the other one.
            putCaret(plain.verticalScrollBar()->value() + 2);
        } else {
            key(plain, step);
            key(area, step);
        }
        // Compared after each step and not only at the end, since a later key can hide an earlier
        // difference. The message names the step.
        QVERIFY2(placeOfArea() == placeOfPlain(),
                 qPrintable(QStringLiteral("after %1: %2, not %3").arg(step).arg(placeOfArea(), placeOfPlain())));
    }
}

void TestTextArea::homeAndEndOfAWrappedLine()
{
    TextArea area;
    const std::string text = manyParagraphs(100);
    area.setText(text);
    show(area, QSize(160, 200));
    const std::vector<std::uint64_t> starts = breakerRowStarts(area, text);
    QVERIFY(starts[1] < text.find('\n')); // the first paragraph wraps
    // One byte into the second row of the first paragraph, so Home has somewhere to go within the
    // row.
    area.setCursorPosition(starts[1] + 1);
    QTest::keyClick(&area, Qt::Key_Home);
    // The start of the paragraph would be 0; Home stops at the start of the visual line.
    QCOMPARE(area.cursorPosition(), starts[1]);
    QTest::keyClick(&area, Qt::Key_End);
    // The offset where the next row starts belongs to that row, so End has to stop before it to
    // stay on this one.
    QCOMPARE(area.rowAt(area.cursorPosition()), std::uint64_t(1));
    QCOMPARE(area.cursorPosition() + 1, starts[2]); // before the blank the line hangs
    QTest::keyClick(&area, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(area.cursorPosition(), std::uint64_t(text.size()));
    // The caret brought the view along, and it stops with the last page full.
    QCOMPARE(area.scrollPosition(), area.rowCount() - std::uint64_t(area.visibleRows()));
    // The anchor stays at the end of the text, so the selection covers all of it.
    QTest::keyClick(&area, Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(area.cursorPosition(), std::uint64_t(0));
    QCOMPARE(area.selectedText(), text);
    QCOMPARE(area.scrollPosition(), std::uint64_t(0));
    // Drops the selection and starts the page key from the first row.
    area.setCursorPosition(0);
    QTest::keyClick(&area, Qt::Key_PageDown);
    // The caret keeps its place in the view, which has no margin above its
    // first row now: one row further down.
    QCOMPARE(area.rowAt(area.cursorPosition()), std::uint64_t(area.visibleRows()) + 1);
    QCOMPARE(area.scrollPosition(), std::uint64_t(area.visibleRows()));
}

// The caret is a line of the row's height where the breaker's advances put
// its offset; the text here is blanks, so the caret is the only ink.
void TestTextArea::drawsTheCaret()
{
    TextArea area;
    area.setText(std::string("    \n    "));
    show(area, QSize(200, 120));
    QVERIFY(QTest::qWaitForWindowActive(&area));
    QVERIFY(area.hasFocus());
    // The second line starts at 5, so 7 is after two of its blanks.
    area.setCursorPosition(7);
    const std::shared_ptr<const AdvanceTable> advances = platform::fontAdvanceTable(area.font());
    // Two blanks at the table's width, not measured by Qt, because the caret must stand where the
    // breaker's widths put it.
    const int x = TextArea::kMargin + int(2 * advances->advance(U' '));
    const QImage image = area.viewport()->grab().toImage();
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int i = 0; i < image.width(); ++i) {
            if (image.pixelColor(i, y) == Qt::white)
                continue;
            ++inked;
            // One pixel to either side is allowed for rounding. Upwards and downwards the ink must
            // stay within the second row.
            QVERIFY2(std::abs(i - x) <= 1 && y >= TextArea::kMargin + area.rowHeight() &&
                         y < TextArea::kMargin + 2 * area.rowHeight(),
                     qPrintable(QStringLiteral("ink at %1,%2").arg(i).arg(y)));
        }
    }
    // A line one pixel wide and as high as the row gives at least this many pixels; fewer would
    // mean a caret cut short or not drawn.
    QVERIFY(inked >= area.rowHeight());
}

// A click places the caret, Shift+click and dragging select, a double-click
// selects a word and a third click its paragraph.
void TestTextArea::mouseSelects()
{
    TextArea area;
    const std::string first = "mining town ledgers";
    const std::string second = "second paragraph here";
    area.setText(first + "\n" + second);
    show(area, QSize(400, 200));
    QWidget* view = area.viewport();

    QTest::mouseClick(view, Qt::LeftButton, {}, pointAt(area, first, 8, 0));
    // The point is in the middle of the letter, where rounding decides which side of it the caret
    // takes.
    QVERIFY(area.cursorPosition() == 8 || area.cursorPosition() == 9);
    QVERIFY(!area.hasSelection());

    // Sets the anchor for the Shift+click that follows.
    area.setCursorPosition(0);
    // A click to the right of the last letter counts as the end of that line.
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, QPoint(view->width() - 5, pointAt(area, second, 0, 1).y()));
    QCOMPARE(area.selectedText(), first + "\n" + second);

    QTest::mouseDClick(view, Qt::LeftButton, {}, pointAt(area, first, 9, 0));
    // The blanks on both sides are left out.
    QCOMPARE(area.selectedText(), std::string("town"));
    QTest::mouseDClick(view, Qt::LeftButton, {}, pointAt(area, second, 12, 1));
    QCOMPARE(area.selectedText(), std::string("paragraph"));
    QTest::mouseDClick(view, Qt::LeftButton, {}, pointAt(area, first, 2, 0));
    // A single click that follows a double-click closely, at the same point, counts as the third
    // one.
    QTest::mouseClick(view, Qt::LeftButton, {}, pointAt(area, first, 2, 0));
    // The newline belongs to the selected paragraph.
    QCOMPARE(area.selectedText(), first + "\n");
    QTest::mouseClick(view, Qt::LeftButton, {}, pointAt(area, first, 2, 0));
    QVERIFY(!area.hasSelection()); // a fourth click places the caret again

    // Dragging from the middle of the first line to the start of the second.
    sendMouse(view, QEvent::MouseButtonPress, pointAt(area, first, 7, 0), Qt::LeftButton);
    // Three pixels left of the middle of the first letter, so the nearer gap is the one before it
    // and the newline is the last byte selected.
    sendMouse(view, QEvent::MouseMove, pointAt(area, second, 0, 1) - QPoint(3, 0), Qt::LeftButton);
    sendMouse(view, QEvent::MouseButtonRelease, pointAt(area, second, 0, 1) - QPoint(3, 0), Qt::NoButton);
    QCOMPARE(area.selectedText(), std::string("town ledgers\n"));
}

void TestTextArea::dragOutOfTheViewScrolls()
{
    TextArea area;
    area.setText(manyParagraphs(100));
    show(area, QSize(300, 150));
    QWidget* view = area.viewport();
    sendMouse(view, QEvent::MouseButtonPress, QPoint(20, 10), Qt::LeftButton);
    // The same point is sent five times: outside the view each move scrolls by one row, even
    // though the mouse stands still.
    for (int i = 0; i < 5; ++i)
        sendMouse(view, QEvent::MouseMove, QPoint(20, view->height() + 20), Qt::LeftButton);
    sendMouse(view, QEvent::MouseButtonRelease, QPoint(20, view->height() + 20), Qt::NoButton);
    QCOMPARE(area.scrollPosition(), std::uint64_t(5));
    QVERIFY(area.hasSelection());
    // The caret follows to the last row that is shown whole, so the selection grows with the
    // scrolling.
    QCOMPARE(area.rowAt(area.cursorPosition()), std::uint64_t(5 + area.visibleRows() - 1));
}

void TestTextArea::editing_data()
{
    // A script of steps: "t:text" types, "k:name" presses a key (with "+" for
    // Shift, "^" for Ctrl), "c:n" puts the caret at n, "s:a,b" selects,
    // "p:text" puts text on the clipboard.
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("caret");
    QTest::newRow("typing") << QByteArray() << QStringList{"t:hello world"} << QByteArray("hello world") << 11;
    // Typing is split into steps at words, and the blank goes with the word before it.
    QTest::newRow("undo takes back the last word")
        << QByteArray() << QStringList{"t:hello world", "k:^z"} << QByteArray("hello ") << 6;
    QTest::newRow("undo twice") << QByteArray() << QStringList{"t:hello world", "k:^z", "k:^z"} << QByteArray() << 0;
    // Two undos leave nothing and one redo brings back the first word only, so the steps are
    // redone one at a time.
    QTest::newRow("redo with ctrl shift z")
        << QByteArray() << QStringList{"t:hello world", "k:^z", "k:^z", "k:^+z"} << QByteArray("hello ") << 6;
    QTest::newRow("redo with ctrl y")
        << QByteArray() << QStringList{"t:hello world", "k:^z", "k:^y"} << QByteArray("hello world") << 11;
    // The caret leaves and returns to the same place, yet "cd" is a step of its own: the undo
    // leaves "xaby" with the caret at 3.
    QTest::newRow("a caret move ends the step")
        << QByteArray("xy") << QStringList{"c:1", "t:ab", "k:Right", "k:Left", "t:cd", "k:^z"} << QByteArray("xaby") << 3;
    // The accented letter takes bytes 3 and 4; both go with one key press, and the caret ends at
    // 3.
    QTest::newRow("backspace by code point")
        << QByteArray("caf\xc3\xa9!") << QStringList{"c:5", "k:Backspace"} << QByteArray("caf!") << 3;
    QTest::newRow("delete by code point")
        << QByteArray("\xf0\x9f\x98\x80z") << QStringList{"c:0", "k:Delete"} << QByteArray("z") << 0;
    QTest::newRow("backspace at the start") << QByteArray("ab") << QStringList{"c:0", "k:Backspace"} << QByteArray("ab") << 0;
    QTest::newRow("return splits a paragraph")
        << QByteArray("abcd") << QStringList{"c:2", "k:Return", "t:x"} << QByteArray("ab\nxcd") << 4;
    QTest::newRow("backspace joins paragraphs")
        << QByteArray("ab\ncd") << QStringList{"c:3", "k:Backspace"} << QByteArray("abcd") << 2;
    QTest::newRow("typing replaces the selection")
        << QByteArray("one two three") << QStringList{"s:4,7", "t:2"} << QByteArray("one 2 three") << 5;
    // Removing the selection and typing over it are one step, and the caret returns to the end of
    // the word, at 7.
    QTest::newRow("undo of a replaced selection")
        << QByteArray("one two three") << QStringList{"s:4,7", "t:2", "k:^z"} << QByteArray("one two three") << 7;
    // CRLF, a lone CR and the paragraph separator each become one newline. The pasted text is then
    // 7 bytes, and the caret stands at 1 + 7.
    QTest::newRow("paste turns breaks into newlines")
        << QByteArray("[]") << QStringList{"c:1", "p:a\r\nb\rc\u2029d"} << QByteArray("[a\nb\nc\nd]") << 8;
    // Nine bytes are left after the cut; the blank and the four pasted bytes bring the caret to
    // 14.
    QTest::newRow("cut and paste moves text")
        << QByteArray("one two three") << QStringList{"s:0,4", "k:^x", "k:End", "t: ", "k:^v"} << QByteArray("two three one ")
        << 14;
    QTest::newRow("copy leaves the text")
        << QByteArray("abc") << QStringList{"s:0,2", "k:^c", "k:End", "k:^v"} << QByteArray("abcab") << 5;
    QTest::newRow("select all and delete") << QByteArray("abc\ndef") << QStringList{"k:^a", "k:Delete"} << QByteArray() << 0;
    // However many paragraphs were pasted, a single undo removes them.
    QTest::newRow("undo a paste of many paragraphs")
        << QByteArray("xy") << QStringList{"c:1", "p:" + QString::fromStdString(manyParagraphs(300)), "k:^z"}
        << QByteArray("xy") << 1;
    QTest::newRow("paste of many paragraphs")
        << QByteArray("xy") << QStringList{"c:1", "p:" + QString::fromStdString(manyParagraphs(300))}
        << QByteArray::fromStdString("x" + manyParagraphs(300) + "y") << int(1 + manyParagraphs(300).size());
}

// Each step against the expected text, and after each the rows against the
// breaker's count of the whole text: the edits recount the right paragraphs.
void TestTextArea::editing()
{
    QFETCH(QByteArray, start);
    QFETCH(QStringList, script);
    QFETCH(QByteArray, expected);
    QFETCH(int, caret);
    TextArea area;
    area.setText(start.toStdString());
    show(area, QSize(200, 200));
    for (const QString& step : script) {
        // The first two characters are the kind of step and its colon.
        const QString arg = step.mid(2);
        switch (step.at(0).toLatin1()) {
        case 't':
            QTest::keyClicks(&area, arg);
            break;
        case 'c':
            area.setCursorPosition(arg.toULongLong());
            break;
        case 's':
            area.setSelection(arg.section(',', 0, 0).toULongLong(), arg.section(',', 1, 1).toULongLong());
            break;
        case 'p':
            QApplication::clipboard()->setText(arg);
            QTest::keyClick(&area, Qt::Key_V, Qt::ControlModifier);
            break;
        case 'k': {
            Qt::KeyboardModifiers mods;
            QString name = arg;
            // Modifiers are taken off the front one by one, so "^+z" becomes Ctrl and Shift with
            // "z". At least one character is left for the key.
            while (name.size() > 1 && (name.startsWith('^') || name.startsWith('+'))) {
                mods |= name.startsWith('^') ? Qt::ControlModifier : Qt::ShiftModifier;
                name.remove(0, 1);
            }
            if (name.size() == 1) {
                // A single character is sent as such, and longer names such as "Return" are looked
                // up by QKeySequence below.
                QTest::keyClick(&area, name.at(0).toLatin1(), mods);
            } else {
                const QKeySequence sequence = QKeySequence::fromString(name);
                QTest::keyClick(&area, Qt::Key(sequence[0].key()), mods);
            }
            break;
        }
        }
        // Checked inside the loop, so a wrong count after one step cannot be put right unseen by
        // the next.
        QCOMPARE(area.rowCount(), breakerRowStarts(area, area.text()).size());
    }
    QCOMPARE(QByteArray::fromStdString(area.text()), expected);
    QCOMPARE(area.cursorPosition(), std::uint64_t(caret));
}

void TestTextArea::signalsOfAnEdit()
{
    TextArea area;
    area.setText(std::string("abc"));
    show(area, QSize(200, 200));
    // The spies are made after the text is set and the area shown, so they start at 0.
    QSignalSpy text(&area, &TextArea::textChanged);
    QSignalSpy selection(&area, &TextArea::selectionChanged);
    QSignalSpy caret(&area, &TextArea::cursorPositionChanged);
    QTest::keyClick(&area, Qt::Key_End);
    // A key that only moves the caret must not report a change of the text.
    QCOMPARE(caret.count(), 1);
    QCOMPARE(text.count(), 0);
    QTest::keyClicks(&area, "de");
    QCOMPARE(text.count(), 2);
    // One signal from End and one for each of the two letters.
    QCOMPARE(caret.count(), 3);
    QCOMPARE(selection.count(), 0);
    QTest::keyClick(&area, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(selection.count(), 1);
    QTest::keyClick(&area, Qt::Key_Delete);
    // Deleting ends the selection, which is a change of its own, and the third change of the text
    // comes with it.
    QCOMPARE(selection.count(), 2);
    QCOMPARE(text.count(), 3);
    QCOMPARE(area.text(), std::string("abcd"));
}

// Undo and paste go to the text area that has the focus, not to the
// window's actions with the same keys.
void TestTextArea::editKeysBeatTheWindowsShortcuts()
{
    QWidget window;
    auto* area = new TextArea(&window);
    area->resize(200, 100);
    int triggered = 0;
    for (const QKeySequence& keys : {QKeySequence(QKeySequence::Undo), QKeySequence(QKeySequence::Paste)}) {
        // Qt first offers a key to the focused widget and triggers a window's shortcut only if the
        // widget does not claim it. These actions stand for the window's menu items and must stay
        // untouched.
        auto* action = new QAction(&window);
        action->setShortcut(keys);
        window.addAction(action);
        connect(action, &QAction::triggered, &window, [&] { ++triggered; });
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    area->setFocus();
    QTest::keyClicks(area, "abc");
    QTest::keySequence(area, QKeySequence::Undo);
    // The three letters were typed as one word, so one undo removes them.
    QCOMPARE(area->text(), std::string());
    QApplication::clipboard()->setText(QStringLiteral("xy"));
    QTest::keySequence(area, QKeySequence::Paste);
    QCOMPARE(area->text(), std::string("xy"));
    QCOMPARE(triggered, 0);
}

void TestTextArea::inputMethodCommits_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("commit");
    QTest::addColumn<int>("replaceFrom");
    QTest::addColumn<int>("replaceLength");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("expectedCaret");
    // The committed letter is three bytes long, so the caret goes from 1 to 4.
    QTest::newRow("at the caret") << QByteArray("ab") << 1 << 1 << QStringLiteral("\u304b") << 0 << 0
                                  << QByteArray("a\xe3\x81\x8b" "b") << 4;
    QTest::newRow("over the selection") << QByteArray("one two three") << 4 << 7 << QStringLiteral("2") << 0 << 0
                                        << QByteArray("one 2 three") << 5;
    // Three units back from the caret and three long: the whole misspelt word is replaced.
    QTest::newRow("replacing before the caret") << QByteArray("teh end") << 3 << 3 << QStringLiteral("the") << -3 << 3
                                                << QByteArray("the end") << 3;
    // The emoji counts as two units and the letter before it as one, so three units are six bytes
    // here, from 1 to 7.
    QTest::newRow("replacing across a wide character") << QByteArray("x\xc3\xa9\xf0\x9f\x98\x80y") << 7 << 7
                                                       << QStringLiteral("E") << -3 << 3 << QByteArray("xEy") << 2;
    // The range starts one unit after the caret, so "c" is replaced and "b" stays. The caret ends
    // behind the new letter.
    QTest::newRow("replacing after the caret") << QByteArray("abcd") << 1 << 1 << QStringLiteral("X") << 1 << 1
                                               << QByteArray("abXd") << 3;
    // An empty commit with a range is how an input method deletes text.
    QTest::newRow("removing without a commit") << QByteArray("abcd") << 4 << 4 << QString() << -2 << 2
                                               << QByteArray("ab") << 2;
    // Line endings are made into single newlines as in a paste, so the caret is at 4 and not at 5.
    QTest::newRow("a commit of paragraphs") << QByteArray("[]") << 1 << 1 << QStringLiteral("a\r\nb") << 0 << 0
                                            << QByteArray("[a\nb]") << 4;
}

// A commit edits as typing does; the replacement range counts UTF-16 units
// from the caret, as input methods count.
void TestTextArea::inputMethodCommits()
{
    QFETCH(QByteArray, start);
    QFETCH(int, anchor);
    QFETCH(int, caret);
    QFETCH(QString, commit);
    QFETCH(int, replaceFrom);
    QFETCH(int, replaceLength);
    QFETCH(QByteArray, expected);
    QFETCH(int, expectedCaret);
    TextArea area;
    area.setText(start.toStdString());
    show(area, QSize(200, 200));
    // Qt sends input method events only to a widget that has this attribute.
    QVERIFY(area.testAttribute(Qt::WA_InputMethodEnabled));
    area.setSelection(std::uint64_t(anchor), std::uint64_t(caret));
    sendInput(&area, QString(), commit, replaceFrom, replaceLength);
    QCOMPARE(QByteArray::fromStdString(area.text()), expected);
    QCOMPARE(area.cursorPosition(), std::uint64_t(expectedCaret));
    // The commit uses up the selection even where the range to replace lies elsewhere.
    QVERIFY(!area.hasSelection());
    QCOMPARE(area.rowCount(), breakerRowStarts(area, area.text()).size());
}

void TestTextArea::commitUndoesWithTheTypingRoundIt()
{
    TextArea area;
    area.setText(std::string("x "));
    show(area, QSize(200, 200));
    area.setCursorPosition(2);
    QTest::keyClicks(&area, "ab");
    // Sent between typed letters of one word, to see whether it splits the step.
    sendInput(&area, QString(), QStringLiteral("\u00e7"));
    QTest::keyClicks(&area, "d");
    QCOMPARE(area.text(), std::string("x ab\xc3\xa7" "d"));
    area.undo();
    // One undo takes back the letters before, the commit and the letter after. The blank that was
    // there from the start is kept.
    QCOMPARE(area.text(), std::string("x "));
    area.redo();
    QCOMPARE(area.text(), std::string("x ab\xc3\xa7" "d"));
}

// What is being composed is drawn and reported to the input method but is
// not text, and goes when committed or cancelled.
void TestTextArea::preeditIsShownNotTyped()
{
    TextArea area;
    area.setText(std::string("ab"));
    show(area, QSize(200, 120));
    area.setCursorPosition(1);
    // Taken before the composition starts, so the cancelled state can be compared with it pixel by
    // pixel.
    const QImage plain = area.viewport()->grab().toImage();
    const QRectF before = area.inputMethodQuery(Qt::ImCursorRectangle).toRectF();

    sendInput(&area, QStringLiteral("ka"), QString());
    QCOMPARE(area.text(), std::string("ab"));
    QCOMPARE(area.preeditText(), QStringLiteral("ka"));
    const QRectF during = area.inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    // The candidate window of an input method is placed by this rectangle, so it must follow the
    // composed text on the same row.
    QVERIFY(during.x() > before.x());
    QCOMPARE(during.y(), before.y());
    QVERIFY(area.viewport()->grab().toImage() != plain);
    // The caret inside the composition: the rectangle follows it.
    sendInput(&area, QStringLiteral("ka"), QString(), 0, 0, 1);
    const QRectF inside = area.inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    QVERIFY(inside.x() > before.x() && inside.x() < during.x());

    sendInput(&area, QString(), QString()); // cancelled
    QCOMPARE(area.preeditText(), QString());
    QCOMPARE(area.text(), std::string("ab"));
    // Nothing of the composition, its underline included, may be left in the picture.
    QCOMPARE(area.viewport()->grab().toImage(), plain);

    // Composes again, so that the commit has something to replace: "ka" must not end up in the
    // text beside the committed letter.
    sendInput(&area, QStringLiteral("ka"), QString());
    sendInput(&area, QString(), QStringLiteral("\u304b"));
    QCOMPARE(area.preeditText(), QString());
    QCOMPARE(area.text(), std::string("a\xe3\x81\x8b" "b"));
}

void TestTextArea::inputMethodQueries_data()
{
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("surrounding");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("anchorAt");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // "first\nsecond \xc3\xa9\xf0\x9f\x98\x80 word\nthird": the second paragraph runs from 6 to 24.
    const QString second = QStringLiteral("second \u00e9\U0001F600 word");
    // Positions in the answers are UTF-16 units within the paragraph. Byte 19 is 13 bytes into it,
    // but the letter counts 1 and the emoji 2, so the cursor is at 7 + 1 + 2 = 10.
    QTest::newRow("caret after wide characters")
        << 19 << 19 << second << 10 << 10 << QString() << QStringLiteral("second \u00e9\U0001F600") << QStringLiteral(" word");
    QTest::newRow("selection in the paragraph")
        << 6 << 12 << second << 6 << 0 << QStringLiteral("second") << QStringLiteral("second") << QStringLiteral(" \u00e9\U0001F600 word");
    // The anchor lies in the paragraph before, which the answer does not contain, so it is drawn
    // in to 0 and the selected text starts there too.
    QTest::newRow("anchor in another paragraph")
        << 2 << 8 << second << 2 << 0 << QStringLiteral("se") << QStringLiteral("se") << QStringLiteral("cond \u00e9\U0001F600 word");
    // The newline at 24 is not part of the paragraph's text, so nothing comes after the caret.
    QTest::newRow("caret at a paragraph's end")
        << 24 << 24 << second << 15 << 15 << QString() << second << QString();
}

void TestTextArea::inputMethodQueries()
{
    QFETCH(int, anchor);
    QFETCH(int, caret);
    QFETCH(QString, surrounding);
    QFETCH(int, cursor);
    QFETCH(int, anchorAt);
    QFETCH(QString, selected);
    QFETCH(QString, before);
    QFETCH(QString, after);
    TextArea area;
    area.setText(std::string("first\nsecond \xc3\xa9\xf0\x9f\x98\x80 word\nthird"));
    show(area, QSize(300, 200));
    area.setSelection(std::uint64_t(anchor), std::uint64_t(caret));
    QCOMPARE(area.inputMethodQuery(Qt::ImSurroundingText).toString(), surrounding);
    QCOMPARE(area.inputMethodQuery(Qt::ImCursorPosition).toInt(), cursor);
    QCOMPARE(area.inputMethodQuery(Qt::ImAnchorPosition).toInt(), anchorAt);
    QCOMPARE(area.inputMethodQuery(Qt::ImCurrentSelection).toString(), selected);
    QCOMPARE(area.inputMethodQuery(Qt::ImTextBeforeCursor).toString(), before);
    QCOMPARE(area.inputMethodQuery(Qt::ImTextAfterCursor).toString(), after);
    // With an argument the answer is limited to that many units, taken from the side next to the
    // caret.
    QCOMPARE(area.inputMethodQuery(Qt::ImTextBeforeCursor, 2).toString(), before.right(2));
    QCOMPARE(area.inputMethodQuery(Qt::ImTextAfterCursor, 2).toString(), after.left(2));
    QCOMPARE(area.inputMethodQuery(Qt::ImEnabled).toBool(), true);
    QVERIFY(area.inputMethodQuery(Qt::ImHints).toInt() & Qt::ImhMultiLine);
    QCOMPARE(area.inputMethodQuery(Qt::ImFont).value<QFont>(), area.font());
    // The caret's rectangle stands on its row, in the area's coordinates.
    const QRectF rect = area.inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    QCOMPARE(rect.height(), double(area.rowHeight()));
    // The viewport can be set in from the edge of the widget by its frame, so its position is
    // added to the margin and the rows above.
    QCOMPARE(int(rect.y()), area.viewport()->y() + TextArea::kMargin + int(area.rowAt(std::uint64_t(caret))) * area.rowHeight());
}

// A paragraph of any length gives the input method only a stretch round the caret.
void TestTextArea::surroundingTextIsBounded()
{
    TextArea area;
    std::string text;
    // 20,000 words of four bytes make one paragraph of 80,000 bytes.
    for (int i = 0; i < 20000; ++i)
        text += "w\xc3\xa9 ";
    area.setText(text);
    show(area, QSize(300, 200));
    const std::uint64_t caret = 30000; // on a character's start: each word is 4 bytes
    area.setSelection(0, caret);
    const QString around = area.inputMethodQuery(Qt::ImSurroundingText).toString();
    // Enough to be of use to an input method, and far less than the paragraph.
    QVERIFY(around.size() > 500 && around.size() < 4000);
    const int at = area.inputMethodQuery(Qt::ImCursorPosition).toInt();
    // What the answer has before its cursor must be the very bytes that stand before the caret.
    // The number of those bytes is found by converting that part back to UTF-8.
    QCOMPARE(around.left(at).toUtf8().toStdString(),
             text.substr(std::size_t(caret) - std::size_t(around.left(at).toUtf8().size()), std::size_t(around.left(at).toUtf8().size())));
    QCOMPARE(around.mid(at, 6), QStringLiteral("w\u00e9 w\u00e9 "));
    // The real anchor is at 0 of the text, outside the stretch, so it is moved to the start of the
    // stretch.
    QCOMPARE(area.inputMethodQuery(Qt::ImAnchorPosition).toInt(), 0);
    QVERIFY(area.inputMethodQuery(Qt::ImCurrentSelection).toString().size() < 4000);
}

void TestTextArea::contextMenu_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<bool>("edited");
    QTest::addColumn<bool>("selection");
    QTest::addColumn<QString>("enabled"); // of Undo, Redo, Cut, Copy, Paste, Delete, Select All
    // With no text, even Select All has nothing to do.
    QTest::newRow("empty") << QByteArray() << QString() << false << false << QStringLiteral("0000000");
    // Of the seven places the fifth is Paste and the last Select All.
    QTest::newRow("text, a clipboard") << QByteArray("abc") << QStringLiteral("x") << false << false
                                       << QStringLiteral("0000101");
    QTest::newRow("a selection") << QByteArray("abc") << QString() << false << true << QStringLiteral("0011011");
    QTest::newRow("after an edit") << QByteArray("abc") << QString() << true << false << QStringLiteral("1000001");
}

// The menu's items are enabled as they apply, and do what they say.
void TestTextArea::contextMenu()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, clipboard);
    QFETCH(bool, edited);
    QFETCH(bool, selection);
    QFETCH(QString, enabled);
    TextArea area;
    area.setText(text.toStdString());
    show(area, QSize(200, 200));
    // An empty string is set too, so that what an earlier test left on the clipboard does not
    // enable Paste.
    QApplication::clipboard()->setText(clipboard);
    if (edited) {
        area.setCursorPosition(3);
        QTest::keyClicks(&area, "d");
        area.undo(); // then a redo is there, and after the edit again an undo
        area.redo();
    }
    if (selection)
        area.setSelection(1, 2);
    // The caller owns the menu, hence the smart pointer.
    const std::unique_ptr<QMenu> menu(area.createStandardContextMenu());
    QStringList names;
    QString on;
    for (QAction* action : menu->actions()) {
        // Separators are kept in the list of names but get no digit, so the string of digits has
        // seven places and the list nine.
        if (action->isSeparator()) {
            names << QStringLiteral("-");
            continue;
        }
        names << action->objectName();
        on += action->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    }
    QCOMPARE(names, QStringList({"edit-undo", "edit-redo", "-", "edit-cut", "edit-copy", "edit-paste", "edit-delete", "-",
                                 "select-all"}));
    if (edited)
        enabled[0] = QLatin1Char('1');
    QCOMPARE(on, enabled);
    const QList<QAction*> actions = menu->actions();
    // These indexes count the separators at 2 and 7, so Copy is 4 and Select All is 8.
    QVERIFY(actions[0]->text().startsWith(QStringLiteral("&Undo")));
    QVERIFY(actions[8]->text().startsWith(QStringLiteral("Select All")));
    if (QGuiApplication::styleHints()->showShortcutsInContextMenus())
        QVERIFY(actions[4]->text().endsWith(QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText)));

    // Triggered, each does its deed.
    if (selection) {
        // The selection from 1 to 2 is the "b", which moves to the clipboard.
        actions[3]->trigger(); // Cut
        QCOMPARE(area.text(), std::string("ac"));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("b"));
        actions[8]->trigger(); // Select All
        QCOMPARE(area.selectedText(), std::string("ac"));
        actions[6]->trigger(); // Delete
        QCOMPARE(area.text(), std::string());
        // Undo, from a menu made now that there is something to undo.
        std::unique_ptr<QMenu>(area.createStandardContextMenu())->actions().at(0)->trigger();
        QCOMPARE(area.text(), std::string("ac"));
    } else if (!clipboard.isEmpty()) {
        // The caret is still at the start, so the pasted letter comes first.
        actions[5]->trigger(); // Paste
        QCOMPARE(area.text(), std::string("xabc"));
    }
}

void TestTextArea::contextMenuEventShowsTheMenu()
{
    TextArea area;
    area.setText(std::string("abc"));
    show(area, QSize(200, 200));
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), area.viewport()->mapToGlobal(QPoint(10, 10)));
    // Returns while the menu is open, so the event handler must show it without waiting for a
    // choice.
    QCoreApplication::sendEvent(area.viewport(), &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    // Seven items and two separators.
    QCOMPARE(menu->actions().size(), 9);
    QCOMPARE(menu->actions().at(8)->objectName(), QStringLiteral("select-all"));
    menu->actions().at(8)->trigger();
    QCOMPARE(area.selectedText(), std::string("abc"));
    QPointer<QMenu> closing(menu);
    menu->close();
    QTRY_VERIFY(closing.isNull()); // deleted on close
}

void TestTextArea::editMenuReachesTheArea_data()
{
    QTest::addColumn<QList<int>>("commands");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QString>("clipboard");
    using C = platform::EditCommand;
    // The selection is "two " with its blank, and the clipboard holds "X" beforehand. Only cut and
    // copy change the clipboard.
    QTest::newRow("cut") << QList<int>{int(C::Cut)} << QByteArray("one three") << QStringLiteral("two ");
    QTest::newRow("copy") << QList<int>{int(C::Copy)} << QByteArray("one two three") << QStringLiteral("two ");
    QTest::newRow("paste") << QList<int>{int(C::Paste)} << QByteArray("one Xthree") << QStringLiteral("X");
    QTest::newRow("clear") << QList<int>{int(C::Clear)} << QByteArray("one three") << QStringLiteral("X");
    QTest::newRow("select all, clear") << QList<int>{int(C::SelectAll), int(C::Clear)} << QByteArray() << QStringLiteral("X");
    // Clearing is one step that undo takes back, and the clipboard has no part in it.
    QTest::newRow("clear, undo") << QList<int>{int(C::Clear), int(C::Undo)} << QByteArray("one two three")
                                 << QStringLiteral("X");
    QTest::newRow("clear, undo, redo") << QList<int>{int(C::Clear), int(C::Undo), int(C::Redo)} << QByteArray("one three")
                                       << QStringLiteral("X");
}

// The application's Edit menu works on the text area with the focus.
void TestTextArea::editMenuReachesTheArea()
{
    QFETCH(QList<int>, commands);
    QFETCH(QByteArray, expected);
    QFETCH(QString, clipboard);
    TextArea area;
    area.setText(std::string("one two three"));
    show(area, QSize(200, 200));
    QVERIFY(QTest::qWaitForWindowActive(&area));
    // The edit commands are given no area, so the focus is what leads them to this one.
    QCOMPARE(QApplication::focusWidget(), &area);
    QApplication::clipboard()->setText(QStringLiteral("X"));
    area.setSelection(4, 8);
    for (int c : commands)
        platform::applyEditCommand(platform::EditCommand(c));
    QCOMPARE(QByteArray::fromStdString(area.text()), expected);
    QCOMPARE(QApplication::clipboard()->text(), clipboard);
}

// Text dragged in from elsewhere shows where it will go and goes there.
void TestTextArea::dropsTextFromOutside()
{
    TextArea area;
    const std::string first = "mining town";
    area.setText(first + "\nledgers");
    show(area, QSize(300, 200));
    QWidget* view = area.viewport();
    QMimeData data;
    data.setText(QStringLiteral("old\r\n"));
    QFont unkerned(area.font());
    unkerned.setKerning(false);
    const int y = pointAt(area, first, 0, 0).y();
    // The exact gap before "town", not the middle of a letter, so that rounding cannot choose the
    // neighbouring place.
    const QPoint at(TextArea::kMargin + int(QFontMetricsF(unkerned).horizontalAdvance(QStringLiteral("mining "))), y); // before "town"
    QVERIFY(sendDrag(view, QEvent::DragEnter, at, &data));
    QVERIFY(sendDrag(view, QEvent::DragMove, at, &data));
    QVERIFY(area.dropCaretShown());
    // "mining " is 7 bytes.
    QCOMPARE(area.dropCaret(), std::uint64_t(7));
    QDragLeaveEvent leave;
    // When the drag leaves without a drop, the mark must go.
    QCoreApplication::sendEvent(view, &leave);
    QVERIFY(!area.dropCaretShown());
    // After leaving, a drag has to enter again before it can be dropped.
    QVERIFY(sendDrag(view, QEvent::DragEnter, at, &data));
    QVERIFY(sendDrag(view, QEvent::Drop, at, &data));
    QVERIFY(!area.dropCaretShown());
    // The line ending of the dropped text has become a single newline, and "town" now starts a row
    // of its own.
    QCOMPARE(area.text(), std::string("mining old\ntown\nledgers"));
    // The dropped text is left selected, so that it can be seen or moved on.
    QCOMPARE(area.selectedText(), std::string("old\n"));
    QCOMPARE(area.rowCount(), breakerRowStarts(area, area.text()).size());
    area.undo();
    QCOMPARE(area.text(), first + "\nledgers");
}

// Files dropped on the text are the window's to import: the area leaves
// them, so that they reach the window.
void TestTextArea::leavesFileDropsToTheWindow()
{
    QWidget window;
    window.setAcceptDrops(true);
    auto* area = new TextArea(&window);
    area->setText(std::string("abc"));
    area->resize(200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QMimeData data;
    // The data has both a file address and its path as text, as a file manager may give it. The
    // file decides, though the text alone would be welcome.
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/some text.txt"))});
    data.setText(QStringLiteral("/tmp/some text.txt"));
    QVERIFY(!sendDrag(area->viewport(), QEvent::DragEnter, QPoint(10, 10), &data));
    QVERIFY(!sendDrag(area->viewport(), QEvent::DragMove, QPoint(10, 10), &data));
    // The drop is refused as well as the entry: an event that is not accepted by the child can be
    // offered to the window.
    QVERIFY(!sendDrag(area->viewport(), QEvent::Drop, QPoint(10, 10), &data));
    QVERIFY(!area->dropCaretShown());
    QCOMPARE(area->text(), std::string("abc"));
    // An address that is not a file is text like any other.
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.org/"))});
    web.setText(QStringLiteral("https://example.org/"));
    QVERIFY(sendDrag(area->viewport(), QEvent::DragEnter, QPoint(10, 10), &web));
}

void TestTextArea::dragsTheSelection_data()
{
    QTest::addColumn<QString>("target"); // where the drag ends: "here", "here^" (Ctrl), "self", "away", "away-copy"
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QByteArray>("selected");
    // "here" is beyond the end of the line, so the text goes after "three". Taken out of the
    // middle, it leaves "one three".
    QTest::newRow("moved within") << QStringLiteral("here") << QByteArray("one threetwo ") << QByteArray("two ");
    QTest::newRow("copied within") << QStringLiteral("here^") << QByteArray("one two threetwo ") << QByteArray("two ");
    // A drop inside the selection changes nothing and keeps it.
    QTest::newRow("onto itself") << QStringLiteral("self") << QByteArray("one two three") << QByteArray("two ");
    // A move to another place means that the source has to remove the text itself.
    QTest::newRow("moved away") << QStringLiteral("away") << QByteArray("one three") << QByteArray();
    QTest::newRow("copied away") << QStringLiteral("away-copy") << QByteArray("one two three") << QByteArray("two ");
}

// Pressing in the selection and moving drags its text; a move is one undo step.
void TestTextArea::dragsTheSelection()
{
    QFETCH(QString, target);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArray, selected);
    DragArea area;
    const std::string text = "one two three";
    area.setText(text);
    show(area, QSize(300, 200));
    QWidget* view = area.viewport();
    QString dragged;
    area.onDrag = [&](QDrag* drag) {
        // Noted for the check below that the drag carries the selected text and nothing more.
        dragged = drag->mimeData()->text();
        // Stands for another program that took the text. No drop event reaches the view, so the
        // returned action alone tells the area whether to remove the selection.
        if (target.startsWith(QStringLiteral("away")))
            return target == QStringLiteral("away") ? Qt::MoveAction : Qt::CopyAction;
        const QPoint at = target == QStringLiteral("self") ? pointAt(area, text, 5, 0)
                                                           : QPoint(view->width() - 5, pointAt(area, text, 0, 0).y());
        const Qt::KeyboardModifiers mods = target.endsWith('^') ? Qt::ControlModifier : Qt::NoModifier;
        sendDrag(view, QEvent::DragEnter, at, drag->mimeData(), mods);
        sendDrag(view, QEvent::DragMove, at, drag->mimeData(), mods);
        // Built here and not by sendDrag, because the action the view settled on must be read from
        // the event and handed back.
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, drag->mimeData(), Qt::LeftButton, mods);
        QCoreApplication::sendEvent(view, &drop);
        // A refused drop counts as no action, and the source then keeps its text.
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    };
    area.setSelection(4, 8);
    const QPoint press = pointAt(area, text, 5, 0);
    sendMouse(view, QEvent::MouseButtonPress, press, Qt::LeftButton);
    QCOMPARE(area.selectedText(), std::string("two ")); // the press kept the selection
    // Two pixels more than the distance Qt asks for before a press becomes a drag.
    sendMouse(view, QEvent::MouseMove, press + QPoint(QApplication::startDragDistance() + 2, 0), Qt::LeftButton);
    sendMouse(view, QEvent::MouseButtonRelease, press + QPoint(QApplication::startDragDistance() + 2, 0), Qt::NoButton);
    QCOMPARE(area.drags, 1);
    QCOMPARE(dragged, QStringLiteral("two "));
    QCOMPARE(QByteArray::fromStdString(area.text()), expected);
    QCOMPARE(QByteArray::fromStdString(area.selectedText()), selected);
    QCOMPARE(area.rowCount(), breakerRowStarts(area, area.text()).size());
    // A move removes text in one place and inserts it in another, and both go back in one undo.
    // Where nothing was changed, the undo has nothing to do.
    area.undo();
    QCOMPARE(area.text(), text);

    // A click in the selection without a drag places the caret.
    area.setSelection(4, 8);
    // Whether a press in the selection is a drag or a click is not known until the mouse moves or
    // is released, so the selection can be given up only on release.
    sendMouse(view, QEvent::MouseButtonPress, press, Qt::LeftButton);
    sendMouse(view, QEvent::MouseButtonRelease, press, Qt::NoButton);
    QCOMPARE(area.drags, 1);
    QVERIFY(!area.hasSelection());
    QVERIFY(area.cursorPosition() == 5 || area.cursorPosition() == 6);
}

// Misspelt words on the rows drawn are underlined, and only those rows are checked.
void TestTextArea::underlinesMisspeltWordsOnScreen()
{
    if (!platform::SpellChecker::available())
        QSKIP("no dictionary");
    TextArea area;
    // The two made-up words take bytes 4 to 11 and 23 to 29, and the line ends at 30.
    std::string text = "the zqxjvbw ledger and qwzzkt\n";
    for (int i = 0; i < 300; ++i)
        text += "row " + std::to_string(i) + " xqzvkw\n";
    area.setText(text);
    show(area, QSize(300, 150));
    area.viewport()->grab();
    const std::vector<TextArea::Range>& words = area.underlinedWords();
    QVERIFY(words.size() >= 2);
    QCOMPARE(words[0], (TextArea::Range{4, 11}));
    QCOMPARE(words[1], (TextArea::Range{23, 29}));
    const std::vector<TextArea::DrawnLine>& drawn = area.drawnLines();
    for (const TextArea::Range& w : words) {
        // A mark outside the drawn lines would mean that a row off screen had been checked.
        QVERIFY(w.start >= drawn.front().start && w.end <= drawn.back().end);
        QCOMPARE(area.document().read(w.start, w.end - w.start).substr(0, 2), w.start < 30 ? area.document().read(w.start, 2) : std::string("xq"));
    }
    // The rows off screen wait for their turn.
    QVERIFY(words.size() < 2 + std::size_t(area.visibleRows()) + 1);
    const QImage image = area.viewport()->grab().toImage();
    bool red = false;
    // Having the ranges does not prove that they are painted, so the picture is searched for a
    // pixel with strong red and little green. The letters and the paper are not of that colour.
    for (int y = 0; y < image.height() && !red; ++y)
        for (int x = 0; x < image.width() && !red; ++x)
            red = image.pixelColor(x, y).red() > 150 && image.pixelColor(x, y).green() < 100;
    QVERIFY(red);
}

void TestTextArea::wordBeingTypedIsNotFlagged()
{
    if (!platform::SpellChecker::available())
        QSKIP("no dictionary");
    TextArea area;
    area.setText(std::string("the ledger "));
    show(area, QSize(300, 150));
    // After the blank, at the end of the text, so the letters typed next make a word of their own
    // from 11 to 17.
    area.setCursorPosition(11);
    QTest::keyClicks(&area, "qzxvkw");
    area.viewport()->grab();
    // The caret stands directly behind the word, which may not be finished yet.
    QVERIFY(area.underlinedWords().empty());
    QTest::keyClicks(&area, " ");
    area.viewport()->grab();
    QCOMPARE(area.underlinedWords(), (std::vector<TextArea::Range>{{11, 17}}));
    // The caret is back at the word's end, and Left then takes it into the word. Once the caret
    // has been moved there the word no longer counts as being typed, so the mark stays.
    QTest::keyClick(&area, Qt::Key_Backspace);
    QTest::keyClick(&area, Qt::Key_Left);
    area.viewport()->grab();
    QCOMPARE(area.underlinedWords(), (std::vector<TextArea::Range>{{11, 17}}));
}

ORELODE_TEST_MAIN(TestTextArea)
#include "tst_text_area.moc"
