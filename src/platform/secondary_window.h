#pragma once

#include <QAccessible>

class QWidget;

namespace platform {

// Makes `window` behave as a window opened from another one: Esc and Ctrl+W
// (with the platform's other Close keys) close it wherever the focus is
// inside it (an open pop-up list takes its own Esc first), and assistive
// tools are told it is a window of `role` (a Dialog or a Frame) rather than
// a plain pane. Call once, while building the window.
void makeSecondaryWindow(QWidget* window, QAccessible::Role role);

} // namespace platform
