#pragma once

#include <QUrl>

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

} // namespace Addresses
