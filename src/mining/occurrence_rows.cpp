/*
 * Draws a scrolling list of a model's rows under a movable header, and presents the same rows to
 * assistive tools as a table. The scroll bar's value is the top row, and painting, hit testing and
 * cell rectangles all work from that value, the fixed row height and the header's section
 * positions, so the work follows what is on screen, not the row count. Keys, mouse and assistive
 * tools change the selection through the same few methods, which scroll, repaint, tell the tools
 * and emit the signal. The table interface and the list point at each other, and whichever goes
 * first clears the other's pointer.
 */
#include "mining/occurrence_rows.h"

#include <QAbstractItemModel>
#include <QAccessibleWidget>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

// --- what assistive tools read ---
//
// The list reads as a table of the columns shown, in the order shown, and
// one row per model row. A cell's interface is made when a tool asks for it
// and kept in a small cache by (row, column); ten million rows cost nothing
// until a tool asks for one of their cells. The cache goes, its interfaces
// deleted, when the model resets, so that no tool is handed a cell of the
// rows before. The column headers are cells of row -1, reached through a
// cell's column header.

namespace {

// The cells kept at most, those on screen and the current row's beside;
// and the most cells one answer about the selection makes.
constexpr std::size_t kCellsKept = 1024;
// The limit is tested between rows, so the last row told is told whole: with 7 columns shown, 36
// rows make 252 cells, a 37th is still begun, and the answer holds 259.
constexpr int kSelectedCellsTold = 256;
// The rows one answer about the selection names at most.
constexpr int kSelectedRowsTold = 65536;

// The model's columns as shown: in the header's order, the hidden left out.
std::vector<int> shownColumns(const QHeaderView* header)
{
    // A position in the result is a column as shown, and the value there is the model's column.
    // With the header ordered 2, 0, 1 and column 0 hidden, the result is 2, 1.
    std::vector<int> shown;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical >= 0 && !header->isSectionHidden(logical))
            shown.push_back(logical);
    }
    return shown;
}

QString headerName(const QAbstractItemModel* model, int column)
{
    return model->headerData(column, Qt::Horizontal).toString();
}

