#include "mining/module1.h"
#include "mining/window1.h"
#include "platform/line.h"
#include "platform/shared_window.h"
#include "support/test_main.h"
#include "support/window1_helpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QFontDatabase>
#include <QScrollBar>

#include "core/line_breaker.h"

namespace {

QString selected(Window1* w)
{
    return QString::fromStdString(w->EditField1->selectedText());
}

// The paragraph shown at a point of the text area's viewport.
QString paragraphAt(platform::TextArea* area, QPoint point)
{
    const orelode::TextDocument& doc = area->document();
    const std::uint64_t p = doc.paragraphAt(area->offsetAt(point));
    const std::uint64_t start = doc.paragraphStart(p);
    return QString::fromStdString(doc.read(start, doc.paragraphEnd(p) - start));
}

// The visual lines before byte `offset`, counted here with a line breaker of
// the area's settings, paragraph by paragraph, apart from the text area's
// own counts.
std::int64_t linesBefore(platform::TextArea* area, std::uint64_t offset)
{
    const orelode::WrapSettings wrap = area->wrapSettings();
    const orelode::LineBreaker breaker(*wrap.advances, wrap.width, wrap.tabDistance);
    const std::string text = area->text();
    std::int64_t lines = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::vector<std::uint64_t> starts = breaker.lineStarts(std::string_view(text).substr(start, end - start));
        if (offset <= end) {
            const auto within = std::upper_bound(starts.begin(), starts.end(), offset - start) - starts.begin();
            return lines + within;
        }
        lines += std::int64_t(starts.size()) + 1;
        start = end + 1;
    }
}

// Five line breaks, as an imported file begins, then `lines` short lines
// "line 1" to "line <lines>".
QString importedLines(int lines)
{
    QString text(5, QLatin1Char('\n'));
    for (int i = 1; i <= lines; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    return text;
}

// Where the red line crosses the text area, in the coordinates of its text.
int redLineInViewport(Window1* w)
{
    return w->Line1->y() - w->EditField1->viewport()->y();
}

} // namespace

class TestWindow1Find : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void stepsThroughOccurrencesToExhaustion();
    void notFoundChangesOnlyTheCountAndTheDefault();
    void overlappingOccurrences();
    void findPreviousStepsBackByKeys();
    void findPreviousOverOverlappingOccurrences();
    void editedFindStringGoesOnFromTheOldPosition();
    void findNextBeforeAnyFindStartsAtTheTop();
    void resetKeepsTheFindPosition();
    void charactersBeforeTheOccurrenceCountOnce();
    void importedLineStandsAboveTheRedLine();
    void rowBelowWrappedLinesIsExactAndStable();
    void positionStaysInRangeAtTheEnd();
    void fineScroll();
    void fineScrollAfterDraggingIsExact();
    void adHocCount_data();
    void adHocCount();
    void adHocDefaultButton();
    void occurrenceStandsAboveTheRedLine_data();
    void occurrenceStandsAboveTheRedLine();
    void redLineSpansTheTextAreaAboveTheScrollBar();
    void findStringHighlightedOnScreen();
    void overlappingOccurrencesMarkedWhole_data();
    void overlappingOccurrencesMarkedWhole();
    void redLineCoversNothingOfTheRowsBesideIt();

private:
    void type(QLineEdit* field, const QString& text);
    void press(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    Window1* w = nullptr;
};

void TestWindow1Find::init()
{
    Module1 = FindState{};
    w = Window1::shared();
    QVERIFY(QTest::qWaitForWindowExposed(w));
}

void TestWindow1Find::cleanup()
{
    delete w;
}

void TestWindow1Find::type(QLineEdit* field, const QString& text)
{
    field->clear();
    QTest::keyClicks(field, text);
}

