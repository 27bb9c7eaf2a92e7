#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace platform {

template <class W>
QPointer<W>& sharedWindowSlot()
{
    static QPointer<W> instance;
    return instance;
}

// The open instance of window class W, or nullptr. Shared windows are shown
// as they are created, so a hidden one has been closed and only waits for its
// deferred deletion: it no longer counts.
template <class W>
W* openSharedWindow()
{
    W* w = sharedWindowSlot<W>().data();
    return w && !w->isHidden() ? w : nullptr;
}

enum class ShowWhenCreated { Yes, No };

// The one open instance of window class W. A reference when none is open
// creates the window and shows it (a modal window is left for its caller to
// show); closing a window deletes it, so the next reference builds it afresh
// with its defined contents.
template <class W>
W* sharedWindow(ShowWhenCreated show = ShowWhenCreated::Yes)
{
    if (W* open = openSharedWindow<W>())
        return open;
    W* w = new W;
    sharedWindowSlot<W>() = w;
    w->setAttribute(Qt::WA_DeleteOnClose);
    if (show == ShowWhenCreated::Yes)
        w->show();
    return w;
}

// Windows reach one another by class name, through here, and never include
// one another's headers. Start-up registers each window class with the two
// functions that give its shared instance: the open one or a new one, and
// the open one or nullptr.
void registerSharedWindow(const QString& className, std::function<QWidget*()> shared,
                          std::function<QWidget*()> open);

template <class W>
void registerSharedWindow(const QString& className)
{
    registerSharedWindow(className, [] { return W::shared(); }, [] { return W::existing(); });
}

// The shared instance of the window class registered as `className`: the
// open one, or one made now. Throws std::logic_error for a name never
// registered.
QWidget* sharedWindowNamed(const QString& className);
// The open instance of the window class registered as `className`, or
// nullptr.
QWidget* openWindowNamed(const QString& className);

} // namespace platform
