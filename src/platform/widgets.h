#pragma once

#include <QCoreApplication>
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

} // namespace platform
