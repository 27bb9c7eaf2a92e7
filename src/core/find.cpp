#include "core/find.h"

namespace orelode {

namespace {

// A low surrogate that completes a pair does not begin a code point.
bool continuesPair(QStringView text, qsizetype i)
{
    return i > 0 && text[i].isLowSurrogate() && text[i - 1].isHighSurrogate();
}

} // namespace

qsizetype utf16Offset(QStringView text, qint64 codePoints)
{
    qsizetype i = 0;
    for (qint64 seen = 0; i < text.size(); ++i) {
        if (continuesPair(text, i))
            continue;
        if (seen++ == codePoints)
            return i;
    }
    return text.size();
}

qint64 codePointsBefore(QStringView text, qsizetype offset)
{
    qint64 n = 0;
    for (qsizetype i = 0; i < offset && i < text.size(); ++i)
        n += !continuesPair(text, i);
    return n;
}

qint64 findCaseInsensitive(QStringView text, QStringView what, qint64 from)
{
    if (what.isEmpty())
        return 0;
    const qint64 skipped = from < 1 ? 0 : from - 1;
    const qsizetype start = utf16Offset(text, skipped);
    const qsizetype hit = text.indexOf(what, start, Qt::CaseInsensitive);
    if (hit < 0)
        return 0;
    // Count on from the start instead of from the top of the text.
    return skipped + codePointsBefore(text.sliced(start), hit - start) + 1;
}

} // namespace orelode