// A row as a screen reader says it: its cells in the order shown, a
// number after its column's name ("#237", "Char # 2914750") as a bare one
// says nothing, the text of the others as it is; empty ones left out.
QString rowReading(const QAbstractItemModel* model, const QHeaderView* header, int row)
{
    QStringList parts;
    for (const int column : shownColumns(header)) {
        const QVariant value = model->data(model->index(row, column));
        const QString text = value.toString();
        if (text.isEmpty())
            continue;
        // The test is on the type of the value, not on its text: a string made up of digits is
        // read bare, and a value of another type gets its column's name.
        if (value.typeId() == QMetaType::QString) {
            parts << text;
            continue;
        }
        const QString name = headerName(model, column);
        // Only a name of one character that is neither letter nor digit is joined without a space.
        // A one-letter name "N" would still read "N 5", and a column without a name gives the bare
        // value.
        const bool sign = name.size() == 1 && !name.front().isLetterOrNumber();
        parts << (name.isEmpty() ? text : sign ? name + text : name + QLatin1Char(' ') + text);
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

// One cell of the list, or with row -1 a column's header.
class OccurrenceRowsCell : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    // The column is the model's, not the place shown, so a cell stays the same cell when the user
    // moves or hides columns.
    OccurrenceRowsCell(OccurrenceRows* view, int row, int column) : view_(view), row_(row), column_(column) {}

    int row() const { return row_; }
    int column() const { return column_; }

    // A tool may hold a cell longer than its row exists, so the bounds are checked against the
    // model at each call. Row -1 passes because it stands for the header.
    bool isValid() const override
    {
        return view_ && row_ >= -1 && row_ < view_->rowCount() && column_ < view_->model()->columnCount();
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return row_ < 0 ? QAccessible::ColumnHeader : QAccessible::Cell; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        const QAbstractItemModel* model = view_->model();
        if (t == QAccessible::Name)
            return row_ < 0 ? headerName(model, column_) : model->data(model->index(row_, column_)).toString();
        if (t == QAccessible::Description && row_ >= 0) {
            // The first cell shown, which takes the focus, tells its whole
            // row; the others their column.
            const std::vector<int> shown = shownColumns(view_->header());
            if (!shown.empty() && shown.front() == column_)
                return rowReading(model, view_->header(), row_);
            return headerName(model, column_);
        }
        return {};
    }

    // In screen coordinates. The header's section position already allows for horizontal
    // scrolling, and it serves for the viewport too because layOut() gives both the same left
    // edge. An empty rectangle means a hidden column or a row scrolled out of view, and state()
    // relies on that.
    QRect rect() const override
    {
        if (!isValid() || view_->header()->isSectionHidden(column_))
            return {};
        const QHeaderView* header = view_->header();
        const int x = header->sectionViewportPosition(column_);
        const int width = header->sectionSize(column_);
        if (row_ < 0)
            return QRect(header->mapToGlobal(QPoint(x, 0)), QSize(width, header->height()));
        const QRect line = view_->rowRect(row_);
        if (line.isEmpty())
            return {};
        return QRect(view_->viewport()->mapToGlobal(QPoint(x, line.top())), QSize(width, line.height()));
    }

    QAccessible::State state() const override
    {
        QAccessible::State st;
        if (!isValid()) {
            st.invalid = true;
            return st;
        }
        // Off screen, as a table view tells it.
        if (rect().isEmpty()) {
            st.invisible = true;
            st.offscreen = true;
        }
        if (row_ < 0)
            return st;
        st.selectable = true;
        st.selected = isSelected();
        // Only the first cell shown of the current row reports the focus. This has to agree with
        // currentCell(), which picks the cell that focus events are sent for.
        if (row_ == view_->currentRow() && view_->hasFocus()) {
            const std::vector<int> shown = shownColumns(view_->header());
            st.focused = !shown.empty() && shown.front() == column_;
        }
        return st;
    }

    // A header cell refuses the table cell interface, since its row of -1 is no row of the table.
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableCellInterface && row_ >= 0)
            return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }

    // Whole rows are selected, so the column plays no part, and a cell of a hidden column can be
    // selected too.
    bool isSelected() const override
    {
        return view_ && row_ >= 0 && view_->hasSelection() && row_ >= view_->firstSelected() &&
               row_ <= view_->lastSelected();
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    // The place as shown, the reverse of modelColumn(): with the columns shown as 2, 0, 1, a cell
    // of model column 0 answers 1. A hidden column gives -1.
    int columnIndex() const override
    {
        if (!view_)
            return -1;
        const std::vector<int> shown = shownColumns(view_->header());
        const auto it = std::find(shown.begin(), shown.end(), column_);
        return it == shown.end() ? -1 : int(it - shown.begin());
    }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    QPointer<OccurrenceRows> view_;
    int row_;
    int column_;
};