void TestWindow1Find::stepsThroughOccurrencesToExhaustion()
{
    w->EditField1->setPlainText(QStringLiteral("Cat, cat and CAT."));
    type(w->FindString, QStringLiteral("cat"));
    QCOMPARE(defaultButtons(w), QStringList{QStringLiteral("Find")});

    press(w->Find);
    QCOMPARE(w->FindCount->text(), QStringLiteral("1"));
    QCOMPARE(w->PValue->text(), QStringLiteral("1"));
    QCOMPARE(selected(w), QStringLiteral("Cat"));
    QCOMPARE(w->focusWidget(), w->EditField1);
    QCOMPARE(w->Row->text(), QStringLiteral("1"));
    QCOMPARE(w->CurrentRow->text(), QStringLiteral("1"));
    QCOMPARE(defaultButtons(w), QStringList());

    press(w->FindAgain);
    QCOMPARE(w->FindCount->text(), QStringLiteral("2"));
    QCOMPARE(w->PValue->text(), QStringLiteral("6"));
    QCOMPARE(selected(w), QStringLiteral("cat"));
    press(w->FindAgain);
    QCOMPARE(w->FindCount->text(), QStringLiteral("3"));
    QCOMPARE(w->PValue->text(), QStringLiteral("14"));
    QCOMPARE(selected(w), QStringLiteral("CAT"));
    QCOMPARE(defaultButtons(w), QStringList());

    for (int i = 0; i < 2; ++i) { // nothing further, and no wrap-around
        press(w->FindAgain);
        QCOMPARE(w->FindCount->text(), QStringLiteral("3"));
        QCOMPARE(w->PValue->text(), QStringLiteral("14"));
        QCOMPARE(selected(w), QStringLiteral("CAT"));
        QCOMPARE(defaultButtons(w), QStringList{QStringLiteral("Find")});
    }

    // Return now presses Find, which starts over.
    QTest::keyClick(w->FindString, Qt::Key_Return);
    QCOMPARE(w->FindCount->text(), QStringLiteral("1"));
    QCOMPARE(selected(w), QStringLiteral("Cat"));
}

void TestWindow1Find::notFoundChangesOnlyTheCountAndTheDefault()
{
    w->EditField1->setPlainText(importedLines(60));
    type(w->FindString, QStringLiteral("line 30"));
    press(w->Find);
    const QString row = w->Row->text();
    const int scroll = w->EditField1->scrollPosition();
    const QString selection = selected(w);
    QVERIFY(scroll > 0);

    type(w->FindString, QStringLiteral("zebra"));
    press(w->Find);
    QCOMPARE(w->PValue->text(), QStringLiteral("0"));
    QCOMPARE(w->FindCount->text(), QStringLiteral("0"));
    QCOMPARE(defaultButtons(w), QStringList{QStringLiteral("StartMining")});
    QCOMPARE(w->Row->text(), row);
    QCOMPARE(w->CurrentRow->text(), row);
    QCOMPARE(w->EditField1->scrollPosition(), scroll);
    QCOMPARE(selected(w), selection);
}

void TestWindow1Find::overlappingOccurrences()
{
    w->EditField1->setPlainText(QStringLiteral("aaaa"));
    type(w->FindString, QStringLiteral("AA"));
    press(w->Find);
    QStringList positions{w->PValue->text()};
    QCOMPARE(selected(w), QStringLiteral("aa"));
    for (int i = 0; i < 3; ++i) {
        press(w->FindAgain);
        positions << w->PValue->text();
        QCOMPARE(selected(w), QStringLiteral("aa"));
    }
    QCOMPARE(positions, QStringList({"1", "2", "3", "3"}));
    QCOMPARE(w->FindCount->text(), QStringLiteral("3"));
}

