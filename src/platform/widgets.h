#pragma once

#include <QCoreApplication>
#include <QProgressBar>
#include <QProgressDialog>
#include <QWidget>

class QColor;
class QLabel;

namespace platform {

// WCAG's contrast ratio of two colours, from 1 (the same) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);

// Draws `control`'s text in `colour` wherever that reads on what the control
// is drawn on (its own background when it fills it, else its window's), and
// in the colour scheme's own text colour where it would not: black captions
// stay black on a light desktop and turn light on a dark one. It follows the
// scheme as it changes. The control's palette is its own but for that.
void keepTextColour(QWidget* control, const QColor& colour);

// Redraws the control at once, background included, before the caller goes
// on: a label set in a long loop shows its value while the loop still runs.
inline void repaintNow(QWidget* control)
{
    control->repaint();
}

// Names a label that shows a value (a count, a row number, the version) for
// screen readers, where its text alone would be a bare number: its name is
// `name` and its text ("Hits for search string 1: 12"), or `name` alone while
// it shows nothing, and its value is its text. Setting its text with
// setText() (or setNum()) tells assistive tools that its name changed; a
// label that shows nothing is to be given an empty text the same way, as
// QLabel::clear() tells no one.
void nameValueLabel(QLabel* label, const QString& name);

// Lets the event loop deliver what is pending, then returns.
inline void yieldToEventLoop()
{
    QCoreApplication::processEvents();
}

// A progress window for a long task over `parent`, hidden until shown: the
// task's `label`, a bar of 0 to 1000 and Cancel, never closing or resetting
// on its own. `name` is its object name; the bar is named after the task.
inline QProgressDialog* progressWindow(QWidget* parent, const char* name, const QString& label)
{
    auto* progress = new QProgressDialog(parent);
    progress->setObjectName(QString::fromLatin1(name));
    progress->setWindowTitle(QStringLiteral("Orelode"));
    progress->setLabelText(label);
    auto* bar = new QProgressBar(progress);
    bar->setAccessibleName(label);
    progress->setBar(bar);
    progress->setRange(0, 1000);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setMinimumDuration(0);
    progress->reset();
    progress->hide();
    return progress;
}

// Shows a progress window at once, modal to its window or not.
inline void showProgress(QProgressDialog* progress, Qt::WindowModality modality)
{
    if (progress->isVisible() && progress->windowModality() == modality)
        return;
    progress->hide(); // modality takes effect on showing
    progress->setWindowModality(modality);
    progress->show();
}

} // namespace platform
