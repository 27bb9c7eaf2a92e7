/*
 * Builds the two menu bars from tables of named entries and sends each chosen item to its code. A
 * bar's Constructor() runs its Untitled functions, whose calls to addMenu() create the menus in
 * the order they will appear. The object name given to an action there is what choose() later uses
 * to tell an edit command from a menu command, so names are part of the behaviour. The menus stay
 * in menus_, owned by the bar, and are lent to the windows by addTo() and addShortcutsTo().
 */
#include "menus/menu_bar.h"

#include "platform/application.h"
#include "platform/edit_commands.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include <map>

namespace {

// The Edit entries are the platform's commands on the focused text control.
const std::map<QString, platform::EditCommand>& editCommands()
{
    // The keys must match the names in addEditMenu(). An Edit item without a key here, such as
    // EditFindNext, is dispatched as a menu command instead.
    static const std::map<QString, platform::EditCommand> commands = {
        {QStringLiteral("EditUndo"), platform::EditCommand::Undo},
        {QStringLiteral("EditCut"), platform::EditCommand::Cut},
        {QStringLiteral("EditCopy"), platform::EditCommand::Copy},
        {QStringLiteral("EditPaste"), platform::EditCommand::Paste},
        {QStringLiteral("EditClear"), platform::EditCommand::Clear},
        {QStringLiteral("EditSelectAll"), platform::EditCommand::SelectAll},
    };
    return commands;
}

QKeySequence shortcutFor(const char* text)
{
    // "Cmd+O": the primary modifier, which Qt spells Ctrl (Cmd on a Mac).
    QString s = QString::fromLatin1(text);
    s.replace(QLatin1String("Cmd+"), QLatin1String("Ctrl+"));
    return QKeySequence(s);
}

} // namespace

MenuBar::~MenuBar()
{
    // The menus are created without a parent, and a QMenuBar does not take ownership of a menu
    // added to it, so they are deleted here. Their actions are their children and go with them.
    for (QMenu* m : menus_)
        delete m;
}

void MenuBar::addMenu(const char* name, const char* caption, std::initializer_list<Entry> entries,
                      std::initializer_list<Entry> more)
{
    auto* menu = new QMenu(QString::fromUtf8(caption));
    menu->setObjectName(QLatin1String(name));
    menu->menuAction()->setObjectName(QLatin1String(name));
    menus_.push_back(menu);
    std::vector<Entry> all(entries);
    all.insert(all.end(), more);
    for (const Entry& e : all) {
        auto* item = new QAction(menu);
        item->setObjectName(QLatin1String(e.name));
        // The view compares the characters; a plain == on the pointers would compare addresses.
        if (QByteArrayView(e.caption) == "-") {
            item->setSeparator(true);
        } else {
            item->setText(QString::fromUtf8(e.caption));
            if (e.shortcut)
                item->setShortcut(shortcutFor(e.shortcut));
            // On a Mac, Qt moves items with the quit and about roles into the application menu.
            // NoRole keeps the others where they are, since by default Qt may move an item on
            // account of its caption.
            item->setMenuRole(e.kind == Kind::Quit              ? QAction::QuitRole
                              : e.kind == Kind::ApplicationMenu ? QAction::AboutRole
                                                                : QAction::NoRole);
            // Copied because e refers into the local vector, which is gone by the time the item is
            // chosen.
            const Kind kind = e.kind;
            connect(item, &QAction::triggered, this,
                    [this, item, kind] { platform::reportFailures([&] { choose(item, kind); }); });
        }
        menu->addAction(item);
    }
}

void MenuBar::choose(QAction* item, Kind kind)
{
    // The kind is tested before the name, so a quit item never reaches the lookup or the dispatch.
    // ApplicationMenu affects only the item's role: such an item is dispatched by name like a
    // plain one.
    const QString name = item->objectName();
    if (kind == Kind::Quit) {
        platform::requestQuit();
    } else if (const auto edit = editCommands().find(name); edit != editCommands().end()) {
        platform::applyEditCommand(edit->second);
    } else if (auto* app = qobject_cast<platform::Application*>(QCoreApplication::instance())) {
        app->dispatchMenuCommand(name);
    }
}

void MenuBar::addTo(QMenuBar* bar) const
{
    for (QMenu* m : menus_)
        bar->addMenu(m);
}

void MenuBar::addShortcutsTo(QWidget* window) const
{
    for (QMenu* m : menus_) {
        for (QAction* a : m->actions()) {
            // Leaves out separators and items without a key, such as Clear. The window shares the
            // action itself, so the shortcut leads to the same choose().
            if (!a->shortcut().isEmpty())
                window->addAction(a);
        }
    }
}

void MenuBar1::Constructor()
{
    Untitled0();
    Untitled1();
    Untitled2();
    Untitled3();
}

void MenuBar1::Untitled0()
{
    addMenu("FileMenu", "&File",
            {{"FileOpen", "Open", "Cmd+O"},
             {"FilePrintHelp", "Print Help", "Cmd+P"},
             {"FileQuit", "Quit", "Cmd+Q", Kind::Quit}});
}

void MenuBar::addEditMenu(const char* separatorBelowUndo, const char* separatorAboveSelectAll,
                          std::initializer_list<Entry> more)
{
    // The entries of `more` follow Select All, so a caller that wants a line before them passes
    // its own separator first, as MenuBar1 does.
    addMenu("EditMenu", "&Edit",
            {{"EditUndo", "&Undo", "Cmd+Z"},
             {separatorBelowUndo, "-"},
             {"EditCut", "Cu&t", "Cmd+X"},
             {"EditCopy", "&Copy", "Cmd+C"},
             {"EditPaste", "&Paste", "Cmd+V"},
             {"EditClear", "Clear"},
             {separatorAboveSelectAll, "-"},
             {"EditSelectAll", "Select &All", "Cmd+A"}},
            more);
}

void MenuBar1::Untitled1()
{
    // The main window serves Find Next and Find Previous; they show their
    // keys here, where people look for them.
    addEditMenu("UntitledMenu1", "UntitledMenu0",
                {{"UntitledMenu2", "-"},
                 {"EditFindNext", "Find &Next", "F3"},
                 {"EditFindPrevious", "Find Pre&vious", "Shift+F3"}});
}

void MenuBar1::Untitled2()
{
    addMenu("CheckforUpdateMenu", "Check for Update", {{"CheckforUpdateCheckNow", "Check Now"}});
}

void MenuBar1::Untitled3()
{
    // The nullptr stands for "no shortcut" and is needed only so that the kind can follow it.
    addMenu("HelpMenu", "Orelode Help",
            {{"HelpShow", "Show Help", "F1"}, {"OrelodeHelpAbout", "About...", nullptr, Kind::ApplicationMenu}});
}

void MenuBar2::Constructor()
{
    Untitled0();
    Untitled1();
}

void MenuBar2::Untitled0()
{
    addMenu("FileMenu", "&File",
            {{"FilePrintHelp", "Print Help", "Cmd+P"}, {"FileQuit", "Quit", "Cmd+Q", Kind::Quit}});
}

void MenuBar2::Untitled1()
{
    addEditMenu("EditSeparator1", "EditSeparator2");
}

#include "moc_menu_bar.cpp"
