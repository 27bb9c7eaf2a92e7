#include "mining/occurrence_rows.h"
#include "mining/occurrences_window.h"
#include "mining/window1.h"
#include "support/fake_desktop.h"
#include "support/table_reader.h"
#include "support/test_main.h"
#include "support/window1_helpers.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// What Find shows of an occurrence: the labels and the selection.
QStringList findState(Window1* w)
{
    return {w->Row->text(), w->PValue->text(), w->CurrentRow->text(),
            QString::number(w->EditField1->selectionStart()), QString::number(w->EditField1->selectionEnd()),
            QString::number(w->EditField1->scrollPosition())};
}

QString cell(OccurrencesWindow* list, int row, int column)
{
    return list->model()->data(list->model()->index(row, column)).toString();
}

// Everything the list shows, sorted each way and filtered by `filter`: its
// summary, every cell of every row, and the rows copied as TSV.
QStringList everythingShown(OccurrencesWindow* list, const QString& filter)
{
    QStringList shown;
    for (int order = 0; order < list->Sort->count(); ++order) {
        list->Sort->setCurrentIndex(order);
        for (const QString& needle : {QString(), filter}) {
            list->Filter->setText(needle);
            list->applyFilter();
            shown << list->Summary->text();
            for (int r = 0; r < list->model()->rowCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < OccurrencesModel::ColumnCount; ++c)
                    cells << cell(list, r, c);
                shown << cells.join(QLatin1Char('|'));
            }
            list->Rows->selectRows(0, list->model()->rowCount() - 1);
            list->copyRows();
            shown << QGuiApplication::clipboard()->text();
        }
    }
    return shown;
}

} // namespace

class TestOccurrencesWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void opensFromTheSlotMenu();
    void rowShowsTheOccurrenceAsFindDoes();
    void sortAndFilter();
    void changedTextAsksForRefresh();
    void copyAndExport();
    void aTextInManyPiecesListsAsAFreshOne();
    void keysCopyAndShow_data();
    void keysCopyAndShow();
    void keysClose_data();
    void keysClose();

private:
    // Right-clicks slot `slot`'s field and lists its occurrences.
    OccurrencesWindow* openList(int slot);

    Window1* w = nullptr;
};

void TestOccurrencesWindow::init()
{
    w = Window1::shared();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // Five empty lines as a file begins, then lines enough to scroll, with
    // "ab" on some of them and characters of several bytes before it.
    QString text(5, QLatin1Char('\n'));
    for (int i = 1; i <= 80; ++i)
        text += i % 20 == 0 ? QStringLiteral("\u00e9t\u00e9 %1 xab, zab\n").arg(i) : QStringLiteral("line %1\n").arg(i);
    w->EditField1->setPlainText(text);
}

void TestOccurrencesWindow::cleanup()
{
    delete w;
}

OccurrencesWindow* TestOccurrencesWindow::openList(int slot)
{
    chooseFromMenuOf(w->strings[slot], QStringLiteral("ShowOccurrences"));
    const QList<OccurrencesWindow*> open = w->findChildren<OccurrencesWindow*>();
    if (open.isEmpty() || !QTest::qWaitForWindowExposed(open.last()))
        return nullptr;
    return open.last();
}

void TestOccurrencesWindow::opensFromTheSlotMenu()
{
    // An empty slot offers nothing to list; a slot in use lists its string.
    w->strings[4]->setText(QStringLiteral(" "));
    w->strings[2]->setText(QStringLiteral("ab"));
    QVERIFY(!openList(4));
    OccurrencesWindow* list = openList(2);
    QVERIFY(list);
    QVERIFY(QTest::qWaitForWindowExposed(list));
    QCOMPARE(list->Summary->text(), QStringLiteral("8 occurrences of \"ab\" (String 3)"));
    QCOMPARE(list->model()->rowCount(), 8);
    // Row 1: on the text's 25th line ("été 20 xab, zab"), the string in its
    // column with the context on both sides.
    QCOMPARE(cell(list, 0, OccurrencesModel::Number), QStringLiteral("1"));
    QCOMPARE(cell(list, 0, OccurrencesModel::Row), QString::number(w->EditField1->rowAt(list->model()->list()->offset(0)) + 1));
    const QString before = QString(5, QLatin1Char('\n'));
    QVERIFY(cell(list, 0, OccurrencesModel::Left).endsWith(QStringLiteral("line 19\u00b6\u00e9t\u00e9 20 x")));
    QCOMPARE(cell(list, 0, OccurrencesModel::String), QStringLiteral("ab"));
    QVERIFY(cell(list, 0, OccurrencesModel::Right).startsWith(QStringLiteral(", zab\u00b6line 21")));
    const qint64 characters = w->EditField1->toPlainText().indexOf(QStringLiteral("xab")) + 2;
    QCOMPARE(cell(list, 0, OccurrencesModel::Character), QString::number(characters));
}

