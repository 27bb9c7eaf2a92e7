#pragma once

#include "core/find.h"
#include "core/text_document.h"

#include <QString>

// The find state, kept outside the window. Only Find, Find Next and Find
// Previous read or write it; nothing else resets it (not Reset, not a new
// text or find string).
struct FindState {
    qint64 Q = 0; // the character position where the next Find Next starts;
                  // Find Previous looks before Q - 1, the occurrence shown
    qint64 N = 0; // the number of the occurrence shown last (1 for the first)
    qint64 P = 0; // the position found by the last search; 0 when none
    // The text as the last search took it: the text area's own
    // document, searched where it lies (a copy of a large text per press is
    // what would make the press slow).
    const orelode::TextDocument* V = nullptr;
    QString W;    // the find string as the last search took it
    // The last position converted between characters and bytes in V, so
    // that Find Next counts on from the last occurrence, not from the top.
    orelode::CharacterMark mark;
};

inline FindState Module1;
