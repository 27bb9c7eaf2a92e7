#include "help/help.h"

#include "menus/menu_bar.h"
#include "menus/help_print.h"
#include "help/help_text.h"
#include "platform/shared_window.h"
#include "platform/spell_checker.h"
#include "platform/widgets.h"

#include <QLayout>
#include <QMenuBar>
#include <QPlainTextEdit>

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
    Layout();
    CreateControls();
    AddMenuHandlers();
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
    auto* area = new QPlainTextEdit(content_);
    area->setObjectName(QStringLiteral("TextArea1"));
    area->setGeometry(20, 19, 310, 309);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    area->setTabChangesFocus(true);
    platform::setTextAreaColours(area);
    // Each pair of carriage returns becomes an empty line between paragraphs.
    area->setPlainText(helpText());
    platform::SpellChecker::attach(area);
}

void Help::AddMenuHandlers()
{
    menuHandlers().add(QStringLiteral("FilePrintHelp"), [this] { return _FilePrintHelp_Action(); });
}

QPlainTextEdit* Help::TextArea1() const
{
    return findChild<QPlainTextEdit*>(QStringLiteral("TextArea1"));
}

bool Help::_FilePrintHelp_Action()
{
    return printHelp(this);
}
