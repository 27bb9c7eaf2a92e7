#include "core/line_breaker.h"
#include "platform/font_advances.h"
#include "platform/text_area.h"
#include "support/test_main.h"

#include <QAction>
#include <QClipboard>
#include <QFontMetricsF>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>

using namespace orelode;
using platform::LoadedFile;
using platform::TextArea;
using platform::TextLoading;

namespace {

const std::string kProse =
    "Orelode counts the strings of a text, and the text may be long. A mining town\n"
    "\n"
    "kept its ledgers in a hand nobody reads now; supercalifragilisticexpialidocious words break where they must.\n"
    "caf\xc3\xa9 cr\xc3\xa8me na\xc3\xafve \xe2\x80\x9cquoted\xe2\x80\x9d \xf0\x9f\x98\x80 end";

// Where every row of `text` starts, worked out paragraph by paragraph with a
// breaker of the area's font, width and tabs.
std::vector<std::uint64_t> breakerRowStarts(const TextArea& area, const std::string& text)
{
    const std::shared_ptr<const AdvanceTable> advances = platform::fontAdvanceTable(area.font());
    const LineBreaker breaker(*advances, area.wrapWidth(), area.tabDistance());
    std::vector<std::uint64_t> starts;
    std::size_t p = 0;
    for (;;) {
        std::size_t e = text.find('\n', p);
        if (e == std::string::npos)
            e = text.size();
        starts.push_back(p);
        for (std::uint64_t s : breaker.lineStarts(std::string_view(text).substr(p, e - p)))
            starts.push_back(p + s);
        if (e == text.size())
            return starts;
        p = e + 1;
    }
}

std::uint64_t rowOf(const std::vector<std::uint64_t>& starts, std::uint64_t offset)
{
    return std::uint64_t(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
}

std::string manyParagraphs(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "paragraph " + std::to_string(i) + (i % 5 == 0 ? " with some more words to make it wrap round" : "") + "\n";
    return text;
}

// Where, in viewport coordinates, the middle of the character at `offset`
// on row `row` (counted from the top row shown) stands, measured by Qt.
QPoint pointAt(const TextArea& area, const std::string& lineText, std::size_t offset, int row)
{
    QFont unkerned(area.font());
    unkerned.setKerning(false);
    const QFontMetricsF metrics(unkerned);
    const double x = metrics.horizontalAdvance(QString::fromStdString(lineText.substr(0, offset))) +
                     metrics.horizontalAdvance(QString::fromStdString(lineText.substr(offset, 1))) / 2;
    return QPoint(TextArea::kMargin + int(x), TextArea::kMargin + row * area.rowHeight() + area.rowHeight() / 2);
}

void sendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = {})
{
    QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, mods);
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
    void loadedFileKeepsTheRowsCountedWhileLoading_data();
    void loadedFileKeepsTheRowsCountedWhileLoading();
    void drawsTheBreakersLines();
    void scrolls_data();
    void scrolls();
    void caretKeys_data();
    void caretKeys();
    void homeAndEndOfAWrappedLine();
    void drawsTheCaret();
    void mouseSelects();
    void dragOutOfTheViewScrolls();
    void editing_data();
    void editing();
    void signalsOfAnEdit();
    void editKeysBeatTheWindowsShortcuts();

private:
    void show(TextArea& area, QSize size)
    {
        area.resize(size);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        area.activateWindow();
        area.setFocus();
    }
};

void TestTextArea::rowsFollowTheBreaker_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("width");
    QTest::newRow("empty") << QByteArray() << 300;
    QTest::newRow("short lines") << QByteArray("one\ntwo\n\nthree\n") << 300;
    QTest::newRow("prose, wide") << QByteArray::fromStdString(kProse) << 420;
    QTest::newRow("prose, narrow") << QByteArray::fromStdString(kProse) << 120;
    QTest::newRow("one long word") << QByteArray(300, 'W') << 200;
    QTest::newRow("tabs") << QByteArray("a\tbb\tccc\tdddd\teeeee\tf\tg\th\ti\tj\tk\tl") << 200;
    QTest::newRow("line separators") << QByteArray("first\xe2\x80\xa8second\xe2\x80\xa8\nthird") << 300;
    QTest::newRow("invalid bytes") << QByteArray("ab\xff\xfe cd \xc3 \xe2\x82 ef\xf0\x9f\x98") << 80;
    QTest::newRow("many paragraphs") << QByteArray::fromStdString(manyParagraphs(400)) << 180;
}