// The list as a table.
class OccurrenceRowsAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    // Setting accessible_ is how the list learns that a tool has asked for it; until then the list
    // sends no selection or focus events.
    explicit OccurrenceRowsAccessible(OccurrenceRows* view) : QAccessibleWidget(view, QAccessible::Table), view_(view)
    {
        view->accessible_ = this;
    }

    ~OccurrenceRowsAccessible() override
    {
        dropCells();
        // A list that goes first lets go of this interface itself (detach).
        if (view_)
            view_->accessible_ = nullptr;
    }

    // The list is going: its cells go now, and nothing here reaches it
    // again. Qt deletes this interface only later in the list's destruction,
    // when it is no longer an OccurrenceRows.
    void detach()
    {
        dropCells();
        view_ = nullptr;
    }

    int cellsKept() const { return int(cells_.size()); }

    // Deletes every cell made: the rows they are of are no more.
    void dropCells()
    {
        // The map is emptied before the first deletion, so nothing that looks up a cell during the
        // loop can find an id already deleted.
        const auto made = std::exchange(cells_, {});
        for (const auto& [at, id] : made)
            QAccessible::deleteAccessibleInterface(id);
    }

    // The cell of a model row (-1 the header) and model column, made if need be.
    OccurrenceRowsCell* cell(int row, int column)
    {
        // Both indexes are the model's. modelColumn() returns -1 for a column it doesn't know, and
        // this check turns that into a null cell, so callers must be ready for null.
        if (!view_ || row < -1 || row >= view_->rowCount() || column < 0 || column >= view_->model()->columnCount())
            return nullptr;
        const auto key = std::make_pair(row, column);
        if (const auto it = cells_.find(key); it != cells_.end())
            return static_cast<OccurrenceRowsCell*>(QAccessible::accessibleInterface(it->second));
        // Trimming comes before the new cell is made, so the new cell can't be among those
        // deleted. While one answer gathers several cells, holding_ prevents it, as a trim would
        // delete cells already put in that answer; the cache may then grow past kCellsKept for a
        // time.
        if (cells_.size() >= kCellsKept && !holding_)
            trim();
        auto* made = new OccurrenceRowsCell(view_, row, column);
        // Registering hands the interface to Qt, which owns it from then on. The map keeps just
        // the id, and the cell has to be deleted through that id, not with delete.
        cells_.emplace(key, QAccessible::registerAccessibleInterface(made));
        return made;
    }

    // The model column of a column as shown, or -1.
    int modelColumn(int column) const
    {
        // With model columns 2 and 1 shown, in that order, 0 gives 2, 1 gives 1, and 5 gives -1.
        const std::vector<int> shown = shownColumns(view_->header());
        return column >= 0 && std::size_t(column) < shown.size() ? shown[std::size_t(column)] : -1;
    }

    // The cell that has the focus: the current row's first one shown.
    OccurrenceRowsCell* currentCell()
    {
        // Null when the list is empty, and also when every column is hidden, as modelColumn(0) is
        // then -1 and cell() refuses it.
        if (!view_ || view_->currentRow() < 0)
            return nullptr;
        return cell(view_->currentRow(), modelColumn(0));
    }

    // QAccessibleInterface

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override
    {
        // A description set on the widget wins over the count. The number is grouped as the user's
        // locale does it, so an English one reads 1234567 as "1,234,567 occurrences".
        if (t == QAccessible::Description && view_ && view_->accessibleDescription().isEmpty()) {
            const int rows = view_->rowCount();
            return rows == 0   ? QStringLiteral("No occurrences")
                   : rows == 1 ? QStringLiteral("1 occurrence")
                               : QStringLiteral("%1 occurrences").arg(QLocale().toString(rows));
        }
        return QAccessibleWidget::text(t);
    }

    // The product is taken in 64 bits and then capped, because the interface counts children in
    // int: a billion rows of 3 columns would otherwise overflow. Header cells are not counted.
    int childCount() const override
    {
        if (!view_)
            return 0;
        return int(std::min<qint64>(qint64(rowCount()) * columnCount(), INT_MAX));
    }

    // Children are numbered row by row over the columns shown: with 5 columns, child 17 is row 3,
    // column 2. The test for no columns also guards the division.
    QAccessibleInterface* child(int index) const override
    {
        const int columns = columnCount();
        if (index < 0 || columns == 0)
            return nullptr;
        return cellAt(index / columns, index % columns);
    }

    // The reverse of child(): row 3, column 2 of 5 gives 3 * 5 + 2 = 17. Header cells, cells of
    // another list, hidden columns and indexes too large for an int give -1.
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto* c = dynamic_cast<const OccurrenceRowsCell*>(child);
        if (!c || c->row() < 0 || c->parent() != this)
            return -1;
        const int column = c->columnIndex();
        const qint64 index = qint64(c->row()) * columnCount() + column;
        return column < 0 || index > INT_MAX ? -1 : int(index);
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        if (!view_)
            return nullptr;
        // The header lies outside the viewport, so a point on it finds no cell here. The column
        // from the header is already the model's and goes straight to cell(), without
        // modelColumn().
        const QPoint at = view_->viewport()->mapFromGlobal(QPoint(x, y));
        if (!view_->viewport()->rect().contains(at))
            return nullptr;
        const int row = view_->rowAt(at.y());
        const int column = view_->header()->logicalIndexAt(at.x());
        return row < 0 || column < 0 ? nullptr : mutableSelf()->cell(row, column);
    }

    QAccessibleInterface* focusChild() const override
    {
        if (!view_ || !view_->hasFocus())
            return nullptr;
        return mutableSelf()->currentCell();
    }

    // QAccessibleTableInterface

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QString columnDescription(int column) const override
    {
        const int c = modelColumn(column);
        return c < 0 ? QString() : headerName(view_->model(), c);
    }
    QString rowDescription(int) const override { return {}; }
    int columnCount() const override { return view_ ? int(shownColumns(view_->header()).size()) : 0; }
    int rowCount() const override { return view_ ? view_->rowCount() : 0; }

    // The column is a place as shown and is turned into the model's here; cell() expects the
    // latter. Negative rows are refused so that -1 can't fetch a header as if it were a row.
    QAccessibleInterface* cellAt(int row, int column) const override
    {
        const int c = modelColumn(column);
        return row < 0 || c < 0 ? nullptr : mutableSelf()->cell(row, c);
    }

    int selectedCellCount() const override
    {
        return int(std::min<qint64>(qint64(selectedRowCount()) * columnCount(), INT_MAX));
    }

    QList<QAccessibleInterface*> selectedCells() const override
    {
        // A selection of all ten million rows is told by its first cells:
        // each one told is an interface made.
        QList<QAccessibleInterface*> found;
        if (!view_ || !view_->hasSelection())
            return found;
        // Room is made once before the loop, then holding_ keeps cell() from trimming until the
        // list is complete. The flag must be cleared again, or the cache would no longer be
        // trimmed when full.
        auto* self = mutableSelf();
        self->trim();
        self->holding_ = true;
        const std::vector<int> shown = shownColumns(view_->header());
        for (int r = view_->firstSelected(); r <= view_->lastSelected() && found.size() < kSelectedCellsTold; ++r) {
            for (const int c : shown)
                found << self->cell(r, c);
        }
        self->holding_ = false;
        return found;
    }

    // Selection goes by rows alone, so no column is ever reported as selected, even when all rows
    // are.
    QList<int> selectedColumns() const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    bool isColumnSelected(int) const override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectColumn(int) override { return false; }

    int selectedRowCount() const override
    {
        return view_ && view_->hasSelection() ? view_->lastSelected() - view_->firstSelected() + 1 : 0;
    }

    // Stops at kSelectedRowsTold rows from the top of the run, while selectedRowCount() still
    // gives the full number.
    QList<int> selectedRows() const override
    {
        QList<int> rows;
        if (!view_ || !view_->hasSelection())
            return rows;
        for (int r = view_->firstSelected(); r <= view_->lastSelected() && rows.size() < kSelectedRowsTold; ++r)
            rows << r;
        return rows;
    }

    bool isRowSelected(int row) const override
    {
        return view_ && view_->hasSelection() && row >= view_->firstSelected() && row <= view_->lastSelected();
    }

    // The list selects one run of rows: a row next to it joins it, any
    // other becomes the selection.
    bool selectRow(int row) override
    {
        if (!view_ || row < 0 || row >= view_->rowCount())
            return false;
        // With rows 4 to 6 selected, row 7 makes it 4 to 7 and row 3 makes it 3 to 6, while row 9
        // replaces the run. A row already inside keeps the run but makes its last row the current
        // one, as selectRows() ends there.
        if (view_->hasSelection() && row >= view_->firstSelected() - 1 && row <= view_->lastSelected() + 1)
            view_->selectRows(std::min(row, view_->firstSelected()), std::max(row, view_->lastSelected()));
        else
            view_->setCurrentRow(row);
        return true;
    }

    // A row at either end of the run leaves it; one inside cannot.
    bool unselectRow(int row) override
    {
        // A row that exists but isn't selected counts as done and gives true; a row out of range
        // gives false.
        if (!isRowSelected(row))
            return view_ && row >= 0 && row < view_->rowCount();
        // Both ends are read before anything changes, as selectRows() moves them. From 4 to 6,
        // leaving out 4 gives 5 to 6 and leaving out 6 gives 4 to 5, but 5 is refused since it
        // would split the run.
        const int first = view_->firstSelected();
        const int last = view_->lastSelected();
        if (first == last)
            view_->clearSelection();
        else if (row == first)
            view_->selectRows(first + 1, last);
        else if (row == last)
            view_->selectRows(first, last - 1);
        else
            return false;
        return true;
    }

    void modelChange(QAccessibleTableModelChangeEvent*) override { dropCells(); }

