/*
 * Turns the build's address strings into QUrl values and decides which of them are real enough to
 * open. The getters read through configuration(), which yields the installed replacement or else
 * the compiled-in set, so a replacement takes effect at the next call. openOrExplain() puts
 * isConfigured() between an address and the desktop: a rejected address leads to a beep and a
 * message box instead of a launch.
 */
#include "platform/addresses.h"

#include "build_config.h"
#include "platform/desktop.h"

#include <QCoreApplication>

namespace Addresses {
namespace {

// Must stay alive while installed, since the getters dereference it anew at each call.
const Configuration* replacementConfiguration = nullptr;

const Configuration& configuration()
{
    static const Configuration builtIn{
        QStringLiteral(ORELODE_WEBSITE_URL),  QStringLiteral(ORELODE_MANIFEST_URL),
        QStringLiteral(ORELODE_DOWNLOAD_URL), QStringLiteral(ORELODE_AUTHOR_MAIL),
        QStringLiteral(ORELODE_STORE_URL),    QStringLiteral(ORELODE_STORE_PRODUCT),
    };
    return replacementConfiguration ? *replacementConfiguration : builtIn;
}

} // namespace

QUrl website()
{
    return QUrl(configuration().website);
}

QUrl manifest()
{
    // Read at each call; a variable set to an empty string counts as unset.
    const QString overridden = qEnvironmentVariable("ORELODE_MANIFEST_URL");
    return QUrl(overridden.isEmpty() ? configuration().manifest : overridden);
}

QUrl download()
{
    return QUrl(configuration().download);
}

QUrl authorMail()
{
    return QUrl(configuration().authorMail);
}

QUrl storeOrder()
{
    QUrl url(configuration().storeServer);
    // Replaces any path in the server address, so product P1 gives a URL ending in "/?P1&lang=en".
    url.setPath(QStringLiteral("/"));
    url.setQuery(configuration().storeProduct + QStringLiteral("&lang=en"));
    return url;
}

bool isConfigured(const QUrl& address)
{
    if (!address.isValid())
        return false;
    QString host = address.host();
    if (address.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0) {
        // A mailto URL has no host; its mailbox is the path. Without an "@" the host becomes empty
        // and is rejected below.
        const QString mailbox = address.path();
        const qsizetype at = mailbox.lastIndexOf(QLatin1Char('@'));
        host = at < 0 ? QString() : mailbox.mid(at + 1);
    }
    host = host.toLower();
    // A fully qualified name may end in a dot; "example.com." must still match the list.
    while (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    if (host.isEmpty())
        return false;
    // The names reserved for examples: the CMake defaults use them, and no
    // real site will ever answer there.
    for (const QLatin1String reserved : {QLatin1String("example"), QLatin1String("example.com"),
                                         QLatin1String("example.org"), QLatin1String("example.net")}) {
        if (host == reserved || host.endsWith(QLatin1Char('.') + reserved))
            return false;
    }
    return true;
}

bool manifestConfigured()
{
    return !qEnvironmentVariableIsEmpty("ORELODE_MANIFEST_URL") || isConfigured(manifest());
}

bool openOrExplain(QWidget* parent, const QUrl& address, const QString& missing)
{
    if (isConfigured(address))
        return platform::desktop().openUrl(address);
    platform::desktop().beep();
    platform::desktop().messageBox(parent, missing);
    return false;
}

bool openWebsite(QWidget* parent)
{
    return openOrExplain(
        parent, website(),
        QCoreApplication::translate("Addresses",
                                    "This copy of Orelode was built without the address of its web site, so it cannot "
                                    "open it."));
}

void setConfiguration(const Configuration* r)
{
    replacementConfiguration = r;
}

} // namespace Addresses