void TestWindow1Find::findPreviousStepsBackByKeys()
{
    // Five occurrences on rows far apart, two of them on one row; F3 steps
    // on, Shift+F3 back, and each occurrence reached backwards shows what it
    // showed when reached forwards.
    QString text(5, QLatin1Char('\n'));
    for (int i = 1; i <= 60; ++i)
        text += QStringLiteral("line %1%2\n").arg(i).arg(i == 10   ? QStringLiteral(" cat")
                                                       : i == 30 ? QStringLiteral(" CAT cAt")
                                                       : i == 50 ? QStringLiteral(" Cat")
                                                                 : QString());
    w->EditField1->setPlainText(text);
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    type(w->FindString, QStringLiteral("cat"));
    const auto shown = [this] {
        return QStringList{w->FindCount->text(), w->PValue->text(), w->Row->text(), w->CurrentRow->text(),
                           QString::number(w->EditField1->scrollPosition()),
                           QString::number(w->EditField1->selectionStart()), selected(w)};
    };

    press(w->Find);
    std::vector<QStringList> forwards{shown()};
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(w->EditField1, Qt::Key_F3);
        forwards.push_back(shown());
    }
    QCOMPARE(forwards.back()[0], QStringLiteral("4"));
    QCOMPARE(forwards.back()[6], QStringLiteral("Cat"));
    QTest::keyClick(w->EditField1, Qt::Key_F3); // nothing further
    QCOMPARE(shown(), forwards.back());
    QCOMPARE(defaultButtons(w), QStringList{QStringLiteral("Find")});

    for (int i = 2; i >= 0; --i) {
        QTest::keyClick(w->EditField1, Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(shown(), forwards[std::size_t(i)]);
        QCOMPARE(defaultButtons(w), QStringList());
    }
    QCOMPARE(Module1.N, 1);

    // At the first occurrence it stays, as Find Next does at the last.
    QTest::keyClick(w->EditField1, Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(shown(), forwards[0]);
    QCOMPARE(defaultButtons(w), QStringList{QStringLiteral("Find")});
    QCOMPARE(w->EditField1->toPlainText(), text); // no key reached the text

    // Find Next goes on after the occurrence shown, with its number.
    QTest::keyClick(w->EditField1, Qt::Key_F3);
    QCOMPARE(shown(), forwards[1]);
    QTest::keyClick(w->EditField1, Qt::Key_F3);
    QCOMPARE(shown(), forwards[2]);
    QTest::keyClick(w->EditField1, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(shown(), forwards[1]);
    press(w->FindAgain);
    QCOMPARE(shown(), forwards[2]);
}

void TestWindow1Find::findPreviousOverOverlappingOccurrences()
{
    // Back over overlapping occurrences one by one, in a text edited so that
    // they run over its pieces, after characters of several bytes.
    w->EditField1->setPlainText(QStringLiteral("\u00e9\U0001F642 aaaa"));
    w->EditField1->setSelection(8, 8);
    w->EditField1->setFocus();
    QTest::keyClicks(w->EditField1, QStringLiteral("A"));
    w->EditField1->setSelection(12, 12);
    QTest::keyClicks(w->EditField1, QStringLiteral("a"));
    QCOMPARE(w->EditField1->toPlainText(), QStringLiteral("\u00e9\U0001F642 aAaaaa"));
    type(w->FindString, QStringLiteral("aA"));
    press(w->Find);
    QStringList positions{w->PValue->text()};
    for (int i = 0; i < 5; ++i) {
        w->FindAgain_Action();
        positions << w->PValue->text() + QLatin1Char('/') + w->FindCount->text();
    }
    for (int i = 0; i < 5; ++i) {
        w->FindPrevious_Action();
        positions << w->PValue->text() + QLatin1Char('/') + w->FindCount->text();
        QCOMPARE(selected(w).toLower(), QStringLiteral("aa"));
    }
    QCOMPARE(positions, QStringList({"4", "5/2", "6/3", "7/4", "8/5", "8/5", "7/4", "6/3", "5/2", "4/1", "4/1"}));
}

void TestWindow1Find::editedFindStringGoesOnFromTheOldPosition()
{
    w->EditField1->setPlainText(QStringLiteral("ab ab ab"));
    type(w->FindString, QStringLiteral("ab"));
    press(w->Find);
    QCOMPARE(w->FindCount->text(), QStringLiteral("1"));

    type(w->FindString, QStringLiteral("b"));
    QCOMPARE(w->FindCount->text(), QString());
    QCOMPARE(defaultButtons(w), QStringList{QStringLiteral("Find")});
    press(w->FindAgain);
    QCOMPARE(w->PValue->text(), QStringLiteral("2"));
    QCOMPARE(w->FindCount->text(), QStringLiteral("2"));
    QCOMPARE(selected(w), QStringLiteral("b"));
}

void TestWindow1Find::findNextBeforeAnyFindStartsAtTheTop()
{
    w->EditField1->setPlainText(QStringLiteral("xyz xyz"));
    w->FindString->setText(QStringLiteral("XYZ"));
    press(w->FindAgain);
    QCOMPARE(w->PValue->text(), QStringLiteral("1"));
    QCOMPARE(w->FindCount->text(), QStringLiteral("1"));
}

void TestWindow1Find::resetKeepsTheFindPosition()
{
    w->EditField1->setPlainText(QStringLiteral("one two one two"));
    type(w->FindString, QStringLiteral("two"));
    press(w->Find);
    QCOMPARE(w->PValue->text(), QStringLiteral("5"));

    press(w->Reset);
    QCOMPARE(w->FindString->text(), QString());
    QCOMPARE(defaultButtons(w), QStringList{QStringLiteral("StartMining")});
    w->EditField1->setPlainText(QStringLiteral("twotwotwo"));
    w->FindString->setText(QStringLiteral("two"));
    press(w->FindAgain); // goes on from position 6 in the new text
    QCOMPARE(w->PValue->text(), QStringLiteral("7"));
    QCOMPARE(w->FindCount->text(), QStringLiteral("2"));
}

void TestWindow1Find::charactersBeforeTheOccurrenceCountOnce()
{
    w->EditField1->setPlainText(QStringLiteral("\u00e9\U0001F642 caf\u00e9 CAF\u00c9"));
    w->FindString->setText(QStringLiteral("caf\u00e9")); // QTest types ASCII only
    press(w->Find);
    QCOMPARE(w->PValue->text(), QStringLiteral("4"));
    QCOMPARE(selected(w), QStringLiteral("caf\u00e9"));
    press(w->FindAgain);
    QCOMPARE(w->PValue->text(), QStringLiteral("9"));
    QCOMPARE(selected(w), QStringLiteral("CAF\u00c9"));
}

void TestWindow1Find::importedLineStandsAboveTheRedLine()
{
    w->EditField1->setPlainText(QStringLiteral("\n\n\n\n\nabc\ndef"));
    type(w->FindString, QStringLiteral("ab"));
    press(w->Find);
    QCOMPARE(w->PValue->text(), QStringLiteral("6"));
    QCOMPARE(w->Row->text(), QStringLiteral("1"));
    QCOMPARE(w->CurrentRow->text(), QStringLiteral("1"));
    QCOMPARE(w->EditField1->scrollPosition(), 0);

    // Further down, the row shown is the line's number within the file, and
    // that line stands just above the red line.
    w->EditField1->setPlainText(importedLines(200));
    w->FindString->setText(QStringLiteral("line 123\n")); // as pasted
    press(w->Find);
    QCOMPARE(w->Row->text(), QStringLiteral("123"));
    QCOMPARE(w->CurrentRow->text(), QStringLiteral("123"));
    QCOMPARE(w->EditField1->scrollPosition(), 122);
    QCOMPARE(paragraphAt(w->EditField1, QPoint(2, 2)), QStringLiteral("line 118"));
    const QRect occurrence = w->EditField1->cursorRect();
    const int redLine = redLineInViewport(w);
    QVERIFY2(occurrence.bottom() <= redLine && occurrence.bottom() > redLine - occurrence.height(),
             qPrintable(QStringLiteral("line at %1..%2, red line at %3")
                            .arg(occurrence.top()).arg(occurrence.bottom()).arg(redLine)));
}

void TestWindow1Find::rowBelowWrappedLinesIsExactAndStable()
{
    // Long paragraphs wrap into several lines each; the text area has not laid
    // them out yet when Find runs.
    QString text(5, QLatin1Char('\n'));
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("paragraph %1 ").arg(i) + QStringLiteral("word ").repeated(60) + QLatin1Char('\n');
    text += QStringLiteral("target\n") + QStringLiteral("tail\n").repeated(50);
    w->EditField1->setPlainText(text);
    type(w->FindString, QStringLiteral("target"));

    press(w->Find);
    const QString row = w->Row->text();
    QVERIFY2(row.toInt() > 300 * 4, qPrintable(row)); // every wrapped line counts
    const QRect first = w->EditField1->cursorRect();

    // After scrolling around (laying out other parts), the same occurrence
    // reports the same row and lands in the same place.
    w->EditField1->verticalScrollBar()->setValue(w->EditField1->verticalScrollBar()->maximum());
    w->EditField1->verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    press(w->Find);
    QCOMPARE(w->Row->text(), row);
    QCOMPARE(w->EditField1->cursorRect(), first);
    QCOMPARE(paragraphAt(w->EditField1, first.center()), QStringLiteral("target"));
    const int redLine = redLineInViewport(w);
    QVERIFY(first.bottom() <= redLine && first.bottom() > redLine - first.height());
}

void TestWindow1Find::positionStaysInRangeAtTheEnd()
{
    w->EditField1->setPlainText(importedLines(100)); // 106 lines, the last one empty
    QScrollBar* bar = w->EditField1->verticalScrollBar();
    type(w->FindString, QStringLiteral("line 100"));
    press(w->Find);
    // The last lines come up to the red line too: the text area scrolls on
    // past the text's end, until its last line stands at the top.
    QCOMPARE(w->Row->text(), QStringLiteral("100"));
    QCOMPARE(w->EditField1->scrollPosition(), 99);
    QCOMPARE(bar->maximum(), 105);

    bar->setValue(bar->maximum());
    press(w->Down);
    QCOMPARE(w->CurrentRow->text(), QString::number(bar->maximum() + 2));
    QCOMPARE(w->EditField1->scrollPosition(), bar->maximum());
    press(w->Up);
    QCOMPARE(w->EditField1->scrollPosition(), bar->maximum() - 1);
    QCOMPARE(w->CurrentRow->text(), QString::number(bar->maximum()));
}

void TestWindow1Find::fineScroll()
{
    w->EditField1->setPlainText(importedLines(100));
    w->EditField1->setCursorPosition(10);
    w->FindString->setText(QStringLiteral("x"));
    const QStringList defaults = defaultButtons(w);

    press(w->Up);
    QCOMPARE(w->CurrentRow->text(), QStringLiteral("1"));
    QCOMPARE(w->EditField1->scrollPosition(), 0);

    w->EditField1->setScrollPosition(9);
    press(w->Down);
    QCOMPARE(w->EditField1->scrollPosition(), 10);
    QCOMPARE(w->CurrentRow->text(), QStringLiteral("11"));
    QCOMPARE(paragraphAt(w->EditField1, QPoint(2, 2)), QStringLiteral("line 6"));
    press(w->Up);
    QCOMPARE(w->EditField1->scrollPosition(), 9);
    QCOMPARE(w->CurrentRow->text(), QStringLiteral("10"));
    QCOMPARE(defaultButtons(w), defaults);
}

void TestWindow1Find::fineScrollAfterDraggingIsExact()
{
    QString text;
    for (int i = 0; i < 400; ++i)
        text += QStringLiteral("paragraph %1 ").arg(i) + QStringLiteral("word ").repeated(40) + QLatin1Char('\n');
    w->EditField1->setPlainText(text);
    QScrollBar* bar = w->EditField1->verticalScrollBar();
    bar->setValue(bar->maximum() / 2); // as by dragging: the lines above are not laid out
    QCoreApplication::processEvents();
    const QString topBefore = paragraphAt(w->EditField1, QPoint(2, 2));

    press(w->Down);
    // The row shown is the exact number of the line now at the top.
    const std::int64_t top = linesBefore(w->EditField1, w->EditField1->offsetAt(QPoint(2, 2)));
    QCOMPARE(w->CurrentRow->text(), QString::number(top + 1));
    QCOMPARE(w->EditField1->scrollPosition(), top);
    press(w->Up);
    QCOMPARE(w->CurrentRow->text(), QString::number(top));
    QCOMPARE(paragraphAt(w->EditField1, QPoint(2, 2)), topBefore);
}

void TestWindow1Find::adHocCount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("adHoc");
    QTest::addColumn<QString>("expected");
    QTest::newRow("overlap") << QStringLiteral("aaaa") << QStringLiteral("aa") << QStringLiteral("3");
    QTest::newRow("overlap aba") << QStringLiteral("abababa") << QStringLiteral("aba") << QStringLiteral("3");
    QTest::newRow("case") << QStringLiteral("ABC abc") << QStringLiteral("abc") << QStringLiteral("1");
    QTest::newRow("one space is counted") << QStringLiteral("a    b") << QStringLiteral(" ") << QStringLiteral("4");
    QTest::newRow("two spaces") << QStringLiteral("a    b") << QStringLiteral("  ") << QStringLiteral("3");
    QTest::newRow("longer than the text") << QStringLiteral("ab") << QStringLiteral("abc") << QStringLiteral("0");
    QTest::newRow("empty text") << QString() << QStringLiteral("a") << QStringLiteral("0");
    QTest::newRow("empty string") << QStringLiteral("abc") << QString() << QStringLiteral("0");
    QTest::newRow("paragraph breaks read as \\n") << QStringLiteral("x\ny\nz") << QStringLiteral("\n")
                                               << QStringLiteral("2");
}

void TestWindow1Find::adHocCount()
{
    QFETCH(QString, text);
    QFETCH(QString, adHoc);
    QFETCH(QString, expected);
    w->EditField1->setPlainText(text);
    w->AdHocString->setText(adHoc);
    w->NoChars->setText(QStringLiteral("x"));
    press(w->StartAdHoc);
    QCOMPARE(w->AdHocHits->text(), expected);
    QCOMPARE(w->NoChars->text(), QStringLiteral("x")); // not the ad hoc count's to touch
    QCOMPARE(w->hits[0]->text(), QString());
}

void TestWindow1Find::adHocDefaultButton()
{
    w->EditField1->setPlainText(QStringLiteral("abab"));
    type(w->AdHocString, QStringLiteral("ab"));
    QCOMPARE(defaultButtons(w), QStringList{QStringLiteral("StartAdHoc")});
    QTest::keyClick(w->AdHocString, Qt::Key_Return); // presses Ad Hoc
    QCOMPARE(w->AdHocHits->text(), QStringLiteral("2"));
    QCOMPARE(defaultButtons(w), QStringList());

    // Editing keeps the old count until Ad Hoc is pressed again; with no
    // default button, Return does nothing.
    w->StartAdHoc->setDefault(false);
    QTest::keyClick(w->AdHocString, Qt::Key_Backspace);
    QCOMPARE(w->AdHocHits->text(), QStringLiteral("2"));
    QCOMPARE(defaultButtons(w), QStringList{QStringLiteral("StartAdHoc")});
    press(w->StartAdHoc);
    QCOMPARE(w->AdHocHits->text(), QStringLiteral("2")); // "a" in "abab"
    QTest::keyClick(w->AdHocString, Qt::Key_Return);
    QCOMPARE(w->AdHocHits->text(), QStringLiteral("2"));

    // Start Mining leaves the ad hoc count alone; Clear Hits empties it.
    press(w->StartMining);
    QCOMPARE(w->AdHocHits->text(), QStringLiteral("2"));
    press(w->ClearHits);
    QCOMPARE(w->AdHocHits->text(), QString());
}

void TestWindow1Find::occurrenceStandsAboveTheRedLine_data()
{
    // Paragraphs that wrap into different numbers of lines, none laid out by
    // the text area when it is given the text.
    auto letters = [](int width) {
        QString line;
        for (int i = 0; i < width; ++i)
            line += QLatin1Char(char('a' + i % 26));
        return line;
    };
    const QString start(5, QLatin1Char('\n'));
    QString even = start;
    for (int i = 0; i < 300; ++i)
        even += letters(200) + QLatin1Char('\n');
    even += QStringLiteral("needle");
    QString varied = start;
    for (int i = 0; i < 400; ++i)
        varied += letters(i * 37 % 420) + QLatin1Char('\n');
    varied += QStringLiteral("a needle\n") + letters(90) + QLatin1Char('\n');
    QString words = start;
    for (int i = 0; i < 250; ++i)
        words += QStringLiteral("word ").repeated(i % 70) + QLatin1Char('\n');
    words += QStringLiteral("needle") + QStringLiteral(" tail\n").repeated(40);

    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("before"); // what the user did before Find
    const struct {
        const char* name;
        QString text;
    } texts[] = {{"200 letters a line", even + QStringLiteral("\nshort").repeated(20)},
                 {"varied widths", varied},
                 {"words", words},
                 {"on the last line", even}};
    for (const auto& t : texts) {
        for (const char* before : {"nothing", "drag to the middle", "drag to the end", "reset", "not shown yet"}) {
            QTest::addRow("%s, %s", t.name, before) << t.text << QString::fromLatin1(before);
        }
    }
}

void TestWindow1Find::occurrenceStandsAboveTheRedLine()
{
    QFETCH(QString, text);
    QFETCH(QString, before);
    platform::TextArea* edit = w->EditField1;
    QScrollBar* bar = edit->verticalScrollBar();
    auto occurrenceDrawn = [&] {
        // The insertion point stands at the occurrence's start.
        edit->grab(); // as drawn
        return edit->cursorRect();
    };

    // Found straight after the text was set: where it should be drawn
    // whatever the user does before the next Find.
    edit->setPlainText(text);
    type(w->FindString, QStringLiteral("needle"));
    press(w->Find);
    const QRect firstDrawn = occurrenceDrawn();
    const QString firstRow = w->Row->text();

    if (before == QLatin1String("reset")) {
        press(w->Reset);
        edit->setPlainText(text);
    } else if (before == QLatin1String("not shown yet")) {
        // A main window that Find runs in before it is first shown.
        delete w;
        w = platform::sharedWindow<Window1>(platform::ShowWhenCreated::No);
        edit = w->EditField1;
        bar = edit->verticalScrollBar();
        edit->setPlainText(text);
        w->FindString->setText(QStringLiteral("needle"));
        w->Find_Action();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
    } else if (before.startsWith(QLatin1String("drag"))) {
        bar->setValue(before.endsWith(QLatin1String("end")) ? bar->maximum() : bar->maximum() / 2);
        QCoreApplication::processEvents();
    }
    if (before != QLatin1String("not shown yet")) {
        type(w->FindString, QStringLiteral("needle"));
        press(w->Find);
    }
    QCOMPARE(selected(w), QStringLiteral("needle"));
    const QRect line = occurrenceDrawn();
    QCOMPARE(line, firstDrawn);
    QCOMPARE(w->Row->text(), firstRow);

    // The row shown counts every line drawn above the top one.
    const std::int64_t topLine = linesBefore(edit, edit->offsetAt(QPoint(20, 1)));
    QCOMPARE(w->Row->text(), QString::number(topLine + 1));
    QCOMPARE(w->CurrentRow->text(), w->Row->text());
    QCOMPARE(std::int64_t(w->EditField1->scrollPosition()), topLine);

    // The line drawn just above the red line holds the occurrence.
    const int redLine = redLineInViewport(w);
    QVERIFY2(line.bottom() < redLine && line.bottom() >= redLine - line.height(),
             qPrintable(QStringLiteral("occurrence's line at %1..%2, red line at %3")
                            .arg(line.top()).arg(line.bottom()).arg(redLine)));
    const std::uint64_t start = edit->selectionStart();
    QCOMPARE(linesBefore(edit, edit->offsetAt(QPoint(20, redLine - 1 - line.height() / 2))), linesBefore(edit, start));
    QVERIFY(QString::fromStdString(edit->document().read(start, 6)).compare(QStringLiteral("needle"), Qt::CaseInsensitive) == 0);
}

void TestWindow1Find::redLineSpansTheTextAreaAboveTheScrollBar()
{
    platform::TextArea* edit = w->EditField1;
    edit->setPlainText(importedLines(200)); // a scroll bar with a handle to draw
    QCOMPARE(w->Line1->parentWidget(), edit);
    QCOMPARE(w->Line1->geometry(), QRect(0, 98, edit->width(), 1));

    QScrollBar* bar = edit->verticalScrollBar();
    QVERIFY(bar->isVisible());
    const int barMiddle = bar->mapTo(edit, bar->rect().center()).x();
    QVERIFY(barMiddle > edit->viewport()->geometry().right());
    for (int value : {0, bar->maximum() / 2}) {
        bar->setValue(value);
        const QImage shown = edit->grab().toImage();
        for (int x : {2, edit->width() / 2, barMiddle, edit->width() - 1})
            QCOMPARE(shown.pixelColor(x, 98), QColor(0xFF, 0x02, 0x14));
    }
}

void TestWindow1Find::findStringHighlightedOnScreen()
{
    // Every occurrence on the rows on screen, in any letter case as Find
    // finds them, one reaching onto the first row shown from the row above
    // too; none of those scrolled away.
    QString text = QStringLiteral("x\u00c9b \u00e9B ab\n");
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    text += QStringLiteral("last \u00e9b");
    w->EditField1->setPlainText(text);
    const auto highlighted = [this] {
        w->EditField1->grab();
        QStringList shown;
        for (const platform::TextArea::Range& r : w->EditField1->highlightedOccurrences())
            shown << QString::fromStdString(w->EditField1->document().read(r.start, r.end - r.start));
        return shown;
    };
    w->FindString->setText(QStringLiteral("\u00e9b"));
    QCOMPARE(highlighted(), (QStringList{QStringLiteral("\u00c9b"), QStringLiteral("\u00e9B")}));
    w->EditField1->setScrollPosition(std::int64_t(w->EditField1->rowCount()) - 2);
    QCOMPARE(highlighted(), QStringList{QStringLiteral("\u00e9b")});
    w->FindString->clear();
    QCOMPARE(highlighted(), QStringList());
    // An occurrence from the row above the first one shown (the Find String
    // holds no line break, the text area takes any string).
    w->EditField1->setScrollPosition(std::int64_t(w->EditField1->rowCount()) - 1);
    w->EditField1->setFindHighlight(QStringLiteral("9\nLAST"));
    QCOMPARE(highlighted(), QStringList{QStringLiteral("9\nlast")});
    QCOMPARE(w->EditField1->drawnLines().front().start, w->EditField1->document().size() - 8);
}

void TestWindow1Find::overlappingOccurrencesMarkedWhole_data()
{
    // Per character of the text: 'y' marked yellow, 's' in the selection's
    // colour, '.' plain.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("findNexts"); // after Find: the current occurrence
    QTest::addColumn<bool>("focusInText");
    QTest::addColumn<QString>("expected");

    QTest::newRow("abababa ABAB") << QStringLiteral("abababa") << QStringLiteral("ABAB") << 0 << false
                                  << QStringLiteral("yyyyyy.");
    QTest::newRow("second of two current") << QStringLiteral("abababa") << QStringLiteral("ABAB") << 1 << false
                                           << QStringLiteral("yyyyyy.");
    QTest::newRow("aaaa aa") << QStringLiteral("aaaa") << QStringLiteral("aa") << 1 << false
                             << QStringLiteral("yyyy");
    QTest::newRow("touching") << QStringLiteral("xabab") << QStringLiteral("ab") << 0 << false
                              << QStringLiteral(".yyyy");
    QTest::newRow("apart") << QStringLiteral("ab.ab") << QStringLiteral("AB") << 1 << false
                           << QStringLiteral("yy.yy");
    QTest::newRow("selection shown over them") << QStringLiteral("abababa") << QStringLiteral("ABAB") << 0 << true
                                               << QStringLiteral("ssssyy.");
    QTest::newRow("selection shown, second current") << QStringLiteral("abababa") << QStringLiteral("ABAB") << 1
                                                     << true << QStringLiteral("yyssss.");
}

void TestWindow1Find::overlappingOccurrencesMarkedWhole()
{
    QFETCH(QString, text);
    QFETCH(QString, what);
    QFETCH(int, findNexts);
    QFETCH(bool, focusInText);
    QFETCH(QString, expected);

    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    w->EditField1->setPlainText(text);
    type(w->FindString, what);
    press(w->Find);
    for (int i = 0; i < findNexts; ++i)
        press(w->FindAgain);
    if (!focusInText)
        w->FindString->setFocus();
    QCOMPARE(w->EditField1->hasFocus(), focusInText);

    platform::TextArea* area = w->EditField1;
    const QImage shown = area->viewport()->grab().toImage();
    const QColor yellow(0xFF, 0xE9, 0x8F);
    const QColor selection = area->palette().color(QPalette::Active, QPalette::Highlight);
    QString marked;
    for (int i = 0; i < text.size(); ++i) { // ASCII: character i is byte i
        const QRect cell = area->characterRect(std::uint64_t(i));
        bool isYellow = false;
        bool isSelection = false;
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            const QColor c = shown.pixelColor(cell.center().x(), y);
            isYellow |= c == yellow;
            isSelection |= c == selection;
        }
        marked += isSelection ? QLatin1Char('s') : isYellow ? QLatin1Char('y') : QLatin1Char('.');
    }
    QCOMPARE(marked, expected);
}

