/*
 * Drives the main window through its widgets, as a person would with mouse, keys and menus, and
 * checks what the labels, the text area, the clipboard and exported files then hold. Each test
 * gets a new window from init(), and cleanup() deletes it, so text, hits and the default button do
 * not carry over. Dialogs and error messages go to the fake desktop, which does live on between
 * tests; tests that use it clear the lists they check and queue their answers before the command
 * that asks. Search string slots are numbered from 1 in names and from 0 in the arrays.
 */
#include "mining/window1.h"
#include "platform/line.h"
#include "support/fake_desktop.h"
#include "support/table_reader.h"
#include "support/test_main.h"
#include "support/window1_helpers.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include "core/count.h"

#include <map>

using namespace orelode;

namespace {

// Everything the window shows as a result: NoChars, the 28 hit labels and
// the other result labels, by name.
std::map<QString, QString> resultLabels(Window1* w)
{
    // The object name is the key, so a failed check can print which label was wrong, and two
    // snapshots can be compared as a whole.
    std::map<QString, QString> shown;
    for (QLabel* l : {w->NoChars, w->AdHocHits, w->FindCount, w->Row, w->PValue, w->CurrentRow})
        shown[l->objectName()] = l->text();
    for (QLabel* l : w->hits)
        shown[l->objectName()] = l->text();
    return shown;
}

QStringList hitTexts(Window1* w)
{
    QStringList texts;
    for (QLabel* l : w->hits)
        texts << l->text();
    return texts;
}

// Records, in order, the labels painted while it is installed.
class PaintRecorder : public QObject {
public:
    // The filter needs no removal: Qt drops it when the recorder is destroyed.
    explicit PaintRecorder(const QList<QWidget*>& watched)
    {
        for (QWidget* w : watched)
            w->installEventFilter(this);
    }
    QStringList painted;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // Returning false lets the label go on and paint itself; true would swallow the event.
        if (e->type() == QEvent::Paint)
            painted << o->objectName();
        return false;
    }
};

// One expected widget. The kind is a class name as QObject::inherits() takes it, so a subclass
// passes too. The text is compared for buttons and labels, not for fields.
struct Control {
    const char* name;
    const char* kind;
    QRect geometry;
    const char* text;
    Qt::Alignment align; // labels only
    bool bold;
};

// The window's layout, in points from the top left of its content.
const Control kControls[] = {
    {"StartMining", "QPushButton", {21, 221, 130, 20}, "Start Mining", {}, true},
    {"Reset", "QPushButton", {21, 249, 130, 20}, "Reset", {}, true},
    {"NoChars", "QLabel", {147, 306, 120, 20}, "", Qt::AlignHCenter, true},
    {"StaticText1", "QLabel", {27, 306, 122, 20}, "Total Characters:", Qt::AlignLeft, true},
    {"StaticText30", "QLabel", {299, 8, 41, 20}, "Hits", Qt::AlignHCenter, true},
    {"StaticText31", "QLabel", {387, 8, 100, 20}, "String", Qt::AlignHCenter, true},
    {"StartAdHoc", "QPushButton", {199, 364, 70, 20}, "Ad Hoc", {}, true},
    {"AdHocString", "QLineEdit", {20, 363, 161, 22}, "", {}, false},
    {"AdHocHits", "QLabel", {205, 335, 60, 20}, "", Qt::AlignHCenter, true},
    {"StaticText36", "QLabel", {49, 335, 100, 20}, "Ad Hoc String", Qt::AlignHCenter, true},
    {"StaticText37", "QLabel", {545, 8, 41, 20}, "Hits", Qt::AlignHCenter, true},
    {"EditField1", "platform::TextArea", {20, 18, 260, 181}, "", {}, false},
    {"StaticText38", "QLabel", {634, 8, 100, 20}, "String", Qt::AlignHCenter, true},
    {"ClearHits", "QPushButton", {21, 278, 100, 20}, "Clear Hits", {}, true},
    {"Find", "QPushButton", {199, 428, 70, 20}, "Find", {}, true},
    {"FindString", "QLineEdit", {20, 427, 161, 22}, "", {}, false},
    {"StaticText2", "QLabel", {49, 399, 100, 20}, "Find String", Qt::AlignHCenter, true},
    {"FindAgain", "QPushButton", {286, 428, 100, 20}, "Find Next", {}, true},
    {"StaticText3", "QLabel", {397, 428, 70, 20}, "Find Row:", Qt::AlignRight, true},
    {"Row", "QLabel", {474, 428, 100, 20}, "", Qt::AlignLeft, true},
    {"FindCount", "QLabel", {205, 399, 60, 20}, "", Qt::AlignHCenter, true},
    {"StaticText4", "QLabel", {577, 428, 52, 20}, "Char #:", Qt::AlignRight, true},
    {"PValue", "QLabel", {636, 429, 100, 20}, "", Qt::AlignLeft, true},
    {"Up", "QPushButton", {157, 221, 130, 20}, "Fine Scroll Up", {}, true},
    {"Down", "QPushButton", {157, 249, 130, 20}, "Fine Scroll Down", {}, true},
    {"StaticText5", "QLabel", {124, 278, 80, 20}, "Scroll Row:", Qt::AlignHCenter, true},
    {"CurrentRow", "QLabel", {205, 279, 75, 20}, "", Qt::AlignHCenter, true},
};

} // namespace

