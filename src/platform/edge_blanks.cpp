/*
 * Marks leading and trailing spaces in a line edit by painting over it. A filter installed on the
 * field catches its paint events, lets the field draw itself, then adds dots placed from the
 * cursor rectangle and font metrics.
 */
#include "platform/edge_blanks.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace platform {

namespace {

class EdgeBlanks final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        // The field paints itself first; the dots go over its text.
        auto* field = static_cast<QLineEdit*>(watched);
        // Calling event() directly bypasses the event filters, so this does not come back here;
        // returning true below then keeps the field from painting a second time over the dots.
        static_cast<QObject*>(field)->event(event);
        paintDots(field);
        return true;
    }

private:
    static void paintDots(QLineEdit* field)
    {
        const QString text = field->displayText();
        qsizetype lead = 0;
        while (lead < text.size() && text[lead] == QLatin1Char(' '))
            ++lead;
        qsizetype trail = 0;
        // Stopping at the leading run keeps a text of spaces alone from being counted twice: three
        // spaces give lead 3 and trail 0, while two spaces, "ab" and one space give 2 and 1, with
        // dots at 0, 1 and 4.
        while (trail < text.size() - lead && text[text.size() - 1 - trail] == QLatin1Char(' '))
            ++trail;
        if (lead == 0 && trail == 0)
            return;
        // Where the text starts on screen, scrolled as it is: the cursor's
        // place less the width of the text before the cursor.
        const QFontMetricsF metrics(field->font());
        const QRectF cursor = field->inputMethodQuery(Qt::ImCursorRectangle).toRectF();
        const qreal start = cursor.center().x() - metrics.horizontalAdvance(text.left(field->cursorPosition()));
        const qreal space = metrics.horizontalAdvance(QLatin1Char(' '));

        QStyleOptionFrame frame;
        frame.initFrom(field);
        QPainter painter(field);
        // Spaces scrolled out of view get positions outside the contents, and the clip keeps their
        // dots off the frame.
        painter.setClipRect(field->style()->subElementRect(QStyle::SE_LineEditContents, &frame, field));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor dot = field->palette().color(QPalette::Text);
        dot.setAlpha(110);
        painter.setBrush(dot);
        const qreal y = cursor.center().y();
        auto drawAt = [&](qsizetype i) {
            const qreal x = start + metrics.horizontalAdvance(text.left(i)) + space / 2;
            painter.drawEllipse(QPointF(x, y), 1.0, 1.0);
        };
        for (qsizetype i = 0; i < lead; ++i)
            drawAt(i);
        for (qsizetype i = text.size() - trail; i < text.size(); ++i)
            drawAt(i);
    }
};

} // namespace

void showEdgeBlanks(QLineEdit* field)
{
    // The field is the filter's parent and deletes it.
    field->installEventFilter(new EdgeBlanks(field));
}

} // namespace platform