private:
    // The interface asks its questions through const methods, yet answering them can make cells
    // and store them in the cache.
    OccurrenceRowsAccessible* mutableSelf() const { return const_cast<OccurrenceRowsAccessible*>(this); }

    // Keeps the cells of the rows on screen and of the current one.
    void trim()
    {
        // The bottom row is included to keep one cut off by the edge: a viewport 105 high with
        // rows of 20 keeps the top row and the 5 after it. Header cells stay as well. A pointer to
        // any other cell is invalid after this.
        const int top = view_->topRow();
        const int bottom = top + view_->viewport()->height() / std::max(1, view_->rowHeight());
        for (auto it = cells_.begin(); it != cells_.end();) {
            const int row = it->first.first;
            if (row == -1 || row == view_->currentRow() || (row >= top && row <= bottom)) {
                ++it;
                continue;
            }
            QAccessible::deleteAccessibleInterface(it->second);
            it = cells_.erase(it);
        }
    }

    QPointer<OccurrenceRows> view_;
    std::map<std::pair<int, int>, QAccessible::Id> cells_;
    bool holding_ = false; // while one answer makes several cells
};

// Defined down here because it needs the full table class. The header cell comes from the same
// cache under row -1, so the cells of one column share it.
QList<QAccessibleInterface*> OccurrenceRowsCell::columnHeaderCells() const
{
    if (!view_ || !view_->accessible_)
        return {};
    return {view_->accessible_->cell(-1, column_)};
}

