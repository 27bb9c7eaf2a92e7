/*
 * Lays out the About window in its constructor and answers its three buttons. Labels and buttons
 * come from the helpers shared with the self-test window, and the version is read from the desktop
 * object while the window is being built. Each button only passes an address on and leaves the
 * window open. Callers get the window through shared() or existing(), which leave finding it to
 * the platform's shared-window functions.
 */
#include "about/about_box.h"

#include "about/window_parts.h"
#include "menus/menu_bar.h"
#include "platform/addresses.h"
#include "platform/default_button_keys.h"
#include "platform/desktop.h"
#include "platform/fonts.h"
#include "platform/secondary_window.h"
#include "platform/shared_window.h"
#include "platform/widgets.h"

#include <QLabel>
#include <QPushButton>

namespace {

// Sizes in points, one to a pixel as throughout the layouts.
QFont arial(int points, bool bold)
{
    return platform::sansFont(points, bold);
}

} // namespace

AboutBox* AboutBox::shared()
{
    return platform::sharedWindow<AboutBox>();
}

AboutBox* AboutBox::existing()
{
    return platform::openSharedWindow<AboutBox>();
}

AboutBox::AboutBox()
{
    setUpSmallWindow(this, "AboutBox", QStringLiteral("About..."), {264, 295});
    StaticText1 = smallLabel(this, "StaticText1", {20, 20, 224, 45}, QStringLiteral("Orelode"), Qt::AlignHCenter,
                             arial(30, true));
    StaticText3 = smallLabel(this, "StaticText3", {77, 60, 56, 20}, QStringLiteral("Version:"), Qt::AlignLeft,
                             arial(12, true));
    StaticText4 = smallLabel(this, "StaticText4", {130, 60, 57, 20}, QStringLiteral("2.3.0 Intel"), Qt::AlignRight,
                             arial(12, true));
    platform::nameValueLabel(StaticText4, QStringLiteral("Version"));
    // The text given above only holds the place: the running version replaces it here. The label
    // must exist first, since StaticText4_Open writes through the pointer.
    StaticText4_Open();
    StaticText2 = smallLabel(this, "StaticText2", {80, 86, 104, 87},
                             QStringLiteral("Developed by\nTobrin\n\nSr. Beta Tester\nMalvek"), Qt::AlignHCenter,
                             systemFont(false));
    // smallLabel adds vertical centring to whatever alignment it is given, so top alignment has to
    // be set afterwards, replacing both flags.
    StaticText2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The buttons stand 37 pixels apart, at 180, 217 and 254; the last ends at 254 + 21 = 275,
    // which leaves 20 of the window's 295 below it.
    PushButton1 = smallButton(this, "PushButton1", {72, 180, 120, 21}, QStringLiteral("Email Author"));
    PushButton2 = smallButton(this, "PushButton2", {72, 217, 120, 21}, QStringLiteral("Visit Web Site"));
    Kagi = smallButton(this, "Kagi", {72, 254, 120, 21}, QStringLiteral("Support Pellmoor"));
    Kagi->setDefault(true);
    QWidget::setTabOrder(PushButton1, PushButton2);
    QWidget::setTabOrder(PushButton2, Kagi);
    connect(PushButton1, &QPushButton::clicked, this, &AboutBox::PushButton1_Action);
    connect(PushButton2, &QPushButton::clicked, this, &AboutBox::PushButton2_Action);
    connect(Kagi, &QPushButton::clicked, this, &AboutBox::Kagi_Action);
    new platform::DefaultButtonKeys(this);
    // Esc and Ctrl+W close it, as any dialog.
    platform::makeSecondaryWindow(this, QAccessible::Dialog);
    MenuBar1::shared()->addShortcutsTo(this);
}

void AboutBox::StaticText4_Open()
{
    StaticText4->setText(platform::desktop().version().longVersion);
}

void AboutBox::PushButton1_Action()
{
    Addresses::openOrExplain(this, Addresses::authorMail(),
                             tr("This copy of Orelode was built without the author's mail address, so it "
                                "cannot open a message to the author."));
}

void AboutBox::PushButton2_Action()
{
    Addresses::openWebsite(this);
}

void AboutBox::Kagi_Action()
{
    // storeOrder() already carries the product and language query, so nothing is added here.
    Addresses::openOrExplain(this, Addresses::storeOrder(),
                             tr("This copy of Orelode was built without the address of its store, so it "
                                "cannot open the order page."));
}

#include "moc_about_box.cpp"
