#pragma once

namespace platform {

enum class EditCommand { Undo, Redo, Cut, Copy, Paste, Clear, SelectAll };

// Applies a standard editing command to the text control that has the
// keyboard focus (a single-line field or a text area); does nothing when the
// focus is elsewhere. Clear removes the selected text.
void applyEditCommand(EditCommand command);

} // namespace platform
