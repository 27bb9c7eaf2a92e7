#include "platform/plain_text_area.h"

#include "platform/spell_checker.h"
#include "platform/text_area.h"

#include <QCoreApplication>
#include <QPalette>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace platform {

namespace {

QPlainTextDocumentLayout* layoutOf(QPlainTextEdit* area)
{
    return qobject_cast<QPlainTextDocumentLayout*>(area->document()->documentLayout());
}

// The text area tells its layout the width it draws with when it gets its
// size, and lays its paragraphs out in that width. A text area not shown yet
// has not had its size: its layout has no width and would make each
// paragraph one line. It gets it now, as it would when shown.
void useDrawingWidth(QPlainTextEdit* area)
{
    for (QWidget* widget : {static_cast<QWidget*>(area), area->viewport()}) {
        if (widget->testAttribute(Qt::WA_PendingResizeEvent)) {
            widget->setAttribute(Qt::WA_PendingResizeEvent, false);
            QResizeEvent resize(widget->size(), QSize());
            QCoreApplication::sendEvent(widget, &resize);
        }
    }
}

// Lays out every paragraph from the first one up to the one for which
// `isLast` holds (or to the end), and returns that one.
//
// QPlainTextEdit lays paragraphs out only as it draws them and counts one not
// laid out yet as one line, so a line number is exact only once everything
// above it is laid out. Each paragraph that comes out longer would make the
// text area recount its scroll bar; it does so once, at the end, and so
// takes the scroll bar's range and the number of its top line from the
// layout as it now stands.
template <class IsLast>
QTextBlock layOutUpTo(QPlainTextEdit* area, IsLast isLast)
{
    useDrawingWidth(area);
    QPlainTextDocumentLayout* layout = layoutOf(area);
    QTextBlock block = area->document()->firstBlock();
    {
        const QSignalBlocker quiet(layout);
        for (;; block = block.next()) {
            layout->ensureBlockLayout(block);
            if (isLast(block) || !block.next().isValid())
                break;
        }
    }
    emit layout->documentSizeChanged(layout->documentSize());
    return block;
}

// The number of the line that holds `offset`, counting wrapped lines.
int lineHolding(QPlainTextEdit* area, int offset)
{
    const QTextBlock target = area->document()->findBlock(offset);
    const QTextBlock block = layOutUpTo(area, [&](const QTextBlock& b) { return b == target; });
    const QTextLine line = block.layout()->lineForTextPosition(offset - block.position());
    return block.firstLineNumber() + (line.isValid() ? line.lineNumber() : 0);
}

// The number of the line that the text area draws at its top. The line is
// looked for where it is drawn, half a line down: neither the margin above
// the first line nor a fraction of a pixel left over from dragging the
// scroll bar can then make it the line above.
int topLine(QPlainTextEdit* area)
{
    useDrawingWidth(area);
    const QPoint halfALineDown(0, area->fontMetrics().height() / 2);
    return lineHolding(area, area->cursorForPosition(halfALineDown).position());
}

} // namespace

PlainTextArea::PlainTextArea(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setScrollBarAlwaysShown(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(true);
    setTextAreaColours(this);
    SpellChecker::attach(this);
}

QString PlainTextArea::rawText() const
{
    // toPlainText() would turn no-break spaces into spaces and change counts;
    // the raw text differs from what was typed only in its paragraph breaks,
    // and "\n" takes their place one for one, so offsets stay the same.
    QString raw = document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return raw;
}

int PlainTextArea::lineAt(int offset)
{
    return lineHolding(this, offset);
}

int PlainTextArea::scrollPosition()
{
    // After the scroll bar was dragged, the lines above the top one may not
    // be laid out; the position counts them as they will be drawn.
    return topLine(this);
}

void PlainTextArea::setScrollPosition(int line)
{
    // The scroll bar's value is a line number, and the text area finds the
    // line by it in the layout as it stands: everything above the line is
    // laid out first. The scroll bar keeps the position within the text's
    // range.
    int first = 0;
    layOutUpTo(this, [&](const QTextBlock& b) {
        first += b.lineCount();
        return line < first;
    });
    QScrollBar* bar = verticalScrollBar();
    const int wanted = std::clamp(line, 0, bar->maximum());
    // Scrolled while its viewport does not update, the text area puts the
    // line at the very top, where a scroll on screen keeps the fraction of a
    // pixel that the distance had beyond whole pixels. A line that is at the
    // top already is left and taken again, as it may still be off by such a
    // fraction from a drag.
    QWidget* area = viewport();
    area->setUpdatesEnabled(false);
    if (bar->value() == wanted)
        bar->setValue(wanted > 0 ? wanted - 1 : wanted + 1);
    bar->setValue(wanted);
    area->setUpdatesEnabled(true); // and draws it all afresh
    // As the text area says whenever it scrolls, for what is drawn beside it
    // (the spelling underlines).
    emit updateRequest(area->rect(), 0);
}

void PlainTextArea::setScrollBarAlwaysShown(bool always)
{
    setVerticalScrollBarPolicy(always ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
}

bool PlainTextArea::scrollBarAlwaysShown() const
{
    return verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
}

void PlainTextArea::setScrollsPastEnd(bool past)
{
    // QPlainTextEdit's range then ends with the last line at the top.
    setCenterOnScroll(past);
}

bool PlainTextArea::scrollsPastEnd() const
{
    return centerOnScroll();
}

void PlainTextArea::selectBackwards(int start, int end)
{
    QTextCursor cursor(document());
    cursor.setPosition(end);
    cursor.setPosition(start, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

} // namespace platform

#include "moc_plain_text_area.cpp"
