#pragma once

#include <QString>
#include <QUrl>

class QWidget;

// The addresses the program hands to the network or to the URL launcher.
// All are build configuration; none ever comes from a downloaded page.
namespace Addresses {

// The maker's web site: its home page.
QUrl website();
// The update manifest. ORELODE_MANIFEST_URL in the environment overrides the
// built-in address (a local test server, a staging site).
QUrl manifest();
// The page that accepting an offered upgrade opens.
QUrl download();
// The author's "mailto:" address.
QUrl authorMail();
// The store's order page: the product code, then "&lang=en".
QUrl storeOrder();

// False for an address that a build left without a real value: empty,
// invalid, or on a reserved example domain ("example", "example.com",
// "example.org", "example.net" or any name under them). A "mailto:" address
// is judged by the domain of its mailbox.
bool isConfigured(const QUrl& address);
// Whether the update check may ask for the manifest: the environment
// override always may, the built-in address when it is configured.
bool manifestConfigured();

// Hands `address` to the URL launcher when it is configured; otherwise
// sounds the alert and says `missing`, a whole sentence naming what the build
// lacks. True when the address was handed on.
bool openOrExplain(QWidget* parent, const QUrl& address, const QString& missing);
// The web site, or why it cannot be opened.
bool openWebsite(QWidget* parent);

// The values a build carries, as CMake wrote them.
struct Configuration {
    QString website;
    QString manifest;
    QString download;
    QString authorMail;
    QString storeServer;
    QString storeProduct;
};

// Installs `replacement` (not owned) in place of the built-in values;
// nullptr restores them. Tests reach both kinds of build this way.
void setConfiguration(const Configuration* replacement);

} // namespace Addresses