// Every offset's row, every row's start and the row count are the breaker's.
void TestTextArea::rowsFollowTheBreaker()
{
    QFETCH(QByteArray, text);
    QFETCH(int, width);
    TextArea area;
    area.setText(text.toStdString());
    show(area, QSize(width, 200));
    const std::string bytes = text.toStdString();
    const std::vector<std::uint64_t> starts = breakerRowStarts(area, bytes);
    QVERIFY(area.wrapWidth() > 0);
    QCOMPARE(area.rowCount(), starts.size());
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
    const std::uint64_t topText = area.rowStart(area.scrollPosition());
    const std::uint64_t wideRows = area.rowCount();
    area.resize(160, 200);
    const std::vector<std::uint64_t> starts = breakerRowStarts(area, text);
    QCOMPARE(area.rowCount(), starts.size());
    QVERIFY(area.rowCount() > wideRows);
    QCOMPARE(area.scrollPosition(), rowOf(starts, topText));

    // An edited text is many pieces, paragraphs running over them.
    area.setCursorPosition(15);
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
    QVERIFY(area.document().pieceCount() > 3);
}

void TestTextArea::loadedFileKeepsTheRowsCountedWhileLoading_data()
{
    QTest::addColumn<bool>("resizedWhileLoading");
    QTest::newRow("same width") << false;
    QTest::newRow("resized meanwhile: counted again") << true;
}

// A file loaded on its own thread, its rows counted there, shows the rows the
// area itself counts, behind what is put before it; undo does not take that
// away.
void TestTextArea::loadedFileKeepsTheRowsCountedWhileLoading()
{
    QFETCH(bool, resizedWhileLoading);
    QTemporaryDir dir;
    const std::string content = manyParagraphs(2000) + "\n\nlast";
    QFile file(dir.filePath(QStringLiteral("text.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content.data(), qint64(content.size()));
    file.close();

    TextArea area;
    show(area, QSize(300, 200));
    TextLoading loading;
    QSignalSpy loaded(&loading, &TextLoading::loaded);
    loading.start(file.fileName(), area.wrapSettings());
    QVERIFY(loaded.wait(60000));
    const auto got = loaded.first()[0].value<LoadedFile>();
    QVERIFY(got.rows);
    if (resizedWhileLoading)
        area.resize(220, 200);
    area.setText(got, "\n\n\n\n\n");
    const std::string text = "\n\n\n\n\n" + content;
    QCOMPARE(area.text(), text);
    const std::vector<std::uint64_t> starts = breakerRowStarts(area, text);
    QCOMPARE(area.rowCount(), starts.size());
    for (const std::uint64_t row : {std::uint64_t(0), std::uint64_t(5), std::uint64_t(777), starts.size() - 1})
        QCOMPARE(area.rowStart(row), starts[row]);
    QVERIFY(!area.document().canUndo());
}

void TestTextArea::rowsFollowAFont()
{
    TextArea area;
    const std::string text = kProse;
    area.setText(text);
    show(area, QSize(300, 200));
    const std::uint64_t before = area.rowCount();
    QFont big(area.font());
    big.setPixelSize(26);
    area.setFont(big);
    const std::vector<std::uint64_t> starts = breakerRowStarts(area, text);
    QCOMPARE(area.rowCount(), starts.size());
    QVERIFY(area.rowCount() > before);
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
    area.setScrollPosition(3);
    const QImage image = area.viewport()->grab().toImage();
    const std::vector<std::uint64_t> starts = breakerRowStarts(area, text);
    const std::vector<TextArea::DrawnLine>& drawn = area.drawnLines();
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
    const int right = TextArea::kMargin + int(area.wrapWidth()) + 1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) != Qt::white) {
                ++inked;
                QVERIFY2(x <= right, qPrintable(QStringLiteral("ink at %1,%2").arg(x).arg(y)));
            }
        }
    }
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
    area.setScrollsPastEnd(pastEnd);
    QVERIFY(area.verticalScrollBar()->isVisible());
    const std::uint64_t rows = area.rowCount();
    QVERIFY(rows > 200);

    area.setScrollPosition(57);
    QCOMPARE(area.scrollPosition(), std::uint64_t(57));
    area.viewport()->grab();
    QCOMPARE(area.drawnLines().front().row, std::uint64_t(57));

    area.setScrollPosition(rows + 10);
    const std::uint64_t last = pastEnd ? rows - 1 : rows - std::uint64_t(area.visibleRows());
    QCOMPARE(area.scrollPosition(), last);
    area.viewport()->grab();
    QCOMPARE(area.drawnLines().front().row, last);
    QCOMPARE(area.drawnLines().back().row, rows - 1);
}