namespace {

// Qt offers each object that needs an interface to the installed factories; null means this one
// doesn't handle it.
QAccessibleInterface* occurrenceRowsFactory(const QString&, QObject* object)
{
    if (auto* view = qobject_cast<OccurrenceRows*>(object))
        return new OccurrenceRowsAccessible(view);
    return nullptr;
}

} // namespace

OccurrenceRows::OccurrenceRows(QAbstractItemModel* model, QWidget* parent)
    : QAbstractScrollArea(parent)
    , model_(model)
    , header_(new QHeaderView(Qt::Horizontal, this))
{
    // The initialiser of a static runs once, so the factory is installed with the first list and
    // not again for later ones.
    static const bool installed = [] {
        QAccessible::installFactory(occurrenceRowsFactory);
        return true;
    }();
    Q_UNUSED(installed);
    header_->setModel(model_);
    header_->setSectionsMovable(true);
    header_->setStretchLastSection(true);
    header_->setHighlightSections(false);
    setFocusPolicy(Qt::StrongFocus);
    // Kept on so that the viewport's width doesn't jump as the number of rows changes.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Has to be set before reset() below, because laying out divides the viewport's height by it.
    // A font 14 high gives rows of 20.
    rowHeight_ = fontMetrics().height() + 6;
    connect(model_, &QAbstractItemModel::modelReset, this, &OccurrenceRows::reset);
    // The model resets whenever its rows change; a change of another kind
    // starts the list afresh too.
    connect(model_, &QAbstractItemModel::rowsInserted, this, &OccurrenceRows::reset);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &OccurrenceRows::reset);
    connect(model_, &QAbstractItemModel::layoutChanged, this, &OccurrenceRows::reset);
    // Changed values need only a repaint: the rows are the same ones, so selection and scroll
    // position stay.
    connect(model_, &QAbstractItemModel::dataChanged, viewport(), qOverload<>(&QWidget::update));
    connect(header_, &QHeaderView::sectionResized, this, &OccurrenceRows::layOut);
    connect(header_, &QHeaderView::sectionMoved, this, &OccurrenceRows::layOut);
    reset();
}

