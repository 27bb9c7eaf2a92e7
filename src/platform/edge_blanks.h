#pragma once

class QLineEdit;

namespace platform {

// Draws the spaces at the start and at the end of `field`'s text as faint
// middle dots: they belong to the string, and would not show otherwise. The
// text itself is left as it is.
void showEdgeBlanks(QLineEdit* field);

} // namespace platform