void TestWindow1Find::redLineCoversNothingOfTheRowsBesideIt()
{
    // Every row the same, with accents (one of them decomposed) and tall
    // letters, and a Devanagari word where a font has one.
    QString row = QStringLiteral("Hindi: e\u0301 \u00c9 \u00c5 fl|");
    if (!QFontDatabase::families(QFontDatabase::Devanagari).isEmpty())
        row += QStringLiteral(" \u0939\u093f\u0928\u094d\u0926\u0940");
    w->EditField1->setPlainText((row + QLatin1Char('\n')).repeated(40));
    press(w->Down);
    QCOMPARE(w->EditField1->scrollPosition(), 1);

    // The band of one row's height below the red line shows the row beneath
    // it, whole but for the line's own pixel row; the band above it shows
    // the row above whole. A row far from the line is what they must match.
    platform::TextArea* area = w->EditField1;
    const QImage shown = area->grab().toImage();
    const int height = area->rowHeight();
    const int redLine = w->Line1->y();
    const int away = area->viewport()->y() + area->characterRect(area->drawnLines().at(9).start).top();
    QVERIFY(away > redLine + height);
    const auto sameRows = [&](int top, int skip) {
        for (int dy = 0; dy < height; ++dy) {
            if (top + dy == skip)
                continue;
            for (int x = area->viewport()->x(); x <= area->viewport()->geometry().right(); ++x) {
                if (shown.pixel(x, top + dy) != shown.pixel(x, away + dy))
                    return QStringLiteral("differs at (%1, %2)").arg(x).arg(top + dy);
            }
        }
        return QString();
    };
    QCOMPARE(sameRows(redLine, redLine), QString());
    QCOMPARE(sameRows(redLine - height, -1), QString());
    QCOMPARE(shown.pixelColor(area->width() / 2, redLine), QColor(0xFF, 0x02, 0x14));
}

ORELODE_TEST_MAIN(TestWindow1Find)
#include "tst_window1_find.moc"