// The member is cleared before detach() runs, and detach() clears the interface's pointer back, so
// its later destructor leaves the list alone.
OccurrenceRows::~OccurrenceRows()
{
    // The interface outlives the list a moment: its cells go now.
    if (accessible_)
        std::exchange(accessible_, nullptr)->detach();
}

int OccurrenceRows::accessibleCellsKept() const
{
    return accessible_ ? accessible_->cellsKept() : 0;
}

int OccurrenceRows::rowCount() const
{
    return model_->rowCount();
}

// Whole rows only: 105 pixels at 20 a row count as 5. It is at least 1, so that Page Up and Page
// Down still move when the viewport is lower than a row.
int OccurrenceRows::visibleRows() const
{
    return std::max(1, viewport()->height() / rowHeight_);
}

// The vertical bar counts in rows, not pixels, so its value is a row number.
int OccurrenceRows::topRow() const
{
    return verticalScrollBar()->value();
}

void OccurrenceRows::reset()
{
    const int rows = rowCount();
    // A list with rows starts with the first one current and selected; an empty one has -1 for
    // both current row and anchor.
    current_ = rows > 0 ? 0 : -1;
    anchor_ = current_;
    selected_ = rows > 0;
    verticalScrollBar()->setValue(0);
    layOut();
    if (accessible_) {
        // The old cells go before the tools are told, so that a tool asking in response gets cells
        // of the new rows.
        accessible_->dropCells();
        QAccessibleTableModelChangeEvent change(this, QAccessibleTableModelChangeEvent::ModelReset);
        tell(&change);
        QAccessibleEvent count(this, QAccessible::DescriptionChanged);
        tell(&count);
    }
    // Told as a move even if the current row was 0 before, since row 0 may now hold something
    // else.
    tellSelection(true);
    emit selectionChanged();
}

void OccurrenceRows::tell(QAccessibleEvent* event)
{
    if (accessibilityListener)
        accessibilityListener(event);
    QAccessible::updateAccessibility(event);
}

void OccurrenceRows::tellSelection(bool moved)
{
    // No tool has asked for the list: none hears of it.
    if (!accessible_)
        return;
    QAccessibleEvent within(this, QAccessible::SelectionWithin);
    tell(&within);
    OccurrenceRowsCell* cell = accessible_->currentCell();
    if (!cell)
        return;
    // A single selected row is named by its cell; a longer run, or none, is told only as a change
    // within the list. Shift+Down from row 4 to 5 thus sends SelectionWithin and then Focus for
    // row 5, without Selection.
    if (hasSelection() && firstSelected() == lastSelected()) {
        QAccessibleEvent one(cell, QAccessible::Selection);
        tell(&one);
    }
    if (moved && hasFocus()) {
        QAccessibleEvent focus(cell, QAccessible::Focus);
        tell(&focus);
    }
}

void OccurrenceRows::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Qt tells of the list taking the focus once this returns; the current
    // row's cell, told after, is where a reader goes on from.
    QTimer::singleShot(0, this, [this] {
        // Asked again here because the focus may have moved on, or the interface may have gone,
        // before the timer fires. With the list as the timer's context, nothing runs once the list
        // is destroyed.
        if (!accessible_ || !hasFocus())
            return;
        if (OccurrenceRowsCell* cell = accessible_->currentCell()) {
            QAccessibleEvent focus(cell, QAccessible::Focus);
            tell(&focus);
        }
    });
}

void OccurrenceRows::layOut()
{
    const int headerHeight = header_->sizeHint().height();
    // The margin must be set before the viewport's geometry is read, as it moves the viewport
    // down; the header then fills the strip left free above it.
    setViewportMargins(0, headerHeight, 0, 0);
    const QRect area = viewport()->geometry();
    header_->setGeometry(area.left(), area.top() - headerHeight, area.width(), headerHeight);
    // The last value puts the final full page on screen: 100 rows with 20 visible give 0 to 80.
    // With fewer rows than fit, the range is 0 to 0 and nothing scrolls.
    verticalScrollBar()->setRange(0, std::max(0, rowCount() - visibleRows()));
    verticalScrollBar()->setPageStep(visibleRows());
    verticalScrollBar()->setSingleStep(1);
    // Unlike the vertical bar, this one counts pixels, and its value is the header's offset.
    horizontalScrollBar()->setRange(0, std::max(0, header_->length() - area.width()));
    horizontalScrollBar()->setPageStep(area.width());
    header_->setOffset(horizontalScrollBar()->value());
    viewport()->update();
}

