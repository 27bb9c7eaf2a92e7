#pragma once

#include <QString>

// The find state, kept outside the window. Only Find and Find Next read or
// write it; nothing else resets it (not Reset, not a new text or find string).
struct FindState {
    qint64 Q = 0; // the character position where the next Find Next starts
    qint64 N = 0; // the number of the occurrence shown last (1 for the first)
    qint64 P = 0; // the position found by the last search; 0 when none
    QString V;    // the text as the last Find or Find Next took it
    QString W;    // the find string as the last Find or Find Next took it
};

inline FindState Module1;
