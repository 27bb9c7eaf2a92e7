#include "mining/occurrence_rows.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

OccurrenceRows::OccurrenceRows(QAbstractItemModel* model, QWidget* parent)
    : QAbstractScrollArea(parent)
    , model_(model)
    , header_(new QHeaderView(Qt::Horizontal, this))
{
    header_->setModel(model_);
    header_->setSectionsMovable(true);
    header_->setStretchLastSection(true);
    header_->setHighlightSections(false);
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    rowHeight_ = fontMetrics().height() + 6;
    connect(model_, &QAbstractItemModel::modelReset, this, &OccurrenceRows::reset);
    connect(model_, &QAbstractItemModel::dataChanged, viewport(), qOverload<>(&QWidget::update));
    connect(header_, &QHeaderView::sectionResized, this, &OccurrenceRows::layOut);
    connect(header_, &QHeaderView::sectionMoved, this, &OccurrenceRows::layOut);
    reset();
}

int OccurrenceRows::rowCount() const
{
    return model_->rowCount();
}

int OccurrenceRows::visibleRows() const
{
    return std::max(1, viewport()->height() / rowHeight_);
}

int OccurrenceRows::topRow() const
{
    return verticalScrollBar()->value();
}

void OccurrenceRows::reset()
{
    const int rows = rowCount();
    current_ = rows > 0 ? 0 : -1;
    anchor_ = current_;
    selected_ = rows > 0;
    verticalScrollBar()->setValue(0);
    layOut();
    emit selectionChanged();
}

void OccurrenceRows::layOut()
{
    const int headerHeight = header_->sizeHint().height();
    setViewportMargins(0, headerHeight, 0, 0);
    const QRect area = viewport()->geometry();
    header_->setGeometry(area.left(), area.top() - headerHeight, area.width(), headerHeight);
    verticalScrollBar()->setRange(0, std::max(0, rowCount() - visibleRows()));
    verticalScrollBar()->setPageStep(visibleRows());
    verticalScrollBar()->setSingleStep(1);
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

void OccurrenceRows::scrollContentsBy(int, int)
{
    header_->setOffset(horizontalScrollBar()->value());
    viewport()->update();
}

int OccurrenceRows::rowAt(int y) const
{
    if (y < 0)
        return -1;
    const int row = topRow() + y / rowHeight_;
    return row < rowCount() ? row : -1;
}

QRect OccurrenceRows::rowRect(int row) const
{
    const int shown = row - topRow();
    if (row < 0 || row >= rowCount() || shown < 0 || shown * rowHeight_ >= viewport()->height())
        return {};
    return QRect(0, shown * rowHeight_, viewport()->width(), rowHeight_);
}

void OccurrenceRows::scrollToRow(int row)
{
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
    row = std::clamp(row, 0, rowCount() - 1);
    current_ = row;
    if (!extend || !selected_)
        anchor_ = row;
    selected_ = true;
    scrollToRow(row);
    viewport()->update();
    emit selectionChanged();
}

void OccurrenceRows::selectRows(int first, int last)
{
    if (rowCount() == 0)
        return;
    setCurrentRow(first);
    setCurrentRow(last, true);
}

void OccurrenceRows::clearSelection()
{
    selected_ = false;
    viewport()->update();
    emit selectionChanged();
}

void OccurrenceRows::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const QPalette& colours = palette();
    const int rows = rowCount();
    const int top = topRow();
    const int columns = model_->columnCount();
    for (int i = 0; i * rowHeight_ < viewport()->height() && top + i < rows; ++i) {
        const int row = top + i;
        const QRect line(0, i * rowHeight_, viewport()->width(), rowHeight_);
        const bool selected = hasSelection() && row >= firstSelected() && row <= lastSelected();
        painter.fillRect(line, selected ? colours.color(hasFocus() ? QPalette::Active : QPalette::Inactive,
                                                        QPalette::Highlight)
                               : row % 2 ? colours.color(QPalette::AlternateBase)
                                         : colours.color(QPalette::Base));
        painter.setPen(colours.color(selected ? QPalette::HighlightedText : QPalette::Text));
        for (int c = 0; c < columns; ++c) {
            if (header_->isSectionHidden(c))
                continue;
            const QModelIndex index = model_->index(row, c);
            const QRect cell = QRect(header_->sectionViewportPosition(c), line.top(), header_->sectionSize(c),
                                     rowHeight_)
                                   .adjusted(4, 0, -4, 0);
            if (cell.right() < 0 || cell.left() > viewport()->width() || cell.width() <= 0)
                continue;
            const auto alignment = Qt::Alignment(model_->data(index, Qt::TextAlignmentRole).toInt());
            // A cell set to the right (the context before the string) keeps
            // its end.
            const Qt::TextElideMode elide = alignment & Qt::AlignRight ? Qt::ElideLeft : Qt::ElideRight;
            const QString text = painter.fontMetrics().elidedText(model_->data(index).toString(), elide, cell.width());
            painter.drawText(cell, int(alignment | Qt::AlignVCenter), text);
        }
        if (row == current_ && hasFocus()) {
            painter.setPen(QPen(colours.color(QPalette::Text), 1, Qt::DotLine));
            painter.drawRect(line.adjusted(0, 0, -1, -1));
        }
    }
}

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
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void OccurrenceRows::mousePressEvent(QMouseEvent* event)
{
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
    if (row >= 0 || y < 0)
        setCurrentRow(std::max(row, 0), true);
}

void OccurrenceRows::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int row = rowAt(event->position().toPoint().y());
    if (row >= 0 && event->button() == Qt::LeftButton)
        emit activated(row);
}

#include "moc_occurrence_rows.cpp"
