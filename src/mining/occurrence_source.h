#pragma once

#include "core/text_pieces.h"
#include "platform/text_area.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <optional>

// What a window listing or plotting occurrences works on: the main window's
// text as it was when the window was opened, and the way back to the main
// window.
struct OccurrenceSource {
    // The text's UTF-8 bytes where they lie, in the document's pieces (no
    // copy of it is made). Valid until the text area's text changes: from
    // its textChanged signal on, the window reads no more of it and says
    // that the occurrences shown are of an earlier text.
    orelode::TextPieces text;
    // The main window's text area: textChanged, and rowAt for the rows.
    QPointer<platform::TextArea> area;
    // Shows the occurrence of `length` bytes at byte `offset` in the main
    // window as Find shows one: selected, on the sixth visible line, with
    // the row and position labels set.
    std::function<void(std::uint64_t offset, std::uint64_t length)> show;
    // Gets the text again (as it is now) for a Refresh; empty when the text
    // cannot be had (a file still loading that the person cancelled).
    std::function<std::optional<orelode::TextPieces>()> refresh;
};
