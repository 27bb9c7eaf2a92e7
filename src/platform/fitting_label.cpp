#include "platform/fitting_label.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

namespace platform {

namespace {

// `font`, or the largest smaller size of it in which every line of `text`
// fits `room` as `device` draws it.
QFont fitFont(QFont font, const QString& text, QSizeF room, const QPaintDevice* device)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    const auto fits = [&](const QFont& f) {
        const QFontMetricsF metrics(f, device);
        qreal widest = 0;
        for (const QString& line : lines)
            widest = std::max(widest, metrics.horizontalAdvance(line));
        const qreal tall = metrics.height() + (lines.size() - 1) * metrics.lineSpacing();
        return widest <= room.width() && tall <= room.height();
    };
    if (text.isEmpty() || room.width() <= 0 || room.height() <= 0 || fits(font))
        return font;
    // Step down a pixel at a time: advances do not scale exactly with the
    // size (hinting, rounding).
    const int current = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    for (int size = current - 1; size > 1; --size) {
        font.setPixelSize(size);
        if (fits(font))
            return font;
    }
    return font;
}

// A caption as drawn: "&&" shows one "&", a single "&" marks the mnemonic.
QString shownCaption(const QString& caption)
{
    QString shown;
    shown.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        shown += caption[i];
    }
    return shown;
}

} // namespace

QFont FittingLabel::fittedFont() const
{
    // A word-wrapped label breaks its lines to its width instead.
    if (wordWrap())
        return font();
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    return fitFont(font(), text(), area.size(), this);
}

void FittingLabel::paintEvent(QPaintEvent* event)
{
    const QFont fitted = fittedFont();
    if (fitted == font() || textFormat() == Qt::RichText) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    painter.setFont(fitted);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), text(), foregroundRole());
}

QFont FittingButton::fittedFont() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    return fitFont(font(), shownCaption(text()), room.size(), this);
}

void FittingButton::paintEvent(QPaintEvent* event)
{
    const QFont fitted = fittedFont();
    if (fitted == font()) {
        QPushButton::paintEvent(event);
        return;
    }
    // As QPushButton draws itself, in the smaller font.
    QStylePainter painter(this);
    painter.setFont(fitted);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.fontMetrics = QFontMetrics(fitted, this);
    painter.drawControl(QStyle::CE_PushButton, option);
}

} // namespace platform

#include "moc_fitting_label.cpp"
