#include "core/concordance.h"
#include "core/text_pieces.h"
#include "mining/occurrence_rows.h"
#include "mining/occurrences_window.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QHeaderView>

#include <memory>
#include <string>

namespace {

// What an assistive tool heard: the event, and of a cell its row, column
// and what it reads as.
struct Heard {
    QAccessible::Event type;
    int row = -1;
    int column = -1;
    QString name;
    QString description;
};

QList<Heard> heard;

void listen(QAccessibleEvent* event)
{
    Heard h{event->type(), -1, -1, {}, {}};
    if (QAccessibleInterface* iface = event->accessibleInterface()) {
        if (QAccessibleTableCellInterface* cell = iface->tableCellInterface()) {
            h.row = cell->rowIndex();
            h.column = cell->columnIndex();
        }
        h.name = iface->text(QAccessible::Name);
        h.description = iface->text(QAccessible::Description);
    }
    heard << h;
}

QList<Heard> heardOf(QAccessible::Event type)
{
    QList<Heard> found;
    for (const Heard& h : std::as_const(heard)) {
        if (h.type == type)
            found << h;
    }
    return found;
}

// "ab" in every line of a text of `lines` lines, the line's number before
// it and after it: every row differs from the next.
std::string numberedLines(int lines)
{
    std::string text;
    text.reserve(std::size_t(lines) * 20);
    for (int i = 1; i <= lines; ++i)
        text += std::to_string(i) + " ab " + std::to_string(i * 7) + "\n";
    return text;
}

// A list of the occurrences of "ab" in a text, on screen.
struct Fixture {
    explicit Fixture(std::string body) : text(std::move(body)), model(nullptr), rows(&model)
    {
        list(text);
        rows.resize(900, 300);
        rows.show();
    }

    void list(const std::string& over)
    {
        model.setList(std::make_unique<orelode::Concordance>(orelode::TextPieces(over), "ab"));
    }

    QAccessibleInterface* table() { return QAccessible::queryAccessibleInterface(&rows); }
    // The keyboard's focus in the list, its window active.
    bool focus()
    {
        rows.activateWindow();
        rows.setFocus();
        const bool focused = QTest::qWaitForWindowActive(&rows) && rows.hasFocus();
        // What the list tells of taking the focus, told.
        QCoreApplication::processEvents();
        return focused;
    }
    QString shown(int row, int column) const { return model.data(model.index(row, column)).toString(); }

    std::string text;
    OccurrencesModel model;
    OccurrenceRows rows;
};

} // namespace

class TestOccurrenceRowsAccessible : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void readsAsATable_data();
    void readsAsATable();
    void farCellsCostNothingKept();
    void selectionIsTold();
    void keysAreTold_data();
    void keysAreTold();
    void aClickIsTold();
    void aResetDropsTheCells();

private:
    std::unique_ptr<Fixture> big; // two million rows
};

void TestOccurrenceRowsAccessible::initTestCase()
{
    big = std::make_unique<Fixture>(numberedLines(2'000'000));
    QVERIFY(QTest::qWaitForWindowExposed(&big->rows));
    QCOMPARE(big->model.rowCount(), 2'000'000);
}

void TestOccurrenceRowsAccessible::init()
{
    heard.clear();
    OccurrenceRows::accessibilityListener = listen;
}

void TestOccurrenceRowsAccessible::cleanup()
{
    OccurrenceRows::accessibilityListener = nullptr;
}

void TestOccurrenceRowsAccessible::cleanupTestCase()
{
    big.reset();
}

void TestOccurrenceRowsAccessible::readsAsATable_data()
{
    QTest::addColumn<int>("row"); // from the end when negative
    QTest::addColumn<int>("column");
    for (int c = 0; c < OccurrencesModel::ColumnCount; ++c) {
        QTest::addRow("first row, column %d", c) << 0 << c;
        QTest::addRow("last row, column %d", c) << -1 << c;
    }
    QTest::newRow("off screen, before") << 1'234'567 << int(OccurrencesModel::Left);
    QTest::newRow("off screen, after") << 999'999 << int(OccurrencesModel::Right);
}

