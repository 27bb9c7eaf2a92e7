/*
 * Builds the program's addresses anew on each call from build-time macros; the manifest's alone
 * can be replaced at run time.
 */
#include "app/addresses.h"

#include "build_config.h"

namespace Addresses {

QUrl website()
{
    return QUrl(QStringLiteral(ORELODE_WEBSITE_URL));
}

QUrl manifest()
{
    // A variable that is set but empty counts as unset.
    const QString overridden = qEnvironmentVariable("ORELODE_MANIFEST_URL");
    return QUrl(overridden.isEmpty() ? QStringLiteral(ORELODE_MANIFEST_URL) : overridden);
}

QUrl download()
{
    return QUrl(QStringLiteral(ORELODE_DOWNLOAD_URL));
}

QUrl authorMail()
{
    return QUrl(QStringLiteral(ORELODE_AUTHOR_MAIL));
}

QUrl storeOrder()
{
    QUrl url(QStringLiteral(ORELODE_STORE_URL));
    url.setPath(QStringLiteral("/"));
    url.setQuery(QStringLiteral(ORELODE_STORE_PRODUCT "&lang=en"));
    return url;
}

} // namespace Addresses
