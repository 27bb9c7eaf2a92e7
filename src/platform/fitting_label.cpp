#include "platform/fitting_label.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

namespace platform {

QFont FittingLabel::fittedFont() const
{
    QFont f = font();
    const QString shown = text();
    const qreal room = contentsRect().width() - 2 * margin();
    const qreal needed = QFontMetricsF(f, this).horizontalAdvance(shown);
    if (shown.isEmpty() || needed <= room || room <= 0)
        return f;
    // Start from the proportional guess and step down a pixel at a time:
    // advances do not scale exactly with the size (hinting, rounding).
    const int current = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
    for (int size = qMin(current - 1, int(current * room / needed) + 1); size > 1; --size) {
        f.setPixelSize(size);
        if (QFontMetricsF(f, this).horizontalAdvance(shown) <= room)
            return f;
    }
    return f;
}

void FittingLabel::paintEvent(QPaintEvent* event)
{
    const QFont fitted = fittedFont();
    if (fitted == font()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    painter.setFont(fitted);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), text(), foregroundRole());
}

} // namespace platform

#include "moc_fitting_label.cpp"