void TestTextArea::caretKeys_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<QList<int>>("keys"); // a key, or a key with Shift as -key
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("anchor");
    const QByteArray accents("ab\xc3\xa9" "c\xf0\x9f\x98\x80z"); // a b é c 😀 z
    QTest::newRow("right over a two-byte letter") << accents << 2 << QList<int>{Qt::Key_Right} << 4 << 4;
    QTest::newRow("left over a four-byte emoji") << accents << 9 << QList<int>{Qt::Key_Left} << 5 << 5;
    QTest::newRow("right twice") << accents << 4 << QList<int>{Qt::Key_Right, Qt::Key_Right} << 9 << 9;
    QTest::newRow("right at the end") << accents << 10 << QList<int>{Qt::Key_Right} << 10 << 10;
    QTest::newRow("left at the start") << accents << 0 << QList<int>{Qt::Key_Left} << 0 << 0;
    QTest::newRow("shift right selects") << accents << 1 << QList<int>{-Qt::Key_Right, -Qt::Key_Right} << 4 << 1;
    QTest::newRow("left collapses a selection") << accents << 1 << QList<int>{-Qt::Key_Right, Qt::Key_Left} << 1 << 1;
    const QByteArray lines("abc\nabcdef\nab");
    QTest::newRow("down keeps x") << lines << 2 << QList<int>{Qt::Key_Down} << 6 << 6;
    QTest::newRow("down to a shorter line") << lines << 9 << QList<int>{Qt::Key_Down} << 13 << 13;
    QTest::newRow("down, down keeps the first x") << lines << 2 << QList<int>{Qt::Key_Down, Qt::Key_Down} << 13 << 13;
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
    for (int key : keys)
        QTest::keyClick(&area, Qt::Key(std::abs(key)), key < 0 ? Qt::ShiftModifier : Qt::NoModifier);
    QCOMPARE(area.cursorPosition(), std::uint64_t(caret));
    QCOMPARE(area.hasSelection() ? (area.selectionStart() == area.cursorPosition() ? area.selectionEnd() : area.selectionStart())
                                 : area.cursorPosition(),
             std::uint64_t(anchor));
}