void TestOccurrenceRowsAccessible::readsAsATable()
{
    QFETCH(int, row);
    QFETCH(int, column);
    const OccurrencesModel& model = big->model;
    if (row < 0)
        row += model.rowCount();
    QAccessibleInterface* table = big->table();
    QVERIFY(table);
    QCOMPARE(table->role(), QAccessible::Table);
    QAccessibleTableInterface* cells = table->tableInterface();
    QVERIFY(cells);
    QCOMPARE(cells->rowCount(), model.rowCount());
    QCOMPARE(cells->columnCount(), model.columnCount());
    QCOMPARE(table->childCount(), model.rowCount() * model.columnCount());
    QCOMPARE(cells->columnDescription(column), model.headerData(column, Qt::Horizontal).toString());

    QAccessibleInterface* cell = cells->cellAt(row, column);
    QVERIFY(cell && cell->isValid());
    QCOMPARE(cell->role(), QAccessible::Cell);
    QCOMPARE(cell->text(QAccessible::Name), big->shown(row, column));
    QVERIFY(!cell->text(QAccessible::Name).isEmpty());
    QCOMPARE(cell->parent(), table);
    QCOMPARE(table->indexOfChild(cell), row * model.columnCount() + column);
    QCOMPARE(table->child(row * model.columnCount() + column), cell);
    QAccessibleTableCellInterface* place = cell->tableCellInterface();
    QVERIFY(place);
    QCOMPARE(place->rowIndex(), row);
    QCOMPARE(place->columnIndex(), column);
    QCOMPARE(place->table(), table);
    const QList<QAccessibleInterface*> headers = place->columnHeaderCells();
    QCOMPARE(headers.size(), 1);
    QCOMPARE(headers[0]->role(), QAccessible::ColumnHeader);
    QCOMPARE(headers[0]->text(QAccessible::Name), model.headerData(column, Qt::Horizontal).toString());
    // On screen it has a place there; off screen it is told as hidden.
    const bool onScreen = !big->rows.rowRect(row).isEmpty();
    QCOMPARE(cell->rect().isEmpty(), !onScreen);
    QCOMPARE(bool(cell->state().invisible), !onScreen);
    if (onScreen) {
        const QRect line = big->rows.rowRect(row);
        const QPoint middle = big->rows.viewport()->mapToGlobal(
            QPoint(big->rows.header()->sectionViewportPosition(column) + 2, line.center().y()));
        QCOMPARE(table->childAt(middle.x(), middle.y()), cell);
    }
}

void TestOccurrenceRowsAccessible::farCellsCostNothingKept()
{
    // A tool that reads two thousand cells over two million rows: the list
    // keeps a few of them, and each one asked for reads as its row.
    QAccessibleTableInterface* cells = big->table()->tableInterface();
    QAccessibleInterface* first = cells->cellAt(0, 0);
    for (int row = 0; row < 2'000'000; row += 1000) {
        QAccessibleInterface* cell = cells->cellAt(row, OccurrencesModel::Right);
        QCOMPARE(cell->text(QAccessible::Name), big->shown(row, OccurrencesModel::Right));
    }
    QVERIFY2(big->rows.accessibleCellsKept() <= 1024, qPrintable(QString::number(big->rows.accessibleCellsKept())));
    // Those on screen are kept.
    QCOMPARE(cells->cellAt(0, 0), first);
}

void TestOccurrenceRowsAccessible::selectionIsTold()
{
    OccurrenceRows& rows = big->rows;
    QAccessibleTableInterface* table = big->table()->tableInterface();
    rows.selectRows(3, 5);
    QCOMPARE(table->selectedRowCount(), 3);
    QCOMPARE(table->selectedRows(), (QList<int>{3, 4, 5}));
    QCOMPARE(table->selectedCellCount(), 3 * OccurrencesModel::ColumnCount);
    QCOMPARE(table->selectedCells().size(), 3 * OccurrencesModel::ColumnCount);
    QVERIFY(table->isRowSelected(4));
    QVERIFY(!table->isRowSelected(6));
    QVERIFY(table->cellAt(5, 2)->state().selected);
    QVERIFY(table->cellAt(5, 2)->tableCellInterface()->isSelected());
    QVERIFY(!table->cellAt(2, 2)->state().selected);
    QVERIFY(!heardOf(QAccessible::SelectionWithin).isEmpty());

    // A tool selects a row next to the run, and one away from it; it takes
    // a row at the run's end out of it, and all of it.
    QVERIFY(table->selectRow(6));
    QCOMPARE(std::pair(rows.firstSelected(), rows.lastSelected()), std::pair(3, 6));
    QVERIFY(table->unselectRow(3));
    QCOMPARE(std::pair(rows.firstSelected(), rows.lastSelected()), std::pair(4, 6));
    QVERIFY(!table->unselectRow(5)); // the list selects one run
    QVERIFY(table->selectRow(1'500'000));
    QCOMPARE(std::pair(rows.firstSelected(), rows.lastSelected()), std::pair(1'500'000, 1'500'000));
    QVERIFY(table->unselectRow(1'500'000));
    QVERIFY(!rows.hasSelection());
    QCOMPARE(table->selectedRowCount(), 0);
    QVERIFY(table->selectedCells().isEmpty());

    // All two million selected: told by their count, and by few cells.
    rows.selectRows(0, 1'999'999);
    QCOMPARE(table->selectedRowCount(), 2'000'000);
    QVERIFY(table->selectedCells().size() <= 1024);
    QVERIFY(rows.accessibleCellsKept() <= 2048);
    rows.setCurrentRow(0);
}

void TestOccurrenceRowsAccessible::keysAreTold_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("to"); // -1: a page on, -2: the last row
    QTest::addColumn<int>("selected"); // rows selected after

    QTest::newRow("Down") << 10 << int(Qt::Key_Down) << 0 << 11 << 1;
    QTest::newRow("Up") << 10 << int(Qt::Key_Up) << 0 << 9 << 1;
    QTest::newRow("Page Down") << 10 << int(Qt::Key_PageDown) << 0 << -1 << 1;
    QTest::newRow("Home") << 10 << int(Qt::Key_Home) << 0 << 0 << 1;
    QTest::newRow("End") << 10 << int(Qt::Key_End) << 0 << -2 << 1;
    QTest::newRow("Shift+Down") << 10 << int(Qt::Key_Down) << int(Qt::ShiftModifier) << 11 << 2;
}

