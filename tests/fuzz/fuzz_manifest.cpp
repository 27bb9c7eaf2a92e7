// The manifest reader on arbitrary pages: no crash, every value a piece of
// the page, and the version comparison defined for any text.

#include "core/manifest.h"

#include <QString>

#include <cstdlib>

using namespace orelode;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString page = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const char* name : {"CurrentVersion", "Description", "Free"}) {
        const QString value = returnValue(page, QString::fromLatin1(name));
        if (!value.isEmpty() && !page.contains(startTag(QString::fromLatin1(name)) + value + endTag(QString::fromLatin1(name))))
            std::abort();
    }
    const QString version = returnValue(page, QStringLiteral("CurrentVersion"));
    (void)isCurrentVersion(version, 1, 0, 0);
    (void)isCurrentVersion(page, 0, 0, 0);
    return 0;
}
