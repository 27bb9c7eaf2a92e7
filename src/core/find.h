#pragma once

#include <QStringView>

namespace orelode {

// Positions here are 1-based Unicode code points, as the person counts
// characters: an emoji before an occurrence moves it by one, not two.

// The position of the first occurrence of `what` in `text` that begins at
// position `from` or later, comparing without regard to letter case (Unicode
// simple case folding, as Qt compares case-insensitively); 0 when there is
// none or `what` is empty. A `from` below 1 counts as 1.
qint64 findCaseInsensitive(QStringView text, QStringView what, qint64 from);

// The UTF-16 offset of the code point with 0-based index `codePoints`; the
// end of the text for an index past it.
qsizetype utf16Offset(QStringView text, qint64 codePoints);

// How many code points begin before UTF-16 offset `offset`.
qint64 codePointsBefore(QStringView text, qsizetype offset);

// The number of code points of the text (text_utf8.h counts them in UTF-8).
inline qint64 countCodePoints(QStringView text)
{
    return codePointsBefore(text, text.size());
}

} // namespace orelode