// Qt Test runs init() before and cleanup() after each test function, and for each row of its data,
// so w always points to a window made for that row alone.
class TestWindow1 : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void startUpState();
    void layout();
    void tabOrder();
    void startMining_data();
    void startMining();
    void typedTextAndStrings();
    void labelsRepaintOneAfterAnother();
    void clearHitsKeepsTotal();
    void resetEmptiesResultsKeepsStrings();
    void resetOnAFreshWindowChangesNothing();
    void resetIsUndone_data();
    void resetIsUndone();
    void returnPressesTheDefaultButton();
    void returnInTheTextAreaIsALineBreak();
    void returnAfterFindPressesTheDefaultButton_data();
    void returnAfterFindPressesTheDefaultButton();
    void findKeysFromOtherPrograms();
    void fieldsHaveNoLengthLimit();
    void copyResultsFromASearchFieldsMenu();
    void largeTextIsCountedOnEveryCore();
    void copyResultsFromTheGridMenu();
    void blanksAtTheEdgesOfFieldsShow();
    void exportResults_data();
    void exportResults();
    void exportResultsFailsWithAMessage();

private:
    Window1* w = nullptr;
};

void TestWindow1::init()
{
    w = Window1::shared();
    // Waits until the window is on screen, since the tests for painting, focus and mouse clicks
    // depend on it being shown.
    QVERIFY(QTest::qWaitForWindowExposed(w));
}

void TestWindow1::cleanup()
{
    // Deleted rather than closed: closing the main window quits the program,
    // which tst_app checks on its own.
    delete w;
}

void TestWindow1::startUpState()
{
    QCOMPARE(w->windowTitle(), QStringLiteral("Orelode"));
    QCOMPARE(w->centralWidget()->size(), QSize(780, 468));
    // Equal minimum and maximum sizes mean that the window cannot be resized.
    QCOMPARE(w->minimumSize(), w->maximumSize());
    QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    QCOMPARE(defaultButtons(w), QStringList{QStringLiteral("StartMining")});
    QCOMPARE(w->focusWidget(), w->EditField1);
    for (const auto& [name, text] : resultLabels(w))
        QVERIFY2(text.isEmpty(), qPrintable(name));
    for (QLineEdit* s : w->strings)
        QVERIFY(s->text().isEmpty());
    // While the window lives, a second call gives the same one.
    QCOMPARE(Window1::shared(), w);
}