void TestOccurrenceRowsAccessible::keysAreTold()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, to);
    QFETCH(int, selected);
    OccurrenceRows& rows = big->rows;
    QVERIFY(big->focus());
    QVERIFY(big->table());
    rows.setCurrentRow(from);
    if (to == -1)
        to = from + rows.viewport()->height() / rows.rowHeight();
    if (to == -2)
        to = rows.rowCount() - 1;
    heard.clear();
    QTest::keyClick(&rows, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(rows.currentRow(), to);
    QCOMPARE(rows.lastSelected() - rows.firstSelected() + 1, selected);

    // The row that takes the focus reads in full, the numbers with their
    // columns' names: "#12, Row 0, Char # 85, 11 ab 77¶12, ab, 84¶13 ab 91"
    // (this list is of no text area: its rows are 0).
    const QList<Heard> focus = heardOf(QAccessible::Focus);
    QCOMPARE(focus.size(), 1);
    QCOMPARE(focus[0].row, to);
    QCOMPARE(focus[0].column, 0);
    QCOMPARE(focus[0].name, big->shown(to, OccurrencesModel::Number));
    const QString expected = QStringLiteral("#%1, Row %2, Char # %3, %4, ab, %5")
                                 .arg(big->shown(to, OccurrencesModel::Number),
                                      big->shown(to, OccurrencesModel::Row),
                                      big->shown(to, OccurrencesModel::Character),
                                      big->shown(to, OccurrencesModel::Left),
                                      big->shown(to, OccurrencesModel::Right));
    QCOMPARE(focus[0].description, expected);
    QCOMPARE(heardOf(QAccessible::Selection).size(), selected == 1 ? 1 : 0);
    QCOMPARE(heardOf(QAccessible::SelectionWithin).size(), 1);
    QAccessibleInterface* current = big->table()->focusChild();
    QVERIFY(current);
    QVERIFY(current->state().focused);
    QCOMPARE(current->tableCellInterface()->rowIndex(), to);
    rows.setCurrentRow(0);
}

void TestOccurrenceRowsAccessible::aClickIsTold()
{
    OccurrenceRows& rows = big->rows;
    QVERIFY(big->focus());
    QVERIFY(big->table());
    rows.setCurrentRow(0);
    heard.clear();
    QTest::mouseClick(rows.viewport(), Qt::LeftButton, {}, rows.rowRect(3).center());
    QCOMPARE(rows.currentRow(), 3);
    const QList<Heard> focus = heardOf(QAccessible::Focus);
    QCOMPARE(focus.size(), 1);
    QCOMPARE(focus[0].row, 3);
    QCOMPARE(heardOf(QAccessible::Selection).size(), 1);
}

void TestOccurrenceRowsAccessible::aResetDropsTheCells()
{
    // The cells a tool was given go with the rows they were of: none is
    // handed on stale after the list is made afresh.
    const std::string fewer = numberedLines(12).replace(0, 1, "x");
    const std::string none;
    Fixture small(numberedLines(30));
    QAccessibleInterface* table = small.table();
    QCOMPARE(table->text(QAccessible::Description), QStringLiteral("30 occurrences"));
    QAccessibleInterface* cell = table->tableInterface()->cellAt(20, OccurrencesModel::Left);
    QVERIFY(cell);
    const QAccessible::Id id = QAccessible::uniqueId(cell);
    const QString before = cell->text(QAccessible::Name);
    small.list(fewer);
    QCOMPARE(QAccessible::accessibleInterface(id), nullptr);
    QCOMPARE(table->tableInterface()->rowCount(), 12);
    QCOMPARE(table->tableInterface()->cellAt(20, OccurrencesModel::Left), nullptr);
    QCOMPARE(table->text(QAccessible::Description), QStringLiteral("12 occurrences"));
    const QList<Heard> reset = heardOf(QAccessible::TableModelChanged);
    QCOMPARE(reset.size(), 1);
    QCOMPARE(heardOf(QAccessible::DescriptionChanged).size(), 1);
    // A cell asked for again is of the new rows.
    QAccessibleInterface* again = table->tableInterface()->cellAt(0, OccurrencesModel::Left);
    QCOMPARE(again->text(QAccessible::Name), small.shown(0, OccurrencesModel::Left));
    QVERIFY(again->text(QAccessible::Name).startsWith(QLatin1Char('x')));
    QVERIFY(before != again->text(QAccessible::Name));
    small.list(none);
    QCOMPARE(table->text(QAccessible::Description), QStringLiteral("No occurrences"));
    QCOMPARE(table->childCount(), 0);
}

ORELODE_TEST_MAIN(TestOccurrenceRowsAccessible)
#include "tst_occurrence_rows_accessible.moc"
