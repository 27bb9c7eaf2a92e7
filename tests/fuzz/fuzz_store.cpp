// The search-string file's reader on arbitrary content: always 28 fields,
// none holding a line break, and what the writer writes reads back the same.

#include "mining/search_string_store.h"

#include <cstdlib>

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
    return 0;
}
