#pragma once

#include <QPointer>
#include <QWidget>

namespace platform {

// The one open instance of window class W. A reference when none is open
// creates the window and shows it; closing a window deletes it, so the next
// reference builds it afresh with its defined contents.
template <class W>
W* sharedWindow()
{
    static QPointer<W> instance;
    // Shared windows are shown as they are created, so a hidden one has been
    // closed and only waits for its deferred deletion: it no longer counts.
    if (!instance || instance->isHidden()) {
        instance = new W;
        instance->setAttribute(Qt::WA_DeleteOnClose);
        instance->show();
    }
    return instance;
}

} // namespace platform