void OccurrenceRows::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    layOut();
}

void OccurrenceRows::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        rowHeight_ = fontMetrics().height() + 6;
        layOut();
    }
}

// The distances aren't needed: painting works out each position from the bars' values, so a full
// repaint does. The header has no bar of its own and must be moved along here.
void OccurrenceRows::scrollContentsBy(int, int)
{
    header_->setOffset(horizontalScrollBar()->value());
    viewport()->update();
}

int OccurrenceRows::rowAt(int y) const
{
    if (y < 0)
        return -1;
    // With row 40 at the top and rows of 20, y = 65 is row 43. The blank space under the last row
    // gives -1.
    const int row = topRow() + y / rowHeight_;
    return row < rowCount() ? row : -1;
}

QRect OccurrenceRows::rowRect(int row) const
{
    // The reverse of rowAt(): with row 40 at the top, row 43 starts at y = 60. A row partly cut
    // off at the bottom still counts as on screen and gets its full height.
    const int shown = row - topRow();
    if (row < 0 || row >= rowCount() || shown < 0 || shown * rowHeight_ >= viewport()->height())
        return {};
    return QRect(0, shown * rowHeight_, viewport()->width(), rowHeight_);
}

void OccurrenceRows::scrollToRow(int row)
{
    // Scrolls no further than needed. With rows 40 to 44 in view, row 47 moves the top to 43, so
    // that 47 comes last; a row already in view moves nothing.
    const int top = topRow();
    if (row < top)
        verticalScrollBar()->setValue(row);
    else if (row >= top + visibleRows())
        verticalScrollBar()->setValue(row - visibleRows() + 1);
}

void OccurrenceRows::setCurrentRow(int row, bool extend)
{
    if (rowCount() == 0)
        return;
    // Callers may pass rows past either end, as the keys do: Up on row 0 asks for -1 and stays on
    // 0.
    row = std::clamp(row, 0, rowCount() - 1);
    const bool moved = row != current_;
    current_ = row;
    // Extending leaves the anchor where the run began: from row 4, Shift to row 6 keeps the anchor
    // at 4. After clearSelection() there is no run to extend, so the row starts a new one.
    if (!extend || !selected_)
        anchor_ = row;
    selected_ = true;
    scrollToRow(row);
    viewport()->update();
    tellSelection(moved);
    emit selectionChanged();
}

void OccurrenceRows::selectRows(int first, int last)
{
    if (rowCount() == 0)
        return;
    // The first call puts the anchor at one end, the second stretches the run to the other, so
    // last ends up as the current row and in view. selectionChanged is emitted twice.
    setCurrentRow(first);
    setCurrentRow(last, true);
}

void OccurrenceRows::clearSelection()
{
    // The current row stays, so the keys go on from there; it is therefore told as not moved, and
    // no focus event is sent.
    selected_ = false;
    viewport()->update();
    tellSelection(false);
    emit selectionChanged();
}