void TestWindow1::layout()
{
    // Looks up each control by object name, so renaming one in the window breaks this test even if
    // it looks the same.
    for (const Control& c : kControls) {
        QWidget* widget = w->findChild<QWidget*>(QLatin1String(c.name));
        QVERIFY2(widget, c.name);
        QVERIFY2(widget->inherits(c.kind), c.name);
        QCOMPARE(widget->geometry(), c.geometry);
        QCOMPARE(widget->font().bold(), c.bold);
        if (auto* b = qobject_cast<QPushButton*>(widget))
            QCOMPARE(b->text(), QLatin1String(c.text));
        if (auto* l = qobject_cast<QLabel*>(widget)) {
            QCOMPARE(l->text(), QLatin1String(c.text));
            // alignment() may hold vertical flags as well, which the table does not list, so they
            // are masked out.
            QCOMPARE(l->alignment() & Qt::AlignHorizontal_Mask, c.align);
        }
    }
    for (int k = 1; k <= 28; ++k) {
        // Two columns of 14 rows, 25 points apart. Slot 14 gives 40 + 25 * 13 = 365; slot 15
        // starts the second column, back at 40, and slot 16 is at 65.
        const int top = 40 + 25 * ((k - 1) % 14);
        QLabel* hit = w->findChild<QLabel*>(QStringLiteral("Hit%1").arg(k));
        QLineEdit* string = w->findChild<QLineEdit*>(QStringLiteral("String%1").arg(k));
        QVERIFY(hit && string);
        QCOMPARE(hit, w->hits[k - 1]);
        QCOMPARE(string, w->strings[k - 1]);
        QCOMPARE(hit->geometry(), QRect(k <= 14 ? 293 : 540, top, 50, 20));
        QCOMPARE(string->geometry(), QRect(k <= 14 ? 357 : 604, top, 160, 22));
        QCOMPARE(hit->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QVERIFY(hit->font().bold() && !string->font().bold());
    }
    // The rules: one point wide, red over the text area, blue on the window.
    auto* line1 = w->findChild<platform::Line*>(QStringLiteral("Line1"));
    QVERIFY(line1 && line1->parentWidget() == w->EditField1);
    // Line1 is a child of the text area, so its position is mapped to the content's coordinates
    // before it is compared. The other two rules are compared by their own geometry.
    QCOMPARE(line1->mapTo(w->centralWidget(), QPoint(0, 0)), QPoint(20, 116));
    QCOMPARE(line1->size(), QSize(260, 1));
    QCOMPARE(line1->colour(), QColor(0xFF, 0x02, 0x14));
    auto* line2 = w->findChild<platform::Line*>(QStringLiteral("Line2"));
    auto* line3 = w->findChild<platform::Line*>(QStringLiteral("Line3"));
    QVERIFY(line2 && line3);
    QCOMPARE(line2->geometry(), QRect(20, 396, 745, 1));
    QCOMPARE(line3->geometry(), QRect(20, 330, 254, 1));
    QCOMPARE(line2->colour(), QColor(0x1A, 0x0A, 0xFF));
    // The text area: wrapped lines, a vertical scroll bar that is always
    // there, none across, and Tab moving on instead of typing a tab.
    QCOMPARE(w->EditField1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(w->EditField1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // These 240 characters hold no line break, so more than three rows can come from wrapping
    // alone.
    const QString words = QStringLiteral("a few words ").repeated(20);
    w->EditField1->setPlainText(words);
    QVERIFY(w->EditField1->rowCount() > 3);
    w->EditField1->setFocus();
    QTest::keyClick(w->EditField1, Qt::Key_Tab);
    QVERIFY(w->focusWidget() != w->EditField1);
    // An unchanged text shows that Tab typed nothing on its way out.
    QCOMPARE(w->EditField1->toPlainText(), words);
}

void TestWindow1::tabOrder()
{
    // Focusable controls by tab index: the buttons and fields to the left,
    // the text area, then the search fields from String1 on.
    const QStringList expected = [] {
        // Gives 5 + 28 + 6 = 39 names. A control added to the window with keyboard focus must be
        // added here at its place in the order.
        QStringList names{"StartMining", "Reset", "StartAdHoc", "AdHocString", "EditField1"};
        for (int k = 1; k <= 28; ++k)
            names << QStringLiteral("String%1").arg(k);
        names << QStringList{"ClearHits", "Find", "FindString", "FindAgain", "Up", "Down"};
        return names;
    }();
    QStringList actual;
    // Follows Qt's focus chain, which is a ring, starting at Start Mining. The inner loop passes
    // over widgets that are not direct children of the content and those that take no focus, such
    // as labels. After 39 steps the walk must be back at its start.
    QWidget* widget = w->StartMining;
    for (int i = 0; i < expected.size(); ++i) {
        actual << widget->objectName();
        do
            widget = widget->nextInFocusChain();
        while (widget->parentWidget() != w->centralWidget() || widget->focusPolicy() == Qt::NoFocus);
    }
    QCOMPARE(actual, expected);
    QCOMPARE(widget, w->StartMining); // and round again
}

void TestWindow1::startMining_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("searchStrings"); // 28 slots
    QTest::addColumn<QStringList>("expectedHits");  // 28 slots
    QTest::addColumn<QString>("expectedChars");

    // Slots not named hold nothing and show "0".
    auto slots28 = [](std::initializer_list<std::pair<int, QString>> given, const QString& rest) {
        // Slot numbers in the rows count from 1, as in the window, so slot k goes to index k - 1.
        // The remaining slots get the filler: an empty string for searches, "0" for hits.
        QStringList list(28, rest);
        for (const auto& [k, s] : given)
            list[k - 1] = s;
        return list;
    };
    const QString zero = QStringLiteral("0");

    // Occurrences may overlap: "aa" starts at three places in "aaaa", and "aba" at three in
    // "abababa". Case matters, so "abc" and "ABC" count once each and "Abc" not at all.
    QTest::newRow("overlap and case")
        << QStringLiteral("aaaa ABC abc abababa")
        << slots28({{1, "aa"}, {2, "abc"}, {3, "ABC"}, {4, "Abc"}, {5, "aba"}}, {})
        << slots28({{1, "3"}, {2, "1"}, {3, "1"}, {4, "0"}, {5, "3"}}, zero) << QStringLiteral("20");
    // Between the letters are four blanks: two in a row fit at three places, three in a row at
    // two. A single space is the special case and shows 0.
    QTest::newRow("one space counts 0, two spaces count")
        << QStringLiteral("a    b") << slots28({{1, " "}, {2, "  "}, {28, "   "}}, {})
        << slots28({{1, "0"}, {2, "3"}, {28, "2"}}, zero) << QStringLiteral("6");
    QTest::newRow("empty text") << QString() << slots28({{1, "a"}, {2, " "}}, {}) << slots28({}, zero)
                                << QStringLiteral("0");
    QTest::newRow("longer than the text") << QStringLiteral("ab") << slots28({{1, "abc"}}, {}) << slots28({}, zero)
                                          << QStringLiteral("2");
    // " cat" matches the second word alone and "cat " the first alone. Trimming the search strings
    // would make both counts 2.
    QTest::newRow("blanks are part of the string")
        << QStringLiteral("cat and cat") << slots28({{1, " cat"}, {2, "cat "}}, {})
        << slots28({{1, "1"}, {2, "1"}}, zero) << QStringLiteral("11");
    QTest::newRow("no-break space is not a space")
        << QStringLiteral("a\u00a0b a b") << slots28({{1, "a b"}, {2, "a\u00a0b"}}, {})
        << slots28({{1, "1"}, {2, "1"}}, zero) << QStringLiteral("7");
    // The field turns "y\nz" into "y z", which the text holds once. The lone line break turns into
    // a lone space, which shows 0. The text area keeps its own line break, so the total stays 5.
    QTest::newRow("a line break in a search field is a space")
        << QStringLiteral("x\ny z") << slots28({{1, "y\nz"}, {2, "\n"}}, {})
        << slots28({{1, "1"}, {2, "0"}}, zero) << QStringLiteral("5");
    // The text is 3 characters, but 4 UTF-16 units and 8 bytes in UTF-8, so counting the wrong
    // unit shows in the total.
    QTest::newRow("characters, not bytes or UTF-16 units")
        << QStringLiteral("\u00e9\U0001F642\u00e9") << slots28({{1, "\u00e9"}, {2, "\U0001F642"}}, {})
        << slots28({{1, "2"}, {2, "1"}}, zero) << QStringLiteral("3");
    // The unpaired surrogate is stored as U+FFFD, so a search for that character finds it. The NUL
    // is counted and found like other characters and does not end the text.
    QTest::newRow("NUL and an unpaired surrogate")
        << (QStringLiteral("a") + QChar(0) + QStringLiteral("b") + QChar(0xD800))
        << slots28({{1, QString(QChar(0))}, {2, QStringLiteral("\uFFFD")}}, {})
        << slots28({{1, "1"}, {2, "1"}}, zero) << QStringLiteral("4");
    // Slots 14 and 15 are the end of the first column and the start of the second.
    QTest::newRow("thousands without separators")
        << QString(QStringLiteral("ab")).repeated(1000) << slots28({{1, "ab"}, {14, "b"}, {15, "ab"}}, {})
        << slots28({{1, "1000"}, {14, "1000"}, {15, "1000"}}, zero) << QStringLiteral("2000");
}

void TestWindow1::startMining()
{
    QFETCH(QString, text);
    QFETCH(QStringList, searchStrings);
    QFETCH(QStringList, expectedHits);
    QFETCH(QString, expectedChars);

    w->EditField1->setPlainText(text);
    // Sets all 28 fields, the empty ones too, so a row does not depend on what the store loaded
    // into them.
    for (int k = 0; k < 28; ++k)
        w->strings[k]->setText(searchStrings[k]);
    w->FindCount->setText(QStringLiteral("7")); // not Start Mining's to touch
    QWidget* focusBefore = w->focusWidget();

    QTest::mouseClick(w->StartMining, Qt::LeftButton);

    QCOMPARE(w->NoChars->text(), expectedChars);
    QCOMPARE(hitTexts(w), expectedHits);
    QCOMPARE(w->FindCount->text(), QStringLiteral("7"));
    QCOMPARE(w->AdHocHits->text(), QString());
    QCOMPARE(defaultButtons(w), QStringList{QStringLiteral("StartMining")});
    QCOMPARE(w->focusWidget(), focusBefore);
    // The text itself is untouched; an unpaired surrogate reads as U+FFFD.
    const std::string mined = w->EditField1->document().text();
    // The expected text has its unpaired surrogate replaced before the comparison, the same change
    // the text area made when it took the text.
    QCOMPARE(QByteArray(mined.data(), qsizetype(mined.size())),
             QString(text).replace(QChar(0xD800), QChar::ReplacementCharacter).toUtf8());
}

void TestWindow1::typedTextAndStrings()
{
    // Goes through key events instead of setText, and uses the first and the last slot. In "aaaa",
    // "aa" is found three times and "a" four times.
    QTest::keyClicks(w->EditField1, QStringLiteral("aaaa"));
    QTest::keyClicks(w->strings[0], QStringLiteral("aa"));
    QTest::keyClicks(w->strings[27], QStringLiteral("a"));
    QTest::mouseClick(w->StartMining, Qt::LeftButton);
    QCOMPARE(w->hits[0]->text(), QStringLiteral("3"));
    QCOMPARE(w->hits[27]->text(), QStringLiteral("4"));
    QCOMPARE(w->NoChars->text(), QStringLiteral("4"));
}

void TestWindow1::labelsRepaintOneAfterAnother()
{
    w->EditField1->setPlainText(QStringLiteral("abc"));
    QList<QWidget*> labels{w->NoChars};
    for (QLabel* l : w->hits)
        labels << l;
    // The recorder must be in place before the click. Qt usually puts off painting until the event
    // loop runs again; the labels have to be repainted at once, while the counting goes on, to
    // appear in this order.
    PaintRecorder recorder(labels);
    QTest::mouseClick(w->StartMining, Qt::LeftButton);

    // Painted while the handler ran, in order: the total first, then each
    // slot as soon as its count is set.
    QStringList expected{QStringLiteral("NoChars")};
    for (int k = 1; k <= 28; ++k)
        expected << QStringLiteral("Hit%1").arg(k);
    // A label may be painted more than once, so only its first painting counts for the order.
    QStringList firstPaints;
    for (const QString& name : recorder.painted) {
        if (!firstPaints.contains(name))
            firstPaints << name;
    }
    QCOMPARE(firstPaints, expected);
}

void TestWindow1::clearHitsKeepsTotal()
{
    w->EditField1->setPlainText(QStringLiteral("abcabc"));
    w->strings[0]->setText(QStringLiteral("abc"));
    QTest::mouseClick(w->StartMining, Qt::LeftButton);
    // No ad hoc search runs here; the label is filled by hand to show that Clear Hits empties it
    // along with the 28 slots.
    w->AdHocHits->setText(QStringLiteral("5"));

    QTest::mouseClick(w->ClearHits, Qt::LeftButton);

    QCOMPARE(hitTexts(w), QStringList(28, QString()));
    QCOMPARE(w->AdHocHits->text(), QString());
    QCOMPARE(w->NoChars->text(), QStringLiteral("6"));
    QCOMPARE(w->strings[0]->text(), QStringLiteral("abc"));
    QCOMPARE(defaultButtons(w), QStringList{QStringLiteral("StartMining")});
}

void TestWindow1::resetEmptiesResultsKeepsStrings()
{
    w->EditField1->setPlainText(QStringLiteral("abc abc"));
    w->strings[0]->setText(QStringLiteral("abc"));
    w->strings[27]->setText(QStringLiteral(" "));
    QTest::mouseClick(w->StartMining, Qt::LeftButton);
    w->AdHocString->setText(QStringLiteral("x"));
    w->FindString->setText(QStringLiteral("y"));
    // Fills result labels that Start Mining leaves alone, so that finding them empty afterwards is
    // the work of Reset.
    for (QLabel* l : {w->AdHocHits, w->FindCount, w->Row, w->PValue, w->CurrentRow})
        l->setText(QStringLiteral("9"));
    // Other commands move the default button; Reset puts it back alone.
    w->StartMining->setDefault(false);
    w->StartAdHoc->setDefault(true);
    w->Find->setDefault(true);
    w->FindAgain->setDefault(true);
    // Moves the focus away from the text area, where Reset must bring it back.
    w->strings[3]->setFocus();

    QTest::mouseClick(w->Reset, Qt::LeftButton);

    QCOMPARE(w->EditField1->toPlainText(), QString());
    QCOMPARE(w->AdHocString->text(), QString());
    QCOMPARE(w->FindString->text(), QString());
    for (const auto& [name, text] : resultLabels(w))
        QVERIFY2(text.isEmpty(), qPrintable(name));
    QCOMPARE(w->strings[0]->text(), QStringLiteral("abc"));
    QCOMPARE(w->strings[27]->text(), QStringLiteral(" "));
    QCOMPARE(w->focusWidget(), w->EditField1);
    QCOMPARE(defaultButtons(w), QStringList{QStringLiteral("StartMining")});
}

void TestWindow1::resetOnAFreshWindowChangesNothing()
{
    // The labels are compared with their state before the click rather than with fixed texts.
    const auto before = resultLabels(w);
    QTest::mouseClick(w->Reset, Qt::LeftButton);
    QCOMPARE(resultLabels(w), before);
    QCOMPARE(w->focusWidget(), w->EditField1);
    QCOMPARE(defaultButtons(w), QStringList{QStringLiteral("StartMining")});
}

void TestWindow1::resetIsUndone_data()
{
    // Two ways to undo, each with typed text and with a file loaded from disk, since the text area
    // gets the two kinds of text by different calls.
    QTest::addColumn<bool>("byMenu");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("Ctrl+Z, typed text") << false << false;
    QTest::newRow("Edit > Undo, typed text") << true << false;
    QTest::newRow("Ctrl+Z, a loaded file") << false << true;
    QTest::newRow("Edit > Undo, a loaded file") << true << true;
}

// One slip on Reset loses nothing: the text comes back where it was shown.
void TestWindow1::resetIsUndone()
{
    QFETCH(bool, byMenu);
    QFETCH(bool, loaded);
    QString text;
    // 400 lines make the text longer than the area can show, so there is a scroll position to
    // bring back.
    for (int i = 0; i < 400; ++i)
        text += QStringLiteral("line %1 of the text to mine\n").arg(i);
    QTemporaryDir dir;
    if (loaded) {
        QFile file(dir.filePath(QStringLiteral("text.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        file.close();
        w->importTextFile(file.fileName());
        QVERIFY(QTest::qWaitFor([this] { return !w->importing(); }, 60000));
        // An imported file is shown with five line breaks before its content, so the expected text
        // needs them too.
        text.prepend(QStringLiteral("\n\n\n\n\n"));
    } else {
        w->EditField1->setPlainText(text);
    }
    QCOMPARE(w->EditField1->toPlainText(), text);
    w->EditField1->setSelection(300, 310);
    // Set after the selection, so that this is the position in force at the Reset even if
    // selecting moved the view.
    w->EditField1->setScrollPosition(120);
    w->strings[0]->setText(QStringLiteral("text"));

    QTest::mouseClick(w->Reset, Qt::LeftButton);
    QCOMPARE(w->EditField1->toPlainText(), QString());
    QCOMPARE(w->focusWidget(), w->EditField1);
    if (byMenu) {
        QAction* undo = nullptr;
        // Searches the entries of each menu by object name, which holds when the visible text
        // changes. An action without a menu gives an empty list.
        for (QAction* menu : w->menuBar()->actions())
            for (QAction* a : menu->menu() ? menu->menu()->actions() : QList<QAction*>())
                undo = a->objectName() == QLatin1String("EditUndo") ? a : undo;
        QVERIFY(undo);
        undo->trigger();
    } else {
        QTest::keyClick(w->EditField1, Qt::Key_Z, Qt::ControlModifier);
    }
    QCOMPARE(w->EditField1->toPlainText(), text);
    QCOMPARE(w->EditField1->selectionStart(), std::uint64_t(300));
    QCOMPARE(w->EditField1->cursorPosition(), std::uint64_t(310));
    QCOMPARE(w->EditField1->scrollPosition(), std::uint64_t(120));
    // Mining again shows that the restored text can be searched, not just displayed. The word is
    // once in each of the 400 lines, and the text is plain ASCII, so its QString length equals the
    // number of characters.
    QTest::mouseClick(w->StartMining, Qt::LeftButton);
    QCOMPARE(w->hits[0]->text(), QStringLiteral("400"));
    QCOMPARE(w->NoChars->text(), QString::number(text.size()));
}

void TestWindow1::returnPressesTheDefaultButton()
{
    // Return in a search field presses Start Mining: "ab" is twice in "abab", and the total is 4.
    w->EditField1->setPlainText(QStringLiteral("abab"));
    w->strings[4]->setFocus();
    QTest::keyClicks(w->strings[4], QStringLiteral("ab"));
    QTest::keyClick(w->strings[4], Qt::Key_Return);
    QCOMPARE(w->hits[4]->text(), QStringLiteral("2"));
    QCOMPARE(w->NoChars->text(), QStringLiteral("4"));

    // Enter on the keypad too; here with no default button, nothing happens.
    w->resetHits();
    w->StartMining->setDefault(false);
    // resetHits() has emptied the label, so if it stays empty, the key has started no count.
    QTest::keyClick(w->strings[4], Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(w->hits[4]->text(), QString());
}

void TestWindow1::returnInTheTextAreaIsALineBreak()
{
    // Start Mining is the default button here, and still Return belongs to the text area while
    // that has the focus. The empty total shows that the button was not pressed.
    w->EditField1->setFocus();
    QTest::keyClicks(w->EditField1, QStringLiteral("ab"));
    QTest::keyClick(w->EditField1, Qt::Key_Return);
    QTest::keyClicks(w->EditField1, QStringLiteral("c"));
    QCOMPARE(w->EditField1->toPlainText(), QStringLiteral("ab\nc"));
    QCOMPARE(w->NoChars->text(), QString()); // Start Mining was not pressed
}

void TestWindow1::returnAfterFindPressesTheDefaultButton_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
}

void TestWindow1::returnAfterFindPressesTheDefaultButton()
{
    QFETCH(int, key);
    // The keypad modifier makes the event look like the one that the real Enter key sends.
    const auto modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    const QString text = QStringLiteral("Cat, cat and CAT.");
    w->EditField1->setPlainText(text);
    w->FindString->setText(QStringLiteral("cat"));
    // Find ignores case, unlike Start Mining: "cat" selects "Cat". It also moves the focus to the
    // text area, where an ordinary Return would replace the selected word.
    QTest::mouseClick(w->Find, Qt::LeftButton);
    QCOMPARE(w->focusWidget(), w->EditField1);
    QCOMPARE(QString::fromStdString(w->EditField1->selectedText()), QStringLiteral("Cat"));

    // No button is the default after a Find that found: Return does nothing
    // at all, and above all does not replace the occurrence.
    QCOMPARE(defaultButtons(w), QStringList());
    QTest::keyClick(w->EditField1, Qt::Key(key), modifiers);
    QCOMPARE(w->EditField1->toPlainText(), text);
    QCOMPARE(QString::fromStdString(w->EditField1->selectedText()), QStringLiteral("Cat"));

    // Past the last occurrence Find is the default: Return starts over.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(w->FindAgain, Qt::LeftButton);
    // Find took the first occurrence, and two clicks on Find Next the second and third. The last
    // click finds no more, leaves "CAT" selected and makes Find the default button.
    QCOMPARE(defaultButtons(w), QStringList{QStringLiteral("Find")});
    QCOMPARE(QString::fromStdString(w->EditField1->selectedText()), QStringLiteral("CAT"));
    QTest::keyClick(w->EditField1, Qt::Key(key), modifiers);
    QCOMPARE(w->EditField1->toPlainText(), text);
    // A count of 1 shows a new search from the top, not one that goes on from "CAT".
    QCOMPARE(w->FindCount->text(), QStringLiteral("1"));
    QCOMPARE(QString::fromStdString(w->EditField1->selectedText()), QStringLiteral("Cat"));
    QCOMPARE(w->focusWidget(), w->EditField1);

    // Any other key ends it: the text area edits as usual again.
    QTest::keyClick(w->EditField1, Qt::Key_Right);
    QTest::keyClick(w->EditField1, Qt::Key(key), modifiers);
    // The Right key drops the selection and leaves the cursor behind "Cat", so the line break goes
    // in there and no word is lost.
    QCOMPARE(w->EditField1->toPlainText(), QStringLiteral("Cat\n, cat and CAT."));

    // So does a click into the text.
    QTest::mouseClick(w->Find, Qt::LeftButton);
    QTest::mouseClick(w->EditField1->viewport(), Qt::LeftButton, {}, QPoint(3, 3));
    QTest::keyClick(w->EditField1, Qt::Key(key), modifiers);
    // One line break is from the step before. The second shows that Return edits the text again
    // after the click.
    QCOMPARE(w->EditField1->toPlainText().count(QLatin1Char('\n')), 2);

    // And so does a selection changed some other way.
    QTest::mouseClick(w->Find, Qt::LeftButton);
    w->EditField1->selectAll();
    QTest::keyClick(w->EditField1, Qt::Key(key), modifiers);
    // With the whole text selected, Return replaces all of it by one line break.
    QCOMPARE(w->EditField1->toPlainText(), QStringLiteral("\n"));
}

void TestWindow1::findKeysFromOtherPrograms()
{
    // Ctrl+F goes to the Find String with its text selected, from wherever
    // the focus is; F3 and Ctrl+G then find on as Find Next does.
    w->activateWindow();
    // Qt delivers shortcuts to the active window, so keys sent before it is active could be
    // missed.
    QVERIFY(QTest::qWaitForWindowActive(w));
    w->EditField1->setPlainText(QStringLiteral("Cat, cat and CAT."));
    w->FindString->setText(QStringLiteral("cat"));
    w->strings[0]->setFocus();
    QTest::keyClick(w->strings[0], Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(w->focusWidget(), w->FindString);
    // The selected text lets the next typing replace the old search string.
    QCOMPARE(w->FindString->selectedText(), QStringLiteral("cat"));

    // Finds the first occurrence, from which F3 and Ctrl+G go on to the second and third, with the
    // count following.
    QTest::mouseClick(w->Find, Qt::LeftButton);
    QCOMPARE(QString::fromStdString(w->EditField1->selectedText()), QStringLiteral("Cat"));
    QTest::keyClick(w->EditField1, Qt::Key_F3);
    QCOMPARE(QString::fromStdString(w->EditField1->selectedText()), QStringLiteral("cat"));
    QCOMPARE(w->FindCount->text(), QStringLiteral("2"));
    QTest::keyClick(w->EditField1, Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(QString::fromStdString(w->EditField1->selectedText()), QStringLiteral("CAT"));
    QCOMPARE(w->FindCount->text(), QStringLiteral("3"));
    QCOMPARE(w->EditField1->toPlainText(), QStringLiteral("Cat, cat and CAT.")); // no key reached the text

    // Ctrl+F from the text area too, selecting what was typed there.
    QTest::keyClick(w->EditField1, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(w->focusWidget(), w->FindString);
    QCOMPARE(w->FindString->selectedText(), QStringLiteral("cat"));
}

void TestWindow1::fieldsHaveNoLengthLimit()
{
    // 40,000 characters are past the 32,767 that a line edit allows by default. Two more are typed
    // at the end, because typing has to get past the limit as well as setText.
    const QString longest = QStringLiteral("x").repeated(40000);
    QList<QLineEdit*> fields(w->strings.begin(), w->strings.end());
    fields << w->AdHocString << w->FindString;
    for (QLineEdit* field : fields) {
        field->setText(longest);
        QCOMPARE(field->text().size(), longest.size());
        field->end(false);
        QTest::keyClicks(field, QStringLiteral("yz"));
        QCOMPARE(field->text().size(), longest.size() + 2);
        field->clear();
    }
}

void TestWindow1::copyResultsFromASearchFieldsMenu()
{
    w->EditField1->setPlainText(QStringLiteral("abcab"));
    w->strings[2]->setText(QStringLiteral("ab"));
    QTest::mouseClick(w->StartMining, Qt::LeftButton);
    // Emptied first, so that text left from before cannot pass for the result.
    QGuiApplication::clipboard()->clear();

    // The field's own edit menu, with Copy Results after its entries.
    const QStringList offered = chooseFromMenuOf(w->strings[2], QStringLiteral("CopyResults"));
    QVERIFY2(offered.size() > 3, qPrintable(offered.join(QLatin1Char('|'))));
    QVERIFY(offered.contains(QStringLiteral("Paste")));
    // The window's own entries follow the standard ones, set off by a separator, which the helper
    // lists as "-".
    QCOMPARE(offered.mid(offered.size() - 3),
             (QStringList{QStringLiteral("-"), QStringLiteral("Copy Results"), QStringLiteral("Export Results\u2026")}));
    const QStringList lines = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.value(3), QStringLiteral("3\tab\t2"));
}

void TestWindow1::largeTextIsCountedOnEveryCore()
{
    // One repeat is 10 characters but 11 bytes, as the accented letter takes two; 2^20 repeats
    // give 11 MiB.
    const QString text = QStringLiteral("ab aab  \u00e9 ").repeated(1 << 20); // 11 MiB of UTF-8
    const QStringList given = {"ab", " ", "  ", "a", "\u00e9 a", "aab  "};
    w->EditField1->setPlainText(text);
    for (int k = 0; k < given.size(); ++k)
        w->strings[k]->setText(given[k]);
    QTest::mouseClick(w->StartMining, Qt::LeftButton);
    const std::string utf8 = text.toStdString();
    for (int k = 0; k < given.size(); ++k) {
        // The expected number comes from one pass of countOccurrences over the whole text. A
        // single space is set to 0 by hand, since the window does not count it.
        const std::int64_t expected = given[k] == QLatin1String(" ") ? 0 : countOccurrences(utf8, given[k].toStdString());
        QCOMPARE(w->hits[k]->text(), QString::number(expected));
    }
    QCOMPARE(w->hits[27]->text(), QStringLiteral("0"));
}

void TestWindow1::copyResultsFromTheGridMenu()
{
    w->EditField1->setPlainText(QStringLiteral("a\tb a"));
    w->strings[0]->setText(QStringLiteral("a"));
    w->strings[1]->setText(QStringLiteral("\t"));
    QTest::mouseClick(w->StartMining, Qt::LeftButton);
    QGuiApplication::clipboard()->clear();

    // Right-click on a hit label: the grid's menu offers Copy Results.
    const QStringList offered = chooseFromMenuOf(w->hits[3], QStringLiteral("CopyResults"));
    // A hit label has no edit menu of its own, so the list is compared whole, not just its end as
    // for a search field.
    QCOMPARE(offered, (QStringList{QStringLiteral("Show Occurrences"), QStringLiteral("Plot Occurrences"),
                                   QStringLiteral("-"), QStringLiteral("Copy Results"),
                                   QStringLiteral("Export Results\u2026")}));

    const QStringList lines = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1 + 28 + 1);
    QCOMPARE(lines[0], QStringLiteral("Slot\tString\tHits"));
    QCOMPARE(lines[1], QStringLiteral("1\ta\t2"));
    // A tab inside a search string would split the column, so it is written as \t within quotes.
    // The slot still takes one line with three columns.
    QCOMPARE(lines[2], QStringLiteral("2\t\"\\t\"\t1"));
    // An empty slot keeps its line, with nothing between the two tabs, so line k is slot k for all
    // 28.
    QCOMPARE(lines[28], QStringLiteral("28\t\t0"));
    QCOMPARE(lines[29], QStringLiteral("Total Characters\t\t5"));
}

void TestWindow1::blanksAtTheEdgesOfFieldsShow()
{
    // Spaces before or after a string are drawn as dots; without them "ab"
    // and "ab  " would look the same. The text stays as typed.
    w->EditField1->setFocus();
    for (QLineEdit* field : {w->strings[0], w->strings[27], w->AdHocString, w->FindString}) {
        // Draws the field with a given text. The focus is in the text area, so no blinking caret
        // can make two images differ, and the cursor at 0 keeps the start of the text in view.
        auto look = [field](const QString& text) {
            field->setText(text);
            field->setCursorPosition(0);
            return field->grab().toImage();
        };
        const QImage plain = look(QStringLiteral("ab"));
        QVERIFY2(look(QStringLiteral("ab  ")) != plain, qPrintable(field->objectName()));
        QCOMPARE(field->text(), QStringLiteral("ab  "));
        // A field with one blank must not look like an empty one.
        QVERIFY(look(QStringLiteral(" ")) != look(QString()));
        field->clear();
    }
}

void TestWindow1::exportResults_data()
{
    // The file's suffix decides the format; a name without one takes the
    // chosen type's.
    QTest::addColumn<QString>("answer");
    // The index of the file type chosen in the dialog. For a name without a suffix, 1 gives .tsv
    // and 2 gives .json.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("written");
    QTest::newRow("CSV") << "results.csv" << 0 << "results.csv";
    // The suffix decides whatever its case, and the name is kept as typed: CSV is written although
    // the JSON type is chosen.
    QTest::newRow("suffix over type") << "results.CSV" << 2 << "results.CSV";
    QTest::newRow("JSON, suffix added") << "results" << 2 << "results.json";
    // A .txt name gives tab-separated text, even with type 0 chosen.
    QTest::newRow("TSV as .txt") << "results.txt" << 0 << "results.txt";
    QTest::newRow("TSV, suffix added") << "results" << 1 << "results.tsv";
}

void TestWindow1::exportResults()
{
    QFETCH(QString, answer);
    QFETCH(int, type);
    QFETCH(QString, written);
    FakeDesktop& desktop = fakeDesktop();
    desktop.saveTitles.clear();
    desktop.errors.clear();
    QTemporaryDir dir;
    // Queued before the menu entry is chosen, as the fake save dialog takes its answer from this
    // list.
    desktop.saveAnswers.push_back({dir.filePath(answer), type});
    // Holds a tab, a comma, quotes and a letter past ASCII, which test the quoting of each format.
    // "a" occurs twice, the tab and "q" with its quotes once.
    w->EditField1->setPlainText(QStringLiteral("a\tb, \u00e9 a \"q\""));
    w->strings[0]->setText(QStringLiteral("a"));
    w->strings[1]->setText(QStringLiteral("\t"));
    w->strings[2]->setText(QStringLiteral("\"q\""));
    QTest::mouseClick(w->StartMining, Qt::LeftButton);
    QGuiApplication::clipboard()->clear();

    chooseFromMenuOf(w->hits[0], QStringLiteral("ExportResults"));
    QCOMPARE(desktop.saveTitles, QStringList{QStringLiteral("Export Results")});
    QCOMPARE(desktop.saveTypes.size(), 3);
    QVERIFY(desktop.errors.isEmpty());
    QFile file(dir.filePath(written));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(written));
    const QByteArray bytes = file.readAll();
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{written}); // nothing left beside it
    QCOMPARE(QGuiApplication::clipboard()->text(), QString()); // the clipboard is not touched

    // Made lower case so that results.CSV is read back as CSV too.
    const QString suffix = QFileInfo(written).suffix().toLower();
    if (suffix == QLatin1String("csv")) {
        const QList<QByteArrayList> rows = parsed(bytes, "csv");
        // A heading, the 28 slots and the total. The table is read back rather than compared as
        // bytes, so the test does not fix how the fields are quoted.
        QCOMPARE(rows.size(), 1 + 28 + 1);
        QCOMPARE(rows[0], (QByteArrayList{"Slot", "String", "Hits"}));
        QCOMPARE(rows[1], (QByteArrayList{"1", "a", "2"}));
        QCOMPARE(rows[2], (QByteArrayList{"2", "\t", "1"}));
        QCOMPARE(rows[3], (QByteArrayList{"3", "\"q\"", "1"}));
        QCOMPARE(rows[29], (QByteArrayList{"Total Characters", "", w->NoChars->text().toUtf8()}));
    } else if (suffix == QLatin1String("json")) {
        const QList<QByteArrayList> rows = parsed(bytes, "json");
        // One row fewer than in CSV, and the rows checked hold the string and its hits without a
        // slot number.
        QCOMPARE(rows.size(), 1 + 28);
        QCOMPARE(rows[1], (QByteArrayList{"a", "2"}));
        QCOMPARE(rows[3], (QByteArrayList{"\"q\"", "1"}));
    } else {
        // Tab-separated, as Copy Results puts it on the clipboard.
        QTest::qWait(0);
        chooseFromMenuOf(w->hits[0], QStringLiteral("CopyResults"));
        QCOMPARE(QString::fromUtf8(bytes), QGuiApplication::clipboard()->text());
        // Quotes in a string are escaped with a backslash and the whole is put in quotes, in the
        // same way as the tab in slot 2.
        QVERIFY(bytes.startsWith("Slot\tString\tHits\n1\ta\t2\n2\t\"\\t\"\t1\n3\t\"\\\"q\\\"\"\t1\n"));
    }
}

void TestWindow1::exportResultsFailsWithAMessage()
{
    // A folder where the file should go: the message says so, and nothing
    // is written; a cancelled dialog writes nothing either.
    FakeDesktop& desktop = fakeDesktop();
    desktop.errors.clear();
    // Answers left over would be used by the second export, which must find none.
    desktop.saveAnswers.clear();
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("taken.csv")));
    desktop.saveAnswers.push_back({dir.filePath(QStringLiteral("taken.csv")), 0});
    // Chosen from a search field's menu this time; the export test uses the menu of a hit label.
    chooseFromMenuOf(w->strings[0], QStringLiteral("ExportResults"));
    QCOMPARE(desktop.errors, QStringList{QStringLiteral("Cannot save the results in \"%1\": it is a folder, not a file.")
                                             .arg(dir.filePath(QStringLiteral("taken.csv")))});
    chooseFromMenuOf(w->strings[0], QStringLiteral("ExportResults")); // no answer left: cancelled
    QCOMPARE(desktop.errors.size(), 1);
    // Lists folders as well as files, so a partly written file left beside the folder would show
    // up here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("taken.csv")});
}

// The generated file included next holds the meta-object code of the test class, so it has to come
// after the class definition.
ORELODE_TEST_MAIN(TestWindow1)
#include "tst_window1.moc"
