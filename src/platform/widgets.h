#pragma once

#include <QCoreApplication>
#include <QPalette>
#include <QWidget>

namespace platform {

// Redraws the control at once, background included, before the caller goes
// on: a label set in a long loop shows its value while the loop still runs.
inline void repaintNow(QWidget* control)
{
    control->repaint();
}

// Lets the event loop deliver what is pending, then returns.
inline void yieldToEventLoop()
{
    QCoreApplication::processEvents();
}

// Black text on white, and a selection that is hidden while the control
// does not have the focus, as the system's text areas show it.
inline void setTextAreaColours(QWidget* area)
{
    QPalette pal = area->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    pal.setColor(QPalette::Inactive, QPalette::Highlight, Qt::white);
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
    area->setPalette(pal);
}

} // namespace platform
