/*
 * Builds the small window that shows the running version and leads on to the update check. Its one
 * button runs the update dialog modally, then makes sure this window is closed. The dialog is
 * found by its registered name, so the App constructor must have registered "updateWindow" first.
 */
#include "about/self_test.h"

#include "about/window_parts.h"
#include "menus/menu_bar.h"
#include "platform/default_button_keys.h"
#include "platform/desktop.h"
#include "platform/secondary_window.h"
#include "platform/shared_window.h"
#include "platform/widgets.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>

selfTest* selfTest::shared()
{
    return platform::sharedWindow<selfTest>();
}

selfTest* selfTest::existing()
{
    return platform::openSharedWindow<selfTest>();
}

selfTest::selfTest()
{
    setUpSmallWindow(this, "selfTest", QStringLiteral("Self Test"), {231, 102});
    StaticText1 = smallLabel(this, "StaticText1", {47, 19, 67, 20}, QStringLiteral("Version:"), Qt::AlignLeft, systemFont(true));
    StaticText2 = smallLabel(this, "StaticText2", {115, 19, 69, 20}, QStringLiteral("2.3.0 Intel"), Qt::AlignRight,
                             systemFont(false));
    platform::nameValueLabel(StaticText2, QStringLiteral("Version"));
    // Must follow the creation of StaticText2, whose placeholder text it overwrites.
    StaticText2_Open();
    PushButton1 = smallButton(this, "PushButton1", {37, 61, 157, 21}, QStringLiteral("Check for Updates"));
    PushButton1->setDefault(true);
    connect(PushButton1, &QPushButton::clicked, this, &selfTest::PushButton1_Action);
    new platform::DefaultButtonKeys(this);
    // Esc and Ctrl+W close it, as any dialog.
    platform::makeSecondaryWindow(this, QAccessible::Dialog);
    MenuBar1::shared()->addShortcutsTo(this);
}

void selfTest::StaticText2_Open()
{
    StaticText2->setText(platform::desktop().version().longVersion);
}

void selfTest::PushButton1_Action()
{
    // The update window closes this window as it opens.
    if (auto* update = qobject_cast<QDialog*>(platform::sharedWindowNamed(QStringLiteral("updateWindow"))))
        update->exec();
    // exec() returns only when the dialog has finished, and this window may no longer be open by
    // then. It is therefore looked up again instead of being used through this. When the lookup
    // above gives no QDialog, this still closes the window.
    if (selfTest* test = selfTest::existing())
        test->close();
}

#include "moc_self_test.cpp"
