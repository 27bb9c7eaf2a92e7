#pragma once

#include <QAbstractScrollArea>

class QAbstractItemModel;
class QAccessibleEvent;
class QHeaderView;
class OccurrenceRowsAccessible;

// A list of rows of one height over a table model, for models of millions
// of rows: it keeps nothing per row (a table view keeps a header section for
// each, some ten bytes and a long start for ten million) and asks the model
// only for the rows on screen. The columns have a header that resizes and
// moves them. One run of rows is selected, from an anchor to the current
// row: a click, Shift with a click or the arrow keys; Return, Enter or a
// double-click activates a row.
//
// Assistive tools read it as a table (see occurrence_rows.cpp): its cells
// are made as a tool asks for them, a few at a time, and the current row is
// told as it moves.
class OccurrenceRows : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit OccurrenceRows(QAbstractItemModel* model, QWidget* parent = nullptr);
    ~OccurrenceRows() override;

    QHeaderView* header() const { return header_; }
    QAbstractItemModel* model() const { return model_; }
    int rowCount() const;
    int rowHeight() const { return rowHeight_; }
    // The current row (-1 when there are none), and the selected run
    // [first, last], none when cleared.
    int currentRow() const { return current_; }
    bool hasSelection() const { return selected_ && current_ >= 0; }
    int firstSelected() const { return std::min(anchor_, current_); }
    int lastSelected() const { return std::max(anchor_, current_); }
    // Makes `row` current and brings it on screen; with `extend` the
    // selection runs from the anchor to it, else it is the selection.
    void setCurrentRow(int row, bool extend = false);
    void selectRows(int first, int last);
    void clearSelection();
    // The row at a viewport height, or -1; the viewport rectangle of a row,
    // empty when it is off screen.
    int rowAt(int y) const;
    QRect rowRect(int row) const;
    void scrollToRow(int row);
    int topRow() const;
    // The cell interfaces its accessible interface keeps at the moment:
    // those asked for lately, never one per row.
    int accessibleCellsKept() const;
    // Hears every event the lists send to assistive tools, whether Qt
    // passes it on or not: for tests, as Qt drops them while no tool is
    // active (always on the offscreen platform).
    static inline void (*accessibilityListener)(QAccessibleEvent* event) = nullptr;

signals:
    void activated(int row);
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    friend class OccurrenceRowsAccessible;
    friend class OccurrenceRowsCell;

    void reset();
    // Tells assistive tools that the selection, and with `moved` the
    // current row, changed.
    void tellSelection(bool moved);
    static void tell(QAccessibleEvent* event);
    void layOut();
    int visibleRows() const;

    QAbstractItemModel* model_;
    QHeaderView* header_;
    int rowHeight_ = 0;
    int current_ = -1;
    int anchor_ = -1;
    bool selected_ = false;
    // Its accessible interface while it has one.
    OccurrenceRowsAccessible* accessible_ = nullptr;
};