void TestOccurrencesWindow::rowShowsTheOccurrenceAsFindDoes()
{
    // Find and Find Next to the third "ab", as a person would.
    w->strings[0]->setText(QStringLiteral("ab"));
    QTest::keyClicks(w->FindString, QStringLiteral("ab"));
    QTest::mouseClick(w->Find, Qt::LeftButton);
    QTest::mouseClick(w->FindAgain, Qt::LeftButton);
    QTest::mouseClick(w->FindAgain, Qt::LeftButton);
    const QStringList found = findState(w);
    QCOMPARE(w->PValue->text(), QString::number(w->EditField1->toPlainText().indexOf(QStringLiteral("xab"), 200) + 2));

    w->EditField1->setSelection(0, 0);
    w->EditField1->setScrollPosition(0);
    w->Row->clear();
    w->PValue->clear();
    w->CurrentRow->clear();
    OccurrencesWindow* list = openList(0);
    QVERIFY(list);
    // Return on row 3 shows it; a double-click on row 4 shows that one.
    list->Rows->setCurrentRow(1);
    QTest::keyClick(list->Rows, Qt::Key_Down);
    QTest::keyClick(list->Rows, Qt::Key_Return);
    QCOMPARE(findState(w), found);
    QCOMPARE(QString::fromStdString(w->EditField1->selectedText()), QStringLiteral("ab"));
    // Find Next goes on from there.
    QTest::mouseClick(w->FindAgain, Qt::LeftButton);
    const QStringList next = findState(w);
    list->showRow(2);
    const QRect fourth = list->Rows->rowRect(3);
    QVERIFY(!fourth.isEmpty());
    // A double-click: a click, then a second press soon after.
    QTest::mouseClick(list->Rows->viewport(), Qt::LeftButton, {}, fourth.center());
    QTest::mouseDClick(list->Rows->viewport(), Qt::LeftButton, {}, fourth.center());
    QCOMPARE(findState(w), next);
}

void TestOccurrencesWindow::sortAndFilter()
{
    w->strings[1]->setText(QStringLiteral("ab"));
    OccurrencesWindow* list = openList(1);
    QVERIFY(list);
    // By the context before: every "zab" ("z" before) after every "xab".
    list->Sort->setCurrentIndex(1);
    QStringList before;
    for (int r = 0; r < 8; ++r)
        before << cell(list, r, OccurrencesModel::Left).right(1);
    QCOMPARE(before.join(QString()), QStringLiteral("xxxxzzzz"));
    // A filter narrows the rows to a context that holds it, sorted as before.
    QTest::keyClicks(list->Filter, QStringLiteral("40 x"));
    QTest::keyClick(list->Filter, Qt::Key_Return);
    QCOMPARE(list->model()->rowCount(), 2);
    QCOMPARE(cell(list, 0, OccurrencesModel::Left).right(1), QStringLiteral("x"));
    QCOMPARE(cell(list, 1, OccurrencesModel::Left).right(1), QStringLiteral("z"));
    QVERIFY(list->Summary->text().endsWith(QStringLiteral(", 2 shown")));
    list->Filter->clear();
    QTRY_COMPARE(list->model()->rowCount(), 8);
}