// Home and End keep to the visual line; Ctrl goes to the ends of the text;
// Page Down moves a page of rows.
void TestTextArea::homeAndEndOfAWrappedLine()
{
    TextArea area;
    const std::string text = manyParagraphs(100);
    area.setText(text);
    show(area, QSize(160, 200));
    const std::vector<std::uint64_t> starts = breakerRowStarts(area, text);
    QVERIFY(starts[1] < text.find('\n')); // the first paragraph wraps
    area.setCursorPosition(starts[1] + 1);
    QTest::keyClick(&area, Qt::Key_Home);
    QCOMPARE(area.cursorPosition(), starts[1]);
    QTest::keyClick(&area, Qt::Key_End);
    QCOMPARE(area.rowAt(area.cursorPosition()), std::uint64_t(1));
    QCOMPARE(area.cursorPosition() + 1, starts[2]); // before the blank the line hangs
    QTest::keyClick(&area, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(area.cursorPosition(), std::uint64_t(text.size()));
    QCOMPARE(area.scrollPosition(), area.rowCount() - std::uint64_t(area.visibleRows()));
    QTest::keyClick(&area, Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(area.cursorPosition(), std::uint64_t(0));
    QCOMPARE(area.selectedText(), text);
    QCOMPARE(area.scrollPosition(), std::uint64_t(0));
    area.setCursorPosition(0);
    QTest::keyClick(&area, Qt::Key_PageDown);
    QCOMPARE(area.rowAt(area.cursorPosition()), std::uint64_t(area.visibleRows()));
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
    area.setCursorPosition(7);
    const std::shared_ptr<const AdvanceTable> advances = platform::fontAdvanceTable(area.font());
    const int x = TextArea::kMargin + int(2 * advances->advance(U' '));
    const QImage image = area.viewport()->grab().toImage();
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int i = 0; i < image.width(); ++i) {
            if (image.pixelColor(i, y) == Qt::white)
                continue;
            ++inked;
            QVERIFY2(std::abs(i - x) <= 1 && y >= TextArea::kMargin + area.rowHeight() &&
                         y < TextArea::kMargin + 2 * area.rowHeight(),
                     qPrintable(QStringLiteral("ink at %1,%2").arg(i).arg(y)));
        }
    }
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
    QVERIFY(area.cursorPosition() == 8 || area.cursorPosition() == 9);
    QVERIFY(!area.hasSelection());

    area.setCursorPosition(0);
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, QPoint(view->width() - 5, pointAt(area, second, 0, 1).y()));
    QCOMPARE(area.selectedText(), first + "\n" + second);

    QTest::mouseDClick(view, Qt::LeftButton, {}, pointAt(area, first, 9, 0));
    QCOMPARE(area.selectedText(), std::string("town"));
    QTest::mouseDClick(view, Qt::LeftButton, {}, pointAt(area, second, 12, 1));
    QCOMPARE(area.selectedText(), std::string("paragraph"));
    QTest::mouseDClick(view, Qt::LeftButton, {}, pointAt(area, first, 2, 0));
    QTest::mouseClick(view, Qt::LeftButton, {}, pointAt(area, first, 2, 0));
    QCOMPARE(area.selectedText(), first + "\n");
    QTest::mouseClick(view, Qt::LeftButton, {}, pointAt(area, first, 2, 0));
    QVERIFY(!area.hasSelection()); // a fourth click places the caret again

    // Dragging from the middle of the first line to the start of the second.
    sendMouse(view, QEvent::MouseButtonPress, pointAt(area, first, 7, 0), Qt::LeftButton);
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
    for (int i = 0; i < 5; ++i)
        sendMouse(view, QEvent::MouseMove, QPoint(20, view->height() + 20), Qt::LeftButton);
    sendMouse(view, QEvent::MouseButtonRelease, QPoint(20, view->height() + 20), Qt::NoButton);
    QCOMPARE(area.scrollPosition(), std::uint64_t(5));
    QVERIFY(area.hasSelection());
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
    QTest::newRow("undo takes back the last word")
        << QByteArray() << QStringList{"t:hello world", "k:^z"} << QByteArray("hello ") << 6;
    QTest::newRow("undo twice") << QByteArray() << QStringList{"t:hello world", "k:^z", "k:^z"} << QByteArray() << 0;
    QTest::newRow("redo with ctrl shift z")
        << QByteArray() << QStringList{"t:hello world", "k:^z", "k:^z", "k:^+z"} << QByteArray("hello ") << 6;
    QTest::newRow("redo with ctrl y")
        << QByteArray() << QStringList{"t:hello world", "k:^z", "k:^y"} << QByteArray("hello world") << 11;
    QTest::newRow("a caret move ends the step")
        << QByteArray("xy") << QStringList{"c:1", "t:ab", "k:Right", "k:Left", "t:cd", "k:^z"} << QByteArray("xaby") << 3;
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
    QTest::newRow("undo of a replaced selection")
        << QByteArray("one two three") << QStringList{"s:4,7", "t:2", "k:^z"} << QByteArray("one two three") << 7;
    QTest::newRow("paste turns breaks into newlines")
        << QByteArray("[]") << QStringList{"c:1", "p:a\r\nb\rc\u2029d"} << QByteArray("[a\nb\nc\nd]") << 8;
    QTest::newRow("cut and paste moves text")
        << QByteArray("one two three") << QStringList{"s:0,4", "k:^x", "k:End", "t: ", "k:^v"} << QByteArray("two three one ")
        << 14;
    QTest::newRow("copy leaves the text")
        << QByteArray("abc") << QStringList{"s:0,2", "k:^c", "k:End", "k:^v"} << QByteArray("abcab") << 5;
    QTest::newRow("select all and delete") << QByteArray("abc\ndef") << QStringList{"k:^a", "k:Delete"} << QByteArray() << 0;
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
            while (name.size() > 1 && (name.startsWith('^') || name.startsWith('+'))) {
                mods |= name.startsWith('^') ? Qt::ControlModifier : Qt::ShiftModifier;
                name.remove(0, 1);
            }
            if (name.size() == 1) {
                QTest::keyClick(&area, name.at(0).toLatin1(), mods);
            } else {
                const QKeySequence sequence = QKeySequence::fromString(name);
                QTest::keyClick(&area, Qt::Key(sequence[0].key()), mods);
            }
            break;
        }
        }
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
    QSignalSpy text(&area, &TextArea::textChanged);
    QSignalSpy selection(&area, &TextArea::selectionChanged);
    QSignalSpy caret(&area, &TextArea::cursorPositionChanged);
    QTest::keyClick(&area, Qt::Key_End);
    QCOMPARE(caret.count(), 1);
    QCOMPARE(text.count(), 0);
    QTest::keyClicks(&area, "de");
    QCOMPARE(text.count(), 2);
    QCOMPARE(caret.count(), 3);
    QCOMPARE(selection.count(), 0);
    QTest::keyClick(&area, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(selection.count(), 1);
    QTest::keyClick(&area, Qt::Key_Delete);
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
    QCOMPARE(area->text(), std::string());
    QApplication::clipboard()->setText(QStringLiteral("xy"));
    QTest::keySequence(area, QKeySequence::Paste);
    QCOMPARE(area->text(), std::string("xy"));
    QCOMPARE(triggered, 0);
}

ORELODE_TEST_MAIN(TestTextArea)
#include "tst_text_area.moc"
