/*
 * Tests the plain text area's settings, its raw text and its line-based scrolling. Line numbers
 * count drawn lines, wrapped ones included, and are checked against an independent count that
 * steps a cursor up through the document. Scroll tests compare the position the area reports with
 * the line actually found at the top of the viewport. Most areas come from one helper that gives
 * them a fixed size, because wrapping, and with it each line number, depends on the width.
 */
#include "platform/spell_checker.h"
#include "platform/plain_text_area.h"
#include "support/test_main.h"

#include <QScrollBar>
#include <QTextBlock>

#include <memory>

namespace {

// The main window's text area: its size, and the text wrapping within it.
constexpr QSize kSize(260, 181);

// `paragraphs` paragraphs, each long enough to wrap into several lines.
QString wrappedParagraphs(int paragraphs)
{
    // Each paragraph ends in a break, so the text closes with an empty paragraph unless the caller
    // appends something.
    QString text;
    for (int i = 0; i < paragraphs; ++i)
        text += QStringLiteral("paragraph %1 ").arg(i) + QStringLiteral("word ").repeated(40) + QLatin1Char('\n');
    return text;
}

// `lines` short lines, none wrapped; no break after the last one.
QString shortLines(int lines)
{
    QStringList all;
    for (int i = 1; i <= lines; ++i)
        all << QStringLiteral("line %1").arg(i);
    return all.join(QLatin1Char('\n'));
}

// The area is returned sized and filled but not shown, so a test can ask it for lines before the
// first layout on screen.
std::unique_ptr<platform::PlainTextArea> newArea(const QString& text)
{
    auto area = std::make_unique<platform::PlainTextArea>();
    area->resize(kSize);
    area->setPlainText(text);
    return area;
}

// The number of the line that holds `offset`, found by stepping up one drawn
// line at a time to the first one.
int linesAbove(platform::PlainTextArea* area, int offset)
{
    // A separate cursor on the document, so the area's own cursor and selection stay as they are.
    // Up moves by drawn lines and fails on the first one, which makes the result 0 there.
    QTextCursor cursor(area->document());
    cursor.setPosition(offset);
    int lines = 0;
    while (cursor.movePosition(QTextCursor::Up))
        ++lines;
    return lines;
}

// The number of the line drawn at the top, counted the same way.
int topLineDrawn(platform::PlainTextArea* area)
{
    // Grabbing paints the widget, which brings pending layout and scrolling up to date before the
    // position is read.
    area->grab(); // as drawn
    // Half a line down is the middle of the top line, clear of the border to the next: 8 pixels
    // for a 16-pixel font height.
    const int halfALine = area->fontMetrics().height() / 2;
    return linesAbove(area, area->cursorForPosition(QPoint(2, halfALine)).position());
}

} // namespace

class TestTextArea : public QObject {
    Q_OBJECT
private slots:
    void lookAndBehaviour();
    void rawText_data();
    void rawText();
    void typedReturnReadsAsALineBreak();
    void lineAtIsExactBeforeTheAreaIsShown_data();
    void lineAtIsExactBeforeTheAreaIsShown();
    void scrollPositionRoundTrips_data();
    void scrollPositionRoundTrips();
    void scrollingPastTheEnd_data();
    void scrollingPastTheEnd();
    void selectBackwardsLeavesTheCursorAtTheStart();
};

