// The search-string file's reader on arbitrary content: always 28 fields,
// none holding a line break, what the writer writes reads back the same, and
// lines nobody edited are written back byte for byte.

#include "core/search_string_store.h"

#include <cstdlib>

using namespace orelode;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QStringList fields = SearchStringStore::parse(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (fields.size() != SearchStringStore::kLines)
        std::abort();
    QStringList written = fields;
    for (QString& f : written) {
        if (f.contains(QLatin1Char('\n')))
            std::abort();
        f.replace(QLatin1Char('\r'), QLatin1Char(' ')); // the writer's one change
    }
    if (SearchStringStore::parse(SearchStringStore::format(fields)) != written)
        std::abort();

    // Written back unedited: the first 28 lines as they were, each ended by
    // "\n", except that a line read as an empty field becomes the
    // placeholder; then a placeholder for each line the content lacks.
    const QByteArrayView content(reinterpret_cast<const char*>(data), qsizetype(size));
    QByteArray expected;
    qsizetype at = 0;
    int k = 0;
    for (; k < SearchStringStore::kLines && at < content.size(); ++k) {
        qsizetype end = content.indexOf('\n', at);
        if (end < 0)
            end = content.size();
        expected += (fields[k].isEmpty() ? QByteArray(SearchStringStore::kPlaceholder)
                                         : content.sliced(at, end - at).toByteArray())
                    + '\n';
        at = end + 1;
    }
    for (; k < SearchStringStore::kLines; ++k)
        expected += QByteArray(SearchStringStore::kPlaceholder) + '\n';
    if (SearchStringStore::format(SearchStringStore::parseLines(content)) != expected)
        std::abort();
    return 0;
}