void TestOccurrencesWindow::changedTextAsksForRefresh()
{
    w->strings[0]->setText(QStringLiteral("ab"));
    OccurrencesWindow* list = openList(0);
    QVERIFY(list);
    QVERIFY(QTest::qWaitForWindowExposed(list));
    QVERIFY(!list->Changed->isVisible());
    // The list no longer matches the text: it shows nothing of it, and a row
    // shows nothing in the main window, until Refresh lists the new text.
    w->EditField1->setCursorPosition(0);
    w->EditField1->insertText("ab ");
    QVERIFY(list->Changed->isVisible());
    QCOMPARE(list->model()->rowCount(), 0);
    w->Row->clear();
    list->showRow(0);
    QCOMPARE(w->Row->text(), QString());
    QTest::mouseClick(list->Refresh, Qt::LeftButton);
    QVERIFY(!list->Changed->isVisible());
    QCOMPARE(list->model()->rowCount(), 9);
    QCOMPARE(cell(list, 0, OccurrencesModel::Left), QString());
}

void TestOccurrencesWindow::copyAndExport()
{
    w->strings[0]->setText(QStringLiteral("ab"));
    OccurrencesWindow* list = openList(0);
    QVERIFY(list);
    // Copy: the selected rows, as TSV; the first one is selected at first.
    QVERIFY(list->Copy->isEnabled());
    list->Rows->clearSelection();
    QVERIFY(!list->Copy->isEnabled());
    // A click on row 2, Shift+Down to row 3.
    QTest::mouseClick(list->Rows->viewport(), Qt::LeftButton, {}, list->Rows->rowRect(1).center());
    QTest::keyClick(list->Rows, Qt::Key_Down, Qt::ShiftModifier);
    QVERIFY(list->Copy->isEnabled());
    QTest::mouseClick(list->Copy, Qt::LeftButton);
    const QStringList copied = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(copied.size(), 3);
    QCOMPARE(copied[0], QStringLiteral("Number\tCharacter\tBefore\tString\tAfter"));
    QVERIFY(copied[1].startsWith(QStringLiteral("2\t")));
    QVERIFY(copied[1].contains(QStringLiteral("\tab\t")));
    QVERIFY(copied[2].startsWith(QStringLiteral("3\t")));

    // Export: every row as CSV, read back by a real CSV reader, line breaks
    // of the contexts kept.
    QTemporaryDir dir;
    FakeDesktop& desktop = fakeDesktop();
    desktop.errors.clear();
    desktop.saveAnswers = {platform::SaveChoice{dir.filePath(QStringLiteral("rows")), 0}};
    QTest::mouseClick(list->Export, Qt::LeftButton);
    QCOMPARE(desktop.errors, QStringList());
    QFile file(dir.filePath(QStringLiteral("rows.csv")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArrayList> rows = parsed(file.readAll(), "csv");
    QCOMPARE(rows.size(), 1 + 8);
    QCOMPARE(rows[0], (QByteArrayList{"Number", "Character", "Before", "String", "After"}));
    QCOMPARE(rows[1][0], QByteArray("1"));
    QCOMPARE(rows[1][1], cell(list, 0, OccurrencesModel::Character).toUtf8());
    QVERIFY(rows[1][2].endsWith("line 19\n\u00c3\u00a9t\u00c3\u00a9 20 x") || rows[1][2].endsWith(QString("line 19\n\u00e9t\u00e9 20 x").toUtf8()));
    QCOMPARE(rows[1][3], QByteArray("ab"));
    QCOMPARE(rows[7][4], QByteArray(", zab\n"));
    QCOMPARE(rows[8][4], QByteArray("\n"));
}

void TestOccurrencesWindow::aTextInManyPiecesListsAsAFreshOne()
{
    // The text typed into, pasted into and edited, as a person would: the
    // main window holds it in many pieces, with borders inside occurrences
    // of the string and inside their contexts. Loaded afresh, the same text
    // is one piece. The list shows the same either way.
    platform::TextArea* area = w->EditField1;
    // Where `what` occurs, the last first, so that an edit moves none still
    // to come.
    const auto lastFirst = [&](const char* what) {
        const std::string text = area->text();
        std::vector<std::size_t> found;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            found.insert(found.begin(), at);
        return found;
    };
    for (const std::size_t at : lastFirst("xab")) {
        // The "a" typed over, and "\u00e9" pasted two characters before.
        area->setSelection(at + 1, at + 2);
        QTest::keyClicks(area, QStringLiteral("a"));
        area->setCursorPosition(at - 1);
        QGuiApplication::clipboard()->setText(QStringLiteral("\u00e9"));
        area->paste();
    }
    for (const std::size_t at : lastFirst("zab")) {
        // A character deleted just after it, and one typed before it.
        area->setCursorPosition(at + 4);
        QTest::keyClick(area, Qt::Key_Backspace);
        area->setCursorPosition(at);
        QTest::keyClicks(area, QStringLiteral("z"));
    }
    QVERIFY2(area->document().pieceCount() > 20, qPrintable(QString::number(area->document().pieceCount())));
    const std::string text = area->text();
    QVERIFY(text.find("\u00e9 xab") != std::string::npos);
    w->strings[0]->setText(QStringLiteral("ab"));
    OccurrencesWindow* edited = openList(0);
    QVERIFY(edited);
    const QStringList inPieces = everythingShown(edited, QStringLiteral("\u00e9 x"));
    QVERIFY(inPieces.size() > 30);

    area->setPlainText(QString::fromStdString(text));
    QCOMPARE(area->document().pieceCount(), std::size_t(1));
    OccurrencesWindow* fresh = openList(0);
    QVERIFY(fresh && fresh != edited);
    QCOMPARE(everythingShown(fresh, QStringLiteral("\u00e9 x")), inPieces);
}

void TestOccurrencesWindow::keysCopyAndShow_data()
{
    QTest::addColumn<int>("showKey");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
}

void TestOccurrencesWindow::keysCopyAndShow()
{
    // From the keyboard alone: rows 2 and 3 selected, copied with Ctrl+C,
    // and the third shown in the main window.
    QFETCH(int, showKey);
    w->strings[0]->setText(QStringLiteral("ab"));
    OccurrencesWindow* list = openList(0);
    QVERIFY(list);
    list->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(list));
    QCOMPARE(QApplication::focusWidget(), list->Rows);
    QTest::keyClick(list->Rows, Qt::Key_Down);
    QTest::keyClick(list->Rows, Qt::Key_Down, Qt::ShiftModifier);
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(list->Rows, Qt::Key_C, Qt::ControlModifier);
    const QStringList copied = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(copied.size(), 3);
    QVERIFY(copied[1].startsWith(QStringLiteral("2\t")));
    QVERIFY(copied[2].startsWith(QStringLiteral("3\t")));

    w->EditField1->setSelection(0, 0);
    QTest::keyClick(list->Rows, Qt::Key(showKey));
    QCOMPARE(w->EditField1->selectionStart(), list->model()->list()->offset(2));
    QCOMPARE(QString::fromStdString(w->EditField1->selectedText()), QStringLiteral("ab"));
}

void TestOccurrencesWindow::keysClose_data()
{
    QTest::addColumn<QString>("focus"); // the object name of the control with the focus
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Esc in the list") << QStringLiteral("Rows") << int(Qt::Key_Escape) << 0;
    QTest::newRow("Esc in the sort order") << QStringLiteral("Sort") << int(Qt::Key_Escape) << 0;
    QTest::newRow("Ctrl+W in the list") << QStringLiteral("Rows") << int(Qt::Key_W) << int(Qt::ControlModifier);
    QTest::newRow("Ctrl+W in the filter") << QStringLiteral("Filter") << int(Qt::Key_W) << int(Qt::ControlModifier);
}

void TestOccurrencesWindow::keysClose()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    w->strings[0]->setText(QStringLiteral("ab"));
    QPointer<OccurrencesWindow> list = openList(0);
    QVERIFY(list);
    list->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(list));
    auto* control = list->findChild<QWidget*>(focus);
    QVERIFY(control);
    control->setFocus();
    QCOMPARE(QApplication::focusWidget(), control);
    QTest::keyClick(control, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(!list);
    QVERIFY(w->isVisible());
}

ORELODE_TEST_MAIN(TestOccurrencesWindow)
#include "tst_occurrences_window.moc"
