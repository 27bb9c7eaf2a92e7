/*
 * Routes an editing command to whichever text control has the focus, found by trying a cast to
 * each supported class in turn. Commands the controls share by name go through one template; Clear
 * is handled separately for each class.
 */
#include "platform/edit_commands.h"

#include "platform/text_area.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace platform {
namespace {

template <class Control>
void apply(Control* c, EditCommand command)
{
    switch (command) {
    case EditCommand::Undo:
        c->undo();
        break;
    case EditCommand::Redo:
        c->redo();
        break;
    case EditCommand::Cut:
        c->cut();
        break;
    case EditCommand::Copy:
        c->copy();
        break;
    case EditCommand::Paste:
        c->paste();
        break;
    case EditCommand::SelectAll:
        c->selectAll();
        break;
    case EditCommand::Clear:
        break; // differs between the kinds, below
    }
}

} // namespace

void applyEditCommand(EditCommand command)
{
    // This is null when no widget has the focus; the casts then give null too and nothing happens.
    QWidget* focus = QApplication::focusWidget();
    if (auto* field = qobject_cast<QLineEdit*>(focus)) {
        if (command == EditCommand::Clear) {
            // Without a selection, del() would delete the character to the right of the cursor.
            if (field->hasSelectedText())
                field->del();
        } else {
            apply(field, command);
        }
    } else if (auto* area = qobject_cast<QPlainTextEdit*>(focus)) {
        if (command == EditCommand::Clear) {
            QTextCursor cursor = area->textCursor();
            cursor.removeSelectedText();
            // textCursor() returns a copy, so the cursor is handed back after the removal.
            area->setTextCursor(cursor);
        } else {
            apply(area, command);
        }
    } else if (auto* large = qobject_cast<TextArea*>(focus)) {
        if (command == EditCommand::Clear) {
            if (large->hasSelection())
                large->insertText({});
        } else {
            apply(large, command);
        }
    }
}

} // namespace platform
