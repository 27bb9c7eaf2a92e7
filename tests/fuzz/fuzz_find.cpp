// The case-insensitive find against a plain reference: try every position;
// and the same find in a document's UTF-8, as one piece and cut into
// pieces at every character, against the UTF-16 one, forwards and back.
// Input: one byte for the start position, then the find string and the
// text as UTF-8, separated by the first NUL byte.

#include "core/find.h"

#include <QList>
#include <QString>

#include <cstdlib>

using namespace orelode;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const qint64 from = qint64(data[0] % 16) - 2;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const qsizetype split = rest.indexOf('\0');
    if (split < 0)
        return 0;
    const QString what = QString::fromUtf8(rest.left(split));
    const QString text = QString::fromUtf8(rest.mid(split + 1));

    qint64 expected = 0;
    if (!what.isEmpty()) {
        qint64 position = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (i > 0 && text[i].isLowSurrogate() && text[i - 1].isHighSurrogate())
                continue; // not the start of a character
            ++position;
            if (position >= std::max<qint64>(from, 1)
                && QStringView(text).sliced(i).startsWith(what, Qt::CaseInsensitive)) {
                expected = position;
                break;
            }
        }
    }
    if (findCaseInsensitive(text, what, from) != expected)
        std::abort();

    // The document holds what the text area would: the UTF-8 of the text.
    const std::string utf8 = text.toStdString();
    const TextDocument whole(shareBytes(utf8));
    TextDocument pieced;
    const QList<uint> characters = text.toUcs4();
    for (qsizetype k = characters.size() - 1; k >= 0; --k) {
        const char32_t c = char32_t(characters[k]);
        pieced.insert(0, QString::fromUcs4(&c, 1).toStdString());
    }
    for (const TextDocument* doc : {&whole, static_cast<const TextDocument*>(&pieced)}) {
        CharacterMark mark;
        const std::uint64_t start = byteOfCharacter(*doc, std::uint64_t(std::max<qint64>(from, 1) - 1), mark);
        const std::optional<std::uint64_t> hit = findCaseInsensitive(*doc, what.toStdString(), start);
        const qint64 got = hit ? qint64(charactersBefore(*doc, *hit, mark)) + 1 : 0;
        if (got != expected)
            std::abort();

        // Backwards from the same place: the last of the occurrences found
        // forwards that begin before it.
        qint64 last = 0;
        for (qint64 p = findCaseInsensitive(text, what, 1); p != 0 && p < std::max<qint64>(from, 1);
             p = findCaseInsensitive(text, what, p + 1))
            last = p;
        const std::optional<std::uint64_t> back = findLastCaseInsensitive(*doc, what.toStdString(), start);
        if ((back ? qint64(charactersBefore(*doc, *back, mark)) + 1 : 0) != last)
            std::abort();
    }
    return 0;
}
