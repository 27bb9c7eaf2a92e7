// The manifest reader on arbitrary pages: no crash, every value a piece of
// the page, the version comparison defined for any text, and a manifest read
// whole never empty of a version nor holding a direction control.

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
    if (const std::optional<Manifest> manifest = readManifest(page)) {
        if (manifest->version.trimmed().isEmpty() || manifest->version != withoutDirectionControls(manifest->version)
            || manifest->description != withoutDirectionControls(manifest->description))
            std::abort();
        (void)isolatedInSentence(manifest->version);
    }
    return 0;
}
