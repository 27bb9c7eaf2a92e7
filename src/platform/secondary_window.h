#pragma once

#include <QAccessible>

class QWidget;

namespace platform {

// Makes `window` behave as a window opened from another one: Esc and Ctrl+W
// (with the platform's other Close keys) close it wherever the focus is
// inside it (an open pop-up list takes its own Esc first), and assistive
// tools are told it is a window of `role` (a Dialog, or a Window, which
// AT-SPI calls a frame) rather than a plain pane. Call while building the
// window; a later call changes the role only.
void makeSecondaryWindow(QWidget* window, QAccessible::Role role);

} // namespace platform