void TestTextArea::lookAndBehaviour()
{
    platform::PlainTextArea area;
    QCOMPARE(area.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QVERIFY(area.scrollBarAlwaysShown());
    QCOMPARE(area.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(area.lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QVERIFY(area.tabChangesFocus());
    QVERIFY(!area.scrollsPastEnd());
    // Black on white; an inactive selection does not show.
    const QPalette pal = area.palette();
    QCOMPARE(pal.color(QPalette::Active, QPalette::Base), QColor(Qt::white));
    QCOMPARE(pal.color(QPalette::Active, QPalette::Text), QColor(Qt::black));
    // Highlight and base are the same white here, and so are the two text colours, which is what
    // hides the selection.
    QCOMPARE(pal.color(QPalette::Inactive, QPalette::Highlight), QColor(Qt::white));
    QCOMPARE(pal.color(QPalette::Inactive, QPalette::HighlightedText), QColor(Qt::black));
    QCOMPARE(area.findChildren<platform::SpellChecker*>().size(), 1);

    area.setScrollBarAlwaysShown(false);
    QCOMPARE(area.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QVERIFY(!area.scrollBarAlwaysShown());
    area.setScrollsPastEnd(true);
    QVERIFY(area.scrollsPastEnd());
}

void TestTextArea::rawText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("raw");
    // As typed, and as the raw text gives it back: only a paragraph
    // separator changes, into the line break it stands for.
    const struct {
        const char* name;
        const char16_t* text;
        const char16_t* raw;
    } rows[] = {
        {"empty", u"", u""},
        {"no-break space kept", u"a\u00a0b\u00a0", u"a\u00a0b\u00a0"},
        {"line breaks", u"a\n\nb\n", u"a\n\nb\n"},
        {"paragraph separator", u"a\u2029b", u"a\nb"},
        {"line separator kept", u"a\u2028b", u"a\u2028b"},
        {"surrogate pair and tab", u"\U0001F642\tx\n\u00a0", u"\U0001F642\tx\n\u00a0"},
    };
    for (const auto& row : rows)
        QTest::newRow(row.name) << QString::fromUtf16(row.text) << QString::fromUtf16(row.raw);
}

void TestTextArea::rawText()
{
    QFETCH(QString, text);
    QFETCH(QString, raw);
    platform::PlainTextArea area;
    area.setPlainText(text);
    QCOMPARE(area.rawText(), raw);
    // Offset for offset the text area's own: each character sits where the
    // text area has it.
    QCOMPARE(area.rawText().size(), area.document()->characterCount() - 1);
    // The document holds a line break as U+2029, so that is mapped to a newline before comparing.
    // Its characterCount() includes a closing separator that the raw text lacks: "a\nb" counts 4
    // there and 3 here.
    for (int i = 0; i < raw.size(); ++i) {
        const QChar held = area.document()->characterAt(i);
        QCOMPARE(held == QChar::ParagraphSeparator ? QChar(u'\n') : held, raw[i]);
    }
}

void TestTextArea::typedReturnReadsAsALineBreak()
{
    platform::PlainTextArea area;
    QTest::keyClicks(&area, QStringLiteral("ab"));
    // Return starts a new block in the document, which must read back as a single newline.
    QTest::keyClick(&area, Qt::Key_Return);
    QTest::keyClicks(&area, QStringLiteral("c"));
    QCOMPARE(area.rawText(), QStringLiteral("ab\nc"));
}

void TestTextArea::lineAtIsExactBeforeTheAreaIsShown_data()
{
    const QString text = wrappedParagraphs(30) + QStringLiteral("last");
    // Each of the first paragraphs has 213 characters with its break, so the third one, numbered
    // 2, starts at offset 426.
    const int third = text.indexOf(QStringLiteral("paragraph 2 "));
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("offset");
    QTest::newRow("first character") << text << 0;
    QTest::newRow("inside the first paragraph") << text << 150;
    QTest::newRow("start of a paragraph") << text << third;
    QTest::newRow("inside a later paragraph") << text << third + 170;
    // Two characters before the end lies inside the final "last".
    QTest::newRow("last paragraph") << text << int(text.size()) - 2;
    QTest::newRow("end of the text") << text << int(text.size());
}

void TestTextArea::lineAtIsExactBeforeTheAreaIsShown()
{
    QFETCH(QString, text);
    QFETCH(int, offset);
    const auto area = newArea(text);
    // Asked before show(); the value is then compared with the count made on the visible area.
    const int before = area->lineAt(offset);

    area->show();
    QVERIFY(QTest::qWaitForWindowExposed(area.get()));
    QCOMPARE(before, linesAbove(area.get(), offset));
    QCOMPARE(area->lineAt(offset), before);
    // Past the first paragraph, the wrapped lines above must push the line number beyond the
    // paragraph number: at offset 426 the paragraph number is 2, but the line number has to be
    // higher.
    if (offset > 200)
        QVERIFY(before > area->document()->findBlock(offset).blockNumber()); // wrapped lines count
}

void TestTextArea::scrollPositionRoundTrips_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<bool>("dragged"); // to the middle first, leaving lines above not laid out
    for (bool dragged : {false, true}) {
        for (int line : {0, 1, 7, 37, 250}) {
            QTest::addRow("line %d%s", line, dragged ? ", after a drag" : "") << line << dragged;
        }
    }
}

void TestTextArea::scrollPositionRoundTrips()
{
    QFETCH(int, line);
    QFETCH(bool, dragged);
    const auto area = newArea(wrappedParagraphs(100));
    area->show();
    QVERIFY(QTest::qWaitForWindowExposed(area.get()));
    if (dragged) {
        // Jumping by the scroll bar skips the paragraphs in between, so their wrapped heights may
        // still be unknown when the line is set.
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum() / 2);
        QCoreApplication::processEvents();
    }

    area->setScrollPosition(line);
    QCOMPARE(area->scrollPosition(), line);
    // Checks the drawn text as well, since the area could report the right number and show another
    // line.
    QCOMPARE(topLineDrawn(area.get()), line);
    // Taken again, the line stays where it is.
    area->setScrollPosition(area->scrollPosition());
    QCOMPARE(area->scrollPosition(), line);
    QCOMPARE(topLineDrawn(area.get()), line);
}

void TestTextArea::scrollingPastTheEnd_data()
{
    QTest::addColumn<bool>("pastEnd");
    QTest::newRow("scrolls past the end") << true;
    QTest::newRow("stops at the end") << false;
}

void TestTextArea::scrollingPastTheEnd()
{
    QFETCH(bool, pastEnd);
    constexpr int kLines = 60;
    const auto area = newArea(shortLines(kLines));
    area->setScrollsPastEnd(pastEnd);
    area->show();
    QVERIFY(QTest::qWaitForWindowExposed(area.get()));

    // Asks for a line beyond the 60 there are; the position must stop at the scroll bar's maximum.
    area->setScrollPosition(kLines + 10);
    const int last = area->scrollPosition();
    QCOMPARE(last, area->verticalScrollBar()->maximum());
    QCOMPARE(topLineDrawn(area.get()), last);
    area->setScrollPosition(last + 1); // no further
    QCOMPARE(area->scrollPosition(), last);
    // Lines count from 0, so with 60 lines the furthest position is 59.
    if (pastEnd) {
        // The last line stands at the top.
        QCOMPARE(last, kLines - 1);
        area->setScrollPosition(kLines - 1);
        QCOMPARE(area->scrollPosition(), kLines - 1);
    } else {
        // The last line stands at the bottom, whole.
        QVERIFY(last < kLines - 1);
        QTextCursor end(area->document());
        end.movePosition(QTextCursor::End);
        const QRect lastLine = area->cursorRect(end);
        const int bottom = area->viewport()->height();
        // The rectangle is in viewport coordinates. Its bottom must lie inside the viewport and at
        // most two line heights above the edge: for a viewport 180 high and a 16-pixel line, from
        // 148 to 179.
        QVERIFY2(lastLine.bottom() < bottom && lastLine.bottom() >= bottom - 2 * lastLine.height(),
                 qPrintable(QStringLiteral("last line at %1..%2, viewport %3 high")
                                .arg(lastLine.top()).arg(lastLine.bottom()).arg(bottom)));
    }
}

void TestTextArea::selectBackwardsLeavesTheCursorAtTheStart()
{
    platform::PlainTextArea area;
    area.setPlainText(QStringLiteral("Cat, cat and CAT."));
    // Offsets 5 to 8 hold the second word. The anchor goes to the end and the cursor to the start,
    // so a search going backwards from the cursor would not meet the same word again.
    area.selectBackwards(5, 8);
    QCOMPARE(area.textCursor().selectedText(), QStringLiteral("cat"));
    QCOMPARE(area.textCursor().position(), 5);
    QCOMPARE(area.textCursor().anchor(), 8);
}

ORELODE_TEST_MAIN(TestTextArea)
#include "tst_plain_text_area.moc"