void OccurrenceRows::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const QPalette& colours = palette();
    const int rows = rowCount();
    const int top = topRow();
    const int columns = model_->columnCount();
    // Runs while a row's top edge is in the viewport, so a row cut off at the bottom is drawn too.
    for (int i = 0; i * rowHeight_ < viewport()->height() && top + i < rows; ++i) {
        const int row = top + i;
        const QRect line(0, i * rowHeight_, viewport()->width(), rowHeight_);
        const bool selected = hasSelection() && row >= firstSelected() && row <= lastSelected();
        // The stripes go by the model's row number, not the place on screen, so each row keeps its
        // shade while scrolling.
        painter.fillRect(line, selected ? colours.color(hasFocus() ? QPalette::Active : QPalette::Inactive,
                                                        QPalette::Highlight)
                               : row % 2 ? colours.color(QPalette::AlternateBase)
                                         : colours.color(QPalette::Base));
        painter.setPen(colours.color(selected ? QPalette::HighlightedText : QPalette::Text));
        // Goes through the columns in the model's order; the header supplies each one's place, so
        // moved columns need no special care.
        for (int c = 0; c < columns; ++c) {
            if (header_->isSectionHidden(c))
                continue;
            const QModelIndex index = model_->index(row, c);
            const QRect cell = QRect(header_->sectionViewportPosition(c), line.top(), header_->sectionSize(c),
                                     rowHeight_)
                                   .adjusted(4, 0, -4, 0);
            // Columns scrolled out sideways are skipped, and so are those too narrow for text: the
            // padding takes 4 pixels on each side, so a section 8 wide has nothing left.
            if (cell.right() < 0 || cell.left() > viewport()->width() || cell.width() <= 0)
                continue;
            const auto alignment = Qt::Alignment(model_->data(index, Qt::TextAlignmentRole).toInt());
            // A cell set to the right (the context before the string) keeps
            // its end.
            const Qt::TextElideMode elide = alignment & Qt::AlignRight ? Qt::ElideLeft : Qt::ElideRight;
            const QString text = painter.fontMetrics().elidedText(model_->data(index).toString(), elide, cell.width());
            painter.drawText(cell, int(alignment | Qt::AlignVCenter), text);
        }
        // Follows the current row rather than the selection, so it still shows where the keys will
        // go on from after the selection is cleared. The rectangle is a pixel smaller because
        // drawRect() draws its right and bottom edges one pixel further out.
        if (row == current_ && hasFocus()) {
            painter.setPen(QPen(colours.color(QPalette::Text), 1, Qt::DotLine));
            painter.drawRect(line.adjusted(0, 0, -1, -1));
        }
    }
}

// The moves do no range checks of their own, since setCurrentRow() clamps: Page Up from row 3 with
// 20 rows visible asks for -17 and lands on 0. On an empty list it does nothing.
void OccurrenceRows::keyPressEvent(QKeyEvent* event)
{
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const int page = visibleRows();
    switch (event->key()) {
    case Qt::Key_Up:
        setCurrentRow(current_ - 1, extend);
        break;
    case Qt::Key_Down:
        setCurrentRow(current_ + 1, extend);
        break;
    case Qt::Key_PageUp:
        setCurrentRow(current_ - page, extend);
        break;
    case Qt::Key_PageDown:
        setCurrentRow(current_ + page, extend);
        break;
    case Qt::Key_Home:
        setCurrentRow(0, extend);
        break;
    case Qt::Key_End:
        setCurrentRow(rowCount() - 1, extend);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (current_ >= 0)
            emit activated(current_);
        break;
    default:
        if (event->matches(QKeySequence::SelectAll)) {
            selectRows(0, rowCount() - 1);
            break;
        }
        // Keys not used here go to the base class, and the return skips accept() below, so that
        // they aren't claimed for the list.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void OccurrenceRows::mousePressEvent(QMouseEvent* event)
{
    // A press on the blank space under the last row finds no row and leaves the selection as it
    // is.
    const int row = rowAt(event->position().toPoint().y());
    if (row >= 0 && event->button() == Qt::LeftButton)
        setCurrentRow(row, event->modifiers() & Qt::ShiftModifier);
}

void OccurrenceRows::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const int y = event->position().toPoint().y();
    // Dragging past the top or bottom scrolls on.
    const int row = y < 0 ? topRow() - 1 : y >= viewport()->height() ? topRow() + visibleRows() : rowAt(y);
    // With row 40 on top and 5 visible, a drag below asks for row 45 and one above for row 39, so
    // each move event scrolls by one row. Above an unscrolled list the row is -1, which becomes 0,
    // while blank space under the last row is ignored.
    if (row >= 0 || y < 0)
        setCurrentRow(std::max(row, 0), true);
}

// Sends the same signal as Return does, but for the row under the pointer.
void OccurrenceRows::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int row = rowAt(event->position().toPoint().y());
    if (row >= 0 && event->button() == Qt::LeftButton)
        emit activated(row);
}

#include "moc_occurrence_rows.cpp"
