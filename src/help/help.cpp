/*
 * Builds the Help window: a main window of fixed size with its own menu bar and one text area
 * filled from helpText(). The constructor runs the set-up steps in turn, and the menu handler it
 * registers hands Print Help to printHelp(). The class keeps no pointer to the text area, which is
 * found by its object name when needed.
 */
#include "help/help.h"

#include "help/help_text.h"
#include "menus/help_print.h"
#include "menus/menu_bar.h"
#include "platform/secondary_window.h"
#include "platform/shared_window.h"

#include <QLayout>
#include <QMenuBar>

Help* Help::shared()
{
    return platform::sharedWindow<Help>();
}

Help* Help::existing()
{
    return platform::openSharedWindow<Help>();
}

Help::Help()
{
    setObjectName(QStringLiteral("Help"));
    // Layout() must run first: it creates content_, which becomes the parent of the text area made
    // in CreateControls().
    Layout();
    CreateControls();
    AddMenuHandlers();
    // A window of its own beside the main one, which Esc and Ctrl+W close.
    platform::makeSecondaryWindow(this, QAccessible::Window);
}

void Help::Layout()
{
    MenuBar2::shared()->addTo(menuBar());
    setWindowTitle(QStringLiteral("Help"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("content"));
    content_->setFixedSize(kWidth, kHeight);
    setCentralWidget(content_);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void Help::CreateControls()
{
    _CreateControls0();
}

void Help::_CreateControls0()
{
    auto* area = new platform::PlainTextArea(content_);
    // TextArea1() and printHelp() both find the area by this name, so a new name has to be changed
    // there too.
    area->setObjectName(QStringLiteral("TextArea1"));
    area->setAccessibleName(QStringLiteral("Help text"));
    area->setGeometry(20, 19, 310, 309);
    area->setScrollBarAlwaysShown(false);
    // Each pair of carriage returns becomes an empty line between paragraphs.
    area->setPlainText(helpText());
}

void Help::AddMenuHandlers()
{
    menuHandlers().add(QStringLiteral("FilePrintHelp"), [this] { return _FilePrintHelp_Action(); });
}

platform::PlainTextArea* Help::TextArea1() const
{
    return findChild<platform::PlainTextArea*>(QStringLiteral("TextArea1"));
}

bool Help::_FilePrintHelp_Action()
{
    return printHelp(this);
}

#include "moc_help.cpp"
