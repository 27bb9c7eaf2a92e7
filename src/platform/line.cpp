#include "platform/line.h"

#include <QChildEvent>
#include <QPainter>

#include <algorithm>

namespace platform {

Line::Line(QWidget* parent, int x1, int y1, int x2, int y2, const QColor& colour)
    : QWidget(parent), colour_(colour)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1) + 1, std::abs(y2 - y1) + 1);
}

void Line::stayOnTop()
{
    if (onTop_ || !parentWidget())
        return;
    onTop_ = true;
    parentWidget()->installEventFilter(this); // for children added later
    for (QObject* sibling : parentWidget()->children())
        watchSibling(sibling);
    raise();
}

void Line::watchSibling(QObject* sibling)
{
    if (sibling != this && sibling->isWidgetType())
        sibling->installEventFilter(this);
}

bool Line::eventFilter(QObject* watched, QEvent* event)
{
    // A widget that is raised hears of it once it stands on top, so rising
    // again at that moment leaves the line above it.
    if (watched == parentWidget()) {
        if (event->type() == QEvent::ChildAdded) {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType() && child != this) {
                watchSibling(child);
                raise();
            }
        }
    } else if (event->type() == QEvent::ZOrderChange) {
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void Line::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), colour_);
}

} // namespace platform

#include "moc_line.cpp"
