#pragma once

#include "core/text_document.h"

#include <QAccessible>

#include <cstdint>
#include <optional>

namespace platform {

class TextArea;

// Gives every TextArea an accessible interface that reads and edits its text
// through Qt's text interfaces, in UTF-16 units as they count. Installed once
// however often it is called.
void installTextAreaAccessibility();

// Hears every event the text areas send, whether Qt passes it on or not:
// for tests, as no assistive tool makes Qt's accessibility active on the
// offscreen platform, and Qt drops the events while it is not.
using TextAreaAccessibilityListener = void (*)(QAccessibleEvent* event);
extern TextAreaAccessibilityListener textAreaAccessibilityListener;

// Whether the area tells of its changes: while an assistive tool or a
// listener listens.
inline bool textAreaAccessibilityActive()
{
    return QAccessible::isActive() || textAreaAccessibilityListener;
}

// What the area says when its text, caret or selection changes, so that the
// interface keeps its offsets and tells the assistive tools. Called only
// while textAreaAccessibilityActive().
void accessibleAboutToChange(TextArea* area, std::uint64_t at, std::uint64_t length);
void accessibleAboutToChange(TextArea* area, const std::optional<orelode::TextChange>& next);
void accessibleEdited(TextArea* area, const orelode::TextChange& change, bool hadSelection);
void accessibleTextReset(TextArea* area);
void accessiblePlaced(TextArea* area, bool selectionMoved, bool caretMoved);

} // namespace platform
